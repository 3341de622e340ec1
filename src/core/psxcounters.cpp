// Guest time. update_hw runs the frame clock (controls, frame output and the
// vertical-blank interrupt once a frame's worth of cycles has passed), the
// three root counters, the device events that are due and the interrupt
// test, in that order.
#include "core/psxcounters.h"

#include "core/le.h"
#include "core/psxdma.h"
#include "core/sio.h"
#include "core/spu.h"
#include "disc/cdrom.h"
#include "disc/mdec.h"
#include "gpu/gpu.h"
#include "shell/config.h"
#include "shell/input.h"

#include <cstring>

constexpr uint32_t CLOCK_PER_PERCENT = 338688; // 33868800 Hz at 100 %
constexpr uint32_t HSYNC_RATE = 15734;         // horizontal blanks per second

uint32_t PsxClockMult = 100;
uint32_t PsxClock = 100 * CLOCK_PER_PERCENT;
uint32_t PsxCycleMult = 10;
uint32_t PsxNTSCClock = 100 * CLOCK_PER_PERCENT / 60;
uint32_t PsxPALClock = 100 * CLOCK_PER_PERCENT / 50;
uint32_t PsxCDClock = 100 * CLOCK_PER_PERCENT / 75;

uint8_t use_wall_clock_time;
timeval uhw_tv;

RootCounterState psxCounters;
uint32_t psxFrameCount;

void psxClockUpdate() {
    PsxClock = PsxClockMult * CLOCK_PER_PERCENT;
    PsxPALClock = PsxClock / 50;
    PsxCDClock = PsxClock / 75;
    PsxNTSCClock = PsxClock / 60;
}

void psxRcntInit() {
    for (uint32_t &target : psxCounters.target)
        target = 0xffff;
    psxCounters.frameCycles = 0;
    psxCounters.hsyncCycles = PsxClock / HSYNC_RATE;
    psxFrameCount = 0;
}

void psxRcntUpdateTarget(uint32_t n, bool zeroMeansNone) {
    uint32_t target = psxHwLoad16(HW_RCNT_TARGET(n));
    if (!(psxHwLoad32(HW_RCNT_MODE(n)) & 0x08) || (zeroMeansNone && target == 0)) target = 0xffff;
    psxCounters.target[n] = target;
}

void psxRcntSave(uint8_t *block) {
    std::memset(block, 0, RCNT_FREEZE_SIZE);
    le_store32(block, psxCounters.target[0]);
}

void psxRcntLoad(const uint8_t *block) {
    psxCounters.target[0] = le_load32(block);
}

int psxRcntFreeze(gzFile f, int mode) {
    uint8_t block[RCNT_FREEZE_SIZE];
    if (mode == 1) {
        psxRcntSave(block);
        return gzwrite(f, block, sizeof block) == static_cast<int>(sizeof block) ? 0 : -1;
    }
    if (mode == 0) {
        if (gzread(f, block, sizeof block) != static_cast<int>(sizeof block)) return -1;
        psxRcntLoad(block);
    }
    return 0;
}

// Counts counter n up by inc; reaching its target wraps it to 0 and, when
// the mode asks for it, raises irq.
[[gnu::always_inline]] static inline void rcntAdvance(uint32_t n, uint32_t inc, uint32_t irq) {
    const uint32_t value = psxHwLoad16(HW_RCNT_VALUE(n));
    const uint32_t target = psxCounters.target[n];
    const uint32_t next = value + inc;
    if (next >= target && value < target) {
        psxHwStore16(HW_RCNT_VALUE(n), 0);
        if (psxHwLoad32(HW_RCNT_MODE(n)) & 0x50) psxIrqRaise(irq);
    } else {
        psxHwStore16(HW_RCNT_VALUE(n), static_cast<uint16_t>(next));
    }
}

// Counter 1 counting horizontal blanks: at most one tick per update.
[[gnu::always_inline]] static inline void rcntHsync(uint32_t cycles) {
    psxCounters.hsyncCycles -= cycles;
    if (static_cast<int32_t>(psxCounters.hsyncCycles) > 0) return;
    uint16_t value = static_cast<uint16_t>(psxHwLoad16(HW_RCNT_VALUE(1)) + 1);
    if (value == psxCounters.target[1]) {
        value = 0;
        if (psxHwLoad32(HW_RCNT_MODE(1)) & 0x50) psxIrqRaise(IRQ_RCNT1);
    }
    psxHwStore16(HW_RCNT_VALUE(1), value);
    psxCounters.hsyncCycles = PsxClock / HSYNC_RATE;
}

// Calls the event's handler when it is pending and its delay has passed.
static inline void eventTest(PsxEvent e, void (*handler)()) {
    CpuRegisterFile &r = *psxRegs;
    if ((r.interrupt & e.bit) && r.cycle - r.intCycle[e.stamp] >= r.intCycle[e.stamp + 1]) {
        r.interrupt &= ~e.bit;
        handler();
    }
}

