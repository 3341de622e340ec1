// Blend formulas, the mask bit and modulation, for every rasterizer family:
// each case draws one pixel through every kind of primitive.
#include "draw_fixture.h"

#include <algorithm>
#include <functional>
#include <random>
#include <vector>
#include <set>

namespace {

// Draws source colour s (15 bits) at (x, y) with the given command bits
// (semi-transparent when semi). Textured kinds read s from the 15-bit page
// at column 512, with bit 15 set so that semi-transparent ones blend; the
// texel's bit 15 stays in the pixel they write.
struct Kind {
    const char *name;
    std::function<void(int x, int y, uint16_t s, bool semi)> draw;
    uint16_t texelBit = 0;
};

const uint32_t page = 0x108; // 15-bit page at column 512

// Textured polygons carry their own page: the one the last 0xE1 set.
uint32_t statusPage() {
    return GPU_GP1 & 0x7FF;
}

const Kind kinds[] = {
    {"rectangle",
     [](int x, int y, uint16_t s, bool semi) {
         DrawTest::send({(semi ? 0x62000000u : 0x60000000u) | DrawTest::colour(s),
                         DrawTest::xy(x, y), DrawTest::xy(1, 1)});
     }},
    {"line",
     [](int x, int y, uint16_t s, bool semi) {
         DrawTest::send({(semi ? 0x42000000u : 0x40000000u) | DrawTest::colour(s),
                         DrawTest::xy(x, y), DrawTest::xy(x, y)});
     }},
    {"shaded line",
     [](int x, int y, uint16_t s, bool semi) {
         const uint32_t c = DrawTest::colour(s);
         DrawTest::send({(semi ? 0x52000000u : 0x50000000u) | c, DrawTest::xy(x, y), c,
                         DrawTest::xy(x + 2, y)});
     }},
    {"triangle",
     [](int x, int y, uint16_t s, bool semi) {
         DrawTest::send({(semi ? 0x22000000u : 0x20000000u) | DrawTest::colour(s),
                         DrawTest::xy(x, y), DrawTest::xy(x + 2, y), DrawTest::xy(x, y + 2)});
     }},
    {"Gouraud triangle",
     [](int x, int y, uint16_t s, bool semi) {
         const uint32_t c = DrawTest::colour(s);
         DrawTest::send({(semi ? 0x32000000u : 0x30000000u) | c, DrawTest::xy(x, y), c,
                         DrawTest::xy(x + 2, y), c, DrawTest::xy(x, y + 2)});
     }},
    {"sprite",
     [](int x, int y, uint16_t s, bool semi) {
         DrawTest::vram(512, 0) = uint16_t(s | 0x8000);
         DrawTest::send({semi ? 0x6F000000u : 0x6D000000u, DrawTest::xy(x, y), 0});
     },
     0x8000},
    {"textured triangle",
     [](int x, int y, uint16_t s, bool semi) {
         DrawTest::vram(512, 0) = uint16_t(s | 0x8000);
         DrawTest::send({semi ? 0x27000000u : 0x25000000u, DrawTest::xy(x, y), 0,
                         DrawTest::xy(x + 2, y), 2 | statusPage() << 16, DrawTest::xy(x, y + 2),
                         2 << 8});
     },
     0x8000},
    {"Gouraud textured triangle",
     [](int x, int y, uint16_t s, bool semi) {
         DrawTest::vram(512, 0) = uint16_t(s | 0x8000);
         DrawTest::send({semi ? 0x37808080u : 0x35808080u, DrawTest::xy(x, y), 0, 0x808080,
                         DrawTest::xy(x + 2, y), 2 | statusPage() << 16, 0x808080,
                         DrawTest::xy(x, y + 2), 2 << 8});
     },
     0x8000},
};

using RasterTest = DrawTest;

TEST_F(RasterTest, BlendFormulas) {
    struct Case {
        int formula;
        uint16_t s, d, expected;
    } cases[] = {
        {0, 0x7FFF, 0x0000, 0x3DEF},
        {0, 0x7FFF, 0x7FFF, 0x7FFF}, // (31 + 31) / 2 is 31
        {0, 0x0C63, 0x0421, 0x0842}, // (3 + 1) / 2 is 2 in every channel
        {0, 0x0421, 0x0000, 0x0000},
        {0, 0x7C00, 0x83E0, 0x3DE0}, // the destination's mask bit does
                                     // not blend
        {1, 0x001F, 0x001F, 0x001F},
        {1, 0x0001, 0x001F, 0x001F}, // no carry into green
        {1, 0x4210, 0x3DEF, 0x7FFF},
        {1, 0x0210, 0x0210, 0x03FF},
        {2, 0x0010, 0x0008, 0x0000},
        {2, 0x0001, 0x0400, 0x0400}, // no borrow from blue
        {2, 0x0001, 0x0020, 0x0020}, // nor from green
        {2, 0x0421, 0x7FFF, 0x7BDE},
        {3, 0x7C00, 0x0000, 0x1C00},
        {3, 0x7FFF, 0x0000, 0x1CE7},
        {3, 0x7FFF, 0x7BDE, 0x7FFF},
        {3, 0x0003, 0x001F, 0x001F},
    };
    for (const Kind &k : kinds) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << k.name << ", formula " << c.formula << ", s " << c.s
                                            << " over d " << c.d);
            send({0xE1000000 | page | c.formula << 5});
            vram(100, 100) = c.d;
            k.draw(100, 100, c.s, true);
            EXPECT_EQ(vram(100, 100), c.expected | k.texelBit);
        }
    }
}

