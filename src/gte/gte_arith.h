// Arithmetic shared by the GTE commands: operand access, signed 32-bit
// arithmetic that wraps, the saturation rules with their FLAG bits, the
// colour FIFO push and the perspective division. Everything here inlines
// into the command routines, which stay straight-line code.
#pragma once
#include "core/r3000a.h"
#include "gte/gte.h"

#include <cstdint>

namespace gte {

// FLAG bits.
constexpr uint32_t FLAG_ERROR = 1u << 31;         // summary of the bits below
constexpr uint32_t FLAG_ERROR_MASK = 0x7f87e000u; // bits 30-23 and 18-13
constexpr uint32_t FLAG_MAC1_NEG = 1u << 29;      // MVMVA sums below -2^31
constexpr uint32_t FLAG_MAC2_NEG = 1u << 28;
constexpr uint32_t FLAG_MAC3_NEG = 1u << 27;
constexpr uint32_t FLAG_MAC1_POS = 1u << 26; // MVMVA sums above 2^31 - 1
constexpr uint32_t FLAG_MAC2_POS = 1u << 25;
constexpr uint32_t FLAG_MAC3_POS = 1u << 24;
constexpr uint32_t FLAG_IR1 = 1u << 24; // first component saturated
constexpr uint32_t FLAG_IR2 = 1u << 23;
constexpr uint32_t FLAG_IR3 = 1u << 22;
constexpr uint32_t FLAG_R = 1u << 21; // colour bytes saturated
constexpr uint32_t FLAG_G = 1u << 20;
constexpr uint32_t FLAG_B = 1u << 19;
constexpr uint32_t FLAG_DEPTH = 1u << 18;  // SZ or OTZ saturated
constexpr uint32_t FLAG_DIVIDE = 1u << 17; // perspective factor limited
constexpr uint32_t FLAG_SX = 1u << 14;
constexpr uint32_t FLAG_SY = 1u << 13;
constexpr uint32_t FLAG_IR0 = 1u << 12;

// The flag word a command leaves: its bits and the summary bit.
inline uint32_t withSummary(uint32_t flag) {
    return (flag & FLAG_ERROR_MASK) ? flag | FLAG_ERROR : flag;
}

// The halves of a register word as signed 16-bit values.
inline int32_t lo16(uint32_t w) {
    return static_cast<int16_t>(w);
}
inline int32_t hi16(uint32_t w) {
    return static_cast<int16_t>(w >> 16);
}

// Signed 32-bit products and sums wrap on overflow.
inline int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

struct Vec {
    int32_t x, y, z;
};

// A 3x3 matrix of signed halves, five words in row order from `c`.
struct Matrix {
    int32_t m11, m12, m13, m21, m22, m23, m31, m32, m33;
};
inline Matrix loadMatrix(const uint32_t *c) {
    return {lo16(c[0]), hi16(c[0]), lo16(c[1]), hi16(c[1]), lo16(c[2]),
            hi16(c[2]), lo16(c[3]), hi16(c[3]), lo16(c[4])};
}

// Rows of M x V, each a wrapping signed 32-bit sum of products.
inline int32_t row1(const Matrix &m, const Vec &v) {
    return add32(add32(mul32(m.m11, v.x), mul32(m.m12, v.y)), mul32(m.m13, v.z));
}
inline int32_t row2(const Matrix &m, const Vec &v) {
    return add32(add32(mul32(m.m21, v.x), mul32(m.m22, v.y)), mul32(m.m23, v.z));
}
inline int32_t row3(const Matrix &m, const Vec &v) {
    return add32(add32(mul32(m.m31, v.x), mul32(m.m32, v.y)), mul32(m.m33, v.z));
}

// Vertex n (0-2) from VXYn and VZn.
inline Vec vertex(const uint32_t *d, uint32_t n) {
    return {lo16(d[2 * n]), hi16(d[2 * n]), lo16(d[2 * n + 1])};
}

// IR1-IR3 as the words they hold.
inline Vec irVector(const uint32_t *d) {
    return {static_cast<int32_t>(d[GTE_IR1]), static_cast<int32_t>(d[GTE_IR2]),
            static_cast<int32_t>(d[GTE_IR3])};
}

// A signed 32-bit vector register of three words (TR, BK, FC).
inline Vec loadVector(const uint32_t *c) {
    return {static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]), static_cast<int32_t>(c[2])};
}

// Stores v into the low half of a register word, keeping the high half.
inline void setLow16(uint32_t &word, uint32_t v) {
    word = (word & 0xffff0000u) | v;
}

// The IR rule: MAC clamped to lower (-0x8000 signed, 0 unsigned) .. 0x7fff.
inline uint32_t saturateIR(int32_t mac, int32_t lower, uint32_t bit, uint32_t &flag) {
    if (mac < lower) {
        flag |= bit;
        return static_cast<uint32_t>(lower);
    }
    if (mac > 0x7fff) {
        flag |= bit;
        return 0x7fff;
    }
    return static_cast<uint32_t>(mac);
}

// IR1-IR3 from MAC1-MAC3 by the IR rule.
inline void setIR(uint32_t *d, const Vec &mac, int32_t lower, uint32_t &flag) {
    d[GTE_IR1] = saturateIR(mac.x, lower, FLAG_IR1, flag);
    d[GTE_IR2] = saturateIR(mac.y, lower, FLAG_IR2, flag);
    d[GTE_IR3] = saturateIR(mac.z, lower, FLAG_IR3, flag);
}

