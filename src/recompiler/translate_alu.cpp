// Arithmetic, logic, shifts, multiply and HI/LO: one host instruction of
// the same kind on cached registers where the host has it.
#include "core/interpreter.h"
#include "recompiler/rec_internal.h"

namespace {

using RegOp = void (*)(uint32_t, uint32_t, uint32_t);

// rd <- rs op rt.
void aluRegister(RegOp op) {
    const uint32_t c = psxRegs->code, rd = fRd(c);
    if (!rd) return;
    recForget(rd);
    const uint32_t hs = regMipsToArm(fRs(c), REG_READ);
    const uint32_t ht = regMipsToArm(fRt(c), REG_READ);
    const uint32_t hd = regMipsToArm(rd, REG_WRITE);
    op(hd, hs, ht);
    regMarkDirty(rd);
    regUnlock(hs);
    regUnlock(ht);
    regUnlock(hd);
}

// rt <- rs op immediate. Returns the known value of rt computed by `known`.
template <void (*Emit)(uint32_t, uint32_t, uint32_t)> void aluImmediate(bool tracks) {
    const uint32_t c = psxRegs->code, rt = fRt(c), rs = fRs(c);
    if (!rt) return;
    const int32_t ks = recKnown(rs);
    const uint32_t hs = regMipsToArm(rs, REG_READ);
    const uint32_t ht = regMipsToArm(rt, REG_WRITE);
    Emit(ht, hs, fImm(c));
    regMarkDirty(rt);
    regUnlock(hs);
    regUnlock(ht);
    if (!tracks || (rs != 0 && ks == -1)) {
        recKnown(rt) = -1;
        return;
    }
    const uint32_t base = rs == 0 ? 0 : static_cast<uint32_t>(ks);
    const uint32_t v = Emit == emitORI ? (base | fImm(c)) : base + fSimm(c);
    recKnown(rt) = static_cast<int32_t>(v);
}

// rd <- rt shifted by sa.
void shiftConstant(void (*emit)(uint32_t, uint32_t, uint32_t)) {
    const uint32_t c = psxRegs->code, rd = fRd(c), rt = fRt(c), sa = fSa(c);
    if (!rd || (rd == rt && sa == 0)) return;
    recForget(rd);
    const uint32_t ht = regMipsToArm(rt, REG_READ);
    const uint32_t hd = regMipsToArm(rd, REG_WRITE);
    emit(hd, ht, sa);
    regMarkDirty(rd);
    regUnlock(ht);
    regUnlock(hd);
}

void multiply(void (*emit)(uint32_t, uint32_t)) {
    const uint32_t c = psxRegs->code;
    const uint32_t hs = regMipsToArm(fRs(c), REG_READ);
    const uint32_t ht = regMipsToArm(fRt(c), REG_READ);
    emit(hs, ht);
    emitMFLO(T0);
    emitMFHI(T1);
    emitSW(T0, OFF_LO, FP);
    emitSW(T1, OFF_HI, FP);
    regUnlock(hs);
    regUnlock(ht);
}

// DIV and DIVU through the interpreter's routines, which handle division
// by zero and overflow as the R3000A does; they read rs and rt from the
// register file.
void divide(void (*routine)()) {
    const uint32_t c = psxRegs->code;
    regWriteBack(fRs(c));
    regWriteBack(fRt(c));
    recEmitStoreConst(OFF_CODE, c);
    recEmitCallTo(routine, CALL_KEEPS_TIME);
}

void moveFrom(uint32_t offset) {
    const uint32_t rd = fRd(psxRegs->code);
    if (!rd) return;
    recForget(rd);
    const uint32_t hd = regMipsToArm(rd, REG_WRITE);
    emitLW(hd, offset, FP);
    regMarkDirty(rd);
    regUnlock(hd);
}

void moveTo(uint32_t offset) {
    const uint32_t hs = regMipsToArm(fRs(psxRegs->code), REG_READ);
    emitSW(hs, offset, FP);
    regUnlock(hs);
}

} // namespace

// clang-format off
void recADDI()  { aluImmediate<emitADDIU>(true); }
void recADDIU() { aluImmediate<emitADDIU>(true); }
void recSLTI()  { aluImmediate<emitSLTI>(false); }
void recSLTIU() { aluImmediate<emitSLTIU>(false); }
void recANDI()  { aluImmediate<emitANDI>(false); }
void recORI()   { aluImmediate<emitORI>(true); }
void recXORI()  { aluImmediate<emitXORI>(false); }
// clang-format on

void recLUI() {
    const uint32_t c = psxRegs->code, rt = fRt(c);
    if (!rt) return;
    const uint32_t ht = regMipsToArm(rt, REG_WRITE);
    emitLUI(ht, fImm(c));
    regMarkDirty(rt);
    regUnlock(ht);
    recKnown(rt) = static_cast<int32_t>(fImm(c) << 16);
}

// ADD and SUB raise no overflow exception here, as in the interpreter.
// clang-format off
void recADD()  { aluRegister(emitADDU); }
void recADDU() { aluRegister(emitADDU); }
void recSUB()  { aluRegister(emitSUBU); }
void recSUBU() { aluRegister(emitSUBU); }
void recAND()  { aluRegister(emitAND); }
void recOR()   { aluRegister(emitOR); }
void recXOR()  { aluRegister(emitXOR); }
void recNOR()  { aluRegister(emitNOR); }
void recSLT()  { aluRegister(emitSLT); }
void recSLTU() { aluRegister(emitSLTU); }

void recSLL() { shiftConstant(emitSLL); }
void recSRL() { shiftConstant(emitSRL); }
void recSRA() { shiftConstant(emitSRA); }
// The variable shifts take rd, rt, rs as the host's do.
void recSLLV() { aluRegister([](uint32_t d, uint32_t s, uint32_t t) { emitSLLV(d, t, s); }); }
void recSRLV() { aluRegister([](uint32_t d, uint32_t s, uint32_t t) { emitSRLV(d, t, s); }); }
void recSRAV() { aluRegister([](uint32_t d, uint32_t s, uint32_t t) { emitSRAV(d, t, s); }); }

void recMULT()  { multiply(emitMULT); }
void recMULTU() { multiply(emitMULTU); }
void recDIV()   { divide(psxDIV); }
void recDIVU()  { divide(psxDIVU); }

void recMFHI() { moveFrom(OFF_HI); }
void recMFLO() { moveFrom(OFF_LO); }
void recMTHI() { moveTo(OFF_HI); }
void recMTLO() { moveTo(OFF_LO); }
// clang-format on