TEST_F(RasterTest, MaskBit) {
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        SetUp();
        send({0xE1000000 | page | 1 << 5, 0xE6000002}); // add; leave masked pixels alone
        vram(100, 100) = 0x8000;
        vram(110, 100) = 0x0001;
        k.draw(100, 100, 0x0421, true);
        k.draw(110, 100, 0x0421, true);
        EXPECT_EQ(vram(100, 100), 0x8000);
        EXPECT_EQ(vram(110, 100), 0x0422 | k.texelBit);

        send({0xE6000001}); // set the mask bit on every pixel drawn
        vram(120, 100) = 0x0001;
        vram(130, 100) = 0x8001;
        k.draw(120, 100, 0x0421, false);
        k.draw(130, 100, 0x0421, true);
        EXPECT_EQ(vram(120, 100), 0x8421);
        EXPECT_EQ(vram(130, 100), 0x8422);
    }
}

TEST_F(RasterTest, ModulationInPolygons) {
    const uint16_t t = 10 | 20 << 5 | 5 << 10;
    vram(512, 0) = t;
    // Flat textured (0x24) and Gouraud textured (0x34) with lights 8, 16, 1.
    send({0x24088040, xy(0, 0), 0, xy(2, 0), 2 | page << 16, xy(0, 2), 2 << 8});
    send({0x34088040, xy(10, 0), 0, 0x088040, xy(12, 0), 2 | page << 16, 0x088040, xy(10, 2),
          2 << 8});
    EXPECT_EQ(vram(0, 0), 5 | 20 << 5);
    EXPECT_EQ(vram(10, 0), 5 | 20 << 5);
    // Light 31 nearly doubles, saturating.
    send({0x34FFFFFF, xy(20, 0), 0, 0xFFFFFF, xy(22, 0), 2 | page << 16, 0xFFFFFF, xy(20, 2),
          2 << 8});
    EXPECT_EQ(vram(20, 0), 19 | 31 << 5 | 9 << 10);
}

TEST_F(RasterTest, DitheringAppliesToShadedAndModulatedPixels) {
    // Red 170 (21.25 in 5 bits) dithers to 20 and 21 over a 4 x 4 block;
    // unshaded colours and raw texels do not dither, nor do rectangles and
    // sprites. A texel of red 21 modulated by 128 is 168 before the cut.
    struct Case {
        const char *name;
        std::function<void()> draw;
        bool dithers;
    } cases[] = {
        {"flat triangle",
         [] {
             send({0x200000AA, xy(0, 0), xy(8, 0), xy(0, 8)});
         },
         false},
        {"Gouraud triangle",
         [] {
             send({0x300000AA, xy(0, 0), 0xAA, xy(8, 0), 0xAA, xy(0, 8)});
         },
         true},
        {"modulated textured triangle",
         [] {
             send({0x24808080, xy(0, 0), 0, xy(8, 0), 0x108u << 16, xy(0, 8), 0});
         },
         true},
        {"raw textured triangle",
         [] {
             send({0x25808080, xy(0, 0), 0, xy(8, 0), 0x108u << 16, xy(0, 8), 0});
         },
         false},
        {"Gouraud textured triangle",
         [] {
             send({0x34808080, xy(0, 0), 0, 0x808080, xy(8, 0), 0x108u << 16, 0x808080, xy(0, 8),
                   0});
         },
         true},
        {"rectangle",
         [] {
             send({0x600000AA, xy(0, 0), xy(4, 4)});
         },
         false},
        {"modulated sprite",
         [] {
             send({0x64808080, xy(0, 0), 0, xy(4, 4)});
         },
         false},
        {"flat lines",
         [] {
             for (int y = 0; y < 4; y++)
                 send({0x400000AA, xy(0, y), xy(3, y)});
         },
         true},
        {"Gouraud lines",
         [] {
             for (int y = 0; y < 4; y++)
                 send({0x500000AA, xy(0, y), 0xAA, xy(3, y)});
         },
         true},
    };
    const auto reds = [] {
        std::set<int> found;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                found.insert(vram(x, y) & 31);
        return found;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int mode = 0; mode < 3; mode++) { // dithering on, off by the game, off by the player
            SetUp();
            fill(512, 0, 4, 4, 21);
            enableDithering = mode == 2 ? 0 : 1;
            send({mode == 1 ? 0xE1000108 : 0xE1000308});
            c.draw();
            EXPECT_EQ(reds(), (c.dithers && mode == 0 ? std::set<int>{20, 21} : std::set<int>{21}))
                << "mode " << mode;
        }
    }
    // A textured polygon's page word does not switch dithering off: its bits
    // 9 and 10 are not used.
    SetUp();
    vram(512, 0) = 21;
    send({0xE1000708});
    cases[2].draw();
    EXPECT_EQ(reds(), (std::set<int>{20, 21}));
    EXPECT_EQ(GPU_GP1 & 0x600, 0x600u);
    // Dithered and plain spans are different instances.
    EXPECT_NE(gpuPolySpanDrivers[0x181], gpuPolySpanDrivers[0x81]);
    EXPECT_NE(gpuPolySpanDrivers[0x100 | 0x21], gpuPolySpanDrivers[0x21]);
    EXPECT_EQ(gpuPolySpanDrivers[0x100 | 0x20], gpuPolySpanDrivers[0x20]);
    EXPECT_EQ(gpuPolySpanDrivers[0x100], gpuPolySpanDrivers[0]);
}

