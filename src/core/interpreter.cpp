// The interpreter back-end: R3000A instructions one at a time, dispatched
// through tables on the opcode fields. Branch delay slots are exact. A load's
// result is visible to the next instruction, except for a load in the delay
// slot of a taken branch: the first instruction at the target still sees the
// old value when it reads the loaded register. Overflow, BREAK and unknown
// instructions raise nothing; misaligned halfword and word accesses raise the
// address-error exception, and coprocessor instructions whose usable bit in
// Status is clear the coprocessor-unusable exception, as the R3000A does.
#include "core/interpreter.h"

#include "core/instruction_fields.h"

#include "core/psxcounters.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "gte/gte.h"
#include "hle/psxbios.h"

#include <cstdint>

InterpreterState psxIntState;

namespace {

using Handler = void (*)();

constexpr int CP0_BADVADDR = 8;
constexpr uint32_t EXC_ADEL = 4 << 2;           // address error on a load
constexpr uint32_t EXC_ADES = 5 << 2;           // address error on a store
constexpr uint32_t EXC_IBE = 6 << 2;            // bus error on an instruction fetch
constexpr uint32_t EXC_SYSCALL = 8 << 2;        // system call
constexpr uint32_t EXC_CPU = 11 << 2;           // coprocessor unusable
constexpr uint32_t CAUSE_CE_SHIFT = 28;         // Cause: the coprocessor it names
constexpr uint32_t STATUS_KUC = 1u << 1;        // Status: user mode
constexpr uint32_t STATUS_CU0 = 1u << 28;       // Status: CU0, CU1.. CU3 above it
constexpr uint32_t COP_COMMAND = 1u << 25;      // a COPz word: a command, not a move
constexpr uint32_t CAUSE_EXC_BITS = 0x8000007c; // BD and the exception code

// The word at guest address a, aligned down, through the read table; an
// unmapped page reads as 0, a no-op.
inline uint32_t fetch(uint32_t a) {
    return *reinterpret_cast<const uint32_t *>(psxMemRLUT[a >> 16] + (a & 0xfffc));
}

// The scratchpad and the I/O registers (0x1f800000-0x1f80ffff, in any
// segment) hold no code the CPU can fetch: a fetch there is a bus error.
inline bool fetchFaults(uint32_t a) {
    return ((a >> 16) & 0x1fff) == 0x1f80;
}

inline void setRt(CpuRegisterFile &r, uint32_t c, uint32_t v) {
    if (uint32_t t = fRt(c)) r.gpr[t] = v;
}
inline void setRd(CpuRegisterFile &r, uint32_t c, uint32_t v) {
    if (uint32_t d = fRd(c)) r.gpr[d] = v;
}
// clang-format off
inline uint32_t rsVal(const CpuRegisterFile &r, uint32_t c) { return r.gpr[fRs(c)]; }
inline uint32_t rtVal(const CpuRegisterFile &r, uint32_t c) { return r.gpr[fRt(c)]; }
inline uint32_t address(const CpuRegisterFile &r, uint32_t c) { return rsVal(r, c) + fSimm(c); }
// clang-format on

// Set when an instruction enters the guest exception handler, so that a
// taken branch drops its target.
bool exceptionTaken;

// While psxDelayTest runs a branch at a delay-slot load's target, a taken
// branch only records its target here; the caller's loop then runs that
// branch's delay slot. Run in place it would nest one call deeper per turn
// of a loop like "L: bne v0, zero, L; lw v0, 0(a0)", without end. The loop
// gives control back after CHAIN_LIMIT such turns: that turn's branch sees
// the loaded value (one turn early), and time passes at the boundary.
bool deferBranch;
bool branchDeferred;
uint32_t deferredTarget;
constexpr unsigned CHAIN_LIMIT = 16;

// A synchronous exception of the instruction just executed: EPC points at
// it, or at its branch when it sits in a delay slot.
void raiseException(uint32_t code) {
    psxRegs->pc -= 4;
    psxException(code, psxIntState.branch);
    exceptionTaken = true;
    // The block ends at the handler (or wherever the high-level BIOS
    // resumed), so that a fault taken again and again still gives control
    // back as a branch would.
    psxIntState.branch2 = 1;
}

// Whether coprocessor z's instructions may run: its usable bit in Status
// (CU0-CU3, bits 28-31) is set. When it is not, raises the coprocessor-
// unusable exception with z in Cause (bits 28-29) and returns false. Every
// form asks: the commands and moves (COPz), and LWCz and SWCz, except that
// COP0's commands and moves need CU0 in user mode only (psxCOP0).
bool copUsable(uint32_t z) {
    if (psxRegs->cp0[CP0_STATUS] & (STATUS_CU0 << z)) return true;
    raiseException(EXC_CPU | z << CAUSE_CE_SHIFT);
    return false;
}

void addressError(uint32_t code, uint32_t a) {
    psxRegs->cp0[CP0_BADVADDR] = a;
    raiseException(code);
}

// A software interrupt that a Status or Cause write has unmasked, taken once
// the write is done (exception code 0, interrupt). In a delay slot EPC points
// at the branch, so that the return runs the branch and its slot again
// instead of falling through past the branch.
void raiseSoftwareInterrupt(uint32_t cause) {
    if (psxIntState.branch) psxRegs->pc -= 4;
    psxException(cause & ~CAUSE_EXC_BITS, psxIntState.branch);
    exceptionTaken = true;
}

void doBranch(uint32_t target);

void psxNULL() {}

// ---- ALU, immediate operand ----

void psxADDI() {
    CpuRegisterFile &r = *psxRegs;
    setRt(r, r.code, rsVal(r, r.code) + fSimm(r.code));
}
void psxADDIU() {
    CpuRegisterFile &r = *psxRegs;
    setRt(r, r.code, rsVal(r, r.code) + fSimm(r.code));
}
void psxSLTI() {
    CpuRegisterFile &r = *psxRegs;
    setRt(r, r.code, static_cast<int32_t>(rsVal(r, r.code)) < static_cast<int32_t>(fSimm(r.code)));
}
void psxSLTIU() {
    CpuRegisterFile &r = *psxRegs;
    setRt(r, r.code, rsVal(r, r.code) < fSimm(r.code));
}
void psxANDI() {
    CpuRegisterFile &r = *psxRegs;
    setRt(r, r.code, rsVal(r, r.code) & fImm(r.code));
}
void psxORI() {
    CpuRegisterFile &r = *psxRegs;
    setRt(r, r.code, rsVal(r, r.code) | fImm(r.code));
}
void psxXORI() {
    CpuRegisterFile &r = *psxRegs;
    setRt(r, r.code, rsVal(r, r.code) ^ fImm(r.code));
}
void psxLUI() {
    CpuRegisterFile &r = *psxRegs;
    setRt(r, r.code, fImm(r.code) << 16);
}

// ---- ALU, register operands ----

void psxADD() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, rsVal(r, r.code) + rtVal(r, r.code));
}
void psxADDU() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, rsVal(r, r.code) + rtVal(r, r.code));
}
void psxSUB() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, rsVal(r, r.code) - rtVal(r, r.code));
}
void psxSUBU() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, rsVal(r, r.code) - rtVal(r, r.code));
}
void psxAND() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, rsVal(r, r.code) & rtVal(r, r.code));
}
void psxOR() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, rsVal(r, r.code) | rtVal(r, r.code));
}
void psxXOR() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, rsVal(r, r.code) ^ rtVal(r, r.code));
}
void psxNOR() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, ~(rsVal(r, r.code) | rtVal(r, r.code)));
}
void psxSLT() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code,
          static_cast<int32_t>(rsVal(r, r.code)) < static_cast<int32_t>(rtVal(r, r.code)));
}
void psxSLTU() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, rsVal(r, r.code) < rtVal(r, r.code));
}

