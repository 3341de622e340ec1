// Arithmetic shared by the GTE commands, in the console's widths: products
// summed in a 44-bit accumulator whose every step is checked for overflow,
// results shifted by the sf bit, saturation with its FLAG bits, the colour
// FIFO push and the perspective division through the reciprocal table.
// Everything here inlines into the command routines.
#pragma once
#include "core/r3000a.h"
#include "gte/gte.h"

#include <cstdint>

namespace gte {

// FLAG bits.
constexpr uint32_t FLAG_ERROR = 1u << 31;         // summary of the bits below
constexpr uint32_t FLAG_ERROR_MASK = 0x7f87e000u; // bits 30-23 and 18-13
constexpr uint32_t FLAG_MAC1_POS = 1u << 30;      // 44-bit sums above 2^43 - 1
constexpr uint32_t FLAG_MAC2_POS = 1u << 29;
constexpr uint32_t FLAG_MAC3_POS = 1u << 28;
constexpr uint32_t FLAG_MAC1_NEG = 1u << 27; // 44-bit sums below -2^43
constexpr uint32_t FLAG_MAC2_NEG = 1u << 26;
constexpr uint32_t FLAG_MAC3_NEG = 1u << 25;
constexpr uint32_t FLAG_IR1 = 1u << 24; // IR saturated
constexpr uint32_t FLAG_IR2 = 1u << 23;
constexpr uint32_t FLAG_IR3 = 1u << 22;
constexpr uint32_t FLAG_R = 1u << 21; // colour bytes saturated
constexpr uint32_t FLAG_G = 1u << 20;
constexpr uint32_t FLAG_B = 1u << 19;
constexpr uint32_t FLAG_DEPTH = 1u << 18;  // SZ3 or OTZ saturated
constexpr uint32_t FLAG_DIVIDE = 1u << 17; // perspective factor limited
constexpr uint32_t FLAG_MAC0_POS = 1u << 16;
constexpr uint32_t FLAG_MAC0_NEG = 1u << 15;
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

struct Vec {
    int32_t x, y, z;
    int32_t operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

// A 3x3 matrix of signed halves in row order.
struct Matrix {
    int32_t m[3][3];
};
inline Matrix loadMatrix(const uint32_t *c) {
    return {{{lo16(c[0]), hi16(c[0]), lo16(c[1])},
             {hi16(c[1]), lo16(c[2]), hi16(c[2])},
             {lo16(c[3]), hi16(c[3]), lo16(c[4])}}};
}

// Vertex n (0-2) from VXYn and VZn.
inline Vec vertex(const uint32_t *d, uint32_t n) {
    return {lo16(d[2 * n]), hi16(d[2 * n]), lo16(d[2 * n + 1])};
}

// IR1-IR3 as signed 16-bit values.
inline Vec irVector(const uint32_t *d) {
    return {lo16(d[GTE_IR1]), lo16(d[GTE_IR2]), lo16(d[GTE_IR3])};
}

// A signed 32-bit vector register of three words (TR, BK, FC).
inline Vec loadVector(const uint32_t *c) {
    return {static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]), static_cast<int32_t>(c[2])};
}

// Colour bytes of a register word as a vector.
inline Vec colourOf(uint32_t rgb) {
    return {static_cast<int32_t>(rgb & 0xff), static_cast<int32_t>((rgb >> 8) & 0xff),
            static_cast<int32_t>((rgb >> 16) & 0xff)};
}

// The working state of one command: the registers, the flags gathered so
// far, and the sf shift (0 or 12) and lm bit of the instruction word.
struct Op {
    uint32_t *d;
    uint32_t *c;
    uint32_t flag;
    int shift;
    bool lm;

    explicit Op(uint32_t code)
        : d(psxRegs->cp2d), c(psxRegs->cp2c), flag(0), shift((code >> 19 & 1) * 12),
          lm((code >> 10 & 1) != 0) {
        psxRegs->code = code;
    }
    void finish() { c[GTE_FLAG] = withSummary(flag); }

