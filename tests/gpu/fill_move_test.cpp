// Rectangle fills and VRAM to VRAM moves.
#include "gpu_fixture.h"

#include <vector>

namespace {

using FillMoveTest = GpuTest;

uint32_t xy(int x, int y) {
    return uint32_t(uint16_t(y)) << 16 | uint16_t(x);
}

// Counts the pixels of value v in VRAM.
int count(uint16_t v) {
    return int(std::count(std::begin(GPU_FrameBuffer), std::end(GPU_FrameBuffer), v));
}

TEST_F(FillMoveTest, FillIsClippedToVramOnly) {
    struct Case {
        int x, y, w, h;
        int left, top, right, bottom; // filled, right/bottom exclusive; left == right: none
    } cases[] = {
        {10, 20, 3, 2, 10, 20, 13, 22}, {1000, 0, 2000, 1, 1000, 0, 1024, 1},
        {-5, -2, 8, 4, 0, 0, 3, 2},     {0, 500, 1, 100, 0, 500, 1, 512},
        {5, 5, -3, 4, 0, 0, 0, 0},      {5, 5, 4, 0, 0, 0, 0, 0},
        {-100, 0, 50, 10, 0, 0, 0, 0},
    };
    // Neither the drawing area, the offset nor the mask settings apply.
    gp0({0xE3000000 | 100 | 100 << 10, 0xE4000000 | 200 | 200 << 10, 0xE5000000 | 50});
    gp0({0xE6000003});
    for (const Case &c : cases) {
        std::fill(std::begin(GPU_FrameBuffer), std::end(GPU_FrameBuffer), 0x8000);
        gp0({0x02FFFFFF, xy(c.x, c.y), xy(c.w, c.h)});
        const int area = (c.right - c.left) * (c.bottom - c.top);
        EXPECT_EQ(count(0x7FFF), area) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        if (area) {
            EXPECT_EQ(vram(c.left, c.top), 0x7FFF);
            EXPECT_EQ(vram(c.right - 1, c.bottom - 1), 0x7FFF);
        }
    }
}

TEST_F(FillMoveTest, FillColourKeepsTheTopFiveBitsOfEachChannel) {
    struct Case {
        uint32_t colour;
        uint16_t pixel;
    } cases[] = {{0x0000F8, 0x001F},
                 {0x00F800, 0x03E0},
                 {0xF80000, 0x7C00},
                 {0x070707, 0x0000},
                 {0x102030, 0x0886}};
    for (const Case &c : cases) {
        gp0({0x02000000 | c.colour, 0, xy(1, 1)});
        EXPECT_EQ(vram(0, 0), c.pixel) << std::hex << c.colour;
    }
}

TEST_F(FillMoveTest, FillHonoursTheFrameSkip) {
    struct Case {
        int soft, hard, image;
        bool drawn;
    } cases[] = {{1, 0, 0, false}, {0, 1, 1, false}, {0, 1, 0, true}, {0, 0, 1, true}};
    for (const Case &c : cases) {
        vram(0, 0) = 0;
        isSkip = c.soft;
        isSkipOutput = c.hard;
        hardframeskip_image = uint8_t(c.image);
        gp0({0x020000F8, 0, xy(1, 1)});
        EXPECT_EQ(vram(0, 0), c.drawn ? 0x001F : 0) << c.soft << c.hard << c.image;
    }
}

TEST_F(FillMoveTest, MoveCopiesRowsAndRepeatsOverlappingPixels) {
    for (int x = 0; x < 16; x++)
        vram(x, 0) = uint16_t(x + 1);
    gp0({0x80000000, xy(0, 0), xy(1, 0), xy(16, 1)});
    for (int x = 1; x <= 16; x++)
        EXPECT_EQ(vram(x, 0), 1) << x;

    vram(100, 200) = 0x1234;
    vram(101, 201) = 0x5678;
    gp0({0x80000000, xy(100, 200), xy(300, 10), xy(2, 2)});
    EXPECT_EQ(vram(300, 10), 0x1234);
    EXPECT_EQ(vram(301, 11), 0x5678);
}

// A move over pixels with and without bit 15 under each of the four mask
// settings, as loads obey them; a move onto itself or one pixel to the right
// under "set".
TEST_F(FillMoveTest, MovesObeyTheMaskSettings) {
    const uint16_t source[4] = {0x0AAA, 0x0BBB, 0x8CCC, 0x0DDD};
    const uint16_t before[4] = {0x1234, 0x9234, 0x0000, 0x8000};
    struct Case {
        uint32_t e6;
        uint16_t after[4];
    } cases[] = {
        {0xE6000000, {0x0AAA, 0x0BBB, 0x8CCC, 0x0DDD}},
        {0xE6000001, {0x8AAA, 0x8BBB, 0x8CCC, 0x8DDD}},
        {0xE6000002, {0x0AAA, 0x9234, 0x8CCC, 0x8000}},
        {0xE6000003, {0x8AAA, 0x9234, 0x8CCC, 0x8000}},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < 4; i++) {
            vram(10 + i % 2, 20 + i / 2) = source[i];
            vram(500 + i % 2, 300 + i / 2) = before[i];
        }
        gp0({c.e6, 0x80000000, xy(10, 20), xy(500, 300), xy(2, 2)});
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(vram(500 + i % 2, 300 + i / 2), c.after[i]) << std::hex << c.e6 << " " << i;
    }