void psxSLL() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, rtVal(r, r.code) << fSa(r.code));
}
void psxSRL() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, rtVal(r, r.code) >> fSa(r.code));
}
void psxSRA() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, static_cast<uint32_t>(static_cast<int32_t>(rtVal(r, r.code)) >> fSa(r.code)));
}
void psxSLLV() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, rtVal(r, r.code) << (rsVal(r, r.code) & 31));
}
void psxSRLV() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, rtVal(r, r.code) >> (rsVal(r, r.code) & 31));
}
void psxSRAV() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code,
          static_cast<uint32_t>(static_cast<int32_t>(rtVal(r, r.code)) >> (rsVal(r, r.code) & 31)));
}

void psxMFHI() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, r.hi);
}
void psxMFLO() {
    CpuRegisterFile &r = *psxRegs;
    setRd(r, r.code, r.lo);
}
void psxMTHI() {
    psxRegs->hi = rsVal(*psxRegs, psxRegs->code);
}
void psxMTLO() {
    psxRegs->lo = rsVal(*psxRegs, psxRegs->code);
}

void psxMULT() {
    CpuRegisterFile &r = *psxRegs;
    const int64_t p =
        int64_t{static_cast<int32_t>(rsVal(r, r.code))} * static_cast<int32_t>(rtVal(r, r.code));
    r.lo = static_cast<uint32_t>(p);
    r.hi = static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32);
}
void psxMULTU() {
    CpuRegisterFile &r = *psxRegs;
    const uint64_t p = uint64_t{rsVal(r, r.code)} * rtVal(r, r.code);
    r.lo = static_cast<uint32_t>(p);
    r.hi = static_cast<uint32_t>(p >> 32);
}

