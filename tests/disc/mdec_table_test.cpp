// Decoding by the uploaded IDCT table, as the console decodes: block ends,
// padding, scale 0, saturation and rounding of the values, the transform.
#include "core/le.h"
#include "core/machine_fixture.h"
#include "disc/mdec_decode.h"
#include "mdec_stream.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t EOB = MDEC_EOB;
constexpr auto code = mdecCode;
constexpr auto putStream = mdecPutStream;

// The transform written out plainly: columns, then rows, by the table's
// upper 13 bits; the first pass keeps 3 bits below the point, the second
// rounds. Stored samples (plus 512).
void model(const int32_t *coef, const int16_t *table, int32_t *out) {
    int32_t tmp[64];
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) {
            int64_t sum = 0;
            for (int u = 0; u < 8; u++)
                sum += int64_t{coef[8 * u + c]} * (table[8 * u + r] >> 3);
            tmp[8 * r + c] = static_cast<int32_t>(sum >> 10);
        }
    for (int r = 0; r < 8; r++)
        for (int x = 0; x < 8; x++) {
            int64_t sum = 1 << 15;
            for (int c = 0; c < 8; c++)
                sum += int64_t{tmp[8 * r + c]} * (table[8 * c + x] >> 3);
            out[8 * r + x] = static_cast<int32_t>(sum >> 16) + MDEC_SAMPLE_BIAS;
        }
}

class MdecTableDecode : public MachineTest {
  protected:
    uint8_t quant[64];
    MdecIdctTable idct;
    void SetUp() override {
        MachineTest::SetUp();
        quant[0] = 8;
        for (int k = 1; k < 64; k++)
            quant[k] = static_cast<uint8_t>(16 + k);
        mdecSetIdctTable(idct, mdecStandardIdct);
    }
};

