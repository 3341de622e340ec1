// GTE colour commands: depth cueing (DPCS, DPCT, INTPL, DCPL) and lighting
// (NCS, NCT, NCCS, NCCT, NCDS, NCDT, CC, CDP).
#include "gte/gte.h"
#include "gte/gte_arith.h"

using namespace gte;

namespace {

// ---- depth cueing ----

// The end of every depth-cue command: the MACs are stored, FLAG restarts
// (the flags of the difference clamps are dropped), IR1-IR3 follow the
// signed rule and the colour is pushed. Returns the flags.
inline uint32_t finishDepthCue(uint32_t *d, const Vec &mac) {
    uint32_t flag = 0;
    setMAC(d, mac);
    setIR(d, mac, -0x8000, flag);
    pushColour(d, mac, flag);
    return flag;
}

// C + ((IR0 * (FC - C)) >> 12) with C = colour << 4.
inline int32_t cueColour(int32_t colour, int32_t fc, int32_t ir0) {
    const int32_t base = colour << 4;
    return add32(base, mul32(ir0, clamp16(sub32(fc, base))) >> 12);
}

// One pass of DPCS on the colour word rgb.
inline uint32_t depthCueColour(uint32_t *d, const uint32_t *c, uint32_t rgb) {
    const Vec col = colourOf(rgb);
    const Vec fc = loadVector(c + GTE_RFC);
    const int32_t ir0 = static_cast<int32_t>(d[GTE_IR0]);
    return finishDepthCue(
        d, {cueColour(col.x, fc.x, ir0), cueColour(col.y, fc.y, ir0), cueColour(col.z, fc.z, ir0)});
}

// IR + ((IR0 * (FC - IR)) >> 12).
inline int32_t interpolate(int32_t ir, int32_t fc, int32_t ir0) {
    return add32(ir, mul32(ir0, clamp16(sub32(fc, ir))) >> 12);
}

// (P + IR0 * (FC - (P >> 12))) >> 8 with P = colour * IR.
inline int32_t cueProduct(int32_t colour, int32_t ir, int32_t fc, int32_t ir0) {
    const int32_t p = mul32(colour, ir);
    return add32(p, mul32(ir0, clamp16(sub32(fc, p >> 12)))) >> 8;
}

// ---- lighting ----

// The operands of the lighting steps, loaded once per command.
struct Lights {
    Matrix l, lc; // light directions, light colours
    Vec bk, fc;   // background and far colours
    Vec col;      // the colour operand RGB
    int32_t ir0;
};
inline Lights loadLights(const uint32_t *d, const uint32_t *c) {
    return {loadMatrix(c + GTE_L11L12), loadMatrix(c + GTE_LR1LR2),
            loadVector(c + GTE_RBK),    loadVector(c + GTE_RFC),
            colourOf(d[GTE_RGB]),       static_cast<int32_t>(d[GTE_IR0])};
}

// The light vector of v: rows of L x V, a negative row giving 0 with its
// component's bit, others shifted down by 12.
inline int32_t lightRow(int32_t sum, uint32_t bit, uint32_t &flag) {
    if (sum < 0) {
        flag |= bit;
        return 0;
    }
    return sum >> 12;
}
inline Vec lightVector(const Lights &k, const Vec &v, uint32_t &flag) {
    return {lightRow(row1(k.l, v), FLAG_IR1, flag), lightRow(row2(k.l, v), FLAG_IR2, flag),
            lightRow(row3(k.l, v), FLAG_IR3, flag)};
}

// The light colour of t: BK + ((LC x t) >> 12), clamped to 0..0x7fff000.
inline int32_t lightColourRow(int32_t bk, int32_t sum, uint32_t bit, uint32_t &flag) {
    const int32_t m = add32(bk, sum >> 12);
    if (m < 0) {
        flag |= bit;
        return 0;
    }
    if (m > 0x7fff000) {
        flag |= bit;
        return 0x7fff000;
    }
    return m;
}
inline Vec lightColour(const Lights &k, const Vec &t, uint32_t &flag) {
    return {lightColourRow(k.bk.x, row1(k.lc, t), FLAG_IR1, flag),
            lightColourRow(k.bk.y, row2(k.lc, t), FLAG_IR2, flag),
            lightColourRow(k.bk.z, row3(k.lc, t), FLAG_IR3, flag)};
}

// Colour multiply: (colour * m) >> 8, exact; m is 0..0x7fff000.
inline int32_t colourMultiply(int32_t colour, int32_t m) {
    const uint64_t p = uint64_t{static_cast<uint32_t>(colour)} * static_cast<uint32_t>(m);
    return static_cast<int32_t>(static_cast<uint32_t>(p >> 8));
}

// Depth cue of a lit colour: P = colour * m (wrapping), D = (FC << 8) - P
// clamped to -0x8000000..0x7fff000 with the component's bit, and
// (P + ((IR0 * D) >> 12)) >> 8, exact, its low word kept.
inline int32_t cueLight(int32_t colour, int32_t m, int32_t fc, int32_t ir0, uint32_t bit,
                        uint32_t &flag) {
    const int32_t p = mul32(colour, m);
    const int32_t far = static_cast<int32_t>(static_cast<uint32_t>(fc) << 8);
    int64_t diff = int64_t{far} - p;
    if (diff < -0x8000000) {
        flag |= bit;
        diff = -0x8000000;
    } else if (diff > 0x7fff000) {
        flag |= bit;
        diff = 0x7fff000;
    }
    const int64_t sum = int64_t{p} + ((int64_t{ir0} * static_cast<int32_t>(diff)) >> 12);
    return static_cast<int32_t>(static_cast<uint32_t>(sum >> 8));
}
inline Vec cueLightVector(const Lights &k, const Vec &m, uint32_t &flag) {
    return {cueLight(k.col.x, m.x, k.fc.x, k.ir0, FLAG_IR1, flag),
            cueLight(k.col.y, m.y, k.fc.y, k.ir0, FLAG_IR2, flag),
            cueLight(k.col.z, m.z, k.fc.z, k.ir0, FLAG_IR3, flag)};
}

// What the lit colour of a vertex becomes before it is pushed.
enum Shade { PLAIN, MULTIPLY, DEPTH_CUE };

// One vertex of the NCS, NCCS and NCDS families: the light vector, the
// light colour, the shade step, MAC1-MAC3 and the colour push. Returns the
// MACs.
template <Shade S>
inline Vec lightVertex(uint32_t *d, const Lights &k, uint32_t n, uint32_t &flag) {
    const Vec m = lightColour(k, lightVector(k, vertex(d, n), flag), flag);
    Vec mac;
    if constexpr (S == PLAIN) {
        mac = m;
    } else if constexpr (S == MULTIPLY) {
        mac = {colourMultiply(k.col.x, m.x), colourMultiply(k.col.y, m.y),
               colourMultiply(k.col.z, m.z)};
    } else {
        mac = cueLightVector(k, m, flag);
    }
    setMAC(d, mac);
    pushColour(d, mac, flag);
    return mac;
}

// Vertex 0 alone, or vertices 0-2 with one push each; IR1-IR3 follow the
// unsigned rule once, from the last vertex.
template <Shade S, bool Three> inline void light() {
    CpuRegisterFile &r = *psxRegs;
    uint32_t *d = r.cp2d;
    const Lights k = loadLights(d, r.cp2c);
    uint32_t flag = 0;
    Vec mac = lightVertex<S>(d, k, 0, flag);
    if constexpr (Three) {
        lightVertex<S>(d, k, 1, flag);
        mac = lightVertex<S>(d, k, 2, flag);
    }
    setIR(d, mac, 0, flag);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

} // namespace

void gteDPCS() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t flag = depthCueColour(r.cp2d, r.cp2c, r.cp2d[GTE_RGB]);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

// DPCS three times on RGB0; each push brings the next colour to RGB0, and
// FLAG keeps the last pass.
void gteDPCT() {
    CpuRegisterFile &r = *psxRegs;
    uint32_t *d = r.cp2d;
    depthCueColour(d, r.cp2c, d[GTE_RGB0]);
    depthCueColour(d, r.cp2c, d[GTE_RGB0]);
    const uint32_t flag = depthCueColour(d, r.cp2c, d[GTE_RGB0]);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

void gteINTPL() {
    CpuRegisterFile &r = *psxRegs;
    uint32_t *d = r.cp2d;
    const Vec ir = irVector(d);
    const Vec fc = loadVector(r.cp2c + GTE_RFC);
    const int32_t ir0 = static_cast<int32_t>(d[GTE_IR0]);
    const uint32_t flag =
        finishDepthCue(d, {interpolate(ir.x, fc.x, ir0), interpolate(ir.y, fc.y, ir0),
                           interpolate(ir.z, fc.z, ir0)});
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

void gteDCPL() {
    CpuRegisterFile &r = *psxRegs;
    uint32_t *d = r.cp2d;
    const Vec col = colourOf(d[GTE_RGB]);
    const Vec ir = irVector(d);
    const Vec fc = loadVector(r.cp2c + GTE_RFC);
    const int32_t ir0 = static_cast<int32_t>(d[GTE_IR0]);
    const uint32_t flag =
        finishDepthCue(d, {cueProduct(col.x, ir.x, fc.x, ir0), cueProduct(col.y, ir.y, fc.y, ir0),
                           cueProduct(col.z, ir.z, fc.z, ir0)});
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

void gteNCS() {
    light<PLAIN, false>();
}
void gteNCT() {
    light<PLAIN, true>();
}
void gteNCCS() {
    light<MULTIPLY, false>();
}
void gteNCCT() {
    light<MULTIPLY, true>();
}
void gteNCDS() {
    light<DEPTH_CUE, false>();
}
void gteNCDT() {
    light<DEPTH_CUE, true>();
}

// Colour times (BK + ((LC x IR) >> 12)), all in wrapping 32-bit arithmetic.
void gteCC() {
    CpuRegisterFile &r = *psxRegs;
    uint32_t *d = r.cp2d;
    const uint32_t *c = r.cp2c;
    const Matrix lc = loadMatrix(c + GTE_LR1LR2);
    const Vec bk = loadVector(c + GTE_RBK);
    const Vec col = colourOf(d[GTE_RGB]);
    const Vec ir = irVector(d);
    const Vec mac = {mul32(col.x, add32(bk.x, row1(lc, ir) >> 12)) >> 8,
                     mul32(col.y, add32(bk.y, row2(lc, ir) >> 12)) >> 8,
                     mul32(col.z, add32(bk.z, row3(lc, ir) >> 12)) >> 8};
    uint32_t flag = 0;
    setMAC(d, mac);
    setIR(d, mac, 0, flag);
    pushColour(d, mac, flag);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}

// NCDS without the light vector: the light colour of IR1-IR3, then the
// depth cue, in the same integer steps.
void gteCDP() {
    CpuRegisterFile &r = *psxRegs;
    uint32_t *d = r.cp2d;
    const uint32_t *c = r.cp2c;
    const Lights k = loadLights(d, c);
    uint32_t flag = 0;
    const Vec m = lightColour(k, irVector(d), flag);
    const Vec mac = cueLightVector(k, m, flag);
    setMAC(d, mac);
    pushColour(d, mac, flag);
    setIR(d, mac, 0, flag);
    r.cp2c[GTE_FLAG] = withSummary(flag);
}