// ---- loads and stores ----

void psxLB() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t c = r.code;
    setRt(r, c, static_cast<uint32_t>(psxMemReadS8(address(r, c))));
}
void psxLBU() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t c = r.code;
    setRt(r, c, psxMemRead8(address(r, c)));
}
void psxLH() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t c = r.code, a = address(r, c);
    if (a & 1) return addressError(EXC_ADEL, a);
    setRt(r, c, static_cast<uint32_t>(psxMemReadS16(a)));
}
void psxLHU() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t c = r.code, a = address(r, c);
    if (a & 1) return addressError(EXC_ADEL, a);
    setRt(r, c, psxMemRead16(a));
}
void psxLW() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t c = r.code, a = address(r, c);
    if (a & 3) return addressError(EXC_ADEL, a);
    setRt(r, c, psxMemRead32(a));
}

void psxSB() {
    CpuRegisterFile &r = *psxRegs;
    psxMemWrite8(address(r, r.code), rtVal(r, r.code) & 0xff);
}
void psxSH() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t a = address(r, r.code);
    if (a & 1) return addressError(EXC_ADES, a);
    psxMemWrite16(a, rtVal(r, r.code) & 0xffff);
}
void psxSW() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t a = address(r, r.code);
    if (a & 3) return addressError(EXC_ADES, a);
    psxMemWrite32(a, rtVal(r, r.code));
}

// Unaligned word accesses, by the byte offset within the word.
constexpr uint32_t int_LWL_MASK[4] = {0x00ffffff, 0x0000ffff, 0x000000ff, 0x00000000};
constexpr uint32_t int_LWL_SHIFT[4] = {24, 16, 8, 0};
constexpr uint32_t int_LWR_MASK[4] = {0x00000000, 0xff000000, 0xffff0000, 0xffffff00};
constexpr uint32_t int_LWR_SHIFT[4] = {0, 8, 16, 24};
constexpr uint32_t int_SWL_MASK[4] = {0xffffff00, 0xffff0000, 0xff000000, 0x00000000};
constexpr uint32_t int_SWL_SHIFT[4] = {24, 16, 8, 0};
constexpr uint32_t int_SWR_MASK[4] = {0x00000000, 0x000000ff, 0x0000ffff, 0x00ffffff};
constexpr uint32_t int_SWR_SHIFT[4] = {0, 8, 16, 24};

// ---- coprocessor 0 ----

void psxMFC0() {
    CpuRegisterFile &r = *psxRegs;
    setRt(r, r.code, r.cp0[fRd(r.code)]);
}

void psxMTC0() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t c = r.code, v = rtVal(r, c);
    switch (fRd(c)) {
    case CP0_STATUS:
        r.cp0[CP0_STATUS] = v;
        if ((r.cp0[CP0_CAUSE] & v & 0x300) && (v & 1)) raiseSoftwareInterrupt(r.cp0[CP0_CAUSE]);
        break;
    case CP0_CAUSE: {
        // The hardware-interrupt bits 10-15 are read only.
        const uint32_t cause = r.cp0[CP0_CAUSE] = v & 0xffff03ff;
        const uint32_t status = r.cp0[CP0_STATUS];
        if ((status & 0x300 & cause) && (status & 1)) raiseSoftwareInterrupt(cause);
        break;
    }
    default: r.cp0[fRd(c)] = v;
    }
}

// The R3000A has no separate control registers: CFC0 and CTC0 act as the
// moves.
constexpr Handler psxCFC0 = psxMFC0;
constexpr Handler psxCTC0 = psxMTC0;

void psxRFE() {
    uint32_t &status = psxRegs->cp0[CP0_STATUS];
    status = (status & ~0x0fu) | ((status & 0x3c) >> 2);
}

// ---- coprocessor 2: the GTE ----

template <void (*Entry)(uint32_t)> void gteWithCode() {
    Entry(psxRegs->code);
}

