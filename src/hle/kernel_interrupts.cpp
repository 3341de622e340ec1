// Exceptions and interrupts: system calls, the interrupt processing (pads,
// vertical-blank and root-counter events), the interrupt handler records,
// HookEntryInt's jump buffer, ReturnFromException, and the runner that
// executes guest handlers from host code.
#include "core/interpreter.h"
#include "core/psxhw.h"
#include "hle/hle.h"
#include "hle/kernel.h"
#include "hle/psxbios.h"
#include "shell/gp2x.h"

#include <cstring>
#include <iterator>

HleInterruptState hleInt;

namespace {

constexpr uint32_t EXC_INTERRUPT = 0;
constexpr uint32_t EXC_SYSCALL = 8;
constexpr uint32_t SYS_ENTER_CRITICAL = 1, SYS_LEAVE_CRITICAL = 2;
constexpr uint32_t STATUS_INTERRUPTS = 0x404; // IEp and the hardware line, before the pop

// Handlers may nest (an event handler delivering another event); deeper
// than this the guest is recursing and the handler is not run.
constexpr unsigned MAX_HANDLER_DEPTH = 8;
unsigned handlerDepth;
uint32_t handlerDeadline; // cycle at which the outermost run gives up

// Set while the host processes an interrupt: one taken meanwhile (a handler
// that turned interrupts on) is left pending instead of recursing.
bool inInterrupt;

// The last unexpected exception logged, so a faulting instruction that runs
// again and again leaves one entry.
uint32_t loggedCode = 0xffffffff, loggedEpc;

// The Status register's mode stack, popped as RFE does.
void popStatus() {
    uint32_t &status = psxRegs->cp0[CP0_STATUS];
    status = (status & ~0x0fu) | ((status & 0x3c) >> 2);
}

// Root-counter events: class 0xf2000000 + counter (3 = vertical blank),
// spec 2.
constexpr uint32_t RCNT_EVENT_CLASS = 0xf2000000, RCNT_EVENT_SPEC = 0x0002;

// The kernel's own work at an interrupt: the pads, then the events of the
// vertical blank and of each root counter that is pending and enabled; a
// counter's bit is acknowledged after its event.
void biosInterrupt(uint32_t pending) {
    hlePadsPoll();
    if (pending & IRQ_VBLANK) hleDeliverEvent(RCNT_EVENT_CLASS + 3, RCNT_EVENT_SPEC);
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t bit = IRQ_RCNT0 << i;
        if (!(pending & bit)) continue;
        hleDeliverEvent(RCNT_EVENT_CLASS + i, RCNT_EVENT_SPEC);
        psxHwWrite32(HW_IREG, ~bit);
    }
}

void interrupt() {
    CpuRegisterFile &r = *psxRegs;
    if (inInterrupt) {
        r.pc = r.cp0[CP0_EPC];
        popStatus();
        return;
    }
    inInterrupt = true;
    std::memcpy(hleInt.reg, r.gpr, sizeof hleInt.reg);
    hleInt.lo = r.lo;
    hleInt.hi = r.hi;
    // EPC is the instruction to resume at: the interrupted one, or the
    // branch when it was in a delay slot (the branch then runs again).
    hleInt.epc = r.cp0[CP0_EPC];

    const uint32_t pending = psxHwLoad32(HW_IREG) & psxHwLoad32(HW_IMASK);
    biosInterrupt(pending);

    for (uint32_t slot = 0; slot < HLE_INT_SLOTS; slot++) {
        const uint32_t record = hleInt.sysIntRP[slot];
        if (!record) continue;
        const uint32_t handler = hleRead32(record + 4);
        r.gpr[R_S0] = hleRead32(record + 8);
        hleRunHandler(handler);
    }

    if (const uint32_t buf = hleInt.jmpInt) {
        // The program's own dispatcher takes over; it acknowledges the
        // interrupt and ends with ReturnFromException.
        psxHwWrite32(HW_IREG, 0xffffffff);
        r.gpr[R_RA] = hleRead32(buf);
        r.gpr[R_SP] = hleRead32(buf + 4);
        r.gpr[R_FP] = hleRead32(buf + 8);
        for (uint32_t i = 0; i < 8; i++)
            r.gpr[R_S0 + i] = hleRead32(buf + 12 + 4 * i);
        r.gpr[R_GP] = hleRead32(buf + 44);
        r.gpr[R_V0] = 1;
        r.pc = r.gpr[R_RA];
    } else {
        // Acknowledge what was pending at entry; a source raised since stays
        // pending and interrupts again after the return.
        psxHwWrite32(HW_IREG, ~pending);
        std::memcpy(r.gpr + 1, hleInt.reg + 1, sizeof hleInt.reg - 4);
        r.lo = hleInt.lo;
        r.hi = hleInt.hi;
        r.pc = hleInt.epc;
        popStatus();
    }
    inInterrupt = false;
}

