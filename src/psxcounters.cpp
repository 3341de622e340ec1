// Guest time. For now update_hw keeps the frame clock only: it counts
// vertical blanks. Polling the controls, presenting frames, the root
// counters, device events and interrupts join it as those devices arrive.
#include "psxcounters.h"

#include "config.h"

constexpr uint32_t CLOCK_PER_PERCENT = 338688; // 33868800 Hz at 100 %
constexpr uint32_t HSYNC_RATE = 15734;         // horizontal blanks per second

uint32_t PsxClockMult = 100;
uint32_t PsxClock = 100 * CLOCK_PER_PERCENT;
uint32_t PsxCycleMult = 10;
uint32_t PsxNTSCClock = 100 * CLOCK_PER_PERCENT / 60;
uint32_t PsxPALClock = 100 * CLOCK_PER_PERCENT / 50;
uint32_t PsxCDClock = 100 * CLOCK_PER_PERCENT / 75;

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

void update_hw(uint32_t cycles) {
    psxCounters.frameCycles += cycles;
    if (psxCounters.frameCycles >= (Config.palMode ? PsxPALClock : PsxNTSCClock)) {
        psxCounters.frameCycles = 0; // any excess is dropped
        psxFrameCount++;
    }
}