void psxLWC2() {
    if (copUsable(2)) gteLWC2(psxRegs->code, psxRegs->pc);
}
void psxSWC2() {
    if (copUsable(2)) gteSWC2(psxRegs->code, psxRegs->pc);
}

// ---- coprocessors 1 and 3, and the loads and stores of 0, 1 and 3 ----

// The console has no coprocessor 1 or 3, and coprocessor 0 has no registers
// that LWC0 or SWC0 reach: with the coprocessor's usable bit set, these do
// nothing (memory is not touched); with it clear, they raise the
// coprocessor-unusable exception, COP0's in kernel mode too.
template <uint32_t Z> void psxCopAbsent() {
    copUsable(Z);
}

// ---- branches and jumps ----

inline uint32_t branchTarget(const CpuRegisterFile &r) {
    return r.pc + (fSimm(r.code) << 2);
}

void psxBEQ() {
    CpuRegisterFile &r = *psxRegs;
    if (rsVal(r, r.code) == rtVal(r, r.code)) doBranch(branchTarget(r));
}
void psxBNE() {
    CpuRegisterFile &r = *psxRegs;
    if (rsVal(r, r.code) != rtVal(r, r.code)) doBranch(branchTarget(r));
}
void psxBLEZ() {
    CpuRegisterFile &r = *psxRegs;
    if (static_cast<int32_t>(rsVal(r, r.code)) <= 0) doBranch(branchTarget(r));
}
void psxBGTZ() {
    CpuRegisterFile &r = *psxRegs;
    if (static_cast<int32_t>(rsVal(r, r.code)) > 0) doBranch(branchTarget(r));
}
void psxBLTZ() {
    CpuRegisterFile &r = *psxRegs;
    if (static_cast<int32_t>(rsVal(r, r.code)) < 0) doBranch(branchTarget(r));
}
void psxBGEZ() {
    CpuRegisterFile &r = *psxRegs;
    if (static_cast<int32_t>(rsVal(r, r.code)) >= 0) doBranch(branchTarget(r));
}
// The linking branches write r31 whether they are taken or not, as the
// R3000A does; the condition uses rs from before the link.
void psxBLTZAL() {
    CpuRegisterFile &r = *psxRegs;
    const bool taken = static_cast<int32_t>(rsVal(r, r.code)) < 0;
    r.gpr[31] = r.pc + 4;
    if (taken) doBranch(branchTarget(r));
}
void psxBGEZAL() {
    CpuRegisterFile &r = *psxRegs;
    const bool taken = static_cast<int32_t>(rsVal(r, r.code)) >= 0;
    r.gpr[31] = r.pc + 4;
    if (taken) doBranch(branchTarget(r));
}

inline uint32_t jumpTarget(const CpuRegisterFile &r) {
    return (r.pc & 0xf0000000) | (fTarget(r.code) << 2);
}
void psxJ() {
    doBranch(jumpTarget(*psxRegs));
}
void psxJAL() {
    CpuRegisterFile &r = *psxRegs;
    r.gpr[31] = r.pc + 4;
    doBranch(jumpTarget(r));
}
void psxJR() {
    doBranch(rsVal(*psxRegs, psxRegs->code));
}
void psxJALR() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t target = rsVal(r, r.code); // before the link, which may overwrite rs
    setRd(r, r.code, r.pc + 4);
    doBranch(target);
}

// ---- system ----

void psxSYSCALL() {
    raiseException(EXC_SYSCALL);
}
void psxBREAK() {}

void timingTest(const CpuRegisterFile &r);

// The high-level BIOS's hook: the routine leaves the next pc, and the block
// ends there as after a taken jump. The hook's word is an SWC3 (opcode 0x3b,
// no registers, the entry's number as the offset): any other SWC3 acts as
// SWC3 does.
void psxHLE() {
    const uint32_t n = psxRegs->code & 0x3ffffff;
    if (n >= 256 || !psxHLEt[n]) return psxCopAbsent<3>();
    psxHLEt[n]();
    psxIntState.branch2 = 1;
    timingTest(*psxRegs);
}

// ---- dispatch ----

void psxSPECIAL();
void psxREGIMM();
void psxCOP0();
void psxCOP2();
void psxCP2Move();

