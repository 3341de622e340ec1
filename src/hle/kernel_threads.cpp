// Threads: eight register sets, thread 0 the program's own; switching saves
// the running one's registers and loads the other's.
#include "hle/hle.h"
#include "hle/kernel.h"
#include "hle/psxbios.h"

#include <cstring>

HleThread hleThreads[HLE_THREADS];
uint32_t hleCurThread;

namespace {

enum : uint32_t { TH_FREE = 0, TH_IN_USE = 1, TH_RUNNING = 2 };

// A thread named by its index, or by the console's own handle form
// 0xFF000000 + index (programs switch back to 0xFF000000, the main thread).
uint32_t threadIndex(uint32_t handle) {
    return (handle & 0xffffff00u) == 0xff000000u ? handle & 0xff : handle;
}

// a0 entry, a1 stack pointer, a2 global pointer: takes the first free thread
// among 1-7 and returns its index, or -1 when all are in use.
void psxBios_OpenTh() {
    for (uint32_t i = 1; i < HLE_THREADS; i++) {
        HleThread &t = hleThreads[i];
        if (t.status != TH_FREE) continue;
        std::memset(&t, 0, sizeof t);
        t.status = TH_IN_USE;
        t.pc = hleReg(R_A0);
        t.reg[R_SP] = hleReg(R_A1);
        t.reg[R_GP] = hleReg(R_A2);
        hleReg(R_V0) = i;
        return hleReturn();
    }
    hleReg(R_V0) = 0xffffffff;
    hleReturn();
}

// a0 thread: 1 when the thread was in use (it is freed), else 0.
void psxBios_CloseTh() {
    const uint32_t i = threadIndex(hleReg(R_A0));
    const bool used = i < HLE_THREADS && hleThreads[i].status != TH_FREE;
    if (used) hleThreads[i].status = TH_FREE;
    hleReg(R_V0) = used ? 1 : 0;
    hleReturn();
}

// a0 thread: switches to a thread in use other than the running one; the
// running thread resumes at its ra with v0 = 1 when switched back to.
// Returns 0 (no switch) for the running thread, a free one or an index out
// of range.
void psxBios_ChangeTh() {
    const uint32_t i = threadIndex(hleReg(R_A0));
    if (i >= HLE_THREADS || hleThreads[i].status == TH_FREE || i == hleCurThread) {
        hleReg(R_V0) = 0;
        return hleReturn();
    }
    CpuRegisterFile &r = *psxRegs;
    r.gpr[R_V0] = 1;
    HleThread &from = hleThreads[hleCurThread];
    if (from.status == TH_RUNNING) {
        from.status = TH_IN_USE;
        from.pc = r.gpr[R_RA];
        std::memcpy(from.reg, r.gpr, sizeof from.reg);
    }
    HleThread &to = hleThreads[i];
    std::memcpy(r.gpr, to.reg, sizeof r.gpr);
    r.gpr[R_ZERO] = 0;
    to.status = TH_RUNNING;
    hleCurThread = i;
    r.pc = to.pc;
}

} // namespace

void hleThreadsReset() {
    std::memset(hleThreads, 0, sizeof hleThreads);
    hleThreads[0].status = TH_RUNNING;
    hleCurThread = 0;
}

void hleThreadsInstall() {
    biosB0[0x0e] = psxBios_OpenTh;
    biosB0[0x0f] = psxBios_CloseTh;
    biosB0[0x10] = psxBios_ChangeTh;
}
