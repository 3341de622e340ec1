// GTE geometry commands: perspective transformation (RTPS, RTPT), the
// matrix-vector product (MVMVA), the vector commands (SQR, OP, GPF, GPL),
// normal clipping (NCLIP) and depth averaging (AVSZ3, AVSZ4).
#include "gte/gte.h"
#include "gte/gte_arith.h"

using namespace gte;

namespace {

// Vertex v through rotation and translation: MAC1-MAC3 as returned, the
// rotated sum shifted down by 12 before the translation is added.
inline Vec rotateTranslate(const Matrix &rot, const Vec &tr, const Vec &v) {
    return {add32(tr.x, row1(rot, v) >> 12), add32(tr.y, row2(rot, v) >> 12),
            add32(tr.z, row3(rot, v) >> 12)};
}

// Projects a transformed vertex whose IR1, IR2 and depth are known: the
// screen position SX | SY << 16 from q.
inline uint32_t project(const uint32_t *c, int32_t ir1, int32_t ir2, uint32_t q, uint32_t &flag) {
    const uint32_t sx = screen(static_cast<int32_t>(c[GTE_OFX]), ir1, q, FLAG_SX, flag);
    const uint32_t sy = screen(static_cast<int32_t>(c[GTE_OFY]), ir2, q, FLAG_SY, flag);
    return sx | sy << 16;
}

} // namespace