// clang-format off
const Handler psxBSC[64] = {
    psxSPECIAL, psxREGIMM, psxJ,    psxJAL,   psxBEQ,  psxBNE,  psxBLEZ, psxBGTZ,
    psxADDI,    psxADDIU,  psxSLTI, psxSLTIU, psxANDI, psxORI,  psxXORI, psxLUI,
    psxCOP0,    psxCopAbsent<1>, psxCOP2, psxCopAbsent<3>,
                                          psxNULL, psxNULL, psxNULL, psxNULL,
    psxNULL,    psxNULL,   psxNULL, psxNULL,  psxNULL, psxNULL, psxNULL, psxNULL,
    psxLB,      psxLH,     psxLWL,  psxLW,    psxLBU,  psxLHU,  psxLWR,  psxNULL,
    psxSB,      psxSH,     psxSWL,  psxSW,    psxNULL, psxNULL, psxSWR,  psxNULL,
    psxCopAbsent<0>, psxCopAbsent<1>, psxLWC2, psxCopAbsent<3>,
                                          psxNULL, psxNULL, psxNULL, psxNULL,
    psxCopAbsent<0>, psxCopAbsent<1>, psxSWC2, psxHLE,
                                          psxNULL, psxNULL, psxNULL, psxNULL,
};

const Handler psxSPC[64] = {
    psxSLL,  psxNULL,  psxSRL,  psxSRA,  psxSLLV,    psxNULL,  psxSRLV, psxSRAV,
    psxJR,   psxJALR,  psxNULL, psxNULL, psxSYSCALL, psxBREAK, psxNULL, psxNULL,
    psxMFHI, psxMTHI,  psxMFLO, psxMTLO, psxNULL,    psxNULL,  psxNULL, psxNULL,
    psxMULT, psxMULTU, psxDIV,  psxDIVU, psxNULL,    psxNULL,  psxNULL, psxNULL,
    psxADD,  psxADDU,  psxSUB,  psxSUBU, psxAND,     psxOR,    psxXOR,  psxNOR,
    psxNULL, psxNULL,  psxSLT,  psxSLTU, psxNULL,    psxNULL,  psxNULL, psxNULL,
    psxNULL, psxNULL,  psxNULL, psxNULL, psxNULL,    psxNULL,  psxNULL, psxNULL,
    psxNULL, psxNULL,  psxNULL, psxNULL, psxNULL,    psxNULL,  psxNULL, psxNULL,
};

const Handler psxREG[32] = {
    psxBLTZ,   psxBGEZ,   psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL,
    psxNULL,   psxNULL,   psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL,
    psxBLTZAL, psxBGEZAL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL,
    psxNULL,   psxNULL,   psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL,
};

// COP0 moves by bits 21-25; with bit 25 set the word is a command (psxCOP0).
const Handler psxCP0[16] = {
    psxMFC0, psxNULL, psxCFC0, psxNULL, psxMTC0, psxNULL, psxCTC0, psxNULL,
    psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL,
};

// GTE register transfers, by bits 21-25.
const Handler psxCP2BSC[32] = {
    gteWithCode<gteMFC2>, psxNULL, gteWithCode<gteCFC2>, psxNULL,
    gteWithCode<gteMTC2>, psxNULL, gteWithCode<gteCTC2>, psxNULL,
    psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL,
    psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL,
    psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL, psxNULL,
};

// GTE commands, by the function field; 0 selects a transfer.
const Handler psxCP2[64] = {
    psxCP2Move,         gteWithCode<gteRTPS>,  psxNULL,  psxNULL,  psxNULL,  psxNULL,  gteWithCode<gteNCLIP>,  psxNULL,
    psxNULL,            psxNULL,  psxNULL,  psxNULL,  gteWithCode<gteOP>, psxNULL, psxNULL, psxNULL,
    gteWithCode<gteDPCS>,            gteWithCode<gteINTPL>, gteWithCode<gteMVMVA>, gteWithCode<gteNCDS>, gteWithCode<gteCDP>, psxNULL, gteWithCode<gteNCDT>, psxNULL,
    psxNULL,            psxNULL,  psxNULL,  gteWithCode<gteNCCS>,  gteWithCode<gteCC>,    psxNULL,  gteWithCode<gteNCS>,    psxNULL,
    gteWithCode<gteNCT>,             psxNULL,  psxNULL,  psxNULL,  psxNULL,  psxNULL,  psxNULL,   psxNULL,
    gteWithCode<gteSQR>, gteWithCode<gteDCPL>, gteWithCode<gteDPCT>,  psxNULL,  psxNULL,  gteWithCode<gteAVSZ3>, gteWithCode<gteAVSZ4>,  psxNULL,
    gteWithCode<gteRTPT>,            psxNULL,  psxNULL,  psxNULL,  psxNULL,  psxNULL,  psxNULL,   psxNULL,
    psxNULL,            psxNULL,  psxNULL,  psxNULL,  psxNULL,  gteWithCode<gteGPF>,
    gteWithCode<gteGPL>, gteWithCode<gteNCCT>,
};
// clang-format on

