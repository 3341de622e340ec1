// Triangle coverage, vertex order, clipping and interpolation.
#include "draw_fixture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <vector>

namespace {

using TriangleTest = DrawTest;
using Pixels = std::vector<std::pair<int, int>>;

void flat(std::array<std::pair<int, int>, 3> v) {
    DrawTest::send({0x20FFFFFF, DrawTest::xy(v[0].first, v[0].second),
                    DrawTest::xy(v[1].first, v[1].second), DrawTest::xy(v[2].first, v[2].second)});
}

TEST_F(TriangleTest, Coverage) {
    const Pixels corner = rows({{0, 0, 4}, {1, 0, 3}, {2, 0, 2}, {3, 0, 1}});
    struct Case {
        const char *name;
        std::function<void()> draw;
        Pixels expected;
    } cases[] = {
        {"right-angled corner",
         [] {
             flat({{{0, 0}, {4, 0}, {0, 4}}});
         },
         corner},
        {"mirrored",
         [] {
             flat({{{10, 0}, {14, 0}, {14, 4}}});
         },
         rows({{0, 10, 14}, {1, 11, 14}, {2, 12, 14}, {3, 13, 14}})},
        {"bottom row on y0 is outside",
         [] {
             send({0xE3000000 | 4 << 10});
             flat({{{0, 0}, {4, 0}, {0, 4}}});
         },
         {}},
        {"one row: nothing",
         [] {
             flat({{{0, 5}, {4, 5}, {9, 5}}});
         },
         {}},
        {"clipped to the top-left of the area",
         [] {
             send({0xE3000000 | 1 | 1 << 10});
             flat({{{0, 0}, {4, 0}, {0, 4}}});
         },
         rows({{1, 1, 3}, {2, 1, 2}})},
        {"clipped to the bottom-right of the area",
         [] {
             send({0xE4000000 | 1 | 1 << 10});
             flat({{{0, 0}, {4, 0}, {0, 4}}});
         },
         rows({{0, 0, 2}, {1, 0, 2}})},
        {"interlaced rows",
         [] {
             linesInterlace = 1;
             flat({{{0, 0}, {4, 0}, {0, 4}}});
         },
         rows({{0, 0, 4}, {2, 0, 2}})},
        {"x = 0x0C00 is -1024",
         [] {
             send({0xE5000000 | 1023});
             flat({{{0x0C00, 0}, {-1020, 0}, {0x0C00, 4}}});
         },
         rows({{0, 0, 3}, {1, 0, 2}, {2, 0, 1}})},
        {"x = 0x0400 (1024) is dropped, whatever the offset",
         [] {
             send({0xE5000000 | (-1024 & 0x7FF)});
             flat({{{0x0400, 0}, {1028, 0}, {0x0400, 4}}});
         },
         {}},
        {"offset",
         [] {
             send({0xE5000000 | 20 | 30 << 11});
             flat({{{-20, -30}, {-16, -30}, {-20, -26}}});
         },
         corner},
    };
    for (const Case &c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        c.draw();
        EXPECT_EQ(painted(), c.expected);
    }
}

TEST_F(TriangleTest, SharedEdgesDrawEachPixelOnce) {
    // Polygons cut into triangles in two ways, drawn adding red 1 over
    // black: every pixel of the whole is 1 (drawn once, no gap), and both
    // cuts cover the same pixels.
    using Poly = std::vector<std::pair<int, int>>;
    const Poly polygons[] = {
        {{3, 2}, {40, 5}, {37, 41}, {1, 30}},
        {{20, 1}, {41, 12}, {44, 35}, {24, 50}, {2, 38}, {4, 10}},
        {{0, 0}, {30, 0}, {30, 30}, {0, 30}},
        {{10, 0}, {50, 17}, {11, 33}},
    };
    const auto draw = [](int a, int b, int c, const Poly &p) {
        send({0x22000008, xy(p[a].first, p[a].second), xy(p[b].first, p[b].second),
              xy(p[c].first, p[c].second)});
    };
    for (const Poly &p : polygons) {
        const int n = int(p.size());
        std::vector<uint16_t> cuts[2];
        for (int cut = 0; cut < 2; cut++) {
            SetUp();
            send({0xE1000020}); // add
            if (cut == 0) {
                for (int i = 1; i + 1 < n; i++) // a fan from the first corner
                    draw(0, i, i + 1, p);
            } else {
                for (int i = 0; i < n; i++) // a fan from an inner point
                    send({0x22000008, xy(22, 20), xy(p[i].first, p[i].second),
                          xy(p[(i + 1) % n].first, p[(i + 1) % n].second)});
            }
            for (int y = 0; y < 64; y++)
                for (int x = 0; x < 64; x++) {
                    ASSERT_LE(vram(x, y), 1) << x << "," << y << " cut " << cut;
                    cuts[cut].push_back(vram(x, y));
                }
        }
        EXPECT_EQ(cuts[0], cuts[1]);
    }
    // A semi-transparent quadrilateral and rectangle cover w x h pixels once.
    SetUp();
    send({0xE1000020, 0x2A000008, xy(0, 0), xy(20, 0), xy(0, 10), xy(20, 10)});
    send({0x62000008, xy(30, 0), xy(20, 10)});
    EXPECT_EQ(painted(), rows({{0, 0, 20},  {1, 0, 20},  {2, 0, 20},  {3, 0, 20},  {4, 0, 20},
                               {5, 0, 20},  {6, 0, 20},  {7, 0, 20},  {8, 0, 20},  {9, 0, 20},
                               {0, 30, 50}, {1, 30, 50}, {2, 30, 50}, {3, 30, 50}, {4, 30, 50},
                               {5, 30, 50}, {6, 30, 50}, {7, 30, 50}, {8, 30, 50}, {9, 30, 50}}));
    for (auto [x, y] : painted())
        EXPECT_EQ(vram(x, y), 1);
}

TEST_F(TriangleTest, CoverageMatchesEdgeFunctions) {
    // Random triangles (some reaching past the drawing area, some thin,
    // in both windings) against the rule stated with edge functions: a
    // pixel is drawn when it lies inside every edge, or on an edge that is
    // a top edge (horizontal, the triangle below it) or a left edge.
    std::mt19937 engine(99);
    const auto below = [&](int n) { return int(uint32_t(engine()) % uint32_t(n)); };
    for (int n = 0; n < 300; n++) {
        SetUp();
        const int spread = n % 3 == 0 ? 12 : 90;
        int x[3], y[3];
        for (int i = 0; i < 3; i++) {
            x[i] = below(spread) - 10;
            y[i] = below(spread) - 10;
        }
        send({0xE3000000 | 2 | 3 << 10, 0xE4000000 | 61 | 62 << 10});
        flat({{{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}}});
        // Counter-clockwise on the screen (y down) for the rule below.
        const int64_t area =
            int64_t(x[1] - x[0]) * (y[2] - y[0]) - int64_t(x[2] - x[0]) * (y[1] - y[0]);
        if (area < 0) {
            std::swap(x[1], x[2]);
            std::swap(y[1], y[2]);
        }
        Pixels want;
        for (int py = 3; py < 63 && area != 0; py++)
            for (int px = 2; px < 62; px++) {
                bool in = true;
                for (int e = 0; e < 3 && in; e++) {
                    const int ax = x[e], ay = y[e], bx = x[(e + 1) % 3], by = y[(e + 1) % 3];
                    const int64_t f = int64_t(bx - ax) * (py - ay) - int64_t(by - ay) * (px - ax);
                    // Going clockwise in the picture: a top edge runs right,
                    // a left edge runs up.
                    const bool topOrLeft = (by == ay && bx > ax) || by < ay;
                    in = f > 0 || (f == 0 && topOrLeft);
                }
                if (in) want.emplace_back(px, py);
            }
        SCOPED_TRACE(testing::Message() << "triangle " << n << ": " << x[0] << "," << y[0] << " "
                                        << x[1] << "," << y[1] << " " << x[2] << "," << y[2]);
        ASSERT_EQ(painted(), want);
    }
}

TEST_F(TriangleTest, ValuesDoNotDependOnWhereTheSpanStarts) {
    // Shaded and textured triangles anchored at their first vertex: drawn
    // whole, and clipped on the left and at the top, the pixels both draw
    // are the same, also on spans a thousand pixels long.
    const auto texture = [] {
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 256; x++)
                vram(512 + x, 256 + y) = uint16_t((y << 8 | x) & 0x7FFF);
    };
    const std::function<void()> draws[] = {
        [] {
            send({0x30123456, xy(5, 3), 0xA0F00D, xy(1010, 40), 0x0580FF, xy(300, 200)});
        },
        [] {
            send({0x25000000, xy(5, 3), 3 | 7 << 8, xy(1010, 40), 250 | 0x118u << 16, xy(300, 200),
                  17 | 240 << 8});
        },
        [] {
            send({0x34405060, xy(5, 3), 3 | 7 << 8, 0xC08020, xy(1010, 40), 250 | 0x118u << 16,
                  0x20FF80, xy(300, 200), 17 | 240 << 8});
        },
    };
    for (const auto &draw : draws) {
        SetUp();
        texture();
        draw();
        std::vector<uint16_t> whole(GPU_FrameBuffer, GPU_FrameBuffer + 256 * 1024);
        SetUp();
        texture();
        send({0xE3000000 | 333 | 50 << 10});
        draw();
        int compared = 0;
        for (int y = 50; y < 200; y++)
            for (int x = 333; x < 1024; x++) {
                ASSERT_EQ(vram(x, y), whole[y * 1024 + x]) << x << "," << y;
                compared += vram(x, y) != 0;
            }
        EXPECT_GT(compared, 20000);
    }
}