    gp0({0xE6000001, 0x80000000, xy(10, 20), xy(10, 20), xy(2, 1)});
    EXPECT_EQ(vram(10, 20), 0x8AAA);
    EXPECT_EQ(vram(11, 20), 0x8BBB);
    for (int x = 0; x < 4; x++)
        vram(x, 40) = uint16_t(x + 1);
    gp0({0x80000000, xy(0, 40), xy(1, 40), xy(3, 1)});
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(vram(x, 40), x == 0 ? 1 : 0x8001) << x;
}

TEST_F(FillMoveTest, MovesThatDoNothing) {
    vram(0, 500) = 0x1111;
    vram(0, 0) = 0x2222;
    struct Case {
        uint32_t from, to, size;
    } cases[] = {
        {xy(0, 0), xy(0, 0), xy(4, 4)},    // same position
        {xy(0, 500), xy(0, 0), xy(1, 13)}, // source past row 511
        {xy(0, 0), xy(0, 500), xy(1, 13)}, // destination past row 511
        {xy(0, 0), xy(5, 5), xy(4, 0)},    // no rows
    };
    for (const Case &c : cases)
        gp0({0x80000000, c.from, c.to, c.size});
    EXPECT_EQ(vram(0, 0), 0x2222);
    EXPECT_EQ(vram(0, 500), 0x1111);
    EXPECT_EQ(count(0), GPU_VRAM_PIXELS - 2);
}

TEST_F(FillMoveTest, MoveRowsRunOnLinearlyAndWrapInsideVram) {
    // A row that passes column 1023 continues in the next row; past the
    // last pixel of VRAM it continues at the first.
    vram(1022, 0) = 1;
    vram(1023, 0) = 2;
    vram(0, 1) = 3;
    gp0({0x80000000, xy(1022, 0), xy(1022, 511), xy(3, 1)});
    EXPECT_EQ(vram(1022, 511), 1);
    EXPECT_EQ(vram(1023, 511), 2);
    EXPECT_EQ(vram(0, 0), 3);
    // A very wide move reads past the end too, and stays inside.
    gp0({0x80000000, xy(1000, 511), xy(0, 300), xy(0xFFFF, 1)});
    EXPECT_EQ(vram(22, 300), 1);
    EXPECT_EQ(vram(24, 300), 3);
}

// Moves onto their own source: rows go from the top down, each row's
// pixels from the left, and every pixel is read just before it is written.
// So a move right or down repeats the pixels it has already written (a
// pattern of the move's distance), and a move left or up shifts the block
// exactly. Each case is checked against that order played out one pixel
// at a time, and its pattern stated.
TEST_F(FillMoveTest, OverlappingMovesFollowRowAndPixelOrder) {
    constexpr int X = 100, Y = 100, W = 6, H = 5;
    auto original = [](int i, int j) { return uint16_t(0x100 * (j + 1) + i + 1); };
    struct Case {
        int dx, dy;
        // The source pixel (of the original block) that lands at (i, j).
        int (*fromI)(int i, int j);
        int (*fromJ)(int i, int j);
    } cases[] = {
        {1, 0, [](int, int) { return 0; }, [](int, int j) { return j; }},
        {2, 0, [](int i, int) { return i % 2; }, [](int, int j) { return j; }},
        {-1, 0, [](int i, int) { return i; }, [](int, int j) { return j; }},
        {0, 1, [](int i, int) { return i; }, [](int, int) { return 0; }},
        {0, 2, [](int i, int) { return i; }, [](int, int j) { return j % 2; }},
        {0, -3, [](int i, int) { return i; }, [](int, int j) { return j; }},
        {-2, -1, [](int i, int) { return i; }, [](int, int j) { return j; }},
        {2, 1, nullptr, nullptr}, // diagonal: checked against the order only
        {-1, 2, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        std::fill(std::begin(GPU_FrameBuffer), std::end(GPU_FrameBuffer), 0);
        for (int j = 0; j < H; j++)
            for (int i = 0; i < W; i++)
                vram(X + i, Y + j) = original(i, j);
        std::vector<uint16_t> model(std::begin(GPU_FrameBuffer), std::end(GPU_FrameBuffer));
        for (int j = 0; j < H; j++)
            for (int i = 0; i < W; i++)
                model[(Y + c.dy + j) * 1024 + X + c.dx + i] = model[(Y + j) * 1024 + X + i];
        gp0({0x80000000, xy(X, Y), xy(X + c.dx, Y + c.dy), xy(W, H)});
        EXPECT_TRUE(std::equal(model.begin(), model.end(), std::begin(GPU_FrameBuffer)));
        if (!c.fromI) continue;
        for (int j = 0; j < H; j++)
            for (int i = 0; i < W; i++)
                EXPECT_EQ(vram(X + c.dx + i, Y + c.dy + j), original(c.fromI(i, j), c.fromJ(i, j)))
                    << i << "," << j;
    }
}

} // namespace
