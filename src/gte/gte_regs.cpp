// GTE register transfers: the conversions on writes to and reads from the
// data registers, and the moves between the GTE, the general registers and
// guest memory. Control registers move as plain words.
#include "gte/gte.h"

#include "core/psxmem.h"
#include "core/r3000a.h"

#include <bit>
#include <cstdint>

namespace {

// clang-format off
constexpr uint32_t fRt(uint32_t c) { return (c >> 16) & 31; }
constexpr uint32_t fRd(uint32_t c) { return (c >> 11) & 31; }
constexpr uint32_t fBase(uint32_t c) { return (c >> 21) & 31; }
constexpr uint32_t fOffset(uint32_t c) { return static_cast<uint32_t>(static_cast<int16_t>(c)); }
// clang-format on

constexpr uint32_t signExtend16(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int16_t>(v));
}

constexpr uint32_t zeroExtend16(uint32_t v) {
    return v & 0xffff;
}

// IR1-IR3 packed as a 15-bit colour: each IR / 0x80 limited to 0..0x1f.
uint32_t packIR(const uint32_t *d) {
    uint32_t orgb = 0;
    for (uint32_t i = 0; i < 3; i++) {
        const int32_t v = static_cast<int32_t>(d[GTE_IR1 + i]) >> 7;
        orgb |= static_cast<uint32_t>(v < 0 ? 0 : v > 0x1f ? 0x1f : v) << (5 * i);
    }
    return orgb;
}

// Data register `reg` as a read returns it. Registers are stored in the
// shape a read gives (writes and commands shape them), except SXYP, which
// reads as SXY2, and IRGB/ORGB, which read IR1-IR3 packed.
uint32_t readData(const CpuRegisterFile &r, uint32_t reg) {
    switch (reg) {
    case GTE_SXYP: return r.cp2d[GTE_SXY2];
    case GTE_IRGB:
    case GTE_ORGB: return packIR(r.cp2d);
    default: return r.cp2d[reg];
    }
}

// Stores v into data register `reg` through that register's conversion:
// single 16-bit values are sign- or zero-extended, SXYP pushes the screen
// FIFO, IRGB sets IR1-IR3, LZCS sets LZCR, and ORGB and LZCR ignore writes.
void writeData(CpuRegisterFile &r, uint32_t reg, uint32_t v) {
    uint32_t *d = r.cp2d;
    switch (reg) {
    case GTE_VZ0:
    case GTE_VZ1:
    case GTE_VZ2:
    case GTE_IR0:
    case GTE_IR1:
    case GTE_IR2:
    case GTE_IR3: d[reg] = signExtend16(v); break;
    case GTE_OTZ:
    case GTE_SZ0:
    case GTE_SZ1:
    case GTE_SZ2:
    case GTE_SZ3: d[reg] = zeroExtend16(v); break;
    case GTE_SXYP:
        d[GTE_SXY0] = d[GTE_SXY1];
        d[GTE_SXY1] = d[GTE_SXY2];
        d[GTE_SXY2] = v;
        d[GTE_SXYP] = v;
        break;
    case GTE_IRGB:
        d[GTE_IRGB] = v & 0x7fff;
        d[GTE_IR1] = (v & 0x1f) << 7;
        d[GTE_IR2] = ((v >> 5) & 0x1f) << 7;
        d[GTE_IR3] = ((v >> 10) & 0x1f) << 7;
        break;
    case GTE_ORGB:
    case GTE_LZCR: break;
    case GTE_LZCS:
        // Leading bits equal to the sign bit: zeros of a positive value,
        // ones of a negative one; 32 for 0 and -1.
        d[GTE_LZCS] = v;
        d[GTE_LZCR] = static_cast<uint32_t>(std::countl_zero(v >> 31 ? ~v : v));
        break;
    default: d[reg] = v;
    }
}

// Stores v into control register `reg`: the single 16-bit values (R33,
// L33, LB3, H, DQA, ZSF3, ZSF4) are sign-extended, H included although the
// commands take it as unsigned; FLAG keeps bits 12-30 and gets its summary
// bit 31 from bits 30-23 and 18-13.
void writeControl(CpuRegisterFile &r, uint32_t reg, uint32_t v) {
    switch (reg) {
    case GTE_R33:
    case GTE_L33:
    case GTE_LB3:
    case GTE_H:
    case GTE_DQA:
    case GTE_ZSF3:
    case GTE_ZSF4: r.cp2c[reg] = signExtend16(v); break;
    case GTE_FLAG:
        v &= 0x7ffff000u;
        r.cp2c[reg] = (v & 0x7f87e000u) ? v | 0x80000000u : v;
        break;
    default: r.cp2c[reg] = v;
    }
}

} // namespace

void gteMFC2(uint32_t code) {
    CpuRegisterFile &r = *psxRegs;
    r.code = code;
    if (const uint32_t rt = fRt(code)) r.gpr[rt] = readData(r, fRd(code));
}

void gteCFC2(uint32_t code) {
    CpuRegisterFile &r = *psxRegs;
    r.code = code;
    if (const uint32_t rt = fRt(code)) r.gpr[rt] = r.cp2c[fRd(code)];
}

void gteMTC2(uint32_t code) {
    CpuRegisterFile &r = *psxRegs;
    r.code = code;
    writeData(r, fRd(code), r.gpr[fRt(code)]);
}

void gteCTC2(uint32_t code) {
    CpuRegisterFile &r = *psxRegs;
    r.code = code;
    writeControl(r, fRd(code), r.gpr[fRt(code)]);
}

// The memory transfers name the GTE register in the rt field; the general
// register rt is not touched. Addresses are bounded by the memory map.
void gteLWC2(uint32_t code, uint32_t pc) {
    CpuRegisterFile &r = *psxRegs;
    r.code = code;
    r.pc = pc;
    const uint32_t v = psxMemRead32(r.gpr[fBase(code)] + fOffset(code));
    writeData(r, fRt(code), v);
}

void gteSWC2(uint32_t code, uint32_t pc) {
    CpuRegisterFile &r = *psxRegs;
    r.code = code;
    r.pc = pc;
    psxMemWrite32(r.gpr[fBase(code)] + fOffset(code), readData(r, fRt(code)));
}
