// The MDEC's decoding stages: tables, run-length decoding, the inverse DCT
// against a model and a floating-point DCT, and colour conversion.
#include "core/le.h"
#include "core/machine_fixture.h"
#include "disc/mdec_decode.h"
#include "mdec_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint16_t EOB = MDEC_EOB;
constexpr auto code = mdecCode;
constexpr auto putStream = mdecPutStream;

// The shape of a block as the run-length decoder reports it.
uint32_t shapeOf(const int32_t *b) {
    uint32_t shape = 1;
    for (int i = 0; i < 64; i++) {
        if (!b[i]) continue;
        const int row = i / 8, col = i % 8;
        shape |= 1u << col | (row ? 1u << (8 + col) : 0) | (row == 2 || row == 3 ? 1u << 16 : 0) |
                 (row >= 4 ? 1u << 17 : 0);
    }
    return shape;
}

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
    ASSERT_EQ(k, 64);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(mdecZscan[i], expected[i]) << i;
}

TEST(MdecTables, ScaleFactorsMatchTheirFormula) {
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

class MdecRunLength : public MachineTest {
  protected:
    int32_t iq[64];
    int32_t block[64];
    void SetUp() override {
        MachineTest::SetUp();
        for (int k = 0; k < 64; k++)
            iq[k] = 3 * k + 7;
    }
    // Decodes the stream placed at `at`; returns the halfwords consumed.
    uint32_t decode(uint32_t at, const std::vector<uint16_t> &stream, uint32_t &shape) {
        putStream(at, stream);
        uint32_t pos = at;
        std::fill(std::begin(block), std::end(block), 0);
        shape = mdecDecodeBlock(block, iq, pos);
        return ((pos - at) & (PSX_RAM_SIZE - 1)) / 2;
    }
};

TEST_F(MdecRunLength, DcOnly) {
    uint32_t shape;
    EXPECT_EQ(decode(0x1000, {code(5, -3), EOB}, shape), 2u);
    EXPECT_EQ(block[0], -3 * iq[0]); // no scale, no division
    for (int i = 1; i < 64; i++)
        EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(shape, 1u);
}

TEST_F(MdecRunLength, OneCoefficientAtEachPosition) {
    for (int k = 1; k < 64; k++) {
        SCOPED_TRACE(k);
        // Levels whose product is not a multiple of 8: the division
        // truncates toward zero.
        for (int32_t lvl : {1, -1, 511, -512, -37}) {
            uint32_t shape;
            // Coefficient 63 ends the block: the EOB after it is not read.
            EXPECT_EQ(decode(0x2000, {code(3, 100), code(k - 1, lvl), EOB}, shape),
                      k == 63 ? 2u : 3u);
            const int z = mdecZscan[k];
            for (int i = 0; i < 64; i++) {
                const int32_t want = i == 0 ? 100 * iq[0] : i == z ? lvl * 3 * iq[k] / 8 : 0;
                ASSERT_EQ(block[i], want) << "level " << lvl << " at " << i;
            }
            EXPECT_EQ(shape, shapeOf(block));
        }
    }
}

TEST_F(MdecRunLength, RunsAndEndsOfBlock) {
    struct Case {
        const char *name;
        std::vector<uint16_t> stream;
        uint32_t consumed;
        std::vector<std::pair<int, int32_t>> values; // coding position, level
    } cases[] = {
        // Run 40 reaches position 41; run 30 would carry it to 72: the
        // block ends there and that halfword is consumed.
        {"run past 64", {code(2, 1), code(40, 5), code(30, 7), code(0, 9)}, 3, {{41, 5}}},
        // Exactly to 63: the block ends there; the next halfword is the
        // next block's.
        {"run to 63", {code(2, 1), code(62, -4), code(0, 6)}, 2, {{63, -4}}},
        {"end code", {code(2, 1), code(0, 3), EOB, code(0, 6)}, 3, {{1, 3}}},
        // 63 coefficients with no end code: the last fills 63 and ends it.
        {"missing end code",
         [] {
             std::vector<uint16_t> s{code(2, 1)};
             for (int k = 1; k < 64; k++)
                 s.push_back(code(0, k));
             s.push_back(code(0, 99));
             return s;
         }(),
         64,
         [] {
             std::vector<std::pair<int, int32_t>> v;
             for (int k = 1; k < 64; k++)
                 v.push_back({k, k});
             return v;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t shape;
        EXPECT_EQ(decode(0x3000, c.stream, shape), c.consumed);
        int32_t want[64] = {iq[0]};
        for (auto [k, lvl] : c.values)
            want[mdecZscan[k]] = lvl * 2 * iq[k] / 8;
        for (int i = 0; i < 64; i++)
            EXPECT_EQ(block[i], want[i]) << i;
    }
}

TEST_F(MdecRunLength, PaddingBeforeABlockIsSkipped) {
    uint32_t shape;
    // Three FE00h where the first code is expected, then a block.
    EXPECT_EQ(decode(0x5000, {EOB, EOB, EOB, code(2, 7), code(0, 3), EOB}, shape), 6u);
    EXPECT_EQ(block[0], 7 * iq[0]);
    EXPECT_EQ(block[1], 3 * 2 * iq[1] / 8);
    // Padding that wraps at the end of RAM.
    EXPECT_EQ(decode(PSX_RAM_SIZE - 4, {EOB, EOB, code(1, 5), EOB}, shape), 4u);
    EXPECT_EQ(block[0], 5 * iq[0]);
    // A RAM full of padding: at most MDEC_MAX_PADDING halfwords are
    // skipped, then FE00h is the first code (scale 63, level -512).
    std::fill(psxM, psxM + PSX_RAM_SIZE, 0);
    for (uint32_t i = 0; i < PSX_RAM_SIZE; i += 2)
        le_store16(psxM + i, EOB);
    uint32_t pos = 0x6000;
    std::fill(std::begin(block), std::end(block), 0);
    mdecDecodeBlock(block, iq, pos);
    EXPECT_EQ(pos, 0x6000 + 2 * (MDEC_MAX_PADDING + 2));
    EXPECT_EQ(block[0], -512 * iq[0]);
}

TEST_F(MdecRunLength, ScaleZeroKeepsCodingPositions) {
    // Each level doubled, at its coding position in natural order, with
    // the transform's scale factor of that position.
    uint32_t shape;
    EXPECT_EQ(decode(0x7000, {code(0, 9), code(1, -5), code(10, 100), EOB}, shape), 4u);
    int32_t want[64] = {};
    want[0] = 2 * 9 * mdecAanScales[0] >> 12;
    want[2] = 2 * -5 * mdecAanScales[2] >> 12;
    want[13] = 2 * 100 * mdecAanScales[13] >> 12;
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(block[i], want[i]) << i;
    EXPECT_EQ(shape, shapeOf(block));
}

TEST_F(MdecRunLength, StreamWrapsAtTheEndOfRam) {
    uint32_t shape;
    EXPECT_EQ(decode(PSX_RAM_SIZE - 4, {code(1, 2), code(0, 3), EOB}, shape), 3u);
    EXPECT_EQ(block[0], 2 * iq[0]);
    EXPECT_EQ(block[1], 3 * iq[1] / 8);
    // An odd position reads from the halfword below it.
    putStream(0x4000, {code(1, 4), EOB});
    uint32_t pos = 0x4001;
    block[0] = 0;
    mdecDecodeBlock(block, iq, pos);
    EXPECT_EQ(block[0], 4 * iq[0]);
}

// The inverse DCT written out from its rules: no shortcuts, 64-bit sums,
// wrapped to 32 bits where a shift or the result needs them.
int32_t wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
void modelPass(int32_t *v, int stride, int shift) {
    const int64_t h = v[0], a = v[stride], b = v[2 * stride], c = v[3 * stride], d = v[4 * stride],
                  e = v[5 * stride], f = v[6 * stride], g = v[7 * stride];
    auto mulShift = [](int64_t x, int k) { return int64_t(wrap32(int64_t(wrap32(x)) * k) >> 8); };
    const int64_t l = a + g + c + e, m = b + f + d + h;
    const int64_t o = mulShift(a + e - g - c, 473);
    const int64_t l2 = mulShift(c - e, 669) + o - l;
    const int64_t r = mulShift(b - f, 362) - b - f;
    const int64_t dl = h - d;
    const int64_t c2 = mulShift(a + g - c - e, 362) - l2;
    const int64_t c3 = c2 + mulShift(a - g, 277) - o;
    const int64_t d2 = d + h - b - f;
    const int64_t out[8] = {l + m,   l2 + r + dl, c2 + dl - r, d2 - c3,
                            c3 + d2, dl - r - c2, r + dl - l2, m - l};
    for (int i = 0; i < 8; i++)
        v[i * stride] = wrap32(out[i]) >> shift;
}
void modelIdct(int32_t *v) {
    for (int c = 0; c < 8; c++)
        modelPass(v + c, 8, 0);
    for (int r = 0; r < 8; r++)
        modelPass(v + 8 * r, 1, 5);
}

TEST(MdecIdct, MatchesTheModelBitForBit) {
    std::mt19937 rng(13);
    // Blocks of every shape the shortcuts distinguish, small and huge.
    for (int trial = 0; trial < 4000; trial++) {
        int32_t in[64] = {};
        const int shape = trial % 5;
        const int32_t range = trial % 3 == 0 ? 2000 : trial % 3 == 1 ? 1 << 20 : 0x7fffffff;
        std::uniform_int_distribution<int32_t> value(-range, range);
        std::uniform_int_distribution<int> pos(0, 63);
        in[0] = value(rng);
        if (shape == 1) // column 0 only
            for (int i = 8; i < 64; i += 8)
                in[i] = rng() % 2 ? value(rng) : 0;
        if (shape == 2) // row 0 only
            for (int i = 1; i < 8; i++)
                in[i] = rng() % 2 ? value(rng) : 0;
        if (shape == 3) // sparse
            for (int n = 0; n < 6; n++)
                in[pos(rng)] = value(rng);
        if (shape == 4) // dense
            for (int &v : in)
                v = value(rng);
        int32_t coef[64], got[64], want[64];
        std::memcpy(coef, in, sizeof in);
        std::memcpy(want, in, sizeof in);
        const uint32_t wide = mdecIdct(coef, got, shapeOf(in));
        modelIdct(want);
        bool outside = false;
        for (int i = 0; i < 64; i++) {
            ASSERT_EQ(mdecSample(got[i]), want[i]) << "trial " << trial << " at " << i;
            ASSERT_EQ(coef[i], 0) << "trial " << trial << " at " << i; // cleared for the next block
            outside |= want[i] < -512 || want[i] > 511;
        }
        EXPECT_EQ(wide != 0, outside) << trial;
    }
}

TEST(MdecIdct, DcAloneGivesEqualValues) {
    int32_t coef[64] = {-1000}, out[64];
    EXPECT_EQ(mdecIdct(coef, out, 1), 0u);
    for (int32_t v : out)
        EXPECT_EQ(mdecSample(v), -1000 >> 5);
    EXPECT_EQ(coef[0], 0);
}

TEST(MdecIdct, WithinTwoOfAFloatingPointDct) {
    auto s = [](int k) { return k ? std::sqrt(2.0) * std::cos(k * M_PI / 16) : 1.0; };
    auto cu = [](int k) { return k ? 1.0 : 1 / std::sqrt(2.0); };
    std::mt19937 rng(6);
    for (int trial = 0; trial < 500; trial++) {
        // Coefficients as a decoder sees them after dequantisation, falling
        // off with frequency as in pictures.
        double f[64];
        int32_t in[64];
        for (int i = 0; i < 64; i++) {
            const int u = i / 8, v = i % 8;
            const double spread = i == 0 ? 1000 : 400.0 / (1 + u + v);
            const double coefficient = std::uniform_real_distribution<double>(-spread, spread)(rng);
            // The decoder's input carries the scale factors, 4 s(u) s(v).
            in[i] = static_cast<int32_t>(std::lround(coefficient * 4 * s(u) * s(v)));
            f[i] = in[i] / (4 * s(u) * s(v));
        }
        int32_t out[64];
        mdecIdct(in, out, shapeOf(in));
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
                double sum = 0;
                for (int u = 0; u < 8; u++)
                    for (int v = 0; v < 8; v++)
                        sum += cu(u) * cu(v) * f[8 * u + v] *
                               std::cos((2 * y + 1) * u * M_PI / 16) *
                               std::cos((2 * x + 1) * v * M_PI / 16);
                ASSERT_NEAR(double(mdecSample(out[8 * y + x])), sum / 4, 2.0)
                    << "trial " << trial << " at " << x << "," << y;
            }
        }
    }
}

// Colour conversion.
uint8_t clamp8(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v + 128, 0, 255));
}
// 15-bit output rounds each 8-bit component to 5 bits.
int round5(int v) {
    return std::min(31, (v + 4) >> 3);
}

