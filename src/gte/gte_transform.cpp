// GTE geometry commands: perspective transformation (RTPS, RTPT), the
// matrix-vector product (MVMVA), the vector commands (SQR, OP, GPF, GPL),
// normal clipping (NCLIP) and depth averaging (AVSZ3, AVSZ4), and the
// perspective divider.
#include "gte/gte.h"
#include "gte/gte_arith.h"

#include <array>
#include <bit>

using namespace gte;

namespace gte {

namespace {

// The divider's reciprocal table: entry i approximates 2^17 / (0x100 + i)
// less 0x101, from which two refinement steps follow.
constexpr std::array<uint8_t, 257> makeReciprocals() {
    std::array<uint8_t, 257> t{};
    for (int i = 0; i < 257; i++) {
        const int v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
        t[i] = static_cast<uint8_t>(v < 0 ? 0 : v);
    }
    return t;
}
constexpr std::array<uint8_t, 257> reciprocals = makeReciprocals();

} // namespace

// H and SZ3 are normalised so SZ3 has its top bit at bit 15; the table
// gives a first reciprocal that two Newton steps refine; the quotient is
// rounded and limited to 0x1ffff.
[[gnu::noinline]] uint32_t divide(uint32_t h, uint32_t sz, uint32_t &flag) {
    if (h >= 2 * sz) {
        flag |= FLAG_DIVIDE;
        return 0x1ffff;
    }
    // In 32 bits but the last product: the normalised divisor is below
    // 2^16 and u at most 0x201, so dv * u < 2^26 and the refined dv < 2^18;
    // h < 2 sz makes n < 2^17.
    const int z = std::countl_zero(static_cast<uint16_t>(sz));
    const uint32_t n = h << z;
    int32_t dv = static_cast<int32_t>(sz << z);
    const int32_t u = reciprocals[static_cast<size_t>((dv - 0x7fc0) >> 7)] + 0x101;
    dv = (0x2000080 - dv * u) >> 8;
    dv = (0x80 + dv * u) >> 8;
    const uint64_t q = (uint64_t{n} * static_cast<uint32_t>(dv) + 0x8000) >> 16;
    return q > 0x1ffff ? 0x1ffff : static_cast<uint32_t>(q);
}

} // namespace gte

namespace {

// One vertex of RTPS/RTPT: rotation and translation into MAC1-MAC3 and IR,
// the depth and screen FIFOs pushed, and with `last` the depth-cue factor.
// IR3's flag follows MAC3 >> 12 whatever sf is, while its value follows
// MAC3.
void transform(Op &op, const Vec &v, bool last) {
    uint32_t *d = op.d;
    const uint32_t *c = op.c;
    const Matrix rot = loadMatrix(c + GTE_R11R12);
    const Vec tr = loadVector(c + GTE_TRX);
    int64_t raw[3];
    for (int i = 0; i < 3; i++)
        raw[i] = op.row(i, int64_t{tr[i]} * 0x1000, rot, v);
    for (int i = 0; i < 3; i++)
        op.setMac(i, raw[i]);
    op.setIR(0, static_cast<int32_t>(d[GTE_MAC1]), op.lm);
    op.setIR(1, static_cast<int32_t>(d[GTE_MAC2]), op.lm);
    const int32_t mac3 = static_cast<int32_t>(d[GTE_MAC3]);
    const uint32_t keep = op.flag;
    d[GTE_IR3] = static_cast<uint32_t>(op.satIR(2, mac3, op.lm));
    op.flag = keep;
    const int64_t z12 = raw[2] >> 12;
    if (z12 < -0x8000 || z12 > 0x7fff) op.flag |= FLAG_IR3;

    d[GTE_SZ0] = d[GTE_SZ1];
    d[GTE_SZ1] = d[GTE_SZ2];
    d[GTE_SZ2] = d[GTE_SZ3];
    const uint32_t sz = op.satDepth(raw[2] >> 12);
    d[GTE_SZ3] = sz;

    const auto q = static_cast<int32_t>(divide(c[GTE_H] & 0xffff, sz, op.flag));
    uint32_t sxy = 0;
    for (int i = 0; i < 2; i++) {
        const int64_t off = static_cast<int32_t>(c[GTE_OFX + i]);
        int64_t s = op.mac0(int64_t{q} * lo16(d[GTE_IR1 + i]) + off) >> 16;
        const uint32_t bit = i == 0 ? FLAG_SX : FLAG_SY;
        if (s < -0x400) {
            op.flag |= bit;
            s = -0x400;
        } else if (s > 0x3ff) {
            op.flag |= bit;
            s = 0x3ff;
        }
        sxy |= (static_cast<uint32_t>(s) & 0xffff) << (16 * i);
    }
    d[GTE_SXY0] = d[GTE_SXY1];
    d[GTE_SXY1] = d[GTE_SXY2];
    d[GTE_SXY2] = sxy;

    if (!last) return;
    const int64_t m0 = op.mac0(int64_t{q} * lo16(c[GTE_DQA]) + static_cast<int32_t>(c[GTE_DQB]));
    d[GTE_MAC0] = static_cast<uint32_t>(m0);
    int64_t ir0 = m0 >> 12;
    if (ir0 < 0) {
        op.flag |= FLAG_IR0;
        ir0 = 0;
    } else if (ir0 > 0x1000) {
        op.flag |= FLAG_IR0;
        ir0 = 0x1000;
    }
    d[GTE_IR0] = static_cast<uint32_t>(ir0);
}

} // namespace

