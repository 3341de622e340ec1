// Guest time: the clock values every period derives from, the frame clock
// and update_hw, the one routine through which executed cycles pass.
#pragma once
#include <cstdint>

extern uint32_t PsxClock;     // guest cycles per second
extern uint32_t PsxClockMult; // clock scale in percent
extern uint32_t PsxCycleMult; // cycles charged per executed instruction (1..10)
extern uint32_t PsxNTSCClock; // cycles per NTSC frame
extern uint32_t PsxPALClock;  // cycles per PAL frame
extern uint32_t PsxCDClock;   // cycles per CD sector

struct RootCounterState {
    uint32_t target[3];   // per root counter: the value at which it wraps to 0
    uint32_t frameCycles; // cycles since the last vertical blank
    uint32_t hsyncCycles; // cycles left to root counter 1's next hblank tick
};
extern RootCounterState psxCounters;

// Vertical blanks since the last machine reset.
extern uint32_t psxFrameCount;

// Recomputes PsxClock and the three periods from PsxClockMult.
void psxClockUpdate();
// Power-on state of the counters and the frame clock.
void psxRcntInit();
// Advances guest time by `cycles`.
void update_hw(uint32_t cycles);
