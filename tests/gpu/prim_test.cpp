// Rectangles, sprites, lines and poly-lines, quadrilaterals and the
// frame-skip gate, through their command packets.
#include "draw_fixture.h"

#include <array>
#include <functional>
#include <vector>

namespace {

using PrimTest = DrawTest;
using Pixels = std::vector<std::pair<int, int>>;

TEST_F(PrimTest, RectangleRules) {
    const uint32_t white = 0xFFFFFF;
    struct Case {
        const char *name;
        std::function<void()> draw;
        Pixels expected;
    } cases[] = {
        {"offset applies",
         [&] {
             send({0xE5000000 | 5 | (-4 & 0x7FF) << 11, 0x60000000 | white, xy(10, 20), xy(3, 2)});
         },
         rows({{16, 15, 18}, {17, 15, 18}})},
        {"negative width draws nothing",
         [&] {
             send({0x60000000 | white, xy(10, 10), xy(-5, 3)});
         },
         {}},
        {"clipped to the drawing area",
         [&] {
             send({0xE3000000 | 12 | 17 << 10, 0xE4000000 | 15 | 29 << 10, 0x60000000 | white,
                   xy(10, 15), xy(10, 5)});
         },
         rows({{17, 12, 16}, {18, 12, 16}, {19, 12, 16}})},
        {"1 x 1",
         [&] {
             send({0x68000000 | white, xy(3, 4)});
         },
         rows({{4, 3, 4}})},
        {"8 x 8",
         [&] {
             send({0x70000000 | white, xy(1, 2)});
         },
         rows({{2, 1, 9},
               {3, 1, 9},
               {4, 1, 9},
               {5, 1, 9},
               {6, 1, 9},
               {7, 1, 9},
               {8, 1, 9},
               {9, 1, 9}})},
        {"position is signed 11-bit",
         [&] {
             send({0x60000000 | white, xy(0x7FF, 0), xy(3, 1)});
         },
         rows({{0, 0, 2}})},
        {"interlaced rows",
         [&] {
             linesInterlace = 1;
             send({0x60000000 | white, xy(0, 0), xy(2, 4)});
         },
         rows({{0, 0, 2}, {2, 0, 2}})},
    };
    for (const Case &c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        c.draw();
        EXPECT_EQ(painted(), c.expected);
    }
    SetUp();
    send({0x78000000 | white, xy(40, 40)});
    EXPECT_EQ(painted().size(), 256u);
    EXPECT_EQ(vram(40, 40), 0x7FFF);
    EXPECT_EQ(vram(55, 55), 0x7FFF);
    // The drawing area's bottom may lie below VRAM; rows stop at 511.
    send({0xE4000000 | 0xFFFFF, 0x60000000 | white, xy(0, 500), xy(1, 100)});
    EXPECT_EQ(vram(0, 511), 0x7FFF);
}

TEST_F(PrimTest, ColourReduction) {
    send({0x68000000 | 0xFF8040, xy(0, 0)});
    EXPECT_EQ(vram(0, 0), 8 | 16 << 5 | 31 << 10);
}

// A 15-bit texture page at column 64: texel (u, v) = 0x4000 | v << 7 | u.
struct SpriteTest : DrawTest {
    void SetUp() override {
        DrawTest::SetUp();
        for (int v = 0; v < 64; v++)
            for (int u = 0; u < 64; u++)
                vram(64 + u, v) = texel(u, v);
        send({0xE1000101}); // page 1, 15-bit
    }
    static uint16_t texel(int u, int v) { return uint16_t(0x4000 | v << 7 | u); }
};

TEST_F(SpriteTest, TexelsFollowPositionAndWindow) {
    // Raw sprite (0x65) at (100, 100), texture (5, 7), 4 x 3.
    send({0x65000000, xy(100, 100), 5 | 7 << 8, xy(4, 3)});
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(vram(100 + i, 100 + j), texel(5 + i, 7 + j)) << i << "," << j;

    // Clipped 3 rows at the top and 2 columns at the left: the texture
    // starts 3 rows and 2 columns in.
    send({0xE3000000 | 202 | 203 << 10, 0x65000000, xy(200, 200), 5 | 7 << 8, xy(4, 4)});
    EXPECT_EQ(vram(202, 203), texel(7, 10));
    EXPECT_EQ(vram(203, 203), texel(8, 10));
    EXPECT_EQ(vram(201, 203), 0);
    EXPECT_EQ(vram(202, 202), 0);

    // Window masks 7 and 7 (codes 1): u runs 5, 6, 7, 0, 1 and the clipped
    // start v = 6 + 3 wraps to 1.
    send({0xE3000000, 0xE2000000 | 1 | 1 << 5, 0xE1000101});
    send({0xE3000000 | 303 << 10, 0x65000000, xy(300, 300), 5 | 6 << 8, xy(5, 5)});
    const int us[] = {5, 6, 7, 0, 1};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(vram(300 + i, 303), texel(us[i], 1)) << i;
    EXPECT_EQ(vram(300, 304), texel(5, 2));
}

TEST_F(SpriteTest, MirroredTextures) {
    // E1 bits 12 and 13 mirror sprites: in x the row shows u + 1, u, u - 1,
    // ... (the console starts one texel right), wrapping at 256 and inside
    // the window; in y the rows show v, v - 1, ... Polygons ignore them, and
    // the status word does not show them.
    const auto t = [](int u, int v) { return uint16_t(0x4000 | (v & 31) << 8 | (u & 255)); };
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++)
            vram(64 + u, v) = t(u, v);
    struct Case {
        const char *name;
        std::vector<uint32_t> words;
        std::vector<std::array<int, 4>> expected; // x, y, u, v
    } cases[] = {
        {"x",
         {0xE1001101, 0x65000000, xy(100, 100), 5 | 7 << 8, xy(4, 2)},
         {{100, 100, 6, 7}, {101, 100, 5, 7}, {103, 100, 3, 7}, {100, 101, 6, 8}}},
        {"y",
         {0xE1002101, 0x65000000, xy(100, 100), 5 | 7 << 8, xy(4, 2)},
         {{100, 100, 5, 7}, {103, 100, 8, 7}, {100, 101, 5, 6}, {103, 101, 8, 6}}},
        {"x and y, wrapping at 256",
         {0xE1003101, 0x65000000, xy(100, 100), 1 | 0 << 8, xy(4, 2)},
         {{100, 100, 2, 0}, {102, 100, 0, 0}, {103, 100, 255, 0}, {103, 101, 255, 255}}},
        {"x inside a window of 8",
         {0xE2000001, 0xE1001101, 0x65000000, xy(100, 100), 1 | 0 << 8, xy(4, 1)},
         {{100, 100, 2, 0}, {102, 100, 0, 0}, {103, 100, 7, 0}}},
        {"clipped on the left and at the top",
         {0xE3000000 | 102 | 101 << 10, 0xE1003101, 0x65000000, xy(100, 100), 5 | 7 << 8, xy(4, 2)},
         {{102, 101, 4, 6}, {103, 101, 3, 6}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send({0xE3000000, 0xE2000000});
        fill(100, 100, 4, 2, 0);
        for (uint32_t w : c.words)
            send({w});
        for (const auto &e : c.expected)
            EXPECT_EQ(vram(e[0], e[1]), t(e[2], e[3])) << e[0] << "," << e[1];
    }
    EXPECT_EQ(GPU_GP1 & 0x3000, 0u);
    EXPECT_EQ(TextureFlipX, 1);
    EXPECT_EQ(TextureFlipY, 1);
    // A textured triangle draws the same with and without them.
    send({0xE3000000, 0x25000000, xy(200, 200), 5 | 7 << 8, xy(210, 200),
          15 | 7 << 8 | 0x101u << 16, xy(200, 210), 5 | 17 << 8});
    EXPECT_EQ(vram(200, 200), t(5, 7));
    EXPECT_EQ(vram(203, 202), t(8, 9));
}

TEST_F(SpriteTest, Modulation) {
    const uint16_t t = 10 | 20 << 5 | 5 << 10;
    struct Case {
        uint16_t texel;
        uint32_t colour;
        uint16_t expected;
    } cases[] = {
        {0x7FFF, 0x808080, 0x7FFF}, // light 16 leaves the texel alone
        {t, 0x808080, t},
        {t, 0xFFFFFF, 19 | 31 << 5 | 9 << 10}, // light 31 nearly doubles, saturating at 31
        {t, 0x088040, 5 | 20 << 5 | 0 << 10},  // lights 8, 16, 1
        {uint16_t(t | 0x8000), 0x808080, uint16_t(t | 0x8000)}, // the texel's bit 15 stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colour);
        vram(64, 0) = c.texel;
        send({0x6C000000 | c.colour, xy(500, 0), 0});
        EXPECT_EQ(vram(500, 0), c.expected);
    }
}

TEST_F(SpriteTest, TransparentTexels) {
    vram(64, 0) = 0;
    vram(65, 0) = 0x8000; // black, not transparent
    fill(500, 0, 2, 1, 0x1234);
    send({0x65000000, xy(500, 0), 0, xy(2, 1)});
    EXPECT_EQ(vram(500, 0), 0x1234);
    EXPECT_EQ(vram(501, 0), 0x8000);
    // Semi-transparent (0x67, average): only texels with bit 15 blend.
    vram(65, 0) = 0x8000 | 0x7FFF;
    vram(66, 0) = 0x7FFF;
    fill(500, 1, 3, 1, 0x0000);
    send({0x67000000, xy(500, 1), 0, xy(3, 1)});
    EXPECT_EQ(vram(500, 1), 0);      // transparent
    EXPECT_EQ(vram(501, 1), 0xBDEF); // blended, keeping its bit 15
    EXPECT_EQ(vram(502, 1), 0x7FFF); // opaque
    // The hack draws transparent texels as black.
    enableAbbeyHack = 1;
    vram(500, 0) = 0x1234;
    send({0x65000000, xy(500, 0), 0, xy(1, 1)});
    EXPECT_EQ(vram(500, 0), 0);
}

TEST_F(SpriteTest, IndexedAndReservedDepths) {
    // Colour table at column 80, row 10 (clut word 5 | 10 << 6).
    const uint32_t clut = (5 | 10 << 6) << 16;
    for (int i = 0; i < 256; i++)
        vram(80 + i, 10) = uint16_t(0x100 + i);
    vram(128, 0) = 0x3210;
    vram(129, 0) = 0xFEDC;
    send({0xE1000002, 0x65000000, xy(200, 200), clut, xy(8, 1)}); // 4-bit page at 128
    const uint16_t four[] = {0x100, 0x101, 0x102, 0x103, 0x10C, 0x10D, 0x10E, 0x10F};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(vram(200 + i, 200), four[i]) << i;

    send({0xE1000082, 0x65000000, xy(200, 201), clut, xy(4, 1)}); // 8-bit
    const uint16_t eight[] = {0x110, 0x132, 0x1DC, 0x1FE};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(vram(200 + i, 201), eight[i]) << i;

    send({0xE1000182, 0x65000000, xy(200, 202), clut, xy(2, 1)}); // reserved: 15-bit direct
    EXPECT_EQ(vram(200, 202), 0x3210);
    EXPECT_EQ(vram(201, 202), 0xFEDC);
}

TEST_F(SpriteTest, TexelReadsWrapInsideVram) {
    // 15-bit page at (960, 256): texel (200, 255) lies past the last row and
    // wraps to VRAM offset 136.
    vram(136, 0) = 0x0ABC;
    send({0xE100011F, 0x6D000000, xy(5, 5), 200 | 255 << 8});
    EXPECT_EQ(vram(5, 5), 0x0ABC);
    // 8-bit colour table at the last VRAM pixels: entry 255 wraps to (239, 0).
    vram(0, 0) = 0x00FF;
    vram(239, 0) = 0x0DEF;
    send({0xE1000080, 0x6D000000, xy(6, 6), 0x7FFFu << 16});
    EXPECT_EQ(vram(6, 6), 0x0DEF);
}

TEST_F(PrimTest, LineRules) {
    const uint32_t white = 0xFFFFFF;
    struct Case {
        const char *name;
        std::function<void()> draw;
        Pixels expected;
    } cases[] = {
        {"both end points drawn",
         [&] {
             send({0x40000000 | white, xy(0, 0), xy(10, 0)});
         },
         rows({{0, 0, 11}})},
        {"reversed, same pixels",
         [&] {
             send({0x40000000 | white, xy(10, 0), xy(0, 0)});
         },
         rows({{0, 0, 11}})},
        {"45 degrees is y-major",
         [&] {
             send({0x40000000 | white, xy(0, 0), xy(5, 5)});
         },
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {"y-major: nearest column, halves down",
         [&] {
             send({0x40000000 | white, xy(0, 0), xy(2, 6)});
             send({0x40000000 | white, xy(10, 0), xy(11, 2)});
         },
         {{0, 0}, {10, 0}, {0, 1}, {10, 1}, {1, 2}, {11, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}}},
        {"x-major from the right: nearest row, halves up",
         [&] {
             send({0x40000000 | white, xy(10, 3), xy(0, 0)});
         },
         rows({{0, 0, 2}, {1, 2, 5}, {2, 5, 9}, {3, 9, 11}})},
        {"start clipped",
         [&] {
             send({0xE3000000 | 3, 0x40000000 | white, xy(0, 0), xy(10, 5)});
         },
         {{3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {8, 4}, {9, 5}, {10, 5}}},
        {"one point",
         [&] {
             send({0x40000000 | white, xy(7, 7), xy(7, 7)});
         },
         {{7, 7}}},
        {"end outside -1024..1023",
         [&] {
             send({0x40000000 | white, xy(0, 0), xy(1024, 0)});
         },
         {}},
        {"outside after the offset",
         [&] {
             send({0xE5000000 | (-30 & 0x7FF), 0x40000000 | white, xy(-1000, 0), xy(40, 0)});
         },
         {}},
        {"poly-line",
         [&] {
             send({0x48000000 | white, xy(0, 0), xy(4, 0), xy(4, 4), 0x55555555});
         },
         rows({{0, 0, 5}, {1, 4, 5}, {2, 4, 5}, {3, 4, 5}, {4, 4, 5}})},
        {"two-vertex poly-line, any word matching 0x5000_5000 ends it",
         [&] {
             send({0x4A000000 | white, xy(0, 1), xy(3, 1), 0x5A005F00});
         },
         rows({{1, 0, 4}})},
    };
    for (const Case &c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        c.draw();
        EXPECT_EQ(painted(), c.expected);
        EXPECT_EQ(PacketCount, 0);
    }
}

TEST_F(PrimTest, ShadedLines) {
    // Red 0 to 255 over 5 pixels, both ends drawn: 16.16 steps of 255/4
    // from one half, so red runs 0, 64, 128, 191, 255.
    send({0x50000000, xy(0, 0), 0x0000FF, xy(4, 0)});
    EXPECT_EQ(vram(0, 0), 0);
    EXPECT_EQ(vram(1, 0), 8);
    EXPECT_EQ(vram(2, 0), 16);
    EXPECT_EQ(vram(3, 0), 23);
    EXPECT_EQ(vram(4, 0), 31);
    // Reversed: the colours swap with the ends.
    send({0x50FF0000, xy(4, 1), 0x000000, xy(0, 1)});
    EXPECT_EQ(vram(0, 1), 0);
    EXPECT_EQ(vram(3, 1), 23 << 10);
    EXPECT_EQ(vram(4, 1), 31 << 10);
    // A point takes the first colour.
    send({0x500000F8, xy(9, 9), 0x00F800, xy(9, 9)});
    EXPECT_EQ(vram(9, 9), 31);
    // Poly-line: each segment starts in its own first colour and draws its
    // last vertex too.
    send({0x580000F8, xy(20, 0), 0x00F800, xy(24, 0), 0xF80000, xy(24, 4), 0x55555555});
    EXPECT_EQ(vram(20, 0), 31);
    EXPECT_EQ(vram(24, 0), 31 << 5);
    EXPECT_EQ(vram(24, 4), 31 << 10);
    EXPECT_EQ(PacketCount, 0);
    send({0x68FFFFFF, xy(30, 30)}); // the assembler is between packets again
    EXPECT_EQ(vram(30, 30), 0x7FFF);
}

TEST_F(PrimTest, QuadrilateralCoversTheSquare) {
    send({0x28FFFFFF, xy(0, 0), xy(10, 0), xy(0, 10), xy(10, 10)});
    Pixels square;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            square.emplace_back(x, y);
    EXPECT_EQ(painted(), square);
    // Semi-transparent (average) quadrilateral: no pixel is drawn twice.
    fill(0, 0, 10, 10, 0);
    send({0xE1000000, 0x2AF8F8F8, xy(0, 0), xy(10, 0), xy(0, 10), xy(10, 10)});
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            ASSERT_EQ(vram(x, y), 0x3DEF) << x << "," << y;
}

TEST_F(PrimTest, FrameSkipGate) {
    const uint8_t saved[] = {hardframeskip_poly, hardframeskip_sprite, hardframeskip_line};
    struct Case {
        int soft, hard;
        uint8_t poly, sprite, line;
        bool triangle, rectangle, lineDrawn;
    } cases[] = {
        {0, 0, 1, 1, 1, true, true, true},
        {1, 0, 0, 0, 0, false, false, false}, // a soft skip draws nothing
        {0, 1, 0, 1, 1, true, false, false},
        {0, 1, 1, 0, 0, false, true, true},
    };
    for (const Case &c : cases) {
        SetUp();
        isSkip = c.soft;
        isSkipOutput = c.hard;
        hardframeskip_poly = c.poly;
        hardframeskip_sprite = c.sprite;
        hardframeskip_line = c.line;
        send({0x20FFFFFF, xy(0, 0), xy(4, 0), xy(0, 4)});
        send({0x68FFFFFF, xy(10, 10)});
        send({0x40FFFFFF, xy(20, 20), xy(22, 20)});
        EXPECT_EQ(vram(0, 0) != 0, c.triangle);
        EXPECT_EQ(vram(10, 10) != 0, c.rectangle);
        EXPECT_EQ(vram(20, 20) != 0, c.lineDrawn);
    }
    hardframeskip_poly = saved[0];
    hardframeskip_sprite = saved[1];
    hardframeskip_line = saved[2];
}

} // namespace

// The GPU keeps the last colour table it read and reads VRAM again only
// for another table position or depth, or after the cache was cleared: a
// table changed in VRAM between two draws with the same table is not seen.
TEST_F(DrawTest, ColourTableCache) {
    // 4-bit page 1 (column 64) of texel index 1; 8-bit texels there are 0x11.
    fill(64, 0, 4, 4, 0x1111);
    const uint32_t clut = uint32_t(256 << 6) << 16; // table at (0, 256)
    const uint32_t other = uint32_t(16 | 256 << 6) << 16;
    auto sprite = [&](uint32_t page, uint32_t table, int y) {
        send({0xE1000000 | page, 0x65000000, xy(0, y), table, xy(2, 1)});
    };
    struct Case {
        const char *between;
        void (*action)(uint32_t clut, uint32_t other);
        bool reloads;
    } cases[] = {
        {"nothing", [](uint32_t, uint32_t) {}, false},
        {"GP0 0x01", [](uint32_t, uint32_t) { send({0x01000000}); }, true},
        {"GP1 0x01", [](uint32_t, uint32_t) { NEWGPU_writeStatus(0x01000000); }, true},
        {"GP1 0x00", [](uint32_t, uint32_t) { NEWGPU_writeStatus(0x00000000); }, true},
        {"GP1 0x02", [](uint32_t, uint32_t) { NEWGPU_writeStatus(0x02000000); }, false},
        {"another table",
         [](uint32_t, uint32_t o) {
             send({0xE1000001, 0x65000000, xy(8, 8), o, xy(1, 1)});
         },
         true},
        {"the same table, 8-bit",
         [](uint32_t c, uint32_t) {
             send({0xE1000081, 0x65000000, xy(8, 8), c, xy(1, 1)});
         },
         true},
        {"a 15-bit sprite",
         [](uint32_t c, uint32_t) {
             send({0xE1000101, 0x65000000, xy(8, 8), c, xy(1, 1)});
         },
         false},
        {"a polygon with the same table", // flat textured triangle, raw
         [](uint32_t c, uint32_t) {
             send({0x25000000, xy(8, 8), c, xy(12, 8), 0x0001u << 16, xy(8, 12), 0});
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.between);
        gpuClutForget();
        vram(1, 256) = 0x001F; // red
        vram(17, 256) = 0x7C00;
        sprite(1, clut, 0);
        EXPECT_EQ(vram(0, 0), 0x001F);
        vram(1, 256) = 0x03E0; // green, in VRAM only
        c.action(clut, other);
        sprite(1, clut, 1);
        EXPECT_EQ(vram(0, 1), c.reloads ? 0x03E0 : 0x001F);
    }
    // Drawing over the table in VRAM does not change the cached table: the
    // texels alternate indices 1 and 0, and the first pixel drawn lands on
    // entry 0.
    gpuClutForget();
    fill(64, 0, 4, 1, 0x0101);
    vram(0, 256) = 0x7C00;
    vram(1, 256) = 0x001F;
    DrawingArea = {0, 0, 1024, 512};
    send({0xE1000001, 0x65000000, xy(0, 256), clut, xy(4, 1)});
    EXPECT_EQ(vram(0, 256), 0x001F);
    EXPECT_EQ(vram(1, 256), 0x7C00);
    EXPECT_EQ(vram(2, 256), 0x001F);
    EXPECT_EQ(vram(3, 256), 0x7C00);
}

// Sprite texture coordinates that run past the page's 256 texels wrap
// inside the page, and inside the texture window when one is set; a sprite
// clipped on the left or top starts at the wrapped coordinate.
TEST_F(DrawTest, SpriteCoordinatesWrapInsidePageAndWindow) {
    // A 15-bit page at column 256 whose texel (u, v) encodes u and v & 0x7F.
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++)
            vram(256 + u, v) = uint16_t(0x8000 | (v & 0x7F) << 8 | u);
    struct Case {
        const char *what;
        uint32_t window;  // 0xE2 word
        int clipX, clipY; // drawing area top-left
        int u, v, w, h;
        int uMask, uOffset, vMask, vOffset; // window as masks and offsets
    } cases[] = {
        {"u past 255", 0, 0, 0, 250, 3, 12, 2, 255, 0, 255, 0},
        {"v past 255", 0, 0, 0, 7, 250, 2, 12, 255, 0, 255, 0},
        {"both, clipped on the left and top", 0, 600 + 9, 9, 250, 252, 12, 12, 255, 0, 255, 0},
        // Mask codes 0x1C (32 texels) and 0x1E (16), offset codes 8 and 2.
        {"u in a window", 0x1C | 0x1E << 5 | 8 << 10 | 2 << 15, 0, 0, 28, 0, 8, 2, 31, 64, 15, 16},
        {"v in a window", 0x1C | 0x1E << 5 | 8 << 10 | 2 << 15, 0, 0, 0, 12, 2, 8, 31, 64, 15, 16},
        {"window and page", 0x1C | 0x1E << 5 | 8 << 10 | 2 << 15, 0, 0, 250, 250, 12, 12, 31, 64,
         15, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fill(600, 0, 64, 64, 0);
        DrawingArea = {c.clipX, c.clipY, 1024, 512};
        send({0xE2000000 | c.window, 0xE1000104, 0x65000000, xy(600, 0), uint32_t(c.u | c.v << 8),
              xy(c.w, c.h)});
        for (int j = 0; j < c.h; j++)
            for (int i = 0; i < c.w; i++) {
                const int x = 600 + i, y = j;
                if (x < c.clipX || y < c.clipY) {
                    EXPECT_EQ(vram(x, y), 0) << i << "," << j;
                    continue;
                }
                const int u = ((c.u + i) & 255 & c.uMask) | c.uOffset;
                const int v = ((c.v + j) & 255 & c.vMask) | c.vOffset;
                EXPECT_EQ(vram(x, y), 0x8000 | (v & 0x7F) << 8 | u) << i << "," << j;
            }
    }
}
