// GTE geometry commands: perspective transformation with its saturation
// rules and division, the matrix-vector product, the vector commands,
// normal clipping and depth averaging. Expected values are worked out by
// hand or in plain 64-bit arithmetic in the test.
#include "gte_fixture.h"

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

Projected projectRef(const View &s, const Vec3 &v, bool withIR3, uint32_t &flag) {
    const int64_t vec[3] = {v[0], v[1], v[2]};
    Projected p{};
    for (int i = 0; i < 3; i++) {
        p.mac[i] = wrap32(s.tr[i] + (rowTimes(s.rot, i, vec) >> 12));
        if (i < 2 || withIR3)
            p.ir[i] = static_cast<int32_t>(clampTo(p.mac[i], -0x8000, 0x7fff, irBit(i), flag));
    }
    p.sz = static_cast<uint32_t>(clampTo(p.mac[2], 0, 0xffff, F_DEPTH, flag));
    const int64_t h = s.h & 0xffff;
    int64_t q = p.sz == 0 ? 0x20001 : h * 65536 / p.sz;
    p.q = static_cast<uint32_t>(clampTo(q, 0, 0x20000, F_DIV, flag));
    const int64_t sx = clampTo((s.ofx + int64_t{p.ir[0]} * p.q) >> 16, -0x400, 0x3ff, F_SX, flag);
    const int64_t sy = clampTo((s.ofy + int64_t{p.ir[1]} * p.q) >> 16, -0x400, 0x3ff, F_SY, flag);
    p.sxy = pair(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
    return p;
}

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

// RTPS against the formulas, on views whose results run from ordinary to
// every bound and whose sums wrap.
TEST_F(GteTransformTest, RtpsFollowsTheFormulas) {
    for (const View &s : views) {
        for (const Vec3 &v : vertices) {
            SCOPED_TRACE(testing::Message()
                         << "view " << &s - views << ", vertex " << &v - vertices);
            std::memset(d, 0, 32 * 4);
            setView(s);
            setVertex(0, v);
            c[GTE_FLAG] = 0xffffffff;
            uint32_t flag = 0;
            const Projected p = projectRef(s, v, true, flag);
            gteRTPS();
            expectProjected(p, GTE_SXY2, GTE_SZ3);
            EXPECT_EQ(sd(GTE_IR1), p.ir[0]);
            EXPECT_EQ(sd(GTE_IR2), p.ir[1]);
            EXPECT_EQ(sd(GTE_IR3), p.ir[2]);
            expectDepthCue(s, p.q, flag);
            EXPECT_EQ(flagReg(), summary(flag));
        }
    }
}

TEST_F(GteTransformTest, RtpsShiftsTheFifos) {
    setView(views[0]);
    setVertex(0, vertices[0]);
    d[GTE_SXY0] = 0xa;
    d[GTE_SXY1] = 0xb;
    d[GTE_SXY2] = 0xc;
    d[GTE_SXYP] = 0xd;
    // Only the low halves of the depth FIFO move.
    d[GTE_SZ0] = 0xaaaa0001;
    d[GTE_SZ1] = 0xbbbb0002;
    d[GTE_SZ2] = 0xcccc0003;
    d[GTE_SZ3] = 0xdddd0004;
    uint32_t flag = 0;
    const Projected p = projectRef(views[0], vertices[0], true, flag);
    gteRTPS();
    EXPECT_EQ(d[GTE_SXY0], 0xbu);
    EXPECT_EQ(d[GTE_SXY1], 0xcu);
    EXPECT_EQ(d[GTE_SXY2], p.sxy);
    EXPECT_EQ(d[GTE_SXYP], 0xdu); // not the new SXY2
    EXPECT_EQ(d[GTE_SZ0], 0xaaaa0002u);
    EXPECT_EQ(d[GTE_SZ1], 0xbbbb0003u);
    EXPECT_EQ(d[GTE_SZ2], 0xcccc0004u);
    EXPECT_EQ(d[GTE_SZ3], 0xdddd0000u | p.sz);
}

// The perspective division, seen through RTPS with a zero rotation, so
// that MAC3 = TRZ is the depth, and DQA = 1, DQB = 0, so that MAC0 = q.
TEST_F(GteTransformTest, PerspectiveDivision) {
    struct {
        const char *name;
        int32_t trz;
        uint32_t h, sz, q, flag;
    } cases[] = {
        {"depth 0", 0, 0x100, 0, 0x20000, F_DIV | F_ERR},
        {"depth 0 and H 0", 0, 0, 0, 0x20000, F_DIV | F_ERR},
        {"H = 2 SZ - 1", 0x100, 0x1ff, 0x100, 0x1ff00, 0},
        {"H = 2 SZ is exactly 2.0", 0x100, 0x200, 0x100, 0x20000, 0},
        {"H = 2 SZ + 1", 0x100, 0x201, 0x100, 0x20000, F_DIV | F_ERR},
        {"H > 2 SZ", 1, 0xffff, 1, 0x20000, F_DIV | F_ERR},
        {"no rounding", 3, 1, 3, 0x5555, 0},
        {"largest H and depth", 0xffff, 0xffff, 0xffff, 0x10000, 1u << 22}, // IR3 saturates
        {"the high half of H is ignored", 0x1000, 0xffff0800, 0x1000, 0x8000, 0},
        {"negative depth", -5, 0x100, 0, 0x20000, F_DEPTH | F_DIV | F_ERR},
        {"depth beyond 16 bits", 0x12345, 0xffff, 0xffff, 0x10000, F_DEPTH | 1u << 22 | F_ERR},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        setView({{}, {0, 0, k.trz}, k.h, 0, 0, 1, 0});
        gteRTPS();
        EXPECT_EQ(d[GTE_SZ3], k.sz);
        EXPECT_EQ(d[GTE_MAC0], k.q);
        EXPECT_EQ(d[GTE_IR0], k.q >> 12);
        EXPECT_EQ(flagReg(), k.flag);
    }
}

// The screen rule: SX = (OFX + IR1 q) >> 16 and SY alike, exact in 64 bits,
// clamped to -0x400..0x3ff. A zero rotation makes IR1, IR2 the translation.
TEST_F(GteTransformTest, ScreenRule) {
    struct {
        const char *name;
        int32_t x, y;
        uint32_t h; // with depth 0x100
        int32_t ofx, ofy, sx, sy;
        uint32_t flag;
    } cases[] = {
        {"at the bounds", 0x3ff, -0x400, 0x100, 0, 0, 0x3ff, -0x400, 0},
        {"past the bounds", 0x400, -0x401, 0x100, 0, 0, 0x3ff, -0x400, F_SX | F_SY | F_ERR},
        {"rounds down", 1, -1, 0x100, 0x8000, 0x8000, 1, -1, 0},
        {"bounds through the offset", 0, 0, 0x100, 0x3ffffff, -0x4000000, 0x3ff, -0x400, 0},
        {"half the distance", 0x100, -0x100, 0x80, 0, 0, 0x80, -0x80, 0},
        // Sums that only fit 64 bits: 32-bit arithmetic would give 1 and -2.
        {"beyond 32 bits", 0x4001, -0x4001, 0x200, 0x7fff0000, INT32_MIN, 0x3ff, -0x400,
         F_SX | F_SY | F_ERR},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        setView({{}, {k.x, k.y, 0x100}, k.h, k.ofx, k.ofy, 0, 0});
        gteRTPS();
        EXPECT_EQ(d[GTE_SXY2], pair(k.sx, k.sy));
        EXPECT_EQ(flagReg(), k.flag);
    }
}

// IR0 = (DQB + DQA q) >> 12 clamped to 0..0xfff; MAC0 keeps the low word.
// Bit 12 does not count towards the summary bit.
TEST_F(GteTransformTest, DepthCueFactorRule) {
    struct {
        const char *name;
        uint32_t h; // with depth 0x100
        int32_t dqa, dqb;
        uint32_t mac0, ir0, flag;
    } cases[] = {
        {"top", 0x100, 0, 0xfff000, 0xfff000, 0xfff, 0},
        {"past the top", 0x100, 0, 0x1000000, 0x1000000, 0xfff, F_IR0},
        {"negative", 0x100, 0, -1, 0xffffffff, 0, F_IR0},
        {"DQA times q", 0x100, -0x100, 0x1000000, 0, 0, 0},
        {"beyond 32 bits", 0x200, 0x7fff, 0x7fffffff, 0x7ffdffff, 0xfff, F_IR0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        setView({{}, {0, 0, 0x100}, k.h, 0, 0, k.dqa, k.dqb});
        gteRTPS();
        EXPECT_EQ(d[GTE_MAC0], k.mac0);
        EXPECT_EQ(d[GTE_IR0], k.ir0);
        EXPECT_EQ(flagReg(), k.flag);
    }
}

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

// RTPT: three projections in place, SZ0 from the old SZ3, IR3 from the last
// vertex only, flags of all three, MAC0 and IR0 from the last q.
TEST_F(GteTransformTest, RtptProjectsThreeVertices) {
    const View s = {{{0x2000, 0, 0}, {0, 0x2000, 0}, {0, 0, 0x2000}},
                    {0, 0, 0},
                    0x200,
                    160 << 16,
                    120 << 16,
                    0x20,
                    0x100000};
    // Vertex 0 saturates IR2 and its MAC3 lies above the IR range, which
    // RTPT checks for the last vertex only; vertex 1 lies behind the eye;
    // vertex 2 is ordinary.
    const Vec3 v[3] = {{0x10, 0x4000, 0x4800}, {5, -5, -100}, {-300, 200, 0x400}};
    setView(s);
    for (uint32_t n = 0; n < 3; n++)
        setVertex(n, v[n]);
    d[GTE_SZ3] = 0x1234;
    d[GTE_SXYP] = 0xfeed;
    d[GTE_IR3] = 0x55;
    uint32_t flag = 0;
    Projected p[3];
    for (int n = 0; n < 3; n++)
        p[n] = projectRef(s, v[n], n == 2, flag);
    gteRTPT();
    EXPECT_EQ(d[GTE_SZ0], 0x1234u);
    for (uint32_t n = 0; n < 3; n++) {
        EXPECT_EQ(d[GTE_SXY0 + n], p[n].sxy) << n;
        EXPECT_EQ(d[GTE_SZ1 + n], p[n].sz) << n;
    }
    expectProjected(p[2], GTE_SXY2, GTE_SZ3);
    EXPECT_EQ(sd(GTE_IR1), p[2].ir[0]);
    EXPECT_EQ(sd(GTE_IR2), p[2].ir[1]);
    EXPECT_EQ(sd(GTE_IR3), p[2].ir[2]);
    EXPECT_EQ(d[GTE_SXYP], 0xfeedu);
    expectDepthCue(s, p[2].q, flag);
    EXPECT_EQ(flagReg(), summary(flag));
    EXPECT_EQ(flagReg(), F_ERR | irBit(1) | F_DEPTH | F_DIV); // IR2 of vertex 0, depth of vertex 1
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

TEST_F(GteTest, MvmvaEveryOperandChoice) {
    setMatrix(GTE_R11R12, mvIn.m[0]);
    setMatrix(GTE_L11L12, mvIn.m[1]);
    setMatrix(GTE_LR1LR2, mvIn.m[2]);
    setVector(GTE_TRX, mvIn.t[0]);
    setVector(GTE_RBK, mvIn.t[1]);
    setVector(GTE_RFC, mvIn.t[2]);
    for (uint32_t code = 0; code < 256; code++) {
        const uint32_t sf = code & 1, mx = code >> 1 & 3, v = code >> 3 & 3, cv = code >> 5 & 3,
                       lm = code >> 7;
        SCOPED_TRACE(testing::Message()
                     << "sf " << sf << " mx " << mx << " v " << v << " cv " << cv << " lm " << lm);
        for (uint32_t n = 0; n < 3; n++)
            setVertex(n, mvIn.v[n]);
        setIR(mvIn.ir[0], mvIn.ir[1], mvIn.ir[2]);

        const Vec3 &src = v == 3 ? mvIn.ir : mvIn.v[v];
        const int64_t vec[3] = {src[0], src[1], src[2]};
        uint32_t flag = 0;
        int32_t mac[3], ir[3];
        for (int i = 0; i < 3; i++) {
            int64_t s = mx == 3 ? 0 : rowTimes(mvIn.m[mx], i, vec);
            if (sf) s >>= 12;
            if (cv != 3) s += mvIn.t[cv][i];
            if (s < INT32_MIN) flag |= 1u << (29 - i);
            if (s > INT32_MAX) flag |= 1u << (26 - i);
            mac[i] = wrap32(s);
            ir[i] = static_cast<int32_t>(clampTo(mac[i], lm ? 0 : -0x8000, 0x7fff, irBit(i), flag));
        }
        gteMVMVA(mvmva(sf, mx, v, cv, lm));
        EXPECT_EQ(sd(GTE_MAC1), mac[0]);
        EXPECT_EQ(sd(GTE_MAC2), mac[1]);
        EXPECT_EQ(sd(GTE_MAC3), mac[2]);
        EXPECT_EQ(sd(GTE_IR1), ir[0]);
        EXPECT_EQ(sd(GTE_IR2), ir[1]);
        EXPECT_EQ(sd(GTE_IR3), ir[2]);
        EXPECT_EQ(flagReg(), summary(flag));
        EXPECT_EQ(r.code, mvmva(sf, mx, v, cv, lm));
    }
}

TEST_F(GteTest, MvmvaOverflowAndSaturationByHand) {
    // R row 1 = (1, 0, 0) x V0 = (1, ...) gives 1; TRX = 0x7fffffff overflows.
    setMatrix(GTE_R11R12, {{1, 0, 0}, {-1, 0, 0}, {1, 0, 0}});
    setVertex(0, {1, 0, 0});
    setVector(GTE_TRX, {0x7fffffff, INT32_MIN, 0x7fffffff});
    gteMVMVA(mvmva(0, 0, 0, 0, 0));
    EXPECT_EQ(d[GTE_MAC1], 0x80000000u); // wrapped
    EXPECT_EQ(d[GTE_MAC2], 0x7fffffffu);
    EXPECT_EQ(d[GTE_MAC3], 0x80000000u);
    EXPECT_EQ(sd(GTE_IR1), -0x8000);
    EXPECT_EQ(sd(GTE_IR2), 0x7fff);
    EXPECT_EQ(sd(GTE_IR3), -0x8000);
    // 26: MAC1 above; 28: MAC2 below; 24: MAC3 above, and IR1; 23, 22: IR2, IR3.
    EXPECT_EQ(flagReg(), F_ERR | 1u << 26 | 1u << 28 | 1u << 24 | 1u << 23 | 1u << 22);
    // The other direction for each: 29: MAC1 below; 25: MAC2 above; 27: MAC3 below.
    setVertex(0, {-1, 0, 0});
    setVector(GTE_TRX, {INT32_MIN, 0x7fffffff, INT32_MIN});
    gteMVMVA(mvmva(0, 0, 0, 0, 0));
    EXPECT_EQ(d[GTE_MAC1], 0x7fffffffu);
    EXPECT_EQ(d[GTE_MAC2], 0x80000000u);
    EXPECT_EQ(d[GTE_MAC3], 0x7fffffffu);
    EXPECT_EQ(flagReg(), F_ERR | 1u << 29 | 1u << 25 | 1u << 27 | 1u << 24 | 1u << 23 | 1u << 22);

    // mx = 3: no product; the translation alone, or zero.
    setVector(GTE_RBK, {-5, 0x7fff, 0x8000});
    gteMVMVA(mvmva(1, 3, 0, 1, 1));
    EXPECT_EQ(sd(GTE_MAC1), -5);
    EXPECT_EQ(sd(GTE_IR1), 0); // lm = 1
    EXPECT_EQ(sd(GTE_IR2), 0x7fff);
    EXPECT_EQ(sd(GTE_IR3), 0x7fff);
    EXPECT_EQ(flagReg(), F_ERR | 1u << 24 | 1u << 22);
    gteMVMVA(mvmva(0, 3, 0, 3, 0));
    EXPECT_EQ(d[GTE_MAC1] | d[GTE_MAC2] | d[GTE_MAC3], 0u);
    EXPECT_EQ(flagReg(), 0u);

    // The translation is added after the shift, unscaled.
    setMatrix(GTE_LR1LR2, {{0x1000, 0, 0}, {0, 0x800, 0}, {0, 0, -0x1000}});
    setIR(100, 100, 100);
    setVector(GTE_RFC, {1, 2, 3});
    gteMVMVA(mvmva(1, 2, 3, 2, 0));
    EXPECT_EQ(sd(GTE_MAC1), 101);
    EXPECT_EQ(sd(GTE_MAC2), 52);
    EXPECT_EQ(sd(GTE_MAC3), -97);
    EXPECT_EQ(flagReg(), 0u);
}

// IR rules at and past their bounds, through MVMVA with mx = 3 (MAC = TR).
TEST_F(GteTest, IrRules) {
    struct {
        int32_t mac, signedIr, unsignedIr;
        bool signedFlag, unsignedFlag;
    } cases[] = {
        {-0x8001, -0x8000, 0, true, true},
        {-0x8000, -0x8000, 0, false, true},
        {-1, -1, 0, false, true},
        {0, 0, 0, false, false},
        {0x7fff, 0x7fff, 0x7fff, false, false},
        {0x8000, 0x7fff, 0x7fff, true, true},
    };
    for (const auto &k : cases) {
        for (uint32_t lm = 0; lm < 2; lm++) {
            setVector(GTE_TRX, {k.mac, k.mac, k.mac});
            gteMVMVA(mvmva(0, 3, 0, 0, lm));
            const int32_t ir = lm ? k.unsignedIr : k.signedIr;
            EXPECT_EQ(sd(GTE_IR1), ir) << k.mac << " lm " << lm;
            EXPECT_EQ(sd(GTE_IR2), ir);
            EXPECT_EQ(sd(GTE_IR3), ir);
            // Bits 24 and 23 count towards the summary; bit 22 does not.
            const bool sat = lm ? k.unsignedFlag : k.signedFlag;
            EXPECT_EQ(flagReg(), sat ? 0x81c00000u : 0u) << k.mac << " lm " << lm;
        }
    }
    setVector(GTE_TRX, {0, 0, 0x8000});
    gteMVMVA(mvmva(0, 3, 0, 0, 0));
    EXPECT_EQ(flagReg(), 1u << 22);
}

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

// GPL adds to the MACs, wrapping at 32 bits.
TEST_F(GteTest, Gpl) {
    d[GTE_MAC1] = 0x100;
    d[GTE_MAC2] = static_cast<uint32_t>(-0x100);
    d[GTE_MAC3] = 0x7fffffff;
    d[GTE_IR0] = 0x1000;
    setIR(0x10, 0x20, 1);
    gteGPL(0x4ba0003e | SF);
    EXPECT_EQ(sd(GTE_MAC1), 0x110);
    EXPECT_EQ(sd(GTE_MAC2), -0xe0);
    EXPECT_EQ(d[GTE_MAC3], 0x80000000u);
    EXPECT_EQ(sd(GTE_IR3), -0x8000);
    EXPECT_EQ(d[GTE_RGB2], 0x11u);
    EXPECT_EQ(flagReg(), 1u << 22 | 1u << 20 | 1u << 19);

    gteGPL(0x4ba0003e);
    EXPECT_EQ(sd(GTE_MAC1), 0x110 + 0x1000 * 0x110);
    EXPECT_EQ(flagReg() & (F_ERR | 1u << 24), F_ERR | 1u << 24);
}

// ---- screen and depth ----

TEST_F(GteTest, Nclip) {
    struct {
        int32_t x0, y0, x1, y1, x2, y2;
        uint32_t mac0;
    } cases[] = {
        {0, 0, 10, 0, 0, 10, 100},
        {0, 0, 0, 10, 10, 0, static_cast<uint32_t>(-100)},
        {270, 150, 65, 125, 162, 90, 9600},
        {-0x8000, -0x8000, 0x7fff, -0x8000, -0x8000, 0x7fff, 0xfffe0001}, // wraps
    };
    for (const auto &k : cases) {
        d[GTE_SXY0] = pair(k.x0, k.y0);
        d[GTE_SXY1] = pair(k.x1, k.y1);
        d[GTE_SXY2] = pair(k.x2, k.y2);
        c[GTE_FLAG] = 0xffffffff;
        gteNCLIP();
        EXPECT_EQ(d[GTE_MAC0], k.mac0);
        EXPECT_EQ(flagReg(), 0u);
    }
}

TEST_F(GteTest, AverageDepth) {
    struct {
        const char *name;
        bool four;
        int32_t zsf;
        uint32_t sz[4];
        uint32_t mac0, otz, flag;
    } cases[] = {
        {"three", false, 0x155, {9999, 1000, 2000, 4000}, 582, 582, 0},
        {"four", true, 0x100, {0x1000, 0x1000, 0x1000, 0x1000}, 0x400, 0x400, 0},
        {"top", false, 1905, {0, 46970, 46970, 46971}, 0xffff, 0xffff, 0},
        {"past the top", false, 4096, {0, 21845, 21845, 21846}, 0x10000, 0xffff, F_DEPTH | F_ERR},
        {"negative scale", false, -1, {0, 1, 2, 3}, 0xffffffff, 0, F_DEPTH | F_ERR},
        {"the product wraps",
         false,
         0x7fff,
         {0, 0xffff, 0xffff, 0xffff},
         0x7ffb8,
         0xffff,
         F_DEPTH | F_ERR},
        {"four, negative", true, -0x10, {1, 0, 0, 0}, 0xffffffff, 0, F_DEPTH | F_ERR},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        for (int i = 0; i < 4; i++)
            d[GTE_SZ0 + i] = k.sz[i];
        d[GTE_SZ1] |= 0x12340000; // high halves are ignored
        d[GTE_OTZ] = 0xabcd5555;  // and kept
        c[GTE_ZSF3] = pair(k.four ? 7 : k.zsf, 0x1111);
        c[GTE_ZSF4] = pair(k.four ? k.zsf : 7, 0x1111);
        k.four ? gteAVSZ4() : gteAVSZ3();
        EXPECT_EQ(d[GTE_MAC0], k.mac0);
        EXPECT_EQ(d[GTE_OTZ], 0xabcd0000 | k.otz);
        EXPECT_EQ(flagReg(), k.flag);
    }
}

} // namespace
