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

// Data register `reg` as a read returns it. ORGB is rebuilt from IR1-IR3
// (five bits of each, from bit 7 up) and stored before it is returned.
uint32_t readData(CpuRegisterFile &r, uint32_t reg) {
    if (reg != GTE_ORGB) return r.cp2d[reg];
    const uint32_t *d = r.cp2d;
    const uint32_t orgb = ((d[GTE_IR1] >> 7) & 0x1f) | ((d[GTE_IR2] >> 7) & 0x1f) << 5 |
                          ((d[GTE_IR3] >> 7) & 0x1f) << 10;
    return r.cp2d[GTE_ORGB] = orgb;
}

// Stores v into data register `reg` through that register's conversion.
void writeData(CpuRegisterFile &r, uint32_t reg, uint32_t v) {
    uint32_t *d = r.cp2d;
    switch (reg) {
    case GTE_IR0:
    case GTE_IR1:
    case GTE_IR2:
    case GTE_IR3: d[reg] = signExtend16(v); break;
    case GTE_SXYP:
        d[GTE_SXY0] = d[GTE_SXY1];
        d[GTE_SXY1] = d[GTE_SXY2];
        d[GTE_SXY2] = v;
        d[GTE_SXYP] = v;
        break;
    case GTE_SZ0:
    case GTE_SZ1:
    case GTE_SZ2:
    case GTE_SZ3: d[reg] = v & 0xffff; break;
    case GTE_IRGB:
        d[GTE_IRGB] = v;
        d[GTE_IR1] = (v & 0x1f) << 7;
        d[GTE_IR2] = ((v >> 5) & 0x1f) << 7;
        d[GTE_IR3] = ((v >> 10) & 0x1f) << 7;
        break;
    case GTE_LZCS:
        // Leading bits equal to the sign bit: zeros of a positive value,
        // ones of a negative one; 32 for 0 and -1.
        d[GTE_LZCS] = v;
        d[GTE_LZCR] = static_cast<uint32_t>(std::countl_zero(v >> 31 ? ~v : v));
        break;
    default: d[reg] = v;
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
    r.cp2c[fRd(code)] = r.gpr[fRt(code)];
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