void psxSPECIAL() {
    psxSPC[fFunct(psxRegs->code)]();
}
void psxREGIMM() {
    psxREG[fRt(psxRegs->code)]();
}
// COP0 needs CU0 in user mode only. Its one command is RFE (function
// 0x10); the others (the TLB's, absent here, and undefined ones) do nothing,
// as on the console.
void psxCOP0() {
    const uint32_t c = psxRegs->code, status = psxRegs->cp0[CP0_STATUS];
    if ((status & STATUS_KUC) && !copUsable(0)) return;
    if (c & COP_COMMAND) {
        if (fFunct(c) == 0x10) psxRFE();
        return;
    }
    psxCP0[fRs(c) & 15]();
}
// With CU2 set the GTE runs every command and move; a command it does not
// know does nothing.
void psxCOP2() {
    if (copUsable(2)) psxCP2[fFunct(psxRegs->code)]();
}
void psxCP2Move() {
    psxCP2BSC[fRs(psxRegs->code)]();
}

// ---- timing and the delay slot ----

// Off while another back-end runs a block here and charges its time itself.
bool timingOn = true;

// Reports the cycles run since the last report once more than 100 have
// passed; called at taken branches only.
void timingTest(const CpuRegisterFile &r) {
    if (!timingOn) return;
    const uint32_t elapsed = r.cycle - psxIntState.last_cycles;
    if (elapsed > 100) {
        psxIntState.last_cycles = r.cycle;
        update_hw(elapsed * PsxCycleMult);
    }
}

// Load-delay classification; Interp selects the interpreter's own variant,
// which differs for MFC2/CFC2 and LWL/LWR at the target.
template <bool Interp> int classifyLoadDelay(uint32_t reg, uint32_t c) {
    if (c == 0) return 0;
    const bool rs = fRs(c) == reg, rt = fRt(c) == reg, rd = fRd(c) == reg;
    auto use = [](bool reads, bool writes) { return reads ? (writes ? 1 : 2) : (writes ? 3 : 0); };
    // clang-format off
    switch (fOp(c)) {
    case 0: // SPECIAL
        switch (fFunct(c)) {
        case 0: case 2: case 3: return use(rt, rd);                              // SLL SRL SRA
        case 4: case 6: case 7:                                                  // SLLV SRLV SRAV
        case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39:  // ADD..NOR
        case 42: case 43: return use(rs || rt, rd);                              // SLT SLTU
        case 8: case 17: case 19: return use(rs, false);                         // JR MTHI MTLO
        case 9: return use(rs, rd);                                              // JALR
        case 16: case 18: return use(false, rd);                                 // MFHI MFLO
        case 24: case 25: case 26: case 27: return use(rs || rt, false);         // MULT..DIVU
        default: return 0;
        }
    case 1: // REGIMM: BLTZ BGEZ BLTZAL BGEZAL
        switch (fRt(c)) {
        case 0: case 1: case 16: case 17: return use(rs, false);
        default: return 0;
        }
    case 2: return 0;                                                            // J
    case 3: return use(false, reg == 31);                                        // JAL
    case 4: case 5: return use(rs || rt, false);                                 // BEQ BNE
    case 6: case 7: return use(rs, false);                                       // BLEZ BGTZ
    case 8: case 9: case 10: case 11: case 12: case 13: case 14:                 // ADDI..XORI
    case 32: case 33: case 35: case 36: case 37: return use(rs, rt);             // LB LH LW LBU LHU
    case 15: return use(false, rt);                                              // LUI
    case 16: // COP0
        switch (fRs(c)) {
        case 0: case 2: return use(false, rt);                                   // MFC0 CFC0
        case 4: case 6: return use(rt, false);                                   // MTC0 CTC0
        default: return 0;
        }
    case 18: // COP2
        if (fFunct(c) != 0) return 0;
        switch (fRs(c)) {
        case 0: case 2: return Interp ? use(rt, false) : use(false, rt);        // MFC2 CFC2
        case 4: case 6: return use(rt, false);                                   // MTC2 CTC2
        default: return 0;
        }
    case 34: case 38: return rt ? (Interp ? 1 : 3) : use(rs, false);            // LWL LWR
    case 40: case 41: case 42: case 43: case 46: return use(rs || rt, false);    // stores
    case 50: case 58: return use(rs, false);                                     // LWC2 SWC2
    default: return 0;
    }
    // clang-format on
}

