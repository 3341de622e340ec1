#include "recompiler/mips/emit.h"

#include "core/instruction_fields.h"

uint32_t *recMem;

static uint32_t *emitBranch(uint32_t word) {
    uint32_t *at = recMem;
    emitWord(word);
    return at;
}

// clang-format off
uint32_t *emitBEQ(uint32_t rs, uint32_t rt) { return emitBranch(mipsI(0x04, rs, rt, 0)); }
uint32_t *emitBNE(uint32_t rs, uint32_t rt) { return emitBranch(mipsI(0x05, rs, rt, 0)); }
uint32_t *emitBLEZ(uint32_t rs) { return emitBranch(mipsI(0x06, rs, 0, 0)); }
uint32_t *emitBGTZ(uint32_t rs) { return emitBranch(mipsI(0x07, rs, 0, 0)); }
uint32_t *emitBLTZ(uint32_t rs) { return emitBranch(mipsI(0x01, rs, 0, 0)); }
uint32_t *emitBGEZ(uint32_t rs) { return emitBranch(mipsI(0x01, rs, 1, 0)); }
uint32_t *emitBGEZL(uint32_t rs) { return emitBranch(mipsI(0x01, rs, 3, 0)); }
// clang-format on

bool recPatchBranch(uint32_t *branch, const uint32_t *target) {
    // The offset counts words from the delay slot.
    const intptr_t words = target - (branch + 1);
    if (words < -32768 || words > 32767) return false;
    *branch = (*branch & 0xffff0000) | (static_cast<uint32_t>(words) & 0xffff);
    return true;
}

void emitLI32(uint32_t rt, uint32_t value) {
    if (value <= 0xffff) {
        emitORI(rt, ZERO, value);
    } else if (value >= 0xffff8000) {
        emitADDIU(rt, ZERO, value & 0xffff);
    } else {
        emitLUI(rt, value >> 16);
        if (value & 0xffff) emitORI(rt, rt, value & 0xffff);
    }
}

namespace {

bool special(uint32_t w) {
    const uint32_t rs = fRs(w), rt = fRt(w), rd = fRd(w), sa = fSa(w);
    switch (fFunct(w)) {
    case 0x00:
    case 0x02:
    case 0x03: return rs == 0;                  // sll srl sra (rs 1: rotr)
    case 0x01: return (rt & 2) == 0 && sa == 0; // movf movt
    case 0x04:
    case 0x06:
    case 0x07: return sa == 0;                       // sllv srlv srav (sa 1: rotrv)
    case 0x08: return rt == 0 && rd == 0 && sa == 0; // jr (sa bit 4: jr.hb)
    case 0x09: return rt == 0 && sa == 0;            // jalr (jalr.hb)
    case 0x0a:
    case 0x0b: return sa == 0; // movz movn
    case 0x0c:
    case 0x0d: return true;                          // syscall break
    case 0x0f: return rs == 0 && rt == 0 && rd == 0; // sync
    case 0x10:
    case 0x12: return rs == 0 && rt == 0 && sa == 0; // mfhi mflo
    case 0x11:
    case 0x13: return rt == 0 && rd == 0 && sa == 0; // mthi mtlo
    case 0x18:
    case 0x19:
    case 0x1a:
    case 0x1b: return rd == 0 && sa == 0; // mult..divu
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x2a:
    case 0x2b: return sa == 0; // add..nor slt sltu
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x34:
    case 0x36: return true; // traps
    default: return false;
    }
}

bool regimm(uint32_t w) {
    switch (fRt(w)) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03: // bltz bgez bltzl bgezl
    case 0x08:
    case 0x09:
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0e: // trap immediates
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13: return true; // the linking branches
    default: return false;  // 0x1f: synci
    }
}

bool cop0(uint32_t w) {
    const uint32_t rs = fRs(w);
    if (rs == 0 || rs == 4) return (w & 0x7f8) == 0; // mfc0 mtc0 (sel 0..7 allowed)
    if (rs & 0x10) {                                 // CO: the TLB and eret, deret, wait
        switch (fFunct(w)) {
        case 0x01:
        case 0x02:
        case 0x06:
        case 0x08:
        case 0x18:
        case 0x1f:
        case 0x20: return true;
        default: return false;
        }
    }
    return false; // rdpgpr, mfmc0 (di, ei), wrpgpr
}

bool special2(uint32_t w) {
    switch (fFunct(w)) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x04:
    case 0x05: // madd maddu mul msub msubu
    case 0x20:
    case 0x21:
    case 0x3f: return true; // clz clo sdbbp
    default: return false;
    }
}

} // namespace

bool recIsRelease1(uint32_t w) {
    switch (fOp(w)) {
    case 0x00: return special(w);
    case 0x01: return regimm(w);
    case 0x02:
    case 0x03: return true; // j jal
    case 0x04:
    case 0x05: return true; // beq bne
    case 0x06:
    case 0x07: return fRt(w) == 0; // blez bgtz
    case 0x08:
    case 0x09:
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0d:
    case 0x0e: return true;
    case 0x0f: return fRs(w) == 0; // lui
    case 0x10: return cop0(w);
    case 0x11: return fRs(w) != 3 && fRs(w) != 7; // cop1 but mfhc1, mthc1
    case 0x12: return true;                       // cop2
    case 0x13: return true;                       // cop1x
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17: return true; // branch-likely
    case 0x1c: return special2(w);
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x28:
    case 0x29:
    case 0x2a:
    case 0x2b:
    case 0x2e:
    case 0x2f: return true; // loads, stores, cache
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x35:
    case 0x36: return true; // ll lwc1 lwc2 pref ldc1 ldc2
    case 0x38:
    case 0x39:
    case 0x3a:
    case 0x3d:
    case 0x3e: return true; // sc swc1 swc2 sdc1 sdc2
    default: return false;  // 0x1f: ext, ins, seb, seh, wsbh, rdhwr; jalx; reserved
    }
}
