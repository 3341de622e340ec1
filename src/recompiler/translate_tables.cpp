// The translator tables, by opcode fields, and the decoding the block
// former needs: which register a word writes.
#include "recompiler/rec_internal.h"

// Emits nothing, so a word whose table entry is this translator adds no host code to the block.
void recNULL() {}

namespace {
// clang-format off
void (*const recSPC[64])() = {
    recSLL,  recNULL,  recSRL,  recSRA,  recSLLV,    recNULL,  recSRLV, recSRAV,
    recJR,   recJALR,  recNULL, recNULL, recSYSCALL, recBREAK, recNULL, recNULL,
    recMFHI, recMTHI,  recMFLO, recMTLO, recNULL,    recNULL,  recNULL, recNULL,
    recMULT, recMULTU, recDIV,  recDIVU, recNULL,    recNULL,  recNULL, recNULL,
    recADD,  recADDU,  recSUB,  recSUBU, recAND,     recOR,    recXOR,  recNOR,
    recNULL, recNULL,  recSLT,  recSLTU, recNULL,    recNULL,  recNULL, recNULL,
    recNULL, recNULL,  recNULL, recNULL, recNULL,    recNULL,  recNULL, recNULL,
    recNULL, recNULL,  recNULL, recNULL, recNULL,    recNULL,  recNULL, recNULL,
};
// clang-format on
} // namespace

// The funct field picks the entry, and funct values without a translator reach recNULL.
void recSPECIAL() {
    recSPC[fFunct(psxRegs->code)]();
}

void recREGIMM() {
    // Only the four rt values below have translators: rt 0x10, for instance, is BLTZAL, and any
    // other rt emits nothing.
    switch (fRt(psxRegs->code)) {
    case 0x00: return recBLTZ();
    case 0x01: return recBGEZ();
    case 0x10: return recBLTZAL();
    case 0x11: return recBGEZAL();
    default: return;
    }
}

// clang-format off
void (*const recBSC[64])() = {
    recSPECIAL, recREGIMM, recJ,    recJAL,   recBEQ,  recBNE,  recBLEZ, recBGTZ,
    recADDI,    recADDIU,  recSLTI, recSLTIU, recANDI, recORI,  recXORI, recLUI,
    recCOP0,    recNULL,   recCOP2, recNULL,  recNULL, recNULL, recNULL, recNULL,
    recNULL,    recNULL,   recNULL, recNULL,  recNULL, recNULL, recNULL, recNULL,
    recLB,      recLH,     recLWL,  recLW,    recLBU,  recLHU,  recLWR,  recNULL,
    recSB,      recSH,     recSWL,  recSW,    recNULL, recNULL, recSWR,  recNULL,
    recNULL,    recNULL,   recLWC2, recNULL,  recNULL, recNULL, recNULL, recNULL,
    recNULL,    recNULL,   recSWC2, recHLE,   recNULL, recNULL, recNULL, recNULL,
};
// clang-format on

uint32_t recWrites(uint32_t w) {
    // Returns the general register the word writes, or 0 when it writes none; register 0 is never
    // really written, so 0 can stand for none.
    switch (fOp(w)) {
    case 0x00:
        // Shifts, JALR, MFHI, MFLO and the three-register ALU ops write rd; JR, MTHI, MTLO, the
        // multiplies, the divides, SYSCALL and BREAK write no general register.
        switch (fFunct(w)) {
        case 0x00:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x06:
        case 0x07:
        case 0x09:
        case 0x10:
        case 0x12:
        case 0x20:
        case 0x21:
        case 0x22:
        case 0x23:
        case 0x24:
        case 0x25:
        case 0x26:
        case 0x27:
        case 0x2a:
        case 0x2b: return fRd(w);
        default: return 0;
        }
    // Bit 0x10 of rt marks the linking forms: rt 0x11 (BGEZAL) gives 31, rt 0x01 (BGEZ) gives 0.
    case 0x01: return (fRt(w) & 0x10) ? 31 : 0;
    case 0x03: return 31;
    // The immediate ALU ops, LUI and the loads from LB to LWR write rt.
    case 0x08:
    case 0x09:
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0d:
    case 0x0e:
    case 0x0f:
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26: return fRt(w);
    // MFC0 and CFC0 (rs 0 or 2) write rt, the same rs values that recCOP0 sends to recMFC0.
    case 0x10: return (fRs(w) == 0 || fRs(w) == 2) ? fRt(w) : 0;
    // A nonzero funct is a GTE command, which writes no general register; of the moves, only MFC2
    // and CFC2 write rt.
    case 0x12: return (fFunct(w) == 0 && (fRs(w) == 0 || fRs(w) == 2)) ? fRt(w) : 0;
    default: return 0;
    }
}
