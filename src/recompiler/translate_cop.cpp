// Coprocessor 0 (status and exceptions) and coprocessor 2 (the GTE).
#include "gte/gte.h"
#include "recompiler/rec_internal.h"

namespace {

constexpr uint32_t CAUSE_EXC_BITS = 0x8000007c; // BD and the exception code

// Status and Cause as the interpreter writes them: Cause's hardware bits
// are read only, and a software interrupt the write unmasks is taken at
// once, after the write. Returns 1 when it was (pc is then the handler),
// or when the block must end after the write.
uint32_t writeStatusCause(uint32_t reg, uint32_t v, uint32_t inDelaySlot) {
    CpuRegisterFile &r = *psxRegs;
    uint32_t cause, status;
    if (reg == CP0_STATUS) {
        const uint32_t old = r.cp0[CP0_STATUS];
        status = r.cp0[CP0_STATUS] = v;
        cause = r.cp0[CP0_CAUSE];
        // New usable bits make the translations stale: leave the block
        // (pc is the next instruction) for the dispatcher to drop them. In
        // a delay slot the branch's exit reaches it as soon.
        if ((old ^ v) & 0xf0000000 && !inDelaySlot && !((status & cause & 0x300) && (status & 1)))
            return 1;
    } else {
        cause = r.cp0[CP0_CAUSE] = v & 0xffff03ff;
        status = r.cp0[CP0_STATUS];
    }
    if (!((status & cause & 0x300) && (status & 1))) return 0;
    // In a delay slot EPC points at the branch, which runs again with its
    // slot after the return.
    if (inDelaySlot) r.pc -= 4;
    psxException(cause & ~CAUSE_EXC_BITS, inDelaySlot);
    return 1;
}

} // namespace

bool recCopRaises(uint32_t word, uint32_t status) {
    const uint32_t op = word >> 26;
    // COPz (0x10-0x13), LWCz (0x30-0x33), SWCz (0x38-0x3b; the high-level
    // BIOS's hook is an SWC3 word it takes first).
    if ((op & 0x3c) != 0x10 && (op & 0x3c) != 0x30 && (op & 0x3c) != 0x38) return false;
    if (op == 0x3b && (word & 0x03ffffff) < 256) return false;
    const uint32_t z = op & 3;
    if (status & (0x10000000u << z)) return false;
    return z != 0 || op != 0x10 || (status & 2); // COP0 in kernel mode runs
}

void recMFC0() {
    const uint32_t c = psxRegs->code, rt = fRt(c);
    if (!rt) return;
    recForget(rt);
    const uint32_t ht = regMipsToArm(rt, REG_WRITE);
    emitLW(ht, offCp0(fRd(c)), FP);
    regMarkDirty(rt);
    regUnlock(ht);
}

void recMTC0() {
    const uint32_t c = psxRegs->code, rd = fRd(c);
    if (rd != CP0_STATUS && rd != CP0_CAUSE) {
        const uint32_t ht = regMipsToArm(fRt(c), REG_READ);
        emitSW(ht, offCp0(rd), FP);
        regUnlock(ht);
        return;
    }
    // The exception, when taken, may run guest code on the interpreter
    // (the high-level BIOS): the register file must be current.
    const uint32_t ht = regMipsToArm(fRt(c), REG_READ);
    emitADDU(A1, ht, ZERO);
    regUnlock(ht);
    regFlushAll();
    recEmitStoreConst(OFF_PC, recPc);
    emitORI(A0, ZERO, rd);
    emitORI(A2, ZERO, static_cast<uint32_t>(recBranch));
    recEmitCallTo(writeStatusCause);
    uint32_t *skip = emitBEQ(V0, ZERO);
    emitNOP();
    emitLW(A1, OFF_PC, FP);
    recEmitExitReg(A1);
    recPatchBranch(skip, recMem);
}

void recRFE() {
    emitLUI(T1, 0xffff);
    emitORI(T1, T1, 0xfff0);
    emitLW(T0, offCp0(CP0_STATUS), FP);
    emitAND(T1, T0, T1);
    emitANDI(T0, T0, 0x3c);
    emitSRL(T0, T0, 2);
    emitOR(T0, T1, T0);
    emitSW(T0, offCp0(CP0_STATUS), FP);
}

// GTE transfers through the GTE's routines (they convert some registers),
// with the general register current in the register file.
namespace {
void gteMove(void (*routine)(uint32_t), bool toGeneral) {
    const uint32_t c = psxRegs->code, rt = fRt(c);
    if (!toGeneral) regWriteBack(rt);
    emitLI32(A0, c);
    recEmitCallTo(routine, CALL_KEEPS_TIME);
    if (toGeneral) { // the routine wrote rt in the register file
        regDiscard(rt);
        recForget(rt);
    }
}

template <void (*Command)(uint32_t)> void commandWithCode() {
    emitLI32(A0, psxRegs->code);
    recEmitCallTo(Command, CALL_KEEPS_TIME);
}

// clang-format off
void (*const recCP2[64])() = {
    recNULL,       commandWithCode<gteRTPS>,  recNULL,           recNULL,            recNULL,           recNULL,            commandWithCode<gteNCLIP>, recNULL,
    recNULL,       recNULL,           recNULL,           recNULL,            commandWithCode<gteOP>, recNULL,       recNULL,           recNULL,
    commandWithCode<gteDPCS>, commandWithCode<gteINTPL>, commandWithCode<gteMVMVA>, commandWithCode<gteNCDS>, commandWithCode<gteCDP>, recNULL,       commandWithCode<gteNCDT>,  recNULL,
    recNULL,       recNULL,           recNULL,           commandWithCode<gteNCCS>,   commandWithCode<gteCC>,    recNULL,            commandWithCode<gteNCS>,   recNULL,
    commandWithCode<gteNCT>, recNULL,         recNULL,           recNULL,            recNULL,           recNULL,            recNULL,           recNULL,
    commandWithCode<gteSQR>, commandWithCode<gteDCPL>, commandWithCode<gteDPCT>, recNULL,   recNULL,           commandWithCode<gteAVSZ3>,  commandWithCode<gteAVSZ4>, recNULL,
    commandWithCode<gteRTPT>, recNULL,        recNULL,           recNULL,            recNULL,           recNULL,            recNULL,           recNULL,
    recNULL,       recNULL,           recNULL,           recNULL,            recNULL,           commandWithCode<gteGPF>, commandWithCode<gteGPL>, commandWithCode<gteNCCT>,
};
// clang-format on
} // namespace

void recMFC2() {
    gteMove(gteMFC2, true);
}
void recCFC2() {
    gteMove(gteCFC2, true);
}
void recMTC2() {
    gteMove(gteMTC2, false);
}
void recCTC2() {
    gteMove(gteCTC2, false);
}

void recCOP2() {
    const uint32_t c = psxRegs->code;
    if (fFunct(c) != 0) return recCP2[fFunct(c)]();
    switch (fRs(c)) {
    case 0: return recMFC2();
    case 2: return recCFC2();
    case 4: return recMTC2();
    case 6: return recCTC2();
    default: return;
    }
}

void recCOP0() {
    switch (fRs(psxRegs->code)) {
    case 0:
    case 2: return recMFC0(); // CFC0 acts as MFC0 on the R3000A
    case 4:
    case 6: return recMTC0();
    case 16: return recRFE();
    default: return;
    }
}