void gteRTPS(uint32_t code) {
    Op op(code);
    transform(op, vertex(op.d, 0), true);
    op.finish();
}

// The three vertices in turn, each pushing both FIFOs; the depth-cue
// factor from the last.
void gteRTPT(uint32_t code) {
    Op op(code);
    transform(op, vertex(op.d, 0), false);
    transform(op, vertex(op.d, 1), false);
    transform(op, vertex(op.d, 2), true);
    op.finish();
}

// Matrix mx (R, L, LC; 3: a matrix of left-over operands) times vector v
// (V0-V2; 3: IR) plus translation cv (TR, BK, FC; 3: none). With FC the
// first column's product and the translation reach only the flags.
void gteMVMVA(uint32_t code) {
    Op op(code);
    uint32_t *d = op.d;
    const uint32_t *c = op.c;
    const uint32_t mx = (code >> 17) & 3, vi = (code >> 15) & 3, cv = (code >> 13) & 3;
    Matrix m;
    if (mx == 3) {
        const int32_t r = static_cast<int32_t>(d[GTE_RGB] & 0xff) << 4;
        const int32_t r13 = lo16(c[1]), r22 = lo16(c[2]);
        m = {{{-r, r, lo16(d[GTE_IR0])}, {r13, r13, r13}, {r22, r22, r22}}};
    } else {
        m = loadMatrix(c + GTE_R11R12 + 8 * mx);
    }
    const Vec v = vi == 3 ? irVector(d) : vertex(d, vi);
    const Vec t = cv == 3 ? Vec{0, 0, 0} : loadVector(c + GTE_TRX + 8 * cv);
    for (int i = 0; i < 3; i++) {
        int64_t s;
        if (cv == 2) {
            const int64_t first = op.acc(i, int64_t{t[i]} * 0x1000 + int64_t{m.m[i][0]} * v.x);
            op.satIR(i, op.shifted(first), op.lm);
            s = op.acc(i, int64_t{m.m[i][1]} * v.y);
            s = op.acc(i, s + int64_t{m.m[i][2]} * v.z);
        } else {
            s = op.row(i, int64_t{t[i]} * 0x1000, m, v);
        }
        op.setMac(i, s);
    }
    op.macToIR();
    op.finish();
}

// ---- vector commands ----

