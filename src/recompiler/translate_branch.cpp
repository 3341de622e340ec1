// Branches, jumps, SYSCALL and the high-level BIOS's hook. A conditional
// branch leaves through a side exit when taken and otherwise continues in
// the same block; jumps, always-taken branches, SYSCALL and the hook end it.
#include "core/interpreter.h"
#include "hle/psxbios.h"
#include "recompiler/rec_internal.h"

namespace {

enum class Cond { EQ, NE, LEZ, GTZ, LTZ, GEZ };

// True when the branch at recPc - 4 runs with its delay slot on the
// interpreter: the slot holds a branch, jump, SYSCALL or hook, or a load
// whose register the instruction at a known target reads (the interpreter
// gives that instruction the value from before the load). The block ends
// before the branch, which then starts a block of its own.
bool slotNeedsInterpreter(bool knownTarget = false, uint32_t target = 0) {
    const uint32_t slot = recFetch(recPc);
    if (!recIsControl(slot) && !(knownTarget && psxLoadDelayMatters(slot, recFetch(target))))
        return false;
    recEmitEndBefore(recPc - 4);
    return true;
}

// r31 <- the address after the delay slot.
void emitLink(uint32_t reg) {
    recForget(reg);
    const uint32_t h = regMipsToArm(reg, REG_WRITE);
    emitLI32(h, recPc + 4);
    regMarkDirty(reg);
    regUnlock(h);
}

// The taken condition of `cond` on rs (and rt) into a fresh temporary:
// nonzero when taken for EQ... no: the value tested by the inverted branch.
// EQ/NE keep rs ^ rt; LEZ/GTZ keep rs > 0; LTZ/GEZ keep rs < 0.
uint32_t conditionTemp(Cond cond, uint32_t rs, uint32_t rt) {
    const uint32_t hs = regMipsToArm(rs, REG_READ);
    const uint32_t ht = (cond == Cond::EQ || cond == Cond::NE) ? regMipsToArm(rt, REG_READ) : ZERO;
    const uint32_t t = regAllocTemp();
    switch (cond) {
    case Cond::EQ:
    case Cond::NE: emitXOR(t, hs, ht); break;
    case Cond::LEZ:
    case Cond::GTZ: emitSLT(t, ZERO, hs); break;
    case Cond::LTZ:
    case Cond::GEZ: emitSLT(t, hs, ZERO); break;
    }
    regUnlock(hs);
    regUnlock(ht);
    return t;
}

// The branch over the side exit: taken when the guest branch is not.
uint32_t *emitSkipOnTemp(Cond cond, uint32_t t) {
    switch (cond) {
    case Cond::EQ: return emitBNE(t, ZERO);  // rs ^ rt != 0
    case Cond::NE: return emitBEQ(t, ZERO);  // rs ^ rt == 0
    case Cond::LEZ: return emitBNE(t, ZERO); // rs > 0
    case Cond::GTZ: return emitBEQ(t, ZERO); // !(rs > 0)
    case Cond::LTZ: return emitBEQ(t, ZERO); // !(rs < 0)
    case Cond::GEZ: return emitBNE(t, ZERO); // rs < 0
    }
    return nullptr;
}

uint32_t *emitSkipOnRegs(Cond cond, uint32_t hs, uint32_t ht) {
    switch (cond) {
    case Cond::EQ: return emitBNE(hs, ht);
    case Cond::NE: return emitBEQ(hs, ht);
    case Cond::LEZ: return emitBGTZ(hs);
    case Cond::GTZ: return emitBLEZ(hs);
    case Cond::LTZ: return emitBGEZ(hs);
    case Cond::GEZ: return emitBLTZ(hs);
    }
    return nullptr;
}

// The branch taken when the guest branch is not: on the condition kept in
// temp when it was computed early, else on rs and rt now.
uint32_t *emitSkip(Cond cond, bool early, uint32_t temp, uint32_t rs, uint32_t rt) {
    if (early) return emitSkipOnTemp(cond, temp);
    const uint32_t hs = regMipsToArm(rs, REG_READ);
    const uint32_t ht = rt ? regMipsToArm(rt, REG_READ) : ZERO;
    uint32_t *skip = emitSkipOnRegs(cond, hs, ht);
    regUnlock(hs);
    regUnlock(ht);
    return skip;
}

void conditionalBranch(Cond cond, bool link) {
    const uint32_t c = psxRegs->code, rs = fRs(c);
    const uint32_t rt = (cond == Cond::EQ || cond == Cond::NE) ? fRt(c) : 0;
    const uint32_t target = recPc + (fSimm(c) << 2);
    const bool never =
        cond == Cond::NE ? rs == rt : (cond == Cond::GTZ || cond == Cond::LTZ) && rs == 0;
    if (slotNeedsInterpreter(!never, target)) return;

    // A branch to the word after its delay slot goes there either way.
    if (!link && fImm(c) == 1 && psxTestLoadDelay(static_cast<int>(rs), recFetch(target)) == 0)
        return;

    const bool always =
        cond == Cond::EQ ? rs == rt : (cond == Cond::LEZ || cond == Cond::GEZ) && rs == 0;

    // In a loop block, a branch back to its start or to a label reached
    // already goes round without leaving; one to a label ahead goes there.
    const bool backEdge = recLoop.active && !link && recLoopLabelHost(target);
    if (never || always) {
        if (link) emitLink(31);
        recTranslateDelaySlot();
        if (never) return;
        if (backEdge) {
            recEmitBackEdge(true, target);
            recPendingCheck = false;
        } else {
            regFlushAll();
            recEmitExit(target);
        }
        recEndBlock = 1;
        return;
    }

    // The condition uses the operands from before the link and the slot:
    // computed first when either may overwrite one.
    const uint32_t slot = recFetch(recPc), written = recWrites(slot);
    const bool early = (link && rs == 31) || (written && (written == rs || written == rt));
    const uint32_t temp = early ? conditionTemp(cond, rs, rt) : 0;
    if (link) emitLink(31);
    recTranslateDelaySlot();
    // (A store in the slot that may drop the block leaves by a side exit.)
    const bool ahead = recLoop.active && !link && !backEdge && target > recPc &&
                       recLoopIsLabel(target) && recLoopCanJumpAhead() && !recPendingCheck;

    if (backEdge || ahead) {
        // Both ways charge the instructions through the delay slot (in the
        // branch's own delay slot), and a new count starts after it; taken,
        // the code goes there, else it goes on.
        uint32_t *over = emitSkip(cond, early, temp, rs, rt);
        emitADDIU(REC_LOOP_BUDGET, REC_LOOP_BUDGET,
                  static_cast<uint32_t>(-static_cast<int32_t>(recCycleCount())));
        if (backEdge)
            recEmitBackEdge(false, target);
        else
            recEmitJumpAhead(target);
        recPatchBranch(over, recMem);
        recSegmentStart = recPc;
        if (early) regFreeTemp(temp);
        if (recPendingCheck) {
            recPendingCheck = false;
            recEmitStoreCheck();
        }
        return;
    }

    uint32_t *skip = emitSkip(cond, early, temp, rs, rt);
    // The first store of the write-back fills the delay slot: on the path
    // that goes on, storing a cached register early changes nothing.
    uint32_t *const delaySlot = recMem;
    regFlushDirty();
    if (recMem == delaySlot) emitNOP();
    recEmitExit(target);
    recPatchBranch(skip, recMem);
    if (early) regFreeTemp(temp);
    // A store in the slot that dropped this block leaves it here on the
    // path that falls through.
    if (recPendingCheck) {
        recPendingCheck = false;
        recEmitStoreCheck();
    }
}

uint32_t jumpTarget(uint32_t c) {
    return (recPc & 0xf0000000) | ((c & 0x03ffffff) << 2);
}

void jumpRegister(bool link) {
    const uint32_t c = psxRegs->code, rs = fRs(c), rd = link ? fRd(c) : 0;
    if (slotNeedsInterpreter()) return;
    const uint32_t written = recWrites(recFetch(recPc));
    // The target is read before the link and the slot may overwrite rs.
    uint32_t t = ZERO;
    bool temp = false;
    if (rs != 0 && (rd == rs || written == rs)) {
        const uint32_t hs = regMipsToArm(rs, REG_READ);
        t = regAllocTemp();
        emitADDU(t, hs, ZERO);
        regUnlock(hs);
        temp = true;
    }
    if (rd) emitLink(rd);
    recTranslateDelaySlot();
    if (temp) {
        emitADDU(A1, t, ZERO);
        regFreeTemp(t);
    } else {
        const uint32_t hs = regMipsToArm(rs, REG_READ);
        emitADDU(A1, hs, ZERO);
        regUnlock(hs);
    }
    regFlushAll();
    recEmitExitReg(A1);
    recEndBlock = 1;
}

} // namespace

