// The MDEC's tables and its colour conversion.
#include "core/le.h"
#include "disc/mdec_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Builds the expected zigzag by walking the anti-diagonals s = row + col from 0 to 14, skipping
// cells with a row or column of 8 or more; odd s runs row upward from 0, even s runs it down, so
// the order starts 0, 1, 8, 16, 9, 2.
TEST(MdecTables, ZigzagIsTheStandardPermutation) {
    // Walk the anti-diagonals, alternating direction, starting to the right.
    int expected[64], k = 0;
    for (int s = 0; s < 15; s++) {
        for (int i = 0; i <= s; i++) {
            const int row = (s % 2) ? i : s - i;
            const int col = s - row;
            if (row < 8 && col < 8) expected[k++] = 8 * row + col;
        }
    }
    // The 15 diagonals hold exactly the 64 cells, each once, so any other count means the walk is
    // wrong before any table entry is compared.
    ASSERT_EQ(k, 64);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(mdecZscan[i], expected[i]) << i;
}

TEST(MdecTables, ScaleFactorsMatchTheirFormula) {
    // The factor is 1 for k = 0 and sqrt(2)·cos(kπ/16) otherwise, so entry 0 is 16384 and so is
    // entry 36 (u = v = 4), since sqrt(2)·cos(π/4) is 1.
    auto s = [](int k) { return k ? std::sqrt(2.0) * std::cos(k * M_PI / 16) : 1.0; };
    for (int u = 0; u < 8; u++)
        for (int v = 0; v < 8; v++)
            EXPECT_EQ(mdecAanScales[8 * u + v], std::lround(16384 * s(u) * s(v))) << u << "," << v;
}

TEST(MdecTables, ColourCoefficientsAreTheStandardConversion) {
    EXPECT_EQ(mdecColour.crR, std::lround(1.402 * 1024));
    EXPECT_EQ(mdecColour.cbG, std::lround(-0.344 * 1024));
    EXPECT_EQ(mdecColour.crG, std::lround(-0.714 * 1024));
    EXPECT_EQ(mdecColour.cbB, std::lround(1.772 * 1024));
}

// Colour conversion.
uint8_t clamp8(int64_t v) {
    // Adds the 128 offset before clamping, so sample 0 gives 128, 200 gives 255 and -200 gives 0.
    return static_cast<uint8_t>(std::clamp<int64_t>(v + 128, 0, 255));
}
// 15-bit output rounds each 8-bit component to 5 bits.
int round5(int v) {
    // Rounds to nearest and caps: 251 gives (255 >> 3) = 31 and 255 gives 32, capped to 31.
    return std::min(31, (v + 4) >> 3);
}

// Samples as the decoder stores them.
int32_t stored(int32_t sample) {
    // Later checks undo this by subtracting 512 from the stored value.
    return sample + MDEC_SAMPLE_BIAS;
}

// Gives every Y, Cr and Cb sample of the macroblock the same value, so all 256 pixels should come
// out the same colour.
MdecMacroblock flat(int32_t y, int32_t cr, int32_t cb) {
    MdecMacroblock mb;
    std::fill(std::begin(mb.cr), std::end(mb.cr), stored(cr));
    std::fill(std::begin(mb.cb), std::end(mb.cb), stored(cb));
    for (auto &b : mb.y)
        std::fill(std::begin(b), std::end(b), stored(y));
    return mb;
}

TEST(MdecColour, KnownColoursComeBack) {
    struct Rgb {
        int r, g, b;
    } colours[] = {{255, 0, 0},     {0, 255, 0},    {0, 0, 255},     {255, 255, 0},
                   {0, 255, 255},   {255, 0, 255},  {255, 255, 255}, {0, 0, 0},
                   {128, 128, 128}, {200, 120, 40}, {30, 90, 210}};
    for (const Rgb &c : colours) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        // The standard conversion, as an encoder does it.
        const double y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b - 128;
        const double cb = -0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b;
        const double cr = 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b;
        const MdecMacroblock mb =
            flat(int32_t(std::lround(y)), int32_t(std::lround(cr)), int32_t(std::lround(cb)));
        // 256 pixels at 3 bytes each for 24-bit and 2 bytes each for 15-bit.
        uint8_t rgb[768], rgb15[512];
        mdecColour24(mb, rgb, false, false);
        mdecColour15(mb, rgb15, false, false);
        for (int i = 0; i < 256; i++) {
            ASSERT_NEAR(rgb[3 * i], c.r, 2);
            ASSERT_NEAR(rgb[3 * i + 1], c.g, 2);
            ASSERT_NEAR(rgb[3 * i + 2], c.b, 2);
            const uint16_t p = le_load16(rgb15 + 2 * i);
            // Without the console flag the 15-bit pixel is the 24-bit components truncated to 5
            // bits, red in the low bits.
            ASSERT_EQ(p,
                      rgb[3 * i] >> 3 | (rgb[3 * i + 1] >> 3) << 5 | (rgb[3 * i + 2] >> 3) << 10);
        }
    }
}

