// Guest time: the clock values every period derives from, the three root
// counters, the frame clock, the device event scheduler and update_hw, the
// one routine through which executed cycles pass.
//
// Time is counted in console clock cycles (33.8688 MHz at a clock of
// 100 %): the back-ends report their instructions times PsxCycleMult, and
// every device delay is a number of clock cycles, so devices keep the
// console's pace whatever the multiplier.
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
extern uint32_t PsxCDClock;   // cycles per CD sector at single speed

// The cycles charged per instruction at start: the console runs code from
// its cache at about one instruction a cycle and typical game code at two
// to three; the desktop charges 2 so its guest keeps close to the
// console's pace. The handheld charges 10: its budget of host instructions
// per frame needs the guest to run fewer instructions per frame.
#if defined(__mips__)
constexpr uint32_t PSX_CYCLE_MULT_DEFAULT = 10;
#else
constexpr uint32_t PSX_CYCLE_MULT_DEFAULT = 2;
#endif

// Frame time from the host clock instead of the executed cycles (menu
// option), and the host time at which the current frame began.
extern uint8_t use_wall_clock_time;
extern timeval uhw_tv;

// One root counter. Its value is brought up to date lazily: when it is read
// or written, when update_hw reaches its deadline (an interrupt or a blank
// edge that matters to it) and at every frame's end.
struct RootCounter {
    uint64_t last;     // guest time the value stands at
    uint64_t deadline; // when update_hw must bring it up to date, or ~0
    uint32_t value;    // 0..0xffff
    uint32_t mode;    // bits 0-9 as written; 10 no interrupt request; 11, 12 target, 0xffff reached
    uint32_t target;  // 0..0xffff
    uint32_t waiting; // sync mode 3: no blank has begun since the mode was written
    uint32_t fired;   // one-shot mode: its interrupt has been given
};

struct RootCounterState {
    RootCounter counter[3];
    uint64_t frameDeadline; // guest time of the next vertical blank
    uint64_t deadline;      // the earliest deadline of all
};
extern RootCounterState psxCounters;

// Guest time in clock cycles since the machine's reset, as reported to
// update_hw; psxTimeNow adds what the running back-end has executed since.
extern uint64_t psxTime;
uint64_t psxTimeNow();

// A guest's read of an I/O register stalls it for this many cycles beyond
// the instruction: the console's own timer logs show a delay loop framed by
// two counter reads taking 1011 cycles, and a loop of a 100-cycle delay and
// two reads 123.
constexpr uint32_t PSX_IO_READ_CYCLES = 4;

// Vertical blanks since the last machine reset.
extern uint32_t psxFrameCount;

// Device events: the bit in psxRegs->interrupt, and the index n of the
// event's stamp pair intCycle[n] (the guest time when scheduled, its low 32
// bits), intCycle[n + 1] (the delay in clock cycles). update_hw calls the
// handler once the delay has passed.
struct PsxEvent {
    uint32_t bit;
    uint32_t stamp;
};
constexpr PsxEvent EVENT_CDR = {1u << 2, 2};       // cdrInterrupt
constexpr PsxEvent EVENT_SIO = {1u << 7, 7};       // sioInterrupt
constexpr PsxEvent EVENT_CDREAD = {1u << 18, 18};  // cdrReadInterrupt
constexpr PsxEvent EVENT_GPUDMA = {1u << 24, 27};  // gpuDMAInterrupt
constexpr PsxEvent EVENT_SPUDMA = {1u << 26, 25};  // spuDMAInterrupt
constexpr PsxEvent EVENT_MDECOUT = {1u << 25, 29}; // mdec1DMAInterrupt
constexpr uint32_t EVENT_TESTIRQ = 1u << 31;       // test interrupts at the next update

// Has the event's handler called `clockCycles` console clock cycles from
// now; replaces an earlier schedule of the same event.
inline void psxEventSchedule(PsxEvent e, uint32_t clockCycles) {
    psxRegs->interrupt |= e.bit;
    psxRegs->intCycle[e.stamp] = static_cast<uint32_t>(psxTimeNow());
    psxRegs->intCycle[e.stamp + 1] = clockCycles;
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

// Recomputes PsxClock and the periods from PsxClockMult, and moves the
// running machine's timing to the new clock.
void psxClockUpdate();
// Power-on state of the counters and the frame clock.
void psxRcntInit();

// The root counters' registers: reg 0 the value, 1 the mode, 2 the target.
// A read of the mode clears its reached bits (11, 12); a write of the mode
// sets the counter to 0 and bit 10. Peek reads without that effect.
uint32_t psxRcntRead(uint32_t n, uint32_t reg);
uint32_t psxRcntPeek(uint32_t n, uint32_t reg);
void psxRcntWrite(uint32_t n, uint32_t reg, uint32_t v);
// The display mode may have changed (a GPU status write): the blanks and
// the dot clock follow it from now on.
void psxRcntDisplayChanged();

// The root-counter block of a state file: counter 0's target and 4076
// reserved bytes. Save fills a block; nothing is loaded from one (the
// counters travel in the I/O image and the timing section). Freeze writes
// (mode 1) or reads past (mode 0) it through a file and returns 0, or -1
// when the file cannot be written or read.
constexpr uint32_t RCNT_FREEZE_SIZE = 4080;
void psxRcntSave(uint8_t *block);
int psxRcntFreeze(gzFile f, int mode);

// The timing section of a state file: the beam's place in its frame, the
// frame count and each counter's hidden state. Save brings the counters up
// to date and stores their registers in the I/O image too; Load restarts
// them from the I/O image, with the section when there is one (null: a
// file made before it, whose frameCycles gives the place in the frame).
constexpr uint32_t RCNT_TIMING_SIZE = 48;
void psxRcntTimingSave(uint8_t *section);
// True when a section can be loaded: its time far from wrapping, its flags
// known.
bool psxRcntTimingCheck(const uint8_t *section);
void psxRcntTimingLoad(const uint8_t *section, uint32_t frameCycles, uint32_t frameCount);
// The cycles since the frame began (for files made before the section).
uint32_t psxRcntFrameCycles();

// Advances guest time by `cycles`: the vertical blank, root-counter
// interrupts, device events and the interrupt test.
void update_hw(uint32_t cycles);

// The timing half of the recompiler's block dispatcher: charges a block's
// cycles, moves pc to the block's target and calls update_hw once more than
// 100 cycles have been charged since the last call. update_hw may move pc
// again (an interrupt taken).
void psxBranchTestCycles(uint32_t cycles, uint32_t target);