inline void setMAC(uint32_t *d, const Vec &mac) {
    d[GTE_MAC1] = static_cast<uint32_t>(mac.x);
    d[GTE_MAC2] = static_cast<uint32_t>(mac.y);
    d[GTE_MAC3] = static_cast<uint32_t>(mac.z);
}

// A value clamped to -0x8000..0x7fff with no flag (the depth-cue
// differences, whose flags every such command discards).
inline int32_t clamp16(int32_t v) {
    return v < -0x8000 ? -0x8000 : v > 0x7fff ? 0x7fff : v;
}

// The colour rule: a MAC as a byte, 0..4095 scaled down by 16.
inline uint32_t colourByte(int32_t mac, uint32_t bit, uint32_t &flag) {
    if (mac < 0) {
        flag |= bit;
        return 0;
    }
    if (mac > 4095) {
        flag |= bit;
        return 255;
    }
    return static_cast<uint32_t>(mac) >> 4;
}

// Pushes the colour of MAC1-MAC3, with the CODE byte of RGB, into the
// colour FIFO.
inline void pushColour(uint32_t *d, const Vec &mac, uint32_t &flag) {
    const uint32_t rgb = colourByte(mac.x, FLAG_R, flag) | colourByte(mac.y, FLAG_G, flag) << 8 |
                         colourByte(mac.z, FLAG_B, flag) << 16 | (d[GTE_RGB] & 0xff000000u);
    d[GTE_RGB0] = d[GTE_RGB1];
    d[GTE_RGB1] = d[GTE_RGB2];
    d[GTE_RGB2] = rgb;
}

// The depth rule: MAC3 as an unsigned 16-bit depth.
inline uint32_t saturateDepth(int32_t mac3, uint32_t &flag) {
    if (mac3 < 0) {
        flag |= FLAG_DEPTH;
        return 0;
    }
    if (mac3 > 0xffff) {
        flag |= FLAG_DEPTH;
        return 0xffff;
    }
    return static_cast<uint32_t>(mac3);
}

// The perspective factor q = (H << 16) / SZ, a 16.16 value of at most 2.0.
// The quotient exceeds 0x20000 exactly when H > 2 * SZ (SZ is below 2^16),
// so the limit is known before dividing, and H << 16 fits 32 bits.
inline uint32_t divide(uint32_t h, uint32_t sz, uint32_t &flag) {
    if (sz == 0 || h > 2 * sz) {
        flag |= FLAG_DIVIDE;
        return 0x20000;
    }
    return (h << 16) / sz;
}

// (base + m * q) >> Shift, exact, for a 16-bit m and q at most 0x20000.
// The sum needs up to 34 bits; splitting q into its integer part (0-2) and
// its 16 fraction bits, and base at bit 16 alike, keeps every step within
// 32 bits:
//   ((base >> 16) + m * qInt) << (16 - Shift) + (((base & 0xffff) + m * qFrac) >> Shift)
template <int Shift> inline int32_t mulShift(int32_t base, int32_t m, uint32_t q) {
    const int32_t qInt = static_cast<int32_t>(q >> 16), qFrac = static_cast<int32_t>(q & 0xffff);
    const int32_t high = ((base >> 16) + m * qInt) * (1 << (16 - Shift));
    return high + (((base & 0xffff) + m * qFrac) >> Shift);
}

// The screen rule: (offset + ir * q) >> 16 clamped to -0x400..0x3ff; ir is
// a saturated IR value.
inline uint32_t screen(int32_t offset, int32_t ir, uint32_t q, uint32_t bit, uint32_t &flag) {
    const int32_t s = mulShift<16>(offset, ir, q);
    if (s < -0x400) {
        flag |= bit;
        return static_cast<uint32_t>(-0x400) & 0xffff;
    }
    if (s > 0x3ff) {
        flag |= bit;
        return 0x3ff;
    }
    return static_cast<uint32_t>(s) & 0xffff;
}

// MAC0 and IR0 from the depth-cue coefficients and q: MAC0 gets the low
// word of DQB + DQA * q, IR0 that sum >> 12 clamped to 0..0xfff.
inline void depthCueFactor(uint32_t *d, const uint32_t *c, uint32_t q, uint32_t &flag) {
    const uint32_t dqb = c[GTE_DQB];
    const int32_t dqa = lo16(c[GTE_DQA]);
    d[GTE_MAC0] = dqb + static_cast<uint32_t>(dqa) * q;
    const int32_t ir0 = mulShift<12>(static_cast<int32_t>(dqb), dqa, q);
    if (ir0 < 0) {
        flag |= FLAG_IR0;
        d[GTE_IR0] = 0;
    } else if (ir0 > 0xfff) {
        flag |= FLAG_IR0;
        d[GTE_IR0] = 0xfff;
    } else {
        d[GTE_IR0] = static_cast<uint32_t>(ir0);
    }
}

// Colour bytes of a register word as a vector.
inline Vec colourOf(uint32_t rgb) {
    return {static_cast<int32_t>(rgb & 0xff), static_cast<int32_t>((rgb >> 8) & 0xff),
            static_cast<int32_t>((rgb >> 16) & 0xff)};
}

// Shift of the vector commands' products: 12 with sf set, else none.
inline int shiftOf(uint32_t code) {
    return (code >> 19 & 1) * 12;
}

} // namespace gte