TEST_F(TriangleTest, VertexOrderDoesNotMatter) {
    const std::array<std::pair<int, int>, 3> triangles[] = {
        {{{0, 0}, {4, 0}, {0, 4}}},    {{{2, 1}, {9, 4}, {4, 8}}},   {{{1, 1}, {30, 3}, {5, 40}}},
        {{{3, 2}, {3, 20}, {25, 11}}}, {{{0, 0}, {40, 1}, {20, 2}}},
    };
    for (auto t : triangles) {
        std::sort(t.begin(), t.end());
        SetUp();
        flat(t);
        const Pixels first = painted();
        EXPECT_FALSE(first.empty());
        while (std::next_permutation(t.begin(), t.end())) {
            SCOPED_TRACE(testing::Message()
                         << t[0].first << "," << t[0].second << " " << t[1].first << ","
                         << t[1].second << " " << t[2].first << "," << t[2].second);
            SetUp();
            flat(t);
            EXPECT_EQ(painted(), first);
        }
    }
}

// A 15-bit page at column 512 holding texel (u, v) = 0x4000 | v << 7 | u.
struct TexturedTriangleTest : DrawTest {
    void SetUp() override {
        DrawTest::SetUp();
        for (int v = 0; v < 32; v++)
            for (int u = 0; u < 32; u++)
                vram(512 + u, v) = texel(u, v);
    }
    static uint16_t texel(int u, int v) { return uint16_t(0x4000 | v << 7 | u); }
};

