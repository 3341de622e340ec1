// Division-free fixed point for triangle setup: a table of 65536
// reciprocals and the quotients built from it.
#pragma once
#include <cstdint>

// Entry i - 1 holds 2^31 / i (0x7FFFFFFF for i = 1). Built by xInit.
extern int32_t s_invTable[65536];

// The reciprocal of a as (factor, shift): n / a in 16.16 is
// (n * factor) >> shift. For |a| < 2 the factor is a itself with shift 0, so
// a divisor of 0 yields 0 and a divisor of 1 leaves n unscaled.
inline void xInv(int32_t a, int32_t &factor, int32_t &shift) {
    const uint32_t m = a < 0 ? 0u - uint32_t(a) : uint32_t(a);
    if (m < 2) {
        factor = a;
        shift = 0;
        return;
    }
    const int h = 31 - __builtin_clz(m);
    if (h > 15) {
        factor = s_invTable[(m >> (h - 15)) - 1];
        shift = h;
    } else {
        factor = s_invTable[m - 1];
        shift = 15;
    }
    if (a < 0) factor = -factor;
}

// (n * factor) >> shift with a 64-bit product, keeping the low 32 bits.
inline int32_t xMulInv(int32_t n, int32_t factor, int32_t shift) {
    return int32_t(uint32_t(uint64_t((int64_t(n) * factor) >> shift)));
}

// n / d in 16.16 for |d| >= 2; n * d for |d| < 2.
inline int32_t xLoDivx(int32_t n, int32_t d) {
    int32_t factor, shift;
    xInv(d, factor, shift);
    return xMulInv(n, factor, shift);
}