void recBEQ() {
    conditionalBranch(Cond::EQ, false);
}
void recBNE() {
    conditionalBranch(Cond::NE, false);
}
void recBLEZ() {
    conditionalBranch(Cond::LEZ, false);
}
void recBGTZ() {
    conditionalBranch(Cond::GTZ, false);
}
void recBLTZ() {
    conditionalBranch(Cond::LTZ, false);
}
void recBGEZ() {
    conditionalBranch(Cond::GEZ, false);
}
// The linking branches write r31 whether they are taken or not.
void recBLTZAL() {
    conditionalBranch(Cond::LTZ, true);
}
void recBGEZAL() {
    conditionalBranch(Cond::GEZ, true);
}

void recJ() {
    const uint32_t c = psxRegs->code;
    if (slotNeedsInterpreter(true, jumpTarget(c))) return;
    recTranslateDelaySlot();
    if (recLoop.active && jumpTarget(c) == recOldPc) {
        recEmitBackEdge(true, recOldPc);
        recPendingCheck = false;
    } else {
        regFlushAll();
        recEmitExit(jumpTarget(c));
    }
    recEndBlock = 1;
}

// The link is written before the delay slot, which sees it.
void recJAL() {
    const uint32_t c = psxRegs->code;
    if (slotNeedsInterpreter(true, jumpTarget(c))) return;
    emitLink(31);
    recTranslateDelaySlot();
    regFlushAll();
    recEmitExit(jumpTarget(c));
    recEndBlock = 1;
}