TEST_F(TexturedTriangleTest, TexelsFollowThePixels) {
    // Corner (0,0), (8,0), (0,8) with the same texture coordinates: pixel
    // (x, y) shows texel (x, y), also where the area clips the start.
    for (int clipX : {0, 3}) {
        SetUp();
        send({0xE3000000 | uint32_t(clipX) | 2 << 10});
        send({0x25000000, xy(0, 0), 0, xy(8, 0), 8 | 0x108 << 16, xy(0, 8), 8 << 8});
        for (int y = 2; y < 8; y++)
            for (int x = clipX; x < 8 - y; x++)
                EXPECT_EQ(vram(x, y), texel(x, y)) << x << "," << y;
        EXPECT_EQ(vram(clipX, 1), 0);
    }
    // A textured quadrilateral takes the page and colour table once: a 4-bit
    // page at column 512, colour table at (0, 500).
    SetUp();
    for (int i = 0; i < 16; i++)
        vram(i, 500) = uint16_t(0x100 + i);
    vram(512, 0) = 0x3210;
    vram(513, 0) = 0x7654;
    const uint32_t clut = (500 << 6) << 16;
    send({0x2D000000, xy(0, 0), 0 | clut, xy(8, 0), 8 | 0x008 << 16, xy(0, 1), 1 << 8, xy(8, 1),
          8 | 1 << 8});
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(vram(x, 0), 0x100 + x) << x;
}

TEST_F(TriangleTest, GouraudRamp) {
    // Red 0 on the left edge, 128 at x = 16: 8 per pixel, so the 5-bit red
    // of pixel (x, y) is x. The steps are 8.24.
    send({0x30000000, xy(0, 0), 0x000080, xy(16, 0), 0x000000, xy(0, 16)});
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16 - y; x++)
            ASSERT_EQ(vram(x, y), x) << x << "," << y;
    EXPECT_EQ(dr4, 8 << 24);
    EXPECT_EQ(dg4, 0);
}

TEST_F(TriangleTest, AbbeyHackLeavesTrianglesAlone) {
    enableAbbeyHack = 1;
    vram(5, 5) = 0x1234;
    // Texel (0, 0) of the page at 512 is 0: transparent.
    send({0x25000000, xy(5, 5), 0, xy(7, 5), 2 | 0x108 << 16, xy(5, 7), 2 << 8});
    EXPECT_EQ(vram(5, 5), 0x1234);
}

} // namespace