TEST_F(MdecTableDecode, BlockEndsPaddingScaleAndSaturation) {
    struct Case {
        const char *name;
        std::vector<uint16_t> stream;
        uint32_t consumed;                           // halfwords
        std::vector<std::pair<int, int32_t>> values; // natural position, value
    } cases[] = {
        // The code that fills 63 ends the block; what follows is not read.
        {"ends on 63", {code(1, 3), code(62, -5), code(0, 9)}, 2, {{0, 24}, {63, -49}}},
        // A run that carries the position past 63 ends it, that code read.
        {"run past 63", {code(1, 3), code(10, 7), code(60, 1)}, 3, {{0, 24}, {mdecZscan[11], 24}}},
        // FE00h is such a run. -7 x 17 + 4 = -115 over 8 rounds down to -15.
        {"end code", {code(1, 3), code(0, -7), EOB}, 3, {{0, 24}, {1, -15}}},
        // Padding where the first code is expected is skipped.
        {"padding", {EOB, EOB, EOB, code(2, -1), EOB}, 5, {{0, -8}}},
        // Scale 0: levels doubled, unscaled, at their coding positions.
        {"scale 0",
         {code(0, -100), code(4, 50), code(0, 1), EOB},
         4,
         {{0, -200}, {5, 100}, {6, 2}}},
        // Scale 63: values beyond -1024 ... 1023 saturate, the DC too.
        {"saturation",
         {code(63, 511), code(0, -512), code(0, 511), code(0, 1), EOB},
         5,
         {{0, 1023}, {1, -1024}, {8, 1023}, {16, (19 * 63 + 4) >> 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        putStream(0x3000, c.stream);
        uint32_t pos = 0x3000;
        bool flat;
        int32_t out[64];
        mdecDecodeBlock(out, quant, idct, pos, flat);
        if (flat) std::fill(out + 1, out + 64, out[0]);
        EXPECT_EQ((pos - 0x3000) / 2, c.consumed);
        int32_t coef[64] = {}, want[64];
        for (auto [at, v] : c.values)
            coef[at] = v;
        model(coef, mdecStandardIdct, want);
        for (int i = 0; i < 64; i++)
            ASSERT_EQ(out[i], want[i]) << i;
        EXPECT_EQ(flat, c.values.size() == 1);
    }
}

TEST_F(MdecTableDecode, OneValueAtEachPosition) {
    // Every coding position, with levels whose products round down.
    for (int k = 1; k < 64; k++) {
        for (int32_t lvl : {1, -1, 511, -512, -37}) {
            SCOPED_TRACE(testing::Message() << "position " << k << " level " << lvl);
            putStream(0x2000, {code(3, 100), code(k - 1, lvl), EOB});
            uint32_t pos = 0x2000;
            bool flat;
            int32_t out[64], coef[64] = {}, want[64];
            mdecDecodeBlock(out, quant, idct, pos, flat);
            // The code that fills 63 ends the block: the EOB is not read.
            EXPECT_EQ(pos, 0x2000u + (k == 63 ? 4 : 6));
            coef[0] = 800;
            coef[mdecZscan[k]] = std::clamp((lvl * quant[k] * 3 + 4) >> 3, -1024, 1023);
            model(coef, mdecStandardIdct, want);
            for (int i = 0; i < 64; i++)
                ASSERT_EQ(out[i], want[i]) << i;
        }
    }
}

TEST_F(MdecTableDecode, PaddingLimitAndOddPositions) {
    // A RAM full of padding: at most MDEC_MAX_PADDING halfwords are
    // skipped, then FE00h is the first code (scale 63, level -512) and the
    // next ends the block.
    for (uint32_t i = 0; i < PSX_RAM_SIZE; i += 2)
        le_store16(psxM + i, EOB);
    uint32_t pos = 0x6000;
    bool flat;
    int32_t out[64];
    mdecDecodeBlock(out, quant, idct, pos, flat);
    EXPECT_EQ(pos, 0x6000 + 2 * (MDEC_MAX_PADDING + 2));
    EXPECT_TRUE(flat);
    EXPECT_EQ(out[0], -128 + MDEC_SAMPLE_BIAS); // -512 x 8 saturates to -1024
    // An odd position reads from the halfword below it.
    putStream(0x4000, {code(1, 4), EOB});
    pos = 0x4001;
    mdecDecodeBlock(out, quant, idct, pos, flat);
    EXPECT_EQ(pos, 0x4004u);
    EXPECT_EQ(out[0], 4 + MDEC_SAMPLE_BIAS); // 4 x 8 through both passes
}

TEST_F(MdecTableDecode, WithinTwoOfAFloatingPointDct) {
    // The standard table is the DCT basis scaled by 2^12 (row 0 by 2^12 /
    // sqrt 2), so two passes give the inverse DCT of the values. Scale 0
    // places values unpermuted, at twice their level.
    auto c = [](int k) { return k ? 1.0 : 1 / std::sqrt(2.0); };
    std::mt19937 rng(6);
    for (int trial = 0; trial < 300; trial++) {
        std::vector<uint16_t> s;
        int32_t coef[64];
        for (int i = 0; i < 64; i++) {
            // Falling off with frequency as in pictures.
            const int spread = i == 0 ? 500 : 200 / (1 + i / 8 + i % 8);
            const int32_t lvl = std::uniform_int_distribution<int32_t>(-spread, spread)(rng);
            coef[i] = 2 * lvl;
            s.push_back(code(0, lvl)); // scale 0 first, then runs of 0
        }
        putStream(0x3000, s);
        uint32_t pos = 0x3000;
        bool flat;
        int32_t out[64];
        mdecDecodeBlock(out, quant, idct, pos, flat);
        ASSERT_EQ(pos, 0x3000u + 128);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                double sum = 0;
                for (int u = 0; u < 8; u++)
                    for (int v = 0; v < 8; v++)
                        sum += c(u) * c(v) * coef[8 * u + v] *
                               std::cos((2 * y + 1) * u * M_PI / 16) *
                               std::cos((2 * x + 1) * v * M_PI / 16);
                ASSERT_NEAR(out[8 * y + x] - MDEC_SAMPLE_BIAS, sum / 4, 2.0)
                    << "trial " << trial << " at " << x << "," << y;
            }
    }
}

TEST_F(MdecTableDecode, SamplesOutsideTheRangeAreFlagged) {
    // Every value saturated: the corner sample lies far above 511.
    std::vector<uint16_t> s{code(63, 511)};
    for (int k = 1; k < 64; k++)
        s.push_back(code(0, 511));
    putStream(0x3000, s);
    uint32_t pos = 0x3000;
    bool flat;
    int32_t out[64], want[64], coef[64];
    EXPECT_NE(mdecDecodeBlock(out, quant, idct, pos, flat), 0u);
    EXPECT_EQ(pos, 0x3000 + 2 * 64);
    std::fill(std::begin(coef), std::end(coef), 1023);
    model(coef, mdecStandardIdct, want);
    EXPECT_GT(want[0], 1023);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(out[i], want[i]) << i;
}

TEST_F(MdecTableDecode, SymmetricTransformMatchesTheGeneralOne) {
    // The standard table takes the split transform and the DC shortcut;
    // the same table marked otherwise takes the symmetric or the general
    // one. Random blocks of every shape, saturated values included.
    ASSERT_TRUE(idct.split);
    ASSERT_TRUE(idct.symmetric);
    ASSERT_TRUE(idct.flatDc);
    MdecIdctTable symmetric = idct, general = idct;
    symmetric.split = false;
    general.split = general.symmetric = general.flatDc = false;
    std::mt19937 rng(5);
    for (int trial = 0; trial < 400; trial++) {
        std::vector<uint16_t> s{code(1 + trial % 63, int32_t(rng() % 1024) - 512)};
        const int codes = trial % 7 == 0 ? 0 : int(rng() % 40);
        if (trial % 5 == 1) {
            // Rows 0-1 and columns 0-1 alone: coding positions 1, 2 and 4.
            for (int run : {0, 0, 1})
                s.push_back(code(run, int32_t(rng() % 1024) - 512));
        } else {
            for (int i = 0; i < codes; i++)
                s.push_back(code(rng() % (trial % 3 ? 4 : 12), int32_t(rng() % 1024) - 512));
        }
        s.push_back(EOB);
        putStream(0x3000, s);
        int32_t want[64];
        uint32_t pw = 0x3000;
        bool flat;
        const uint32_t ww = mdecDecodeBlock(want, quant, general, pw, flat);
        for (const MdecIdctTable *t : {&idct, &symmetric}) {
            int32_t a[64];
            uint32_t pa = 0x3000;
            const uint32_t wa = mdecDecodeBlock(a, quant, *t, pa, flat);
            if (flat) std::fill(a + 1, a + 64, a[0]);
            ASSERT_EQ(pa, pw) << trial;
            ASSERT_EQ(wa != 0, ww != 0) << trial;
            for (int i = 0; i < 64; i++)
                ASSERT_EQ(a[i], want[i]) << trial << " at " << i;
        }
    }
}

TEST_F(MdecTableDecode, PaddingBetweenMacroblocks) {
    // Two macroblocks of DC-only blocks with FE00h padding between them;
    // the second's DCs saturate.
    std::vector<uint16_t> s;
    for (int n = 0; n < 6; n++)
        s.insert(s.end(), {code(1, n), EOB});
    s.insert(s.end(), {EOB, EOB, EOB, EOB});
    for (int n = 0; n < 6; n++)
        s.insert(s.end(), {code(1, 500), EOB});
    s.push_back(code(1, 77));
    putStream(PSX_RAM_SIZE - 20, s); // wraps at the end of RAM
    uint32_t pos = PSX_RAM_SIZE - 20;
    MdecMacroblock mb;
    EXPECT_EQ(mdecDecodeMacroblock(mb, quant, quant, pos, idct), 0u);
    EXPECT_TRUE(mb.flatChroma);
    EXPECT_EQ(mb.flatLuma, 0xf);
    // DC d: d x 8 through both passes is d, plus the bias; flat blocks are
    // filled on request.
    EXPECT_EQ(mb.cr[0], 0 + MDEC_SAMPLE_BIAS);
    EXPECT_EQ(mb.y[3][0], 5 + MDEC_SAMPLE_BIAS);
    mdecFillFlat(mb);
    EXPECT_EQ(mb.cb[63], mb.cb[0]);
    EXPECT_EQ(mb.y[3][63], 5 + MDEC_SAMPLE_BIAS);
    EXPECT_EQ(mdecDecodeMacroblock(mb, quant, quant, pos, idct), 0u);
    EXPECT_EQ(mb.y[3][0], 128 + MDEC_SAMPLE_BIAS); // 1023 / 8, rounded
    EXPECT_EQ(pos, 2 * 28 - 20);
    // A table whose row 0 is not constant makes no block flat.
    int16_t skewed[64];
    std::copy(std::begin(mdecStandardIdct), std::end(mdecStandardIdct), skewed);
    skewed[3] = 0;
    MdecIdctTable other;
    mdecSetIdctTable(other, skewed);
    pos = PSX_RAM_SIZE - 20;
    mdecDecodeMacroblock(mb, quant, quant, pos, other);
    EXPECT_FALSE(mb.flatChroma);
    EXPECT_EQ(mb.flatLuma, 0);
    EXPECT_NE(mb.y[0][0], mb.y[0][3]);
}

} // namespace