void syscall() {
    CpuRegisterFile &r = *psxRegs;
    if (r.gpr[R_A0] == SYS_ENTER_CRITICAL) r.cp0[CP0_STATUS] &= ~STATUS_INTERRUPTS;
    if (r.gpr[R_A0] == SYS_LEAVE_CRITICAL) r.cp0[CP0_STATUS] |= STATUS_INTERRUPTS;
    popStatus();
    r.pc = r.cp0[CP0_EPC] + 4;
}

// Set while the program's handler for unresolved exceptions runs: an
// exception it raises itself is not handed to it again.
bool inUnresolved;

uint32_t runningTcb() {
    return HLE_TCB_AREA + HLE_TCB_SIZE * (hleCurThread < HLE_THREADS ? hleCurThread : 0);
}

// As the console's kernel does for an exception that is neither a system
// call nor an interrupt (an address or bus error, a coprocessor unusable, a
// break): the registers go into the running thread's TCB, the handler at
// A(40h) runs, and the program resumes with the registers and at the EPC the
// TCB then holds (the handler typically steps EPC past the faulting
// instruction). With no handler the program resumes at EPC: the faulting
// instruction runs again, much as the console's own handler stops there.
void unresolvedException(uint32_t handler) {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t tcb = runningTcb();
    hleWrite32(HLE_PCB, tcb);
    for (uint32_t i = 0; i < 32; i++)
        hleWrite32(tcb + TCB_REGS + 4 * i, r.gpr[i]);
    hleWrite32(tcb + TCB_EPC, r.cp0[CP0_EPC]);
    hleWrite32(tcb + TCB_HI, r.hi);
    hleWrite32(tcb + TCB_LO, r.lo);
    hleWrite32(tcb + TCB_SR, r.cp0[CP0_STATUS]);
    hleWrite32(tcb + TCB_CAUSE, r.cp0[CP0_CAUSE]);

    inUnresolved = true;
    hleRunHandler(handler);
    inUnresolved = false;

    for (uint32_t i = 1; i < 32; i++)
        r.gpr[i] = hleRead32(tcb + TCB_REGS + 4 * i);
    r.hi = hleRead32(tcb + TCB_HI);
    r.lo = hleRead32(tcb + TCB_LO);
    r.pc = hleRead32(tcb + TCB_EPC);
    popStatus();
}

// Faults and breaks: the program's handler for them, if it installed one
// (unresolvedException); else the program resumes at EPC.
void otherException(uint32_t code) {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t handler = hleRead32(HLE_UNRESOLVED_ENTRY);
    if (handler && !inUnresolved) return unresolvedException(handler);
    const uint32_t epc = r.cp0[CP0_EPC];
    if (code != loggedCode || epc != loggedEpc) {
        loggedCode = code;
        loggedEpc = epc;
        DEBUG_LOG("exception %u at %08x (Cause %08x) has no handler\n", code, epc,
                  r.cp0[CP0_CAUSE]);
    }
    r.pc = epc;
    popStatus();
}

// Restores the registers the interrupt saved and resumes the interrupted
// code (used by the dispatcher behind HookEntryInt).
void psxBios_ReturnFromException() {
    CpuRegisterFile &r = *psxRegs;
    std::memcpy(r.gpr + 1, hleInt.reg + 1, sizeof hleInt.reg - 4);
    r.lo = hleInt.lo;
    r.hi = hleInt.hi;
    r.pc = hleInt.epc;
    popStatus();
}

void psxBios_HookEntryInt() {
    hleInt.jmpInt = hleReg(R_A0);
    hleReturn();
}

void psxBios_ResetEntryInt() {
    hleInt.jmpInt = 0;
    hleReturn();
}