// Frame time from the host clock, in the guest's 32-bit cycle arithmetic.
static uint32_t wallClockFrameCycles() {
    timeval now;
    gettimeofday(&now, nullptr);
    if (uhw_tv.tv_sec == 0 && uhw_tv.tv_usec == 0) uhw_tv = now;
    const uint32_t seconds = static_cast<uint32_t>(now.tv_sec - uhw_tv.tv_sec);
    const uint32_t micros = static_cast<uint32_t>(now.tv_usec - uhw_tv.tv_usec);
    return seconds * PsxClock + PsxClock / 1000000 * micros;
}

// The end of a frame: controls, frame output, sound and the vertical-blank
// interrupt. Out of line, as are the device events below, so that the
// update that only counts (nearly every one) runs without a stack frame.
[[gnu::noinline]] static void frameEnd() {
    psxCounters.frameCycles = 0; // any excess is dropped
    if (use_wall_clock_time) gettimeofday(&uhw_tv, nullptr);
    psxFrameCount++;
    UpdateInputKeys();
    if (GPU_vSinc) GPU_vSinc();
    SPU_async(Config.palMode);
    psxIrqRaise(IRQ_VBLANK);
}

// Device events whose delay has passed, and the interrupt test.
[[gnu::noinline]] static void pendingEvents() {
    CpuRegisterFile &r = *psxRegs;
    // A memory-card exchange runs at the pace of the updates.
    if (sioCardBusy()) {
        r.interrupt &= ~EVENT_SIO.bit;
        sioInterrupt();
    }

    if (r.interrupt & ~EVENT_TESTIRQ) {
        eventTest(EVENT_CDR, cdrInterrupt);
        eventTest(EVENT_CDREAD, cdrReadInterrupt);
        if (!Config.sioIrqAlways) eventTest(EVENT_SIO, sioInterrupt);
        eventTest(EVENT_GPUDMA, gpuDMAInterrupt);
        eventTest(EVENT_MDECOUT, mdec1DMAInterrupt);
    }

    // A pending interrupt that cannot be taken now waits for the next
    // request to test (the next vertical blank at the latest).
    if (r.interrupt & EVENT_TESTIRQ) {
        r.interrupt &= ~EVENT_TESTIRQ;
        const uint32_t status = r.cp0[CP0_STATUS];
        if ((psxHwLoad32(HW_IREG) & psxHwLoad32(HW_IMASK)) && (status & 0x401) == 0x401)
            psxException(0x400, 0);
    }
}

// The root counters' share of an update.
[[gnu::always_inline]] static inline void advanceCounters(uint32_t cycles) {
    const uint32_t mode0 = psxHwLoad32(HW_RCNT_MODE(0));
    rcntAdvance(0, (mode0 & 0x100) ? cycles : cycles / 8, IRQ_RCNT0);
    if (psxHwLoad32(HW_RCNT_MODE(1)) & 0x100)
        rcntHsync(cycles);
    else
        rcntAdvance(1, cycles, IRQ_RCNT1);
    const uint32_t mode2 = psxHwLoad32(HW_RCNT_MODE(2));
    if (!(mode2 & 0x01)) rcntAdvance(2, (mode2 & 0x200) ? cycles / 8 : cycles, IRQ_RCNT2);
}

// An update that ends a frame or keeps time by the host's clock.
[[gnu::noinline]] static void updateWithFrame(uint32_t cycles) {
    if (use_wall_clock_time)
        psxCounters.frameCycles = wallClockFrameCycles();
    else
        psxCounters.frameCycles += cycles;
    if (psxCounters.frameCycles >= (Config.palMode ? PsxPALClock : PsxNTSCClock)) frameEnd();
    advanceCounters(cycles);
    if (sioCardBusy() || psxRegs->interrupt) pendingEvents();
}

// Nearly every update only counts: that path calls nothing but tail calls,
// so it runs without a stack frame.
void update_hw(uint32_t cycles) {
    if (use_wall_clock_time ||
        psxCounters.frameCycles + cycles >= (Config.palMode ? PsxPALClock : PsxNTSCClock))
        return updateWithFrame(cycles);
    psxCounters.frameCycles += cycles;
    advanceCounters(cycles);
    if (sioCardBusy() || psxRegs->interrupt) pendingEvents();
}

void psxBranchTestCycles(uint32_t cycles, uint32_t target) {
    static uint32_t cum; // cycles charged since the last update
    psxRegs->cycle += cycles;
    psxRegs->pc = target;
    cum += cycles;
    if (cum > 100) {
        const uint32_t due = cum;
        cum = 0;
        update_hw(due);
    }
}