TEST(MdecColour, PixelsTakeTheirBlocksAndChromaPairs) {
    // Distinct samples everywhere; every pixel checked against the rules.
    MdecMacroblock mb;
    std::mt19937 rng(9);
    std::uniform_int_distribution<int32_t> sample(-300, 300);
    for (auto &b : mb.y)
        for (int32_t &v : b)
            v = stored(sample(rng));
    for (int i = 0; i < 64; i++) {
        mb.cr[i] = stored(sample(rng));
        mb.cb[i] = stored(sample(rng));
    }
    uint8_t rgb[768], rgb15[512], mono[768], mono15[512], console[768], console15[512];
    mdecColour24(mb, rgb, false, false);
    mdecColour15(mb, rgb15, false, false);
    // The fifth argument set gives the console's arithmetic and the fourth gives mono, as the
    // expectations below show.
    mdecColour24(mb, console, false, false, true);
    mdecColour15(mb, console15, false, false, true);
    mdecColour24(mb, mono, false, true);
    mdecColour15(mb, mono15, false, true);
    for (int py = 0; py < 16; py++) {
        for (int px = 0; px < 16; px++) {
            SCOPED_TRACE(testing::Message() << px << "," << py);
            const int i = 16 * py + px;
            // Pixel (10, 3) takes luma block 1, the top right, at sample 8 × 3 + 2 = 26, and
            // chroma sample 8 × 1 + 5 = 13, since chroma is at half resolution both ways.
            const int32_t y = mb.y[2 * (py >= 8) + (px >= 8)][8 * (py % 8) + px % 8] - 512;
            const int32_t cr = mb.cr[8 * (py / 2) + px / 2] - 512,
                          cb = mb.cb[8 * (py / 2) + px / 2] - 512;
            const uint8_t r = clamp8(y + ((cr * 1436) >> 10));
            const uint8_t g = clamp8(y + ((cb * -352) >> 10) + ((cr * -731) >> 10));
            // The console sums green's products before the shift.
            const uint8_t gc = clamp8(y + ((cb * -352 + cr * -731) >> 10));
            const uint8_t b = clamp8(y + ((cb * 1815) >> 10));
            ASSERT_EQ(rgb[3 * i], r);
            ASSERT_EQ(rgb[3 * i + 1], g);
            ASSERT_EQ(rgb[3 * i + 2], b);
            ASSERT_EQ(le_load16(rgb15 + 2 * i), r >> 3 | (g >> 3) << 5 | (b >> 3) << 10);
            ASSERT_EQ(console[3 * i], r);
            ASSERT_EQ(console[3 * i + 1], gc);
            ASSERT_EQ(console[3 * i + 2], b);
            ASSERT_EQ(le_load16(console15 + 2 * i), round5(r) | round5(gc) << 5 | round5(b) << 10);
            ASSERT_EQ(mono[3 * i], clamp8(y));
            ASSERT_EQ(mono[3 * i + 1], clamp8(y));
            ASSERT_EQ(mono[3 * i + 2], clamp8(y));
            // 0x421 copies the 5-bit grey into the red, green and blue fields at once.
            ASSERT_EQ(le_load16(mono15 + 2 * i), (clamp8(y) >> 3) * 0x421);
        }
    }
}

