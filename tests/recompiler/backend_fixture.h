// A bare machine for running guest code on either CPU back-end: the
// interpreter, or the recompiler where the build has one. RAM is filled with
// jumps to the stop address 0x80030000 (where both back-ends' ExecuteBlock
// hand control back), guest exceptions enter the guest's own handler at
// 0x80000080, and cycles count one per instruction.
#pragma once
#include "core/interpreter_fixture.h"
#include "core/psxcounters.h"
#ifdef VIREO_HAVE_RECOMPILER
#include "recompiler/rec.h"
#endif

#include <cstring>
#include <vector>

namespace mips {

constexpr uint32_t ORI(uint32_t rt, uint32_t rs, uint32_t imm) {
    return I(13, rs, rt, imm);
}
constexpr uint32_t SLL(uint32_t rd, uint32_t rt, uint32_t sa) {
    return R(0, 0, rt, rd, sa);
}
constexpr uint32_t OR(uint32_t rd, uint32_t rs, uint32_t rt) {
    return R(37, rs, rt, rd);
}
constexpr uint32_t SB(uint32_t rt, uint32_t off, uint32_t base) {
    return I(40, base, rt, off);
}
constexpr uint32_t BGTZ(uint32_t rs, uint32_t off) {
    return I(7, rs, 0, off);
}
constexpr uint32_t RFE = 0x42000010;

} // namespace mips

// Where the back-ends stop, and the guest layout the tests share.
constexpr uint32_t GUEST_HALT = 0x80030000;
constexpr uint32_t GUEST_CODE = 0x80010000;
constexpr uint32_t GUEST_EXCEPTION = 0x80000080;

// Whether the build's default back-end is the recompiler.
#ifdef VIREO_HAVE_RECOMPILER
inline CpuBackend &backendUnderTest() {
    return psxRec;
}
inline bool isRecompiler(const CpuBackend &cpu) {
    return &cpu == &psxRec;
}
#else
inline CpuBackend &backendUnderTest() {
    return psxInt;
}
inline bool isRecompiler(const CpuBackend &) {
    return false;
}
#endif

// Called after every block exit of a run, with psxRegs at the exit.
using ExitObserver = void (*)(void *context);

namespace backend_run {
struct Watch {
    ExitObserver observer;
    void *context;
    uint32_t exitsLeft;
    bool outOfBudget;
};
inline Watch watch;

#ifdef VIREO_HAVE_RECOMPILER
// The recompiler's exit hook: reports the exit and, once the budget is
// spent, sends the guest to the stop address so that ExecuteBlock returns.
inline void recHook() {
    if (watch.observer) watch.observer(watch.context);
    if (psxRegs->pc == GUEST_HALT) return;
    if (watch.exitsLeft-- == 0) {
        watch.outOfBudget = true;
        psxExecuteStop = 1;
        psxRegs->pc = GUEST_HALT;
    }
}
#endif
} // namespace backend_run

// Runs guest code from psxRegs->pc on cpu until pc reaches GUEST_HALT, with
// at most maxExits block exits; false when the budget ran out first.
// observer (if any) sees the state at every block exit.
inline bool runToHalt(CpuBackend &cpu, uint32_t maxExits, ExitObserver observer = nullptr,
                      void *context = nullptr) {
    backend_run::watch = {observer, context, maxExits, false};
    psxExecuteStop = 0;
    CpuBackend *previous = psxCpu;
    psxCpu = &cpu;
    bool halted = false;
#ifdef VIREO_HAVE_RECOMPILER
    if (isRecompiler(cpu)) {
        recExitHook = backend_run::recHook;
        cpu.ExecuteBlock();
        recExitHook = nullptr;
        halted = !backend_run::watch.outOfBudget && psxRegs->pc == GUEST_HALT;
        psxCpu = previous;
        psxExecuteStop = 0;
        return halted;
    }
#endif
    for (uint32_t n = 0; n < maxExits; n++) {
        cpu.ExecuteBlock();
        if (observer) observer(context);
        if (psxRegs->pc == GUEST_HALT) {
            halted = true;
            break;
        }
    }
    psxCpu = previous;
    return halted;
}

// The machine: memory map built, no BIOS, RAM filled with "J GUEST_HALT;
// NOP" pairs, one cycle per instruction, and the recompiler (where there is
// one) initialised.
class BackendTest : public MachineTest {
  protected:
    CpuRegisterFile &r = *psxRegs;
    uint32_t savedCycleMult = 0;

    void SetUp() override {
        MachineTest::SetUp();
        Config.hleBios = 0; // exceptions enter the guest's handler
        savedCycleMult = PsxCycleMult;
        PsxCycleMult = 1;
#ifdef VIREO_HAVE_RECOMPILER
        ASSERT_EQ(psxRec.Init(), 0);
#endif
        resetMachine();
    }
    void TearDown() override {
#ifdef VIREO_HAVE_RECOMPILER
        psxRec.Shutdown();
#endif
        PsxCycleMult = savedCycleMult;
        MachineTest::TearDown();
    }

    // Fresh CPU state (Status with coprocessor 2 usable, interrupts off),
    // counters and translations; RAM holds only the stop jumps.
    void resetMachine() {
        std::memset(psxRegs, 0, sizeof *psxRegs);
        r.cp0[CP0_STATUS] = 0x40000000;
        r.cp0[CP0_PRID] = 2;
        psxIntState = {};
        psxRcntInit();
        fillRam(psxM);
#ifdef VIREO_HAVE_RECOMPILER
        psxRec.Reset();
#endif
    }

    static void fillRam(uint8_t *ram) {
        const uint32_t halt = mips::J(GUEST_HALT);
        for (uint32_t a = 0; a < PSX_RAM_SIZE; a += 8) {
            std::memcpy(ram + a, &halt, 4);
            std::memset(ram + a + 4, 0, 4);
        }
    }

    // Stores words into guest RAM through the host, as a loader does:
    // no translation is dropped.
    static void poke(uint32_t address, const std::vector<uint32_t> &words) {
        for (uint32_t w : words) {
            std::memcpy(psxM + (address & 0x1ffffc), &w, 4);
            address += 4;
        }
    }
    static uint32_t peek(uint32_t address) {
        uint32_t w;
        std::memcpy(&w, psxM + (address & 0x1ffffc), 4);
        return w;
    }
};
