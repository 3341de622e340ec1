// Shared set-up for the GTE tests: a cleared register file on a machine with
// memory, setters that pack values the way the registers hold them, the
// transfer instruction words, and plain 64-bit helpers for working out
// expected values.
#pragma once
#include "core/machine_fixture.h"
#include "gte/gte.h"

#include <cstdint>
#include <cstring>

namespace gtetest {

// Two signed halves in one word: lo in bits 0-15, hi in bits 16-31.
constexpr uint32_t pair(int32_t lo, int32_t hi) {
    return (static_cast<uint32_t>(lo) & 0xffff) | static_cast<uint32_t>(hi) << 16;
}

// The low 32 bits of an exact value, as a signed word.
constexpr int32_t wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// v clamped to lo..hi; sets bit in flag when it was outside.
constexpr int64_t clampTo(int64_t v, int64_t lo, int64_t hi, uint32_t bit, uint32_t &flag) {
    if (v < lo || v > hi) flag |= bit;
    return v < lo ? lo : v > hi ? hi : v;
}

constexpr uint32_t summary(uint32_t flag) {
    return flag & 0x7f87e000 ? flag | 0x80000000 : flag;
}

// The bit of component i (0-2) in the IR-family rules.
constexpr uint32_t irBit(int i) {
    return 1u << (24 - i);
}

// Transfer instruction words.
constexpr uint32_t MFC2(uint32_t rt, uint32_t rd) {
    return 0x48000000 | rt << 16 | rd << 11;
}
constexpr uint32_t CFC2(uint32_t rt, uint32_t rd) {
    return 0x48400000 | rt << 16 | rd << 11;
}
constexpr uint32_t MTC2(uint32_t rt, uint32_t rd) {
    return 0x48800000 | rt << 16 | rd << 11;
}
constexpr uint32_t CTC2(uint32_t rt, uint32_t rd) {
    return 0x48c00000 | rt << 16 | rd << 11;
}
constexpr uint32_t LWC2(uint32_t rt, uint32_t offset, uint32_t base) {
    return 0xc8000000 | base << 21 | rt << 16 | (offset & 0xffff);
}
constexpr uint32_t SWC2(uint32_t rt, uint32_t offset, uint32_t base) {
    return 0xe8000000 | base << 21 | rt << 16 | (offset & 0xffff);
}

// The fields of the commands that take the instruction word.
constexpr uint32_t SF = 1u << 19;
constexpr uint32_t LM = 1u << 10;
constexpr uint32_t mvmva(uint32_t sf, uint32_t mx, uint32_t v, uint32_t cv, uint32_t lm) {
    return 0x4a000012 | sf << 19 | mx << 17 | v << 15 | cv << 13 | lm << 10;
}

using Mat3 = int32_t[3][3];
using Vec3 = int32_t[3];

// Row i of m times v, as the 32-bit sum wraps.
inline int64_t rowTimes(const Mat3 &m, int i, const int64_t (&v)[3]) {
    return wrap32(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2]);
}

} // namespace gtetest

class GteTest : public MachineTest {
  protected:
    CpuRegisterFile &r = *psxRegs;
    uint32_t *d = psxRegs->cp2d;
    uint32_t *c = psxRegs->cp2c;

    void SetUp() override {
        MachineTest::SetUp();
        std::memset(psxRegs, 0, sizeof *psxRegs);
    }

    // A matrix into five control words from `base`. The unused high half
    // of the last word holds junk, which the commands must ignore.
    void setMatrix(uint32_t base, const gtetest::Mat3 &m) {
        using gtetest::pair;
        c[base] = pair(m[0][0], m[0][1]);
        c[base + 1] = pair(m[0][2], m[1][0]);
        c[base + 2] = pair(m[1][1], m[1][2]);
        c[base + 3] = pair(m[2][0], m[2][1]);
        c[base + 4] = pair(m[2][2], 0x5a5a);
    }
    void setVector(uint32_t base, const gtetest::Vec3 &v) {
        for (int i = 0; i < 3; i++)
            c[base + i] = static_cast<uint32_t>(v[i]);
    }
    // Vertex n; VZ's high half holds junk.
    void setVertex(uint32_t n, const gtetest::Vec3 &v) {
        d[2 * n] = gtetest::pair(v[0], v[1]);
        d[2 * n + 1] = gtetest::pair(v[2], 0x3c3c);
    }
    void setIR(int32_t ir1, int32_t ir2, int32_t ir3) {
        d[GTE_IR1] = static_cast<uint32_t>(ir1);
        d[GTE_IR2] = static_cast<uint32_t>(ir2);
        d[GTE_IR3] = static_cast<uint32_t>(ir3);
    }
    int32_t sd(uint32_t reg) const { return static_cast<int32_t>(d[reg]); }
    uint32_t flagReg() const { return c[GTE_FLAG]; }
};
