// GTE colour commands: depth cueing (DPCS, DPCT, INTPL, DCPL) and lighting
// (NCS, NCT, NCCS, NCCT, NCDS, NCDT, CC, CDP).
#include "gte/gte.h"
#include "gte/gte_arith.h"

using namespace gte;

namespace {

// The interpolation towards the far colour that ends the depth-cue
// commands, from the unshifted values m: IR = (FC << 12 - m) >> sf
// (signed rule, its flags kept), MAC = (IR * IR0 + m) >> sf, IR from MAC by
// lm, and the colour pushed.
void interpolate(Op &op, const int64_t m[3]) {
    uint32_t *d = op.d;
    const Vec fc = loadVector(op.c + GTE_RFC);
    const int64_t ir0 = lo16(d[GTE_IR0]);
    for (int i = 0; i < 3; i++) {
        const int32_t diff = op.shifted(op.acc(i, op.acc(i, int64_t{fc[i]} * 0x1000) - m[i]));
        const int32_t ir = op.satIR(i, diff, false);
        op.setMac(i, op.acc(i, op.acc(i, ir * ir0) + m[i]));
    }
    op.macToIR();
    op.pushColour();
}

// The colour operand times IR1-IR3, unshifted: (col * IR) << 4.
void colourTimesIR(Op &op, const Vec &col, int64_t m[3]) {
    const Vec ir = irVector(op.d);
    for (int i = 0; i < 3; i++)
        m[i] = op.acc(i, int64_t{col[i]} * ir[i] * 16);
}

void depthCue(Op &op, uint32_t rgb) {
    const Vec col = colourOf(rgb);
    int64_t m[3];
    for (int i = 0; i < 3; i++)
        m[i] = int64_t{col[i]} << 16;
    interpolate(op, m);
}

// MAC = (base << 12 + M x v) >> sf, IR from MAC by lm.
void matrixStep(Op &op, const Matrix &mat, const Vec &base, const Vec &v) {
    for (int i = 0; i < 3; i++)
        op.setMac(i, op.row(i, int64_t{base[i]} * 0x1000, mat, v));
    op.macToIR();
}

// What the lit colour of a vertex becomes before it is pushed.
enum Shade { PLAIN, MULTIPLY, DEPTH_CUE };

// The light colour of IR1-IR3 (BK + LC x IR), then the shade step and the
// colour push.
template <Shade S> void shade(Op &op) {
    const uint32_t *c = op.c;
    matrixStep(op, loadMatrix(c + GTE_LR1LR2), loadVector(c + GTE_RBK), irVector(op.d));
    if constexpr (S == PLAIN) {
        op.pushColour();
        return;
    } else {
        int64_t m[3];
        colourTimesIR(op, colourOf(op.d[GTE_RGB]), m);
        if constexpr (S == MULTIPLY) {
            for (int i = 0; i < 3; i++)
                op.setMac(i, m[i]);
            op.macToIR();
            op.pushColour();
        } else {
            interpolate(op, m);
        }
    }
}

// Vertex n: the light vector L x Vn into IR, then the shade.
template <Shade S> void lightVertex(Op &op, uint32_t n) {
    matrixStep(op, loadMatrix(op.c + GTE_L11L12), Vec{0, 0, 0}, vertex(op.d, n));
    shade<S>(op);
}

template <Shade S, bool Three> void light(uint32_t code) {
    Op op(code);
    lightVertex<S>(op, 0);
    if constexpr (Three) {
        lightVertex<S>(op, 1);
        lightVertex<S>(op, 2);
    }
    op.finish();
}

} // namespace

void gteDPCS(uint32_t code) {
    Op op(code);
    depthCue(op, op.d[GTE_RGB]);
    op.finish();
}

// DPCS three times on RGB0; each push brings the next colour to RGB0.
void gteDPCT(uint32_t code) {
    Op op(code);
    for (int k = 0; k < 3; k++)
        depthCue(op, op.d[GTE_RGB0]);
    op.finish();
}

void gteINTPL(uint32_t code) {
    Op op(code);
    const Vec ir = irVector(op.d);
    int64_t m[3];
    for (int i = 0; i < 3; i++)
        m[i] = int64_t{ir[i]} << 12;
    interpolate(op, m);
    op.finish();
}

void gteDCPL(uint32_t code) {
    Op op(code);
    int64_t m[3];
    colourTimesIR(op, colourOf(op.d[GTE_RGB]), m);
    interpolate(op, m);
    op.finish();
}

void gteNCS(uint32_t code) {
    light<PLAIN, false>(code);
}
void gteNCT(uint32_t code) {
    light<PLAIN, true>(code);
}
void gteNCCS(uint32_t code) {
    light<MULTIPLY, false>(code);
}
void gteNCCT(uint32_t code) {
    light<MULTIPLY, true>(code);
}
void gteNCDS(uint32_t code) {
    light<DEPTH_CUE, false>(code);
}
void gteNCDT(uint32_t code) {
    light<DEPTH_CUE, true>(code);
}

void gteCC(uint32_t code) {
    Op op(code);
    shade<MULTIPLY>(op);
    op.finish();
}

void gteCDP(uint32_t code) {
    Op op(code);
    shade<DEPTH_CUE>(op);
    op.finish();
}