void gteRTPS() {
    CpuRegisterFile &r = *psxRegs;
    uint32_t *d = r.cp2d;
    const uint32_t *c = r.cp2c;
    uint32_t flag = 0;

    const Vec mac =
        rotateTranslate(loadMatrix(c + GTE_R11R12), loadVector(c + GTE_TRX), vertex(d, 0));
    setMAC(d, mac);
    setIR(d, mac, -0x8000, flag);

    setLow16(d[GTE_SZ0], d[GTE_SZ1] & 0xffff);
    setLow16(d[GTE_SZ1], d[GTE_SZ2] & 0xffff);
    setLow16(d[GTE_SZ2], d[GTE_SZ3] & 0xffff);
    const uint32_t sz = saturateDepth(mac.z, flag);
    setLow16(d[GTE_SZ3], sz);

    d[GTE_SXY0] = d[GTE_SXY1];
    d[GTE_SXY1] = d[GTE_SXY2];
    const uint32_t q = divide(c[GTE_H] & 0xffff, sz, flag);
    d[GTE_SXY2] =
        project(c, static_cast<int32_t>(d[GTE_IR1]), static_cast<int32_t>(d[GTE_IR2]), q, flag);

    depthCueFactor(d, c, q, flag);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

namespace {

// Vertex n of RTPT: MAC1-MAC3, SZ(n+1), IR1, IR2 (and IR3 for the last
// vertex) and SXYn; returns q.
template <uint32_t N>
inline uint32_t transformVertex(uint32_t *d, const uint32_t *c, const Matrix &rot, const Vec &tr,
                                uint32_t h, uint32_t &flag) {
    const Vec mac = rotateTranslate(rot, tr, vertex(d, N));
    setMAC(d, mac);
    const uint32_t sz = saturateDepth(mac.z, flag);
    setLow16(d[GTE_SZ1 + N], sz);
    const uint32_t ir1 = saturateIR(mac.x, -0x8000, FLAG_IR1, flag);
    const uint32_t ir2 = saturateIR(mac.y, -0x8000, FLAG_IR2, flag);
    d[GTE_IR1] = ir1;
    d[GTE_IR2] = ir2;
    if constexpr (N == 2) d[GTE_IR3] = saturateIR(mac.z, -0x8000, FLAG_IR3, flag);
    const uint32_t q = divide(h, sz, flag);
    d[GTE_SXY0 + N] = project(c, static_cast<int32_t>(ir1), static_cast<int32_t>(ir2), q, flag);
    return q;
}

} // namespace

// The three vertices in turn; the screen FIFO is written in place, not
// pushed, and IR3 keeps its value until the last vertex.
void gteRTPT() {
    CpuRegisterFile &r = *psxRegs;
    uint32_t *d = r.cp2d;
    const uint32_t *c = r.cp2c;
    uint32_t flag = 0;
    const Matrix rot = loadMatrix(c + GTE_R11R12);
    const Vec tr = loadVector(c + GTE_TRX);
    const uint32_t h = c[GTE_H] & 0xffff;

    setLow16(d[GTE_SZ0], d[GTE_SZ3] & 0xffff);
    transformVertex<0>(d, c, rot, tr, h, flag);
    transformVertex<1>(d, c, rot, tr, h, flag);
    const uint32_t q = transformVertex<2>(d, c, rot, tr, h, flag);

    depthCueFactor(d, c, q, flag);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

void gteMVMVA(uint32_t code) {
    CpuRegisterFile &r = *psxRegs;
    r.code = code;
    uint32_t *d = r.cp2d;
    const uint32_t *c = r.cp2c;
    const uint32_t mx = (code >> 17) & 3, v = (code >> 15) & 3, cv = (code >> 13) & 3;

    // Matrix mx (R, L, LC; 3: none) times vector v (V0-V2; 3: IR).
    int32_t s1 = 0, s2 = 0, s3 = 0;
    if (mx != 3) {
        const Matrix m = loadMatrix(c + GTE_R11R12 + 8 * mx);
        const Vec vec =
            v == 3 ? Vec{lo16(d[GTE_IR1]), lo16(d[GTE_IR2]), lo16(d[GTE_IR3])} : vertex(d, v);
        const int shift = shiftOf(code);
        s1 = row1(m, vec) >> shift;
        s2 = row2(m, vec) >> shift;
        s3 = row3(m, vec) >> shift;
    }

    // Translation cv (TR, BK, FC; 3: none), added unscaled. A sum outside
    // 32 bits sets its overflow bit and wraps; the sign of the translation
    // tells the direction, as only operands of equal sign overflow.
    uint32_t flag = 0;
    Vec mac = {s1, s2, s3};
    if (cv != 3) {
        const Vec t = loadVector(c + GTE_TRX + 8 * cv);
        if (__builtin_add_overflow(s1, t.x, &mac.x))
            flag |= t.x < 0 ? FLAG_MAC1_NEG : FLAG_MAC1_POS;
        if (__builtin_add_overflow(s2, t.y, &mac.y))
            flag |= t.y < 0 ? FLAG_MAC2_NEG : FLAG_MAC2_POS;
        if (__builtin_add_overflow(s3, t.z, &mac.z))
            flag |= t.z < 0 ? FLAG_MAC3_NEG : FLAG_MAC3_POS;
    }
    setMAC(d, mac);
    setIR(d, mac, (code >> 10 & 1) ? 0 : -0x8000, flag);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

// ---- vector commands ----

void gteSQR(uint32_t code) {
    CpuRegisterFile &r = *psxRegs;
    r.code = code;
    uint32_t *d = r.cp2d;
    const int shift = shiftOf(code);
    const Vec ir = irVector(d);
    const Vec mac = {mul32(ir.x, ir.x) >> shift, mul32(ir.y, ir.y) >> shift,
                     mul32(ir.z, ir.z) >> shift};
    uint32_t flag = 0;
    setMAC(d, mac);
    setIR(d, mac, 0, flag);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

// Outer product of the rotation matrix's diagonal and IR.
void gteOP(uint32_t code) {
    CpuRegisterFile &r = *psxRegs;
    r.code = code;
    uint32_t *d = r.cp2d;
    const uint32_t *c = r.cp2c;
    const int shift = shiftOf(code);
    const int32_t d1 = lo16(c[GTE_R11R12]), d2 = lo16(c[GTE_R22R23]), d3 = lo16(c[GTE_R33]);
    const Vec ir = irVector(d);
    const Vec mac = {sub32(mul32(d2, ir.z), mul32(d3, ir.y)) >> shift,
                     sub32(mul32(d3, ir.x), mul32(d1, ir.z)) >> shift,
                     sub32(mul32(d1, ir.y), mul32(d2, ir.x)) >> shift};
    uint32_t flag = 0;
    setMAC(d, mac);
    setIR(d, mac, -0x8000, flag);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

// IR scaled by IR0, then pushed as a colour.
void gteGPF(uint32_t code) {
    CpuRegisterFile &r = *psxRegs;
    r.code = code;
    uint32_t *d = r.cp2d;
    const int shift = shiftOf(code);
    const int32_t ir0 = static_cast<int32_t>(d[GTE_IR0]);
    const Vec ir = irVector(d);
    const Vec mac = {mul32(ir0, ir.x) >> shift, mul32(ir0, ir.y) >> shift,
                     mul32(ir0, ir.z) >> shift};
    uint32_t flag = 0;
    setMAC(d, mac);
    setIR(d, mac, -0x8000, flag);
    pushColour(d, mac, flag);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

// As GPF, added to the MACs.
void gteGPL(uint32_t code) {
    CpuRegisterFile &r = *psxRegs;
    r.code = code;
    uint32_t *d = r.cp2d;
    const int shift = shiftOf(code);
    const int32_t ir0 = static_cast<int32_t>(d[GTE_IR0]);
    const Vec ir = irVector(d);
    const Vec mac = {add32(static_cast<int32_t>(d[GTE_MAC1]), mul32(ir0, ir.x) >> shift),
                     add32(static_cast<int32_t>(d[GTE_MAC2]), mul32(ir0, ir.y) >> shift),
                     add32(static_cast<int32_t>(d[GTE_MAC3]), mul32(ir0, ir.z) >> shift)};
    uint32_t flag = 0;
    setMAC(d, mac);
    setIR(d, mac, -0x8000, flag);
    pushColour(d, mac, flag);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

// ---- screen and depth ----

// Twice the signed area of the screen triangle. The sum
// SX0(SY1-SY2) + SX1(SY2-SY0) + SX2(SY0-SY1) equals
// (SX1-SX0)(SY2-SY0) - (SX2-SX0)(SY1-SY0) in wrapping arithmetic too,
// which takes two products instead of three.
void gteNCLIP() {
    CpuRegisterFile &r = *psxRegs;
    uint32_t *d = r.cp2d;
    const uint32_t xy0 = d[GTE_SXY0], xy1 = d[GTE_SXY1], xy2 = d[GTE_SXY2];
    const int32_t x0 = lo16(xy0), y0 = hi16(xy0);
    const int32_t dx1 = lo16(xy1) - x0, dy1 = hi16(xy1) - y0;
    const int32_t dx2 = lo16(xy2) - x0, dy2 = hi16(xy2) - y0;
    d[GTE_MAC0] = static_cast<uint32_t>(sub32(mul32(dx1, dy2), mul32(dx2, dy1)));
    r.cp2c[GTE_FLAG] = 0;
}

namespace {

// Scaled sum of depths P = ZSF * sum: MAC0 = P >> 12 and OTZ by the
// order-table rule.
inline void averageDepth(CpuRegisterFile &r, uint32_t zsf, uint32_t sum) {
    const int32_t p = mul32(lo16(zsf), static_cast<int32_t>(sum));
    uint32_t flag = 0;
    uint32_t otz;
    if (p < 0) {
        flag = FLAG_DEPTH;
        otz = 0;
    } else if (p > 0xfffffff) {
        flag = FLAG_DEPTH;
        otz = 0xffff;
    } else {
        otz = static_cast<uint32_t>(p) >> 12;
    }
    r.cp2d[GTE_MAC0] = static_cast<uint32_t>(p >> 12);
    setLow16(r.cp2d[GTE_OTZ], otz);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

} // namespace

void gteAVSZ3() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t *d = r.cp2d;
    averageDepth(r, r.cp2c[GTE_ZSF3],
                 (d[GTE_SZ1] & 0xffff) + (d[GTE_SZ2] & 0xffff) + (d[GTE_SZ3] & 0xffff));
}

void gteAVSZ4() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t *d = r.cp2d;
    averageDepth(r, r.cp2c[GTE_ZSF4],
                 (d[GTE_SZ0] & 0xffff) + (d[GTE_SZ1] & 0xffff) + (d[GTE_SZ2] & 0xffff) +
                     (d[GTE_SZ3] & 0xffff));
}