// The loads that psxDelayTest takes over in a delay slot: LB..LWR, LWC2,
// MFC0/CFC0 and MFC2/CFC2.
constexpr uint32_t LOAD_OPS_FROM_32 = 0x7fu | 1u << (50 - 32); // opcodes 32-38 and 50
inline bool isDelaySlotLoad(uint32_t c) {
    const uint32_t op = fOp(c);
    if (op & 32) return LOAD_OPS_FROM_32 >> (op & 31) & 1;
    if ((op | 2) != 18) return false;      // neither COP0 (16) nor COP2 (18)
    if ((fRs(c) & ~2u) != 0) return false; // a move from the coprocessor: rs 0 or 2
    return op == 16 || fFunct(c) == 0;     // COP2 moves have function 0
}

inline bool isBranchOrJump(uint32_t c) {
    const uint32_t op = fOp(c);
    return (op >= 1 && op <= 7) || (op == 0 && (fFunct(c) | 1) == 9);
}

// A load in the delay slot of a taken branch to `target`, whose code is
// r.code; `reg` is the register it loads. True when the instruction at the
// target is a branch it took: its delay slot at pc is due next, then
// deferredTarget. With chain false a branch at the target sees the loaded
// value, and this never returns true.
bool psxDelayTest(uint32_t reg, uint32_t target, bool chain) {
    CpuRegisterFile &r = *psxRegs;
    InterpreterState &s = psxIntState;
    // A target that cannot be fetched faults when it runs, after the load.
    const uint32_t targetCode = fetchFaults(target) ? 0 : fetch(target);
    s.branch = 1;
    int use = classifyLoadDelay<true>(reg, targetCode);
    if (use == 2 && !chain && isBranchOrJump(targetCode)) use = 0;
    switch (use) {
    case 1: // the target reads and overwrites the register: the load never shows
        r.pc = target;
        s.branch = 0;
        r.cycle++;
        timingTest(r);
        return false;
    case 2: { // the target reads the register: it sees the value before the load
        const uint32_t before = r.gpr[reg];
        psxBSC[fOp(r.code)]();
        if (exceptionTaken) break;
        const uint32_t loaded = r.gpr[reg];
        r.gpr[reg] = before;
        r.cycle += 2; // the load and the target instruction
        r.pc = target + 4;
        r.code = targetCode;
        s.branch = 0; // the target itself is not in a delay slot
        deferBranch = true;
        branchDeferred = false;
        psxBSC[fOp(targetCode)]();
        deferBranch = false;
        r.gpr[reg] = loaded;
        if (branchDeferred) return true;
        timingTest(r);
        return false;
    }
    default:
        psxBSC[fOp(r.code)]();
        if (exceptionTaken) break;
        s.branch = 0;
        r.pc = target;
        r.cycle++;
        timingTest(r);
        return false;
    }
    s.branch = 0; // the load raised an exception: continue at its handler
    return false;
}

// A taken branch or jump to `target`: runs the delay slot at pc, then
// continues at the target.
void doBranch(uint32_t target) {
    CpuRegisterFile &r = *psxRegs;
    InterpreterState &s = psxIntState;
    if (deferBranch) {
        branchDeferred = true;
        deferredTarget = target;
        return;
    }
    for (unsigned chained = 0;; chained++) {
        s.branchPC = target;
        s.branch2 = 1;
        s.branch = 1;
        const uint32_t pc = r.pc;
        r.pc = pc + 4;
        const uint32_t code = fetch(pc); // (a branch never sits right before the I/O page)
        r.code = code;
        exceptionTaken = false;
        if (!isDelaySlotLoad(code)) break;
        if (!psxDelayTest(fRt(code), target, chained < CHAIN_LIMIT)) return;
        target = deferredTarget; // a branch at the target: its delay slot next
    }
    psxBSC[fOp(r.code)]();
    s.branch = 0;
    if (exceptionTaken) return; // continue at the exception handler
    r.pc = s.branchPC;
    r.cycle++;
    timingTest(r);
}

// ---- the back-end ----

// A fetch that faults raises the bus error with EPC at the fetched address
// (at the branch when it is a delay slot).
inline void executeOne(CpuRegisterFile &r) {
    const uint32_t pc = r.pc;
    r.pc = pc + 4;
    r.cycle++;
    if (fetchFaults(pc)) [[unlikely]] {
        raiseException(EXC_IBE);
        return;
    }
    const uint32_t code = fetch(pc);
    r.code = code;
    psxBSC[fOp(code)]();
}