    // One step of the accumulator of component i (0-2): the value checked
    // against 44 bits and wrapped to them. A value within them (its upper
    // word within -2^11 ... 2^11 - 1) passes with one test of that word.
    int64_t acc(int i, int64_t v) {
        const auto upper = static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32);
        if (__builtin_expect(upper + 0x800u < 0x1000u, 1)) return v;
        return overflow(i, v);
    }
    [[gnu::noinline]] int64_t overflow(int i, int64_t v) {
        flag |= v > 0 ? FLAG_MAC1_POS >> i : FLAG_MAC1_NEG >> i;
        return static_cast<int64_t>(static_cast<uint64_t>(v) << 20) >> 20;
    }
    // base + row i of M x V, every step checked. A product of two halves is
    // below 2^30 in size, so the sums before the last lie within 2^31 of
    // it: a whole within 2^43 - 2^32 of 0 passed every step, which one test
    // of its upper word shows; any other takes the steps one by one.
    int64_t row(int i, int64_t base, const Matrix &m, const Vec &v) {
        // One multiply-accumulate a product.
        int64_t s = base;
        s += int64_t{m.m[i][0]} * v.x;
        s += int64_t{m.m[i][1]} * v.y;
        s += int64_t{m.m[i][2]} * v.z;
        const auto upper = static_cast<uint32_t>(static_cast<uint64_t>(s) >> 32);
        if (__builtin_expect(upper + 0x7ffu < 0xffeu, 1)) return s;
        return rowSteps(i, base, m, v);
    }
    [[gnu::noinline]] int64_t rowSteps(int i, int64_t base, const Matrix &m, const Vec &v) {
        const int64_t s = acc(i, base + int64_t{m.m[i][0]} * v.x);
        return acc(i, acc(i, s + int64_t{m.m[i][1]} * v.y) + int64_t{m.m[i][2]} * v.z);
    }
    // The low word of v >> sf: sf shifts by 12 or not at all.
    int32_t shifted(int64_t v) const {
        const auto lo = static_cast<uint32_t>(v);
        const auto hi = static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32);
        return static_cast<int32_t>(shift ? lo >> 12 | hi << 20 : lo);
    }
    // MAC(i+1) <- v >> sf; returns the stored value.
    int32_t setMac(int i, int64_t v) {
        const int32_t m = shifted(v);
        d[GTE_MAC1 + i] = static_cast<uint32_t>(m);
        return m;
    }
    // The IR rule: -0x8000 (0 with lm) .. 0x7fff.
    int32_t satIR(int i, int32_t v, bool unsignedRange) {
        const int32_t lower = unsignedRange ? 0 : -0x8000;
        if (v < lower) {
            flag |= FLAG_IR1 >> i;
            return lower;
        }
        if (v > 0x7fff) {
            flag |= FLAG_IR1 >> i;
            return 0x7fff;
        }
        return v;
    }
    void setIR(int i, int32_t v, bool unsignedRange) {
        d[GTE_IR1 + i] = static_cast<uint32_t>(satIR(i, v, unsignedRange));
    }
    // IR1-IR3 from MAC1-MAC3 by the instruction's lm.
    void macToIR() {
        for (int i = 0; i < 3; i++)
            setIR(i, static_cast<int32_t>(d[GTE_MAC1 + i]), lm);
    }
    // MAC0's 32-bit overflow check: the upper word is the lower's sign.
    int64_t mac0(int64_t v) {
        const auto upper = static_cast<int32_t>(static_cast<uint64_t>(v) >> 32);
        if (__builtin_expect(upper == (static_cast<int32_t>(v) >> 31), 1)) return v;
        flag |= v > 0 ? FLAG_MAC0_POS : FLAG_MAC0_NEG;
        return v;
    }
    // The depth rule: 0..0xffff.
    uint32_t satDepth(int64_t v) {
        if (v < 0) {
            flag |= FLAG_DEPTH;
            return 0;
        }
        if (v > 0xffff) {
            flag |= FLAG_DEPTH;
            return 0xffff;
        }
        return static_cast<uint32_t>(v);
    }
    uint32_t colourByte(int i, int32_t mac) {
        const int32_t v = mac >> 4;
        if (v < 0) {
            flag |= FLAG_R >> i;
            return 0;
        }
        if (v > 0xff) {
            flag |= FLAG_R >> i;
            return 0xff;
        }
        return static_cast<uint32_t>(v);
    }
    // Pushes the colour of MAC1-MAC3 (each / 16, 0..255), with the CODE byte
    // of RGB, into the colour FIFO.
    void pushColour() {
        const uint32_t rgb = colourByte(0, static_cast<int32_t>(d[GTE_MAC1])) |
                             colourByte(1, static_cast<int32_t>(d[GTE_MAC2])) << 8 |
                             colourByte(2, static_cast<int32_t>(d[GTE_MAC3])) << 16 |
                             (d[GTE_RGB] & 0xff000000u);
        d[GTE_RGB0] = d[GTE_RGB1];
        d[GTE_RGB1] = d[GTE_RGB2];
        d[GTE_RGB2] = rgb;
    }
};

// The perspective factor (H << 16) / SZ3, rounded, through the reciprocal
// table as the divider computes it; 0x1ffff with the flag when H >= 2 * SZ3.
uint32_t divide(uint32_t h, uint32_t sz, uint32_t &flag);

} // namespace gte
