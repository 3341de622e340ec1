// Guest time: the clock values every period derives from, the root
// counters, the device event scheduler and update_hw, the one routine
// through which executed cycles pass.
#pragma once
#include <cstdint>
#include <sys/time.h>
#include <zlib.h>

#include "core/psxhw.h"
#include "core/r3000a.h"

extern uint32_t PsxClock;     // guest cycles per second
extern uint32_t PsxClockMult; // clock scale in percent
extern uint32_t PsxCycleMult; // cycles charged per executed instruction (1..10)
extern uint32_t PsxNTSCClock; // cycles per NTSC frame
extern uint32_t PsxPALClock;  // cycles per PAL frame
extern uint32_t PsxCDClock;   // cycles per CD sector

// Frame time from the host clock instead of the executed cycles (menu
// option), and the host time at which the current frame began.
extern uint8_t use_wall_clock_time;
extern timeval uhw_tv;

struct RootCounterState {
    uint32_t target[3];   // per root counter: the value at which it wraps to 0
    uint32_t frameCycles; // cycles since the last vertical blank
    uint32_t hsyncCycles; // cycles left to root counter 1's next hblank tick
};
extern RootCounterState psxCounters;

// Vertical blanks since the last machine reset.
extern uint32_t psxFrameCount;

// Device events: the bit in psxRegs->interrupt, and the index n of the
// event's stamp pair intCycle[n] (cycle when scheduled), intCycle[n + 1]
// (delay). update_hw calls the handler once the delay has passed.
struct PsxEvent {
    uint32_t bit;
    uint32_t stamp;
};
constexpr PsxEvent EVENT_CDR = {1u << 2, 2};       // cdrInterrupt
constexpr PsxEvent EVENT_SIO = {1u << 7, 7};       // sioInterrupt
constexpr PsxEvent EVENT_CDREAD = {1u << 18, 18};  // cdrReadInterrupt
constexpr PsxEvent EVENT_GPUDMA = {1u << 24, 27};  // gpuDMAInterrupt
constexpr PsxEvent EVENT_MDECOUT = {1u << 25, 29}; // mdec1DMAInterrupt
constexpr uint32_t EVENT_TESTIRQ = 1u << 31;       // test interrupts at the next update

// Has the event's handler called `delay` cycles from now; replaces an
// earlier schedule of the same event.
inline void psxEventSchedule(PsxEvent e, uint32_t delay) {
    psxRegs->interrupt |= e.bit;
    psxRegs->intCycle[e.stamp] = psxRegs->cycle;
    psxRegs->intCycle[e.stamp + 1] = delay;
}
inline void psxEventCancel(PsxEvent e) {
    psxRegs->interrupt &= ~e.bit;
}

// Raises guest interrupts: sets the IREG bits and has the next update test
// for an interrupt to take.
inline void psxIrqRaise(uint32_t bits) {
    psxHwStore32(HW_IREG, psxHwLoad32(HW_IREG) | bits);
    psxRegs->interrupt |= EVENT_TESTIRQ;
}

// Recomputes PsxClock and the three periods from PsxClockMult.
void psxClockUpdate();
// Power-on state of the counters and the frame clock.
void psxRcntInit();
// Sets counter n's target from its mode and target registers after a write
// to either: the 16-bit target while the mode's bit 3 is set, else 0xffff.
// zeroMeansNone makes a target of 0 count as none (the 16-bit handlers).
void psxRcntUpdateTarget(uint32_t n, bool zeroMeansNone);
// The root-counter block of a state file: counter 0's target and 4076
// reserved bytes. Save fills a block, Load takes counter 0's target from
// one; Freeze writes (mode 1) or reads (mode 0) it through a file and
// returns 0, or -1 when the file cannot be written or read.
constexpr uint32_t RCNT_FREEZE_SIZE = 4080;
void psxRcntSave(uint8_t *block);
void psxRcntLoad(const uint8_t *block);
int psxRcntFreeze(gzFile f, int mode);

// Advances guest time by `cycles`: vertical blank, root counters, device
// events and the interrupt test.
void update_hw(uint32_t cycles);

// The timing half of the recompiler's block dispatcher: charges a block's
// cycles, moves pc to the block's target and calls update_hw once more than
// 100 cycles have been charged since the last call. update_hw may move pc
// again (an interrupt taken).
void psxBranchTestCycles(uint32_t cycles, uint32_t target);