TEST(MdecColour, FlatBlocksGiveTheSamePixels) {
    // Flat luma blocks and flat chroma take shortcuts that read a block's
    // first sample alone (the decoder writes no other); they must give
    // exactly what the general conversion gives of filled blocks, for every
    // set of flat luma blocks, with flat chroma or not.
    std::mt19937 rng(21);
    std::uniform_int_distribution<int32_t> sample(-400, 400);
    for (int trial = 0; trial < 64; trial++) {
        MdecMacroblock mb;
        // Trials 0 to 63 give every 4-bit mask of flat luma blocks, with and without flat chroma,
        // twice each.
        const uint8_t lumaFlat = trial % 16;
        const bool chromaFlat = trial / 16 % 2;
        for (auto &b : mb.y)
            for (int32_t &v : b)
                v = stored(sample(rng));
        for (int i = 0; i < 64; i++) {
            mb.cr[i] = stored(sample(rng));
            mb.cb[i] = stored(sample(rng));
        }
        // The copy has its flat blocks expanded by mdecFillFlat and its flags cleared, so it takes
        // the general path while mb keeps the flags and takes the shortcuts over its unexpanded
        // samples.
        MdecMacroblock filled = mb;
        filled.flatLuma = lumaFlat;
        filled.flatChroma = chromaFlat;
        mdecFillFlat(filled);
        filled.flatLuma = 0;
        filled.flatChroma = false;
        mb.flatLuma = lumaFlat;
        mb.flatChroma = chromaFlat;
        // Only the 15-bit output is compared, once per console setting.
        for (bool console : {false, true}) {
            uint8_t general[512], shortcut[512];
            mdecColour15(filled, general, false, false, console);
            mdecColour15(mb, shortcut, false, false, console);
            ASSERT_EQ(std::memcmp(general, shortcut, sizeof general), 0) << trial;
        }
    }
}

TEST(MdecColour, SamplesOfAnySizeClampExactly) {
    // In range, both paths agree; far out of range, the exact path clamps
    // without reading outside any table.
    std::mt19937 rng(4);
    for (int trial = 0; trial < 200; trial++) {
        // Odd trials draw stored values over the whole 32-bit range; even ones stay within the
        // stored form of -512 to 511.
        const bool huge = trial % 2;
        // Stored values: any 32-bit value, or the stored form of -512 ... 511.
        std::uniform_int_distribution<int32_t> sample(huge ? INT32_MIN : 0,
                                                      huge ? INT32_MAX : 1023);
        MdecMacroblock mb;
        for (auto &b : mb.y)
            for (int32_t &v : b)
                v = sample(rng);
        for (int i = 0; i < 64; i++) {
            mb.cr[i] = sample(rng);
            mb.cb[i] = sample(rng);
        }
        for (int mode = 0; mode < 4; mode++) {
            const bool mono = mode & 1, console = mode & 2;
            uint8_t exact24[768], exact15[512];
            // The third argument set asks for the exact path, the one checked against any stored
            // value.
            mdecColour24(mb, exact24, true, mono, console);
            mdecColour15(mb, exact15, true, mono, console);
            for (int i = 0; i < 256; i++) {
                const int py = i / 16, px = i % 16;
                // Expectations are computed in 64 bits so that a huge sample times 1815 cannot
                // overflow before the clamp.
                const int64_t y =
                    mdecSample(mb.y[2 * (py >= 8) + (px >= 8)][8 * (py % 8) + px % 8]);
                const int64_t cr = mdecSample(mb.cr[8 * (py / 2) + px / 2]);
                const int64_t cb = mdecSample(mb.cb[8 * (py / 2) + px / 2]);
                const uint8_t r = clamp8(mono ? y : y + ((cr * 1436) >> 10));
                const uint8_t b = clamp8(mono ? y : y + ((cb * 1815) >> 10));
                ASSERT_EQ(exact24[3 * i], r) << trial;
                ASSERT_EQ(exact24[3 * i + 2], b) << trial;
                // Only red and blue are checked, and of the 15-bit pixel only its low 5 bits;
                // console rounding applies only outside mono.
                ASSERT_EQ(le_load16(exact15 + 2 * i) & 0x1f, console && !mono ? round5(r) : r >> 3)
                    << trial;
            }
            // The faster path is compared only for in-range samples, where both must give the same
            // bytes.
            if (!huge) {
                uint8_t fast24[768], fast15[512];
                mdecColour24(mb, fast24, false, mono, console);
                mdecColour15(mb, fast15, false, mono, console);
                ASSERT_EQ(std::memcmp(fast24, exact24, sizeof fast24), 0) << trial;
                ASSERT_EQ(std::memcmp(fast15, exact15, sizeof fast15), 0) << trial;
            }
        }
    }
}

} // namespace