TEST_F(RasterTest, ShadedTexelsTakeThePixelsShade) {
    // A texel of 16 in every channel lit by a colour gives the colour's own
    // 5-bit value: a Gouraud textured triangle over such texels draws what
    // the Gouraud triangle of the same colours draws, pixel for pixel, for
    // gentle and steep shading, rising and falling, opaque and blended.
    std::mt19937 engine(7);
    const auto below = [&](uint32_t n) { return uint32_t(engine()) % n; };
    for (int n = 0; n < 60; n++) {
        uint32_t xy3[3], rgb[3];
        for (int i = 0; i < 3; i++) {
            xy3[i] = xy(int(below(n < 30 ? 300 : 40)), int(below(n < 30 ? 200 : 40)));
            rgb[i] = uint32_t(engine()) & 0xFFFFFF;
        }
        const uint32_t semi = n & 1 ? 0x02000000 : 0;
        std::vector<uint16_t> shaded;
        for (int textured = 0; textured < 2; textured++) {
            SetUp();
            fill(512, 0, 4, 4, 0xC210); // page 0x108: 15-bit at column 512; blends
            fill(0, 0, 320, 240, 0x1234);
            send({0xE1000108 | 1 << 5}); // add
            if (textured)
                send({0x34000000 | semi | rgb[0], xy3[0], 0, rgb[1], xy3[1], 0x128u << 16, rgb[2],
                      xy3[2], 0});
            else
                send({0x30000000 | semi | rgb[0], xy3[0], rgb[1], xy3[1], rgb[2], xy3[2]});
            std::vector<uint16_t> picture;
            for (int y = 0; y < 240; y++)
                for (int x = 0; x < 320; x++)
                    picture.push_back(vram(x, y) & 0x7FFF);
            if (!textured) {
                shaded = picture;
                continue;
            }
            const auto diff = std::mismatch(picture.begin(), picture.end(), shaded.begin());
            ASSERT_TRUE(diff.first == picture.end())
                << "triangle " << n << ": pixel " << (diff.first - picture.begin()) % 320 << ","
                << (diff.first - picture.begin()) / 320 << " is " << *diff.first << ", not "
                << *diff.second;
        }
    }
}

TEST_F(RasterTest, EmptySpanWritesNothing) {
    gpuSpriteSpanDriver = gpuSpriteSpanDrivers[0];
    gpuPolySpanDriver = gpuPolySpanDrivers[0];
    PixelData = 0x7FFF;
    Pixel = PixelEnd = &vram(5, 5);
    gpuSpriteSpanDriver();
    gpuPolySpanDriver();
    PixelEnd = &vram(4, 5); // inverted
    gpuSpriteSpanDriver();
    gpuPolySpanDriver();
    EXPECT_TRUE(painted().empty());
}

TEST(LightingTable, Entries) {
    gpuInnerInit();
    EXPECT_EQ(gpuLitT[0], 0);
    EXPECT_EQ(gpuLitT[31 * 32 + 16], 31);
    EXPECT_EQ(gpuLitT[10 * 32 + 31], 19);
    EXPECT_EQ(gpuLitT[31 * 32 + 31], 31);
    EXPECT_EQ(gpuLitT[5 * 32 + 1], 0);
    EXPECT_EQ(gpuLitT[20 * 32 + 8], 10);
}

} // namespace