// Samples as the decoder stores them.
int32_t stored(int32_t sample) {
    return sample + MDEC_SAMPLE_BIAS;
}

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
        uint8_t rgb[768], rgb15[512];
        mdecColour24(mb, rgb, false, false);
        mdecColour15(mb, rgb15, false, false);
        for (int i = 0; i < 256; i++) {
            ASSERT_NEAR(rgb[3 * i], c.r, 2);
            ASSERT_NEAR(rgb[3 * i + 1], c.g, 2);
            ASSERT_NEAR(rgb[3 * i + 2], c.b, 2);
            const uint16_t p = le_load16(rgb15 + 2 * i);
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
    mdecColour24(mb, console, false, false, true);
    mdecColour15(mb, console15, false, false, true);
    mdecColour24(mb, mono, false, true);
    mdecColour15(mb, mono15, false, true);
    for (int py = 0; py < 16; py++) {
        for (int px = 0; px < 16; px++) {
            SCOPED_TRACE(testing::Message() << px << "," << py);
            const int i = 16 * py + px;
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
            ASSERT_EQ(le_load16(mono15 + 2 * i), (clamp8(y) >> 3) * 0x421);
        }
    }
}

TEST(MdecColour, FlatBlocksGiveTheSamePixels) {
    // Flat luma and flat chroma take shortcuts; with flat samples they must
    // give exactly what the general conversion gives, in every combination.
    std::mt19937 rng(21);
    std::uniform_int_distribution<int32_t> sample(-400, 400);
    for (int trial = 0; trial < 50; trial++) {
        MdecMacroblock mb;
        const bool lumaFlat = trial % 2, chromaFlat = trial / 2 % 2;
        const int32_t y0 = sample(rng), cr0 = sample(rng), cb0 = sample(rng);
        for (auto &b : mb.y)
            for (int32_t &v : b)
                v = stored(lumaFlat ? y0 : sample(rng));
        for (int i = 0; i < 64; i++) {
            mb.cr[i] = stored(chromaFlat ? cr0 : sample(rng));
            mb.cb[i] = stored(chromaFlat ? cb0 : sample(rng));
        }
        for (bool console : {false, true}) {
            uint8_t general[512], shortcut[512];
            mb.flatLuma = 0;
            mb.flatChroma = false;
            mdecColour15(mb, general, false, false, console);
            mb.flatLuma = lumaFlat ? 0xf : 0;
            mb.flatChroma = chromaFlat;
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
            mdecColour24(mb, exact24, true, mono, console);
            mdecColour15(mb, exact15, true, mono, console);
            for (int i = 0; i < 256; i++) {
                const int py = i / 16, px = i % 16;
                const int64_t y =
                    mdecSample(mb.y[2 * (py >= 8) + (px >= 8)][8 * (py % 8) + px % 8]);
                const int64_t cr = mdecSample(mb.cr[8 * (py / 2) + px / 2]);
                const int64_t cb = mdecSample(mb.cb[8 * (py / 2) + px / 2]);
                const uint8_t r = clamp8(mono ? y : y + ((cr * 1436) >> 10));
                const uint8_t b = clamp8(mono ? y : y + ((cb * 1815) >> 10));
                ASSERT_EQ(exact24[3 * i], r) << trial;
                ASSERT_EQ(exact24[3 * i + 2], b) << trial;
                ASSERT_EQ(le_load16(exact15 + 2 * i) & 0x1f, console && !mono ? round5(r) : r >> 3)
                    << trial;
            }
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
