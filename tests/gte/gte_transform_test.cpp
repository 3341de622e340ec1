// GTE geometry commands: perspective transformation with its saturation
// rules and division, the matrix-vector product, the vector commands,
// normal clipping and depth averaging. Expected values are worked out by
// hand or in plain 64-bit arithmetic in the test.
#include "gte/gte_arith.h"
#include "gte_fixture.h"

#include <climits>
#include <random>

using namespace gtetest;

namespace {

constexpr uint32_t F_SX = 1u << 14, F_SY = 1u << 13, F_IR0 = 1u << 12;
constexpr uint32_t F_DEPTH = 1u << 18, F_DIV = 1u << 17, F_ERR = 1u << 31;

// One vertex through rotation, translation and projection.
struct Projected {
    int32_t mac[3], ir[3];
    uint32_t sz, sxy, q;
};

struct View {
    Mat3 rot;
    Vec3 tr;
    uint32_t h;
    int32_t ofx, ofy, dqa, dqb;
};

class GteTransformTest : public GteTest {
  protected:
    void setView(const View &s) {
        setMatrix(GTE_R11R12, s.rot);
        setVector(GTE_TRX, s.tr);
        c[GTE_H] = s.h;
        c[GTE_OFX] = static_cast<uint32_t>(s.ofx);
        c[GTE_OFY] = static_cast<uint32_t>(s.ofy);
        c[GTE_DQA] = pair(s.dqa, 0x7777); // the high half is ignored
        c[GTE_DQB] = static_cast<uint32_t>(s.dqb);
    }
    // MAC0 and IR0 from q.
    void expectDepthCue(const View &s, uint32_t q, uint32_t &flag) {
        const int64_t sum = s.dqb + int64_t{s.dqa} * q;
        EXPECT_EQ(sd(GTE_MAC0), wrap32(sum));
        EXPECT_EQ(sd(GTE_IR0), clampTo(wrap32(sum >> 12), 0, 0xfff, F_IR0, flag));
    }
    void expectProjected(const Projected &p, uint32_t sxyReg, uint32_t szReg) {
        EXPECT_EQ(sd(GTE_MAC1), p.mac[0]);
        EXPECT_EQ(sd(GTE_MAC2), p.mac[1]);
        EXPECT_EQ(sd(GTE_MAC3), p.mac[2]);
        EXPECT_EQ(d[sxyReg], p.sxy);
        EXPECT_EQ(d[szReg] & 0xffff, p.sz);
    }
};

const View views[] = {
    // A camera: a rotation, the scene ahead, the screen centre, fog.
    {{{0xec8, 0, -0x61f}, {0x1a0, 0xfa3, 0x3f2}, {0x5f8, -0x3e9, 0xe6b}},
     {100, -50, 2000},
     0x140,
     160 << 16,
     120 << 16,
     -0x5d9,
     0x1400000},
    // Sums that wrap and results at every bound.
    {{{0x1000, 0x1000, 0x1000}, {-0x8000, -0x8000, -0x8000}, {0x7fff, 0x7fff, 0x7fff}},
     {0x7fffffff, -0x10, 0x200},
     0xffff,
     -0x1234567,
     0x7654321,
     0x7fff,
     -0x7fffffff},
    {{{-0x8000, -0x8000, -0x8000}, {0x123, -0x456, 0x789}, {-0x8000, -0x8000, -0x8000}},
     {-0x100, 0x100, 0x40000},
     0x200,
     0,
     0,
     0x100,
     0},
    // A mirrored depth axis: positive VZ gives a negative depth.
    {{{0x1000, 0, 0}, {0, 0x1000, 0}, {0, 0, -0x1000}}, {0, 0, 0}, 0x300, 1 << 16, -1, -1, 5},
};
const Vec3 vertices[] = {
    {300, -200, 150},
    {-0x8000, -0x8000, -0x8000},
    {0x7fff, 0x1234, -0x4321},
};

// The depth rule: MAC3 clamped to 0..0xffff.
TEST_F(GteTransformTest, DepthRule) {
    struct {
        int32_t mac3;
        uint32_t sz, flag;
    } cases[] = {
        {0xffff, 0xffff, 0}, {0x10000, 0xffff, F_DEPTH}, {0, 0, F_DIV}, {-1, 0, F_DEPTH | F_DIV}};
    for (const auto &k : cases) {
        setView({{}, {0, 0, k.mac3}, 0, 0, 0, 0, 0});
        gteRTPS();
        EXPECT_EQ(d[GTE_SZ3], k.sz) << k.mac3;
        // IR3 saturates above 0x7fff (bit 22, outside the summary).
        const uint32_t ir3 = k.mac3 > 0x7fff ? 1u << 22 : 0;
        EXPECT_EQ(flagReg(), summary(k.flag | ir3)) << k.mac3;
    }
}

// The same three vertices worked out by hand.
TEST_F(GteTransformTest, RtptByHand) {
    setView({{{0x1000, 0, 0}, {0, 0x1000, 0}, {0, 0, 0x1000}},
             {10, -20, 1000},
             1000,
             160 << 16,
             120 << 16,
             0x20,
             0x100000});
    setVertex(0, {100, 50, 0});
    setVertex(1, {-200, 30, 1000});
    setVertex(2, {0, -100, 3000});
    gteRTPT();
    // Depths 1000, 2000, 4000 give q = 0x10000, 0x8000, 0x4000.
    EXPECT_EQ(d[GTE_SXY0], pair(270, 150));
    EXPECT_EQ(d[GTE_SXY1], pair(65, 125));
    EXPECT_EQ(d[GTE_SXY2], pair(162, 90)); // 162.5 rounds down
    EXPECT_EQ(d[GTE_SZ1], 1000u);
    EXPECT_EQ(d[GTE_SZ2], 2000u);
    EXPECT_EQ(d[GTE_SZ3], 4000u);
    EXPECT_EQ(sd(GTE_IR1), 10);
    EXPECT_EQ(sd(GTE_IR2), -120);
    EXPECT_EQ(sd(GTE_IR3), 4000);
    EXPECT_EQ(d[GTE_MAC0], 0x180000u);
    EXPECT_EQ(d[GTE_IR0], 0x180u);
    EXPECT_EQ(flagReg(), 0u);
}

// ---- MVMVA ----

struct MvmvaInputs {
    Mat3 m[3]; // R, L, LC
    Vec3 t[3]; // TR, BK, FC
    Vec3 v[3]; // V0-V2
    Vec3 ir;
};

const MvmvaInputs mvIn = {
    {{{0x1000, -0x800, 0x123}, {0x7fff, 0x7fff, 0x7fff}, {-0x8000, 0x10, -0x4000}},
     {{-0x1000, 0x200, 0x300}, {0x10, -0x20, 0x30}, {0x6000, -0x7000, 0x100}},
     {{0x800, 0x800, 0x800}, {-1, 2, -3}, {0x1234, -0x4321, 0x7fff}}},
    {{0x12, -0x345, 0x7fff0000},
     {INT32_MIN + 0x10, 0x3000, -0x7fffffff},
     {0x7fffffff, INT32_MIN, 0x100}},
    {{0x7fff, 0x7fff, 0x7fff}, {-100, 200, -300}, {-0x8000, 0x1234, 0x10}},
    {0x1000, -0x1000, 0x7fff},
};

// ---- vector commands ----

TEST_F(GteTest, Sqr) {
    setIR(-3, 0x7fff, -0x8000);
    gteSQR(0x4aa00428);
    EXPECT_EQ(sd(GTE_MAC1), 9);
    EXPECT_EQ(d[GTE_MAC2], 0x3fff0001u);
    EXPECT_EQ(d[GTE_MAC3], 0x40000000u);
    EXPECT_EQ(sd(GTE_IR1), 9);
    EXPECT_EQ(sd(GTE_IR2), 0x7fff);
    EXPECT_EQ(sd(GTE_IR3), 0x7fff);
    EXPECT_EQ(flagReg(), F_ERR | 1u << 23 | 1u << 22);

    setIR(-3, 0x7fff, -0x8000);
    gteSQR(0x4aa00428 | SF);
    EXPECT_EQ(sd(GTE_MAC1), 0);
    EXPECT_EQ(d[GTE_MAC2], 0x3fff0u);
    EXPECT_EQ(d[GTE_MAC3], 0x40000u);
    EXPECT_EQ(sd(GTE_IR1), 0);
    EXPECT_EQ(flagReg(), F_ERR | 1u << 23 | 1u << 22);
}

// The outer product with the rotation diagonal D = (R11, R22, R33).
TEST_F(GteTest, Op) {
    setMatrix(GTE_R11R12,
              {{0x1000, 0x111, 0x222}, {0x333, 0x2000, 0x444}, {0x555, 0x666, -0x1000}});
    setIR(0x100, 0x200, 0x300);
    gteOP(0x4b70000c | SF);
    EXPECT_EQ(sd(GTE_MAC1), 0x800);  // (D2 IR3 - D3 IR2) >> 12
    EXPECT_EQ(sd(GTE_MAC2), -0x400); // (D3 IR1 - D1 IR3) >> 12
    EXPECT_EQ(sd(GTE_MAC3), 0);      // (D1 IR2 - D2 IR1) >> 12
    EXPECT_EQ(sd(GTE_IR1), 0x800);
    EXPECT_EQ(sd(GTE_IR2), -0x400);
    EXPECT_EQ(flagReg(), 0u);

    setIR(0x100, 0x200, 0x300);
    gteOP(0x4b70000c);
    EXPECT_EQ(sd(GTE_MAC1), 0x800000);
    EXPECT_EQ(sd(GTE_MAC2), -0x400000);
    EXPECT_EQ(sd(GTE_IR1), 0x7fff);
    EXPECT_EQ(sd(GTE_IR2), -0x8000);
    EXPECT_EQ(flagReg(), F_ERR | 1u << 24 | 1u << 23);
}

// GPF scales IR by IR0 and pushes a colour with RGB's CODE byte.
TEST_F(GteTest, Gpf) {
    d[GTE_IR0] = 0x800;
    setIR(0x1000, -0x200, 0x7fff);
    d[GTE_RGB] = 0x77123456;
    d[GTE_RGB1] = 0x11;
    d[GTE_RGB2] = 0x22;
    gteGPF(0x4b90003d | SF);
    EXPECT_EQ(sd(GTE_MAC1), 0x800);
    EXPECT_EQ(sd(GTE_MAC2), -0x100);
    EXPECT_EQ(sd(GTE_MAC3), 0x3fff);
    EXPECT_EQ(sd(GTE_IR2), -0x100);
    EXPECT_EQ(d[GTE_RGB0], 0x11u);
    EXPECT_EQ(d[GTE_RGB1], 0x22u);
    EXPECT_EQ(d[GTE_RGB2], 0x77ff0080u);       // G below 0, B above 4095
    EXPECT_EQ(flagReg(), 1u << 20 | 1u << 19); // colour bits are not in the summary
}

// ---- perspective division ----

// The divider limits its quotient to 0x1ffff with the flag once H reaches
// twice SZ3 (SZ3 = 0 included); below that it gives (H << 16) / SZ3 as the
// reciprocal table and its refinement allow: within three units of the
// rounded quotient, and never the flag.
TEST(GteDivide, LimitsAndAccuracy) {
    struct {
        uint32_t h, sz, q, flag;
    } limits[] = {
        {0, 0, 0x1ffff, 1u << 17},
        {1, 0, 0x1ffff, 1u << 17},
        {0x200, 0x100, 0x1ffff, 1u << 17},
        {0xffff, 0x7fff, 0x1ffff, 1u << 17},
        {0, 1, 0, 0},
        {1, 1, 0x10000, 0},
        {0x1ff, 0x100, 0x1ff00, 0},
        {0x8000, 0x8000, 0x10000, 0},
        {1, 3, 0x5555, 0},
    };
    for (const auto &k : limits) {
        uint32_t flag = 0;
        EXPECT_EQ(gte::divide(k.h, k.sz, flag), k.q) << k.h << " / " << k.sz;
        EXPECT_EQ(flag, k.flag) << k.h << " / " << k.sz;
    }
    for (uint32_t sz = 1; sz <= 0xffff; sz += 97) {
        for (uint32_t h = 0; h < 2 * sz && h <= 0xffff; h += 89) {
            uint32_t flag = 0;
            const int64_t q = gte::divide(h, sz, flag);
            const int64_t exact = ((int64_t{h} << 17) / sz + 1) / 2;
            ASSERT_LE(q > exact ? q - exact : exact - q, 3) << h << " / " << sz;
            ASSERT_EQ(flag, 0u);
        }
    }
}

// The divider's steps in 64-bit arithmetic throughout, as a reference for
// the 32-bit working: the same quotient for every divisor and a spread of
// dividends.
TEST(GteDivide, ThirtyTwoBitStepsMatchSixtyFourBitOnes) {
    auto reference = [](uint32_t h, uint32_t sz) -> uint32_t {
        int z = 0;
        while (!((sz << z) & 0x8000))
            z++;
        const uint64_t n = uint64_t{h} << z;
        int64_t dv = int64_t{sz} << z;
        int64_t u = (0x40000 / ((dv - 0x7fc0) / 128 + 0x100) + 1) / 2 - 0x101;
        u = (u < 0 ? 0 : u) + 0x101;
        dv = (0x2000080 - dv * u) >> 8;
        dv = (0x80 + dv * u) >> 8;
        const uint64_t q = (n * static_cast<uint64_t>(dv) + 0x8000) >> 16;
        return q > 0x1ffff ? 0x1ffff : static_cast<uint32_t>(q);
    };
    for (uint32_t sz = 1; sz <= 0xffff; sz++)
        for (uint32_t h : {0u, 1u, sz / 3, sz - 1, sz, sz + sz / 2, 2 * sz - 1}) {
            if (h > 0xffff || h >= 2 * sz) continue;
            uint32_t flag = 0;
            ASSERT_EQ(gte::divide(h, sz, flag), reference(h, sz)) << h << " / " << sz;
        }
}

// A row of the matrix product passes one test of its whole sum where that
// sum cannot have left the 44-bit accumulator on the way: values and flags
// as a step-by-step model gives them, for random operands and for the
// extremes around the accumulator's limits.
TEST(GteAccumulator, OneTestMatchesEveryStep) {
    std::mt19937 rng(44);
    auto half = [&] {
        const uint32_t k = rng() % 4;
        return k == 0 ? -0x8000 : k == 1 ? 0x7fff : static_cast<int32_t>(rng() % 0x10000) - 0x8000;
    };
    for (int trial = 0; trial < 20000; trial++) {
        gte::Matrix m;
        for (auto &row : m.m)
            for (int32_t &x : row)
                x = half();
        const gte::Vec v{half(), half(), half()};
        // Translations near +-2^31, so that base is near the limits.
        const auto near = static_cast<int32_t>(rng() % 0x100000);
        const int32_t tr = trial % 3   ? static_cast<int32_t>(rng())
                           : trial % 2 ? INT32_MAX - near
                                       : INT32_MIN + near;
        const int64_t base = int64_t{tr} * 0x1000;
        for (int i = 0; i < 3; i++) {
            gte::Op op(0);
            const int64_t got = op.row(i, base, m, v);
            uint32_t flag = 0;
            int64_t s = base;
            for (int k = 0; k < 3; k++) {
                s += int64_t{m.m[i][k]} * v[k];
                if (s > 0x7ffffffffffLL) flag |= (1u << 30) >> i;
                if (s < -0x80000000000LL) flag |= (1u << 27) >> i;
                s = static_cast<int64_t>(static_cast<uint64_t>(s) << 20) >> 20;
            }
            ASSERT_EQ(got, s) << "trial " << trial << " row " << i;
            ASSERT_EQ(op.flag, flag) << "trial " << trial << " row " << i;
        }
    }
}

} // namespace