void gteSQR(uint32_t code) {
    Op op(code);
    const Vec ir = irVector(op.d);
    for (int i = 0; i < 3; i++)
        op.setMac(i, op.acc(i, int64_t{ir[i]} * ir[i]));
    op.macToIR();
    op.finish();
}

// Outer product of the rotation matrix's diagonal and IR.
void gteOP(uint32_t code) {
    Op op(code);
    const uint32_t *c = op.c;
    const int64_t d1 = lo16(c[GTE_R11R12]), d2 = lo16(c[GTE_R22R23]), d3 = lo16(c[GTE_R33]);
    const Vec ir = irVector(op.d);
    op.setMac(0, op.acc(0, op.acc(0, ir.z * d2) - ir.y * d3));
    op.setMac(1, op.acc(1, op.acc(1, ir.x * d3) - ir.z * d1));
    op.setMac(2, op.acc(2, op.acc(2, ir.y * d1) - ir.x * d2));
    op.macToIR();
    op.finish();
}

// IR scaled by IR0, then pushed as a colour.
void gteGPF(uint32_t code) {
    Op op(code);
    const int64_t ir0 = lo16(op.d[GTE_IR0]);
    const Vec ir = irVector(op.d);
    for (int i = 0; i < 3; i++)
        op.setMac(i, op.acc(i, ir0 * ir[i]));
    op.macToIR();
    op.pushColour();
    op.finish();
}

// As GPF, added to the MACs.
void gteGPL(uint32_t code) {
    Op op(code);
    const int64_t ir0 = lo16(op.d[GTE_IR0]);
    const Vec ir = irVector(op.d);
    for (int i = 0; i < 3; i++) {
        const int64_t mac = int64_t{static_cast<int32_t>(op.d[GTE_MAC1 + i])} * (1 << op.shift);
        op.setMac(i, op.acc(i, op.acc(i, mac) + ir0 * ir[i]));
    }
    op.macToIR();
    op.pushColour();
    op.finish();
}

// ---- screen and depth ----

// Twice the signed area of the screen triangle, checked against 32 bits.
void gteNCLIP(uint32_t code) {
    Op op(code);
    uint32_t *d = op.d;
    const int64_t x0 = lo16(d[GTE_SXY0]), y0 = hi16(d[GTE_SXY0]);
    const int64_t x1 = lo16(d[GTE_SXY1]), y1 = hi16(d[GTE_SXY1]);
    const int64_t x2 = lo16(d[GTE_SXY2]), y2 = hi16(d[GTE_SXY2]);
    d[GTE_MAC0] =
        static_cast<uint32_t>(op.mac0(x0 * y1 + x1 * y2 + x2 * y0 - x0 * y2 - x1 * y0 - x2 * y1));
    op.finish();
}

namespace {

// MAC0 = ZSF * sum of depths; OTZ = MAC0 >> 12 by the depth rule.
void averageDepth(Op &op, uint32_t zsf, int64_t sum) {
    const int64_t p = op.mac0(int64_t{lo16(zsf)} * sum);
    op.d[GTE_MAC0] = static_cast<uint32_t>(p);
    op.d[GTE_OTZ] = op.satDepth(p >> 12);
    op.finish();
}

} // namespace

void gteAVSZ3(uint32_t code) {
    Op op(code);
    const uint32_t *d = op.d;
    averageDepth(op, op.c[GTE_ZSF3],
                 int64_t{d[GTE_SZ1] & 0xffff} + (d[GTE_SZ2] & 0xffff) + (d[GTE_SZ3] & 0xffff));
}

void gteAVSZ4(uint32_t code) {
    Op op(code);
    const uint32_t *d = op.d;
    averageDepth(op, op.c[GTE_ZSF4],
                 int64_t{d[GTE_SZ0] & 0xffff} + (d[GTE_SZ1] & 0xffff) + (d[GTE_SZ2] & 0xffff) +
                     (d[GTE_SZ3] & 0xffff));
}