int intInit() {
    return 0;
}
// A reset starts the cycle count again from 0, and with it the timing mark.
void intReset() {
    psxIntState = InterpreterState{};
}

void intExecute() {
    CpuRegisterFile &r = *psxRegs;
    do
        executeOne(r);
    while (!psxExecuteStop);
}

// Straight-line code that never takes a branch (a slide through zeroed
// memory) still gives control back, and lets guest time pass, after this
// many instructions.
constexpr uint32_t BLOCK_LIMIT = 0x10000;

void intExecuteBlock() {
    CpuRegisterFile &r = *psxRegs;
    psxIntState.branch2 = 0;
    for (uint32_t left = BLOCK_LIMIT; !psxIntState.branch2;) {
        executeOne(r);
        if (--left == 0) {
            timingTest(r);
            return;
        }
    }
}

void intClear(uint32_t, uint32_t) {}

// Blocks run for another back-end end at a taken branch or after this many
// instructions.
constexpr uint32_t RUN_BLOCK_LIMIT = 256;
void intShutdown() {}

} // namespace

// ---- handlers shared with the recompiler ----

void psxDIV() {
    CpuRegisterFile &r = *psxRegs;
    const int32_t n = static_cast<int32_t>(rsVal(r, r.code));
    const int32_t d = static_cast<int32_t>(rtVal(r, r.code));
    if (d == 0) { // what the R3000A leaves: all ones or one, and the dividend
        r.lo = n < 0 ? 1 : 0xffffffff;
        r.hi = static_cast<uint32_t>(n);
    } else if (n == INT32_MIN && d == -1) { // overflows the host's division
        r.lo = 0x80000000;
        r.hi = 0;
    } else {
        r.lo = static_cast<uint32_t>(n / d);
        r.hi = static_cast<uint32_t>(n % d);
    }
}

void psxDIVU() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t n = rsVal(r, r.code), d = rtVal(r, r.code);
    if (d == 0) {
        r.lo = 0xffffffff;
        r.hi = n;
    } else {
        r.lo = n / d;
        r.hi = n % d;
    }
}

void psxLWL() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t c = r.code, a = address(r, c), k = a & 3;
    const uint32_t w = psxMemRead32(a & ~3u);
    if (uint32_t t = fRt(c)) r.gpr[t] = (r.gpr[t] & int_LWL_MASK[k]) | (w << int_LWL_SHIFT[k]);
}

void psxLWR() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t c = r.code, a = address(r, c), k = a & 3;
    const uint32_t w = psxMemRead32(a & ~3u);
    if (uint32_t t = fRt(c)) r.gpr[t] = (r.gpr[t] & int_LWR_MASK[k]) | (w >> int_LWR_SHIFT[k]);
}

void psxSWL() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t c = r.code, a = address(r, c), k = a & 3;
    const uint32_t w = psxMemRead32(a & ~3u);
    psxMemWrite32(a & ~3u, (w & int_SWL_MASK[k]) | (rtVal(r, c) >> int_SWL_SHIFT[k]));
}

void psxSWR() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t c = r.code, a = address(r, c), k = a & 3;
    const uint32_t w = psxMemRead32(a & ~3u);
    psxMemWrite32(a & ~3u, (w & int_SWR_MASK[k]) | (rtVal(r, c) << int_SWR_SHIFT[k]));
}

uint32_t psxIntRunBlock() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t start = r.cycle;
    const bool outerTiming = timingOn;
    const int outerBranch2 = psxIntState.branch2;
    timingOn = false;
    psxIntState.branch2 = 0;
    for (uint32_t left = RUN_BLOCK_LIMIT; left && !psxIntState.branch2; left--)
        executeOne(r);
    timingOn = outerTiming;
    psxIntState.branch2 = outerBranch2;
    return r.cycle - start;
}

bool psxLoadDelayMatters(uint32_t slot, uint32_t target) {
    if (!isDelaySlotLoad(slot)) return false;
    const int use = classifyLoadDelay<true>(fRt(slot), target);
    return use == 1 || use == 2;
}

int psxTestLoadDelay(int reg, uint32_t code) {
    return classifyLoadDelay<false>(static_cast<uint32_t>(reg), code);
}

CpuBackend psxInt = {intInit, intReset, intExecute, intExecuteBlock, intClear, intShutdown};
