// Loads and stores. An address known at translation time in RAM or the
// scratchpad is reached at its constant host address; any other address is
// looked up at run time in the RAM page table, and RAM is reached directly
// while every other region calls the memory routines. Stores into RAM check
// the code map at run time: where translated code lies, or while the cache
// is isolated, they take the routine, which drops stale translations.
#include "core/interpreter.h"
#include "core/psxmem.h"
#include "gte/gte.h"
#include "recompiler/rec_internal.h"

namespace {

using Access = void (*)(uint32_t, uint32_t, uint32_t);

// The host address of a known guest address, or 0 when it is neither in
// the first 2 MiB of a RAM window nor in the scratchpad, or not aligned.
uintptr_t knownHost(uint32_t a, uint32_t width, bool &ram) {
    if (a & (width - 1)) return 0;
    const uint32_t top = a >> 29;
    if ((top == 0 || top == 4 || top == 5) && (a & 0x1fffffff) < PSX_RAM_SIZE) {
        ram = true;
        return reinterpret_cast<uintptr_t>(psxM) + (a & (PSX_RAM_SIZE - 1));
    }
    if ((a >> 12) == 0x1f800) { // the scratchpad part of the I/O page
        ram = false;
        return reinterpret_cast<uintptr_t>(psxH) + (a & 0xfff);
    }
    return 0;
}

// The known guest address of the access, when rs is known.
bool knownAddress(uint32_t c, uint32_t &a) {
    const uint32_t rs = fRs(c);
    const int32_t k = rs == 0 ? 0 : recKnown(rs);
    if (k == -1) return false;
    a = static_cast<uint32_t>(k) + fSimm(c);
    return true;
}

// a0 <- rs + immediate.
void emitAddress(uint32_t c) {
    const uint32_t hs = regMipsToArm(fRs(c), REG_READ);
    emitADDIU(A0, hs, fImm(c));
    regUnlock(hs);
}

// With the guest address in host register addr: t0 <- its host address in
// RAM, aligned down to the access width as the routines align it. Returns
// the branch (taken after its delay slot) when the address is not in a RAM
// window, or with onRam when it is.
uint32_t *emitRamLookup(uint32_t width, bool forStore, uint32_t addr = A0, bool onRam = false) {
    const uint32_t table =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(forStore ? recRamStoreLUT : recRamLUT));
    emitSRL(T0, addr, 16);
    emitSLL(T0, T0, 2);
    if (recLoop.active) { // the table's upper half is kept in a register
        emitADDU(T0, T0, forStore ? REC_LOOP_STORE_TABLE : REC_LOOP_RAM_TABLE);
    } else {
        emitLUI(T1, hiAdj(table));
        emitADDU(T0, T0, T1);
    }
    emitLW(T0, lo16(table), T0);
    emitANDI(T1, addr, 0xffff & ~(width - 1));
    uint32_t *branch = onRam ? emitBNE(T0, ZERO) : emitBEQ(T0, ZERO);
    emitADDU(T0, T0, T1);
    return branch;
}

void load(uint32_t width, Access direct, const void *routine) {
    const uint32_t c = psxRegs->code, rt = fRt(c);
    uint32_t a;
    bool ram = false;
    if (knownAddress(c, a)) {
        if (const uintptr_t host = knownHost(a, width, ram)) {
            recForget(rt);
            if (!rt) return; // no side effects to keep
            const uint32_t ht = regMipsToArm(rt, REG_WRITE);
            emitLUI(T0, hiAdj(static_cast<uint32_t>(host)));
            direct(ht, lo16(static_cast<uint32_t>(host)), T0);
            regMarkDirty(rt);
            regUnlock(ht);
            return;
        }
    }
    recForget(rt);
    if (!rt) { // only the routine's side effects matter
        emitAddress(c);
        recEmitCall(routine, CALL_KEEPS_TIME);
        return;
    }
    // The base register is the address itself when the offset is 0. The
    // routine's call comes first, so that RAM is reached by a taken branch.
    const uint32_t hs = regMipsToArm(fRs(c), REG_READ);
    uint32_t addr = hs;
    if (fImm(c) != 0) {
        emitADDIU(A0, hs, fImm(c));
        addr = A0;
    }
    const uint32_t ht = regMipsToArm(rt, REG_WRITE);
    uint32_t *toRam = emitRamLookup(width, false, addr, true);
    if (addr != A0) emitADDU(A0, addr, ZERO);
    recEmitCall(routine, CALL_KEEPS_TIME);
    emitADDU(ht, V0, ZERO);
    uint32_t *done = emitBEQ(ZERO, ZERO);
    emitNOP();
    recPatchBranch(toRam, recMem);
    direct(ht, 0, T0);
    recPatchBranch(done, recMem);
    regUnlock(hs);
    regMarkDirty(rt);
    regUnlock(ht);
}