void recJR() {
    jumpRegister(false);
}
void recJALR() {
    jumpRegister(true);
}

// SYSCALL enters the exception handler with its own address as EPC.
void recSYSCALL() {
    regFlushAll();
    recEmitStoreConst(OFF_PC, recPc - 4);
    emitORI(A0, ZERO, 0x20);
    emitORI(A1, ZERO, static_cast<uint32_t>(recBranch));
    recEmitCallTo(psxException);
    emitADDU(A1, V0, ZERO);
    recEmitExitReg(A1);
    recEndBlock = 1;
}

void recBREAK() {}

namespace {
// The hook's routine leaves the next pc in psxRegs->pc.
void callHook(uint32_t n) {
    if (n < 256 && psxHLEt[n]) psxHLEt[n]();
}
} // namespace

// The high-level BIOS's hook (opcode 0x3b): the routine runs with the
// register file current and leaves the next pc, where the block ends.
void recHLE() {
    const uint32_t c = psxRegs->code;
    const uint32_t n = c & 0x03ffffff;
    if (n >= 256) return; // not a hook: nothing, as the interpreter does
    regFlushAll();
    recEmitStoreConst(OFF_PC, recPc);
    recEmitStoreConst(OFF_CODE, c);
    emitLI32(A0, n);
    recEmitCallTo(callHook);
    emitLW(A1, OFF_PC, FP);
    recEmitExitReg(A1);
    recEndBlock = 1;
}