// a0 priority 0-7, a1 the record: 0, or -1 for a priority out of range
// (nothing stored).
void psxBios_SysEnqIntRP() {
    const uint32_t slot = hleReg(R_A0);
    if (slot < HLE_INT_SLOTS) hleInt.sysIntRP[slot] = hleReg(R_A1);
    hleReg(R_V0) = slot < HLE_INT_SLOTS ? 0 : 0xffffffff;
    hleReturn();
}

void psxBios_SysDeqIntRP() {
    const uint32_t slot = hleReg(R_A0);
    if (slot < HLE_INT_SLOTS) hleInt.sysIntRP[slot] = 0;
    hleReg(R_V0) = slot < HLE_INT_SLOTS ? 0 : 0xffffffff;
    hleReturn();
}

} // namespace

void hleException() {
    const uint32_t code = (psxRegs->cp0[CP0_CAUSE] >> 2) & 0x1f;
    if (code == EXC_INTERRUPT)
        interrupt();
    else if (code == EXC_SYSCALL)
        syscall();
    else
        otherException(code);
}

void hleRunHandler(uint32_t handler) {
    if (handler == 0 || handler == HLE_SENTINEL) return;
    if (handlerDepth >= MAX_HANDLER_DEPTH) {
        DEBUG_LOG("guest handler %08x not run: handlers nested %u deep\n", handler, handlerDepth);
        return;
    }
    CpuRegisterFile &r = *psxRegs;
    // A handler keeps these as any called function does; restoring them
    // also recovers from one that never came back.
    static constexpr unsigned kept[] = {R_S0, R_S1, R_S2, R_S3, R_S4, R_S5,
                                        R_S6, R_S7, R_GP, R_SP, R_FP, R_RA};
    uint32_t saved[std::size(kept)];
    for (size_t i = 0; i < std::size(kept); i++)
        saved[i] = r.gpr[kept[i]];
    const InterpreterState outer = psxIntState;

    // The interpreter charges time from last_cycles on. Another back-end
    // has charged the cycles up to now itself: start from here so they are
    // not charged twice.
    if (psxCpu != &psxInt) psxIntState.last_cycles = r.cycle;
    if (handlerDepth == 0) handlerDeadline = r.cycle + HLE_HANDLER_BUDGET;
    handlerDepth++;

    r.gpr[R_RA] = HLE_SENTINEL;
    r.pc = handler;
    while (r.pc != HLE_SENTINEL) {
        if (static_cast<int32_t>(r.cycle - handlerDeadline) >= 0) {
            DEBUG_LOG("guest handler %08x did not return within %u instructions (pc %08x)\n",
                      handler, HLE_HANDLER_BUDGET, r.pc);
            break;
        }
        psxInt.ExecuteBlock();
    }

    handlerDepth--;
    for (size_t i = 0; i < std::size(kept); i++)
        r.gpr[kept[i]] = saved[i];
    const uint32_t charged = psxIntState.last_cycles;
    psxIntState = outer;
    psxIntState.last_cycles = charged;
}

void hleTablesPlant() {
    hleWrite32(HLE_TABLE_PCB, HLE_PCB);
    hleWrite32(HLE_TABLE_PCB + 4, 4);
    hleWrite32(HLE_TABLE_TCB, HLE_TCB_AREA);
    hleWrite32(HLE_TABLE_TCB + 4, HLE_TCB_SIZE * HLE_THREADS);
    hleWrite32(HLE_PCB, HLE_TCB_AREA);
    hleFill(HLE_TCB_AREA, 0, HLE_TCB_SIZE * HLE_THREADS);
    for (uint32_t i = 0; i < HLE_THREADS; i++)
        hleWrite32(HLE_TCB_AREA + HLE_TCB_SIZE * i + TCB_STATUS, i == 0 ? 0x4000 : 0x1000);
}

void hleInterruptsReset() {
    std::memset(&hleInt, 0, sizeof hleInt);
    handlerDepth = 0;
    inInterrupt = false;
    inUnresolved = false;
    loggedCode = 0xffffffff;
}

void hleInterruptsInstall() {
    biosB0[0x17] = psxBios_ReturnFromException;
    biosB0[0x18] = psxBios_ResetEntryInt;
    biosB0[0x19] = psxBios_HookEntryInt;
    biosC0[0x02] = psxBios_SysEnqIntRP;
    biosC0[0x03] = psxBios_SysDeqIntRP;
}