void store(uint32_t width, Access direct, const void *routine) {
    const uint32_t c = psxRegs->code;
    uint32_t a;
    bool ram = false;
    uintptr_t host = 0;
    if (knownAddress(c, a)) host = knownHost(a, width, ram);
    const uint32_t ht = regMipsToArm(fRt(c), REG_READ);
    if (host && !ram) { // scratchpad: never code
        emitLUI(T0, hiAdj(static_cast<uint32_t>(host)));
        direct(ht, lo16(static_cast<uint32_t>(host)), T0);
        regUnlock(ht);
        return;
    }
    uint32_t *toRoutine = nullptr;
    if (host) {
        const uint32_t map = static_cast<uint32_t>(
            reinterpret_cast<uintptr_t>(&recCodeMap[(a & (PSX_RAM_SIZE - 1)) >> 5]));
        emitLUI(T0, hiAdj(map));
        emitLBU(T0, lo16(map), T0);
        toRoutine = emitBNE(T0, ZERO);
        emitLUI(T1, hiAdj(static_cast<uint32_t>(host)));
        uint32_t *toEnd = emitBEQ(ZERO, ZERO);
        direct(ht, lo16(static_cast<uint32_t>(host)), T1);
        recPatchBranch(toRoutine, recMem);
        emitLI32(A0, a);
        emitADDU(A1, ht, ZERO);
        recEmitCall(routine, CALL_KEEPS_TIME);
        recEmitStoreCheck();
        recPatchBranch(toEnd, recMem);
        regUnlock(ht);
        return;
    }
    // The base register is the address itself when the offset is 0.
    const uint32_t hs = regMipsToArm(fRs(c), REG_READ);
    uint32_t addr = hs;
    if (fImm(c) != 0) {
        emitADDIU(A0, hs, fImm(c));
        addr = A0;
    }
    // The store table has no RAM while the cache is isolated. Where the
    // code map marks code the word is stored anyway (in the delay slot),
    // and the routine then stores it again and drops the code.
    uint32_t *notRam = emitRamLookup(width, true, addr);
    const uint32_t map = recCodeMapByHost();
    emitSRL(T1, T0, 5);
    if (recLoop.active) {
        emitADDU(T1, T1, REC_LOOP_CODE_MAP);
    } else {
        emitLUI(T2, hiAdj(map));
        emitADDU(T1, T1, T2);
    }
    emitLBU(T1, lo16(map), T1); // code map byte of the host address
    uint32_t *done = emitBEQ(T1, ZERO);
    direct(ht, 0, T0);
    recPatchBranch(notRam, recMem);
    if (addr != A0) emitADDU(A0, addr, ZERO);
    emitADDU(A1, ht, ZERO);
    regUnlock(hs);
    regUnlock(ht);
    recEmitCall(routine, CALL_KEEPS_TIME);
    recEmitStoreCheck();
    recPatchBranch(done, recMem);
}

// LWL, LWR, SWL and SWR through the interpreter's routines, which read rs
// and rt from the register file and write rt there.
void unaligned(void (*routine)(), bool isLoad) {
    const uint32_t c = psxRegs->code, rt = fRt(c);
    regWriteBack(fRs(c));
    regWriteBack(rt);
    recEmitStoreConst(OFF_CODE, c);
    recEmitCallTo(routine, CALL_KEEPS_TIME);
    if (isLoad) {
        regDiscard(rt);
        recForget(rt);
    } else {
        recEmitStoreCheck();
    }
}

void emitLBw(uint32_t t, uint32_t o, uint32_t b) {
    emitLB(t, o, b);
}
void emitLBUw(uint32_t t, uint32_t o, uint32_t b) {
    emitLBU(t, o, b);
}
void emitLHw(uint32_t t, uint32_t o, uint32_t b) {
    emitLH(t, o, b);
}
void emitLHUw(uint32_t t, uint32_t o, uint32_t b) {
    emitLHU(t, o, b);
}
void emitLWw(uint32_t t, uint32_t o, uint32_t b) {
    emitLW(t, o, b);
}
void emitSBw(uint32_t t, uint32_t o, uint32_t b) {
    emitSB(t, o, b);
}
void emitSHw(uint32_t t, uint32_t o, uint32_t b) {
    emitSH(t, o, b);
}
void emitSWw(uint32_t t, uint32_t o, uint32_t b) {
    emitSW(t, o, b);
}

template <typename F> const void *fn(F *f) {
    return reinterpret_cast<const void *>(f);
}

} // namespace

uint32_t recCodeMapByHost() {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(recCodeMap)) -
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(psxM) >> 5);
}

void recLB() {
    load(1, emitLBw, fn(psxMemReadS8));
}
void recLBU() {
    load(1, emitLBUw, fn(psxMemRead8));
}
void recLH() {
    load(2, emitLHw, fn(psxMemReadS16));
}
void recLHU() {
    load(2, emitLHUw, fn(psxMemRead16));
}
void recLW() {
    load(4, emitLWw, fn(psxMemRead32));
}
void recSB() {
    store(1, emitSBw, fn(psxMemWrite8));
}
void recSH() {
    store(2, emitSHw, fn(psxMemWrite16));
}
void recSW() {
    store(4, emitSWw, fn(psxMemWrite32));
}

void recLWL() {
    unaligned(psxLWL, true);
}
void recLWR() {
    unaligned(psxLWR, true);
}
void recSWL() {
    unaligned(psxSWL, false);
}
void recSWR() {
    unaligned(psxSWR, false);
}

// GTE data words from and to memory: the routines read the base register
// from the register file and take the pc of the following instruction.
static void gteMemory(void (*routine)(uint32_t, uint32_t), bool isStore) {
    const uint32_t c = psxRegs->code;
    regWriteBack(fRs(c));
    emitLI32(A0, c);
    emitLI32(A1, recPc);
    recEmitCallTo(routine, CALL_KEEPS_TIME);
    if (isStore) recEmitStoreCheck();
}
void recLWC2() {
    gteMemory(gteLWC2, false);
}
void recSWC2() {
    gteMemory(gteSWC2, true);
}
