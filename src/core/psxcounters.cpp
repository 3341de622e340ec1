// Guest time. update_hw adds the reported cycles to the guest time and,
// only when the earliest deadline has passed, does the work that time
// brings: a root counter's interrupt or blank edge, the vertical blank
// (controls, frame output, the vertical-blank interrupt); then the device
// events that are due and the interrupt test.
//
// The root counters count lazily: each keeps its value at the time it was
// last brought up to date and works out the ticks of its clock since then
// from the guest time and the video beam (core/beam.h) when it is read,
// written or due.
#include "core/psxcounters.h"

#include "core/beam.h"
#include "core/interpreter.h"
#include "core/le.h"
#include "core/psxdma.h"
#include "core/sio.h"
#include "core/spu.h"
#include "core/video_timing.h"
#include "disc/cdrom.h"
#include "disc/mdec.h"
#include "gpu/gpu.h"
#include "shell/config.h"
#include "shell/input.h"

#include <algorithm>
#include <cstring>

constexpr uint32_t CLOCK_PER_PERCENT = PSX_BASE_CLOCK / 100;

uint32_t PsxClockMult = 100;
uint32_t PsxClock = 100 * CLOCK_PER_PERCENT;
uint32_t PsxCycleMult = PSX_CYCLE_MULT_DEFAULT;
uint32_t PsxNTSCClock = uint32_t(videoFrameCycles11(false) / 11);
uint32_t PsxPALClock = uint32_t(videoFrameCycles11(true) / 11);
uint32_t PsxCDClock = 100 * CLOCK_PER_PERCENT / 75;

uint8_t use_wall_clock_time;
timeval uhw_tv;

RootCounterState psxCounters;
uint64_t psxTime;
uint32_t psxFrameCount;

namespace {

constexpr uint64_t NEVER = ~0ull;

// Mode bits.
constexpr uint32_t MODE_SYNC = 0x0001;
constexpr uint32_t MODE_RESET_AT_TARGET = 0x0008;
constexpr uint32_t MODE_IRQ_TARGET = 0x0010;
constexpr uint32_t MODE_IRQ_FFFF = 0x0020;
constexpr uint32_t MODE_IRQ_REPEAT = 0x0040;
constexpr uint32_t MODE_IRQ_TOGGLE = 0x0080;
constexpr uint32_t MODE_NO_IRQ = 0x0400; // interrupt request, active low
constexpr uint32_t MODE_REACHED_TARGET = 0x0800;
constexpr uint32_t MODE_REACHED_FFFF = 0x1000;
constexpr uint32_t MODE_WRITABLE = 0x03ff;

// What a counter counts.
enum Source { SRC_SYSTEM, SRC_SYSTEM8, SRC_DOT, SRC_HBLANK };

Source sourceOf(uint32_t n, uint32_t mode) {
    const uint32_t clock = (mode >> 8) & 3;
    switch (n) {
    case 0: return (clock & 1) ? SRC_DOT : SRC_SYSTEM;
    case 1: return (clock & 1) ? SRC_HBLANK : SRC_SYSTEM;
    default: return (clock & 2) ? SRC_SYSTEM8 : SRC_SYSTEM;
    }
}

// The source's ticks from the machine's start to guest time t, and the
// first guest time at which they reach k. The beam's ticks count from its
// origin, which every change of its lengths moves only after the counters
// have been brought up to date.
uint64_t ticksAt(Source s, uint64_t t) {
    switch (s) {
    case SRC_SYSTEM: return t;
    case SRC_SYSTEM8: return t >> 3;
    case SRC_DOT: return beamDots(beamPos(t));
    default: return beamHblanks(beamPos(t));
    }
}
uint64_t timeOfTick(Source s, uint64_t k) {
    switch (s) {
    case SRC_SYSTEM: return k;
    case SRC_SYSTEM8: return k << 3;
    case SRC_DOT: return beamTime(beamDotsAt(k));
    default: return beamTime(beamHblanksAt(k));
    }
}

// Counter n's interrupt for `events` target or 0xffff events: once after a
// mode write in one-shot mode, at each event in repeat mode. In toggle mode
// each event flips bit 10 and the interrupt comes as it falls; in pulse
// mode bit 10 falls for a few cycles only and reads 1.
void interruptEvents(uint32_t n, uint64_t events) {
    RootCounter &c = psxCounters.counter[n];
    if (!(c.mode & MODE_IRQ_REPEAT)) {
        if (c.fired) return;
        events = 1;
    }
    bool raise = true;
    if (c.mode & MODE_IRQ_TOGGLE) {
        raise = (c.mode & MODE_NO_IRQ) ? events >= 1 : events >= 2;
        if (events & 1) c.mode ^= MODE_NO_IRQ;
    }
    if (raise) {
        c.fired = 1;
        psxIrqRaise(IRQ_RCNT0 << n);
    }
}

// Ticks until the value next becomes x (x reached again only after a whole
// period when it holds x now), within a period of p values.
uint64_t ticksTo(uint32_t v, uint32_t x, uint32_t p) {
    const uint32_t d = (x + p - v) % p;
    return d ? d : p;
}

// Counts counter n on by k ticks of its clock: the value wraps to 0 after
// the target (reset at the target) or after 0xffff, sets the reached bits
// and gives the interrupts the mode asks for.
void countTicks(uint32_t n, uint64_t k) {
    if (k == 0) return;
    RootCounter &c = psxCounters.counter[n];
    const uint32_t target = c.target;
    const bool atTarget = c.mode & MODE_RESET_AT_TARGET;
    uint32_t v = c.value;
    uint64_t hitsTarget = 0, hitsFfff = 0;
    if (atTarget && v > target) {
        // Past its target: on to 0xffff and round to 0 first.
        const uint32_t toFfff = 0xffff - v;
        if (k <= toFfff) {
            c.value = v + uint32_t(k);
            hitsFfff = c.value == 0xffff;
            k = 0;
        } else {
            hitsFfff = toFfff != 0;
            k -= toFfff + 1;
            v = 0;
        }
    }
    if (k != 0) {
        const uint32_t period = atTarget ? target + 1 : 0x10000;
        const auto hits = [&](uint32_t x) -> uint64_t {
            const uint64_t first = ticksTo(v, x, period);
            return k >= first ? 1 + (k - first) / period : 0;
        };
        hitsTarget = hits(target);
        if (period == 0x10000 && target != 0xffff) hitsFfff += hits(0xffff);
        if (target == 0xffff) hitsFfff += hitsTarget;
        c.value = uint32_t((v + k) % period);
    }
    if (hitsTarget) c.mode |= MODE_REACHED_TARGET;
    if (hitsFfff) c.mode |= MODE_REACHED_FFFF;
    // The same tick reaching the target and 0xffff is one event.
    uint64_t events = 0;
    if (target == 0xffff && atTarget)
        events = (c.mode & (MODE_IRQ_TARGET | MODE_IRQ_FFFF)) ? hitsTarget : 0;
    else
        events = ((c.mode & MODE_IRQ_TARGET) ? hitsTarget : 0) +
                 ((c.mode & MODE_IRQ_FFFF) ? hitsFfff : 0);
    if (events) interruptEvents(n, events);
}

// The sync mode that decides whether counter n counts now: -1 when it runs
// freely, -2 when it is stopped (counter 2), else its blank's mode 0-3.
int gate(uint32_t n, const RootCounter &c) {
    if (!(c.mode & MODE_SYNC)) return -1;
    const int sync = int((c.mode >> 1) & 3);
    if (n == 2) return (sync == 1 || sync == 2) ? -1 : -2;
    if (sync == 3 && !c.waiting) return -1;
    return sync;
}

bool inBlank(uint32_t n, uint64_t pos) {
    return n == 0 ? beamInHblank(pos) : beamInVblank(pos);
}
uint64_t nextEdge(uint32_t n, uint64_t pos) {
    return n == 0 ? beamNextHblankEdge(pos) : beamNextVblankEdge(pos);
}

// Brings counter n up to guest time now. Counter 0 follows the horizontal
// blanks and counter 1 the vertical ones when their sync bit is set: mode
// 0 pauses during the blank, 1 resets to 0 as it begins, 2 counts only
// during the blank (from 0; 0 outside it), 3 waits for a blank to begin and
// then runs freely. Counter 2's sync modes 0 and 3 stop it.
void syncCounter(uint32_t n, uint64_t now) {
    RootCounter &c = psxCounters.counter[n];
    if (now <= c.last) return;
    const Source s = sourceOf(n, c.mode);
    int sync = gate(n, c);
    uint64_t t = c.last;
    while (t < now) {
        if (sync == -1) {
            countTicks(n, ticksAt(s, now) - ticksAt(s, t));
            break;
        }
        if (sync == -2) break;
        const uint64_t pos = beamPos(t);
        const bool blank = inBlank(n, pos);
        const uint64_t edge = beamTime(nextEdge(n, pos));
        const uint64_t end = std::min(edge, now);
        const bool counting = sync == 0 ? !blank : sync == 1 ? true : sync == 2 ? blank : false;
        if (counting) countTicks(n, ticksAt(s, end) - ticksAt(s, t));
        if (end == edge) {
            if (!blank && (sync == 1 || sync == 2)) c.value = 0; // a blank begins
            if (blank && sync == 2) c.value = 0;                 // a blank ends
            if (!blank && sync == 3) {
                c.waiting = 0;
                sync = -1;
            }
        }
        t = end;
    }
    c.last = now;
    psxHwStore16(HW_RCNT_VALUE(n), uint16_t(c.value));
}

// Ticks until counter n's next interrupt event, or NEVER.
uint64_t ticksToInterrupt(const RootCounter &c) {
    if (!(c.mode & (MODE_IRQ_TARGET | MODE_IRQ_FFFF))) return NEVER;
    if (!(c.mode & MODE_IRQ_REPEAT) && c.fired) return NEVER;
    const uint32_t v = c.value, target = c.target;
    const bool atTarget = c.mode & MODE_RESET_AT_TARGET;
    uint64_t toTarget, toFfff;
    if (atTarget && v > target) {
        toFfff = v == 0xffff ? NEVER : 0xffff - v;
        toTarget = uint64_t(0x10000 - v) + target;
    } else {
        const uint32_t period = atTarget ? target + 1 : 0x10000;
        toTarget = ticksTo(v, target, period);
        toFfff = period == 0x10000 ? ticksTo(v, 0xffff, period) : NEVER;
    }
    uint64_t next = NEVER;
    if (c.mode & MODE_IRQ_TARGET) next = std::min(next, toTarget);
    if (c.mode & MODE_IRQ_FFFF) next = std::min(next, toFfff);
    return next;
}

// When update_hw must next look at counter n, brought up to date at now:
// its next interrupt, or for a counter that follows a blank, the next
// blank edge when that comes first (the edge may pause or reset it).
void plan(uint32_t n, uint64_t now) {
    RootCounter &c = psxCounters.counter[n];
    c.deadline = NEVER;
    const uint64_t ticks = ticksToInterrupt(c);
    if (ticks != NEVER) {
        const int sync = gate(n, c);
        if (sync == -2) return;
        const uint64_t from = std::max(now, c.last);
        const Source s = sourceOf(n, c.mode);
        c.deadline = timeOfTick(s, ticksAt(s, from) + ticks);
        if (sync >= 0) c.deadline = std::min(c.deadline, beamTime(nextEdge(n, beamPos(from))));
    }
}

void planAll() {
    RootCounterState &r = psxCounters;
    r.deadline = r.frameDeadline;
    for (const RootCounter &c : r.counter)
        r.deadline = std::min(r.deadline, c.deadline);
}

void syncAll(uint64_t now) {
    for (uint32_t n = 0; n < 3; n++)
        syncCounter(n, now);
}

// The beam takes new lengths at now: every counter is brought up to date
// first, and every deadline is worked out again after.
void regeometry(uint64_t now, uint32_t key, uint32_t clockPct) {
    syncAll(now);
    if (!beamRegeometry(now, key, clockPct)) return;
    psxCounters.frameDeadline = beamTime(beamNextFrame(beamPos(now)));
    for (uint32_t n = 0; n < 3; n++)
        plan(n, now);
    planAll();
}

uint32_t displayKey() {
    return beamDisplayKey(GPU_GP1);
}

// The frame's length in host microseconds.
uint64_t frameMicros() {
    const bool pal = psxBeam.lines == VIDEO_LINES_PAL;
    return videoFrameNanoseconds(pal) / 1000;
}

bool wallClockFrameDone() {
    timeval now;
    gettimeofday(&now, nullptr);
    if (uhw_tv.tv_sec == 0 && uhw_tv.tv_usec == 0) uhw_tv = now;
    const int64_t micros =
        int64_t(now.tv_sec - uhw_tv.tv_sec) * 1000000 + (now.tv_usec - uhw_tv.tv_usec);
    return micros < 0 || uint64_t(micros) >= frameMicros();
}

// The end of a frame: the counters brought up to date, the next frame's
// deadline, then controls, frame output, sound and the vertical-blank
// interrupt. The controls may open the menu and boot another game from
// here, so the machine's time is in order before they run.
[[gnu::noinline]] void frameEnd(uint64_t now, bool byHostClock) {
    syncAll(now);
    if (byHostClock) {
        beamStartFrame(now);
        gettimeofday(&uhw_tv, nullptr);
    }
    // A frame's excess over its length is kept; whole frames beyond it
    // (a report longer than a frame) are dropped.
    psxCounters.frameDeadline = beamTime(beamNextFrame(beamPos(now)));
    for (uint32_t n = 0; n < 3; n++)
        plan(n, now);
    planAll();
    psxFrameCount++;
    psxIrqRaise(IRQ_VBLANK);
    UpdateInputKeys();
    if (GPU_vSinc) GPU_vSinc();
    SPU_async(Config.palMode);
}

// The counters whose deadline has passed, then the vertical blank.
[[gnu::noinline]] void timeDue() {
    const uint64_t now = psxTime;
    RootCounterState &r = psxCounters;
    for (uint32_t n = 0; n < 3; n++) {
        if (r.counter[n].deadline <= now) {
            syncCounter(n, now);
            plan(n, now);
        }
    }
    planAll();
    if (use_wall_clock_time) {
        if (wallClockFrameDone()) frameEnd(now, true);
    } else if (r.frameDeadline <= now) {
        frameEnd(now, false);
    }
}

constexpr PsxEvent EVENTS[] = {EVENT_CDR,    EVENT_CDREAD,  EVENT_SIO,
                               EVENT_GPUDMA, EVENT_MDECOUT, EVENT_SPUDMA};

// Calls the event's handler when it is pending and its delay has passed.
inline void eventTest(PsxEvent e, void (*handler)()) {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t now = static_cast<uint32_t>(psxTime);
    if ((r.interrupt & e.bit) && now - r.intCycle[e.stamp] >= r.intCycle[e.stamp + 1]) {
        r.interrupt &= ~e.bit;
        handler();
    }
}

// Device events whose delay has passed, and the interrupt test.
[[gnu::noinline]] void pendingEvents() {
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
        eventTest(EVENT_SPUDMA, spuDMAInterrupt);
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

} // namespace

uint64_t psxTimeNow() {
    const uint32_t pending = psxRegs ? psxRegs->cycle - psxIntState.last_cycles : 0;
    // A back-end that has just been reset or has run a guest handler for
    // the high-level BIOS may stand behind its mark: nothing is pending.
    if (pending >= 0x01000000) return psxTime;
    return psxTime + uint64_t(pending) * PsxCycleMult;
}

void psxClockUpdate() {
    PsxClock = PsxClockMult * CLOCK_PER_PERCENT;
    PsxNTSCClock = uint32_t(videoFrameCycles11(false) * PsxClockMult / 1100);
    PsxPALClock = uint32_t(videoFrameCycles11(true) * PsxClockMult / 1100);
    PsxCDClock = PsxClock / 75;
    if (psxH) regeometry(psxTimeNow(), psxBeam.displayKey, PsxClockMult);
}

void psxRcntInit() {
    psxTime = 0;
    psxFrameCount = 0;
    beamReset(0, displayKey(), PsxClockMult);
    for (uint32_t n = 0; n < 3; n++) {
        RootCounter &c = psxCounters.counter[n];
        c = RootCounter{};
        c.deadline = NEVER;
        c.mode = psxH ? psxHwLoad16(HW_RCNT_MODE(n)) : 0;
        c.value = psxH ? psxHwLoad16(HW_RCNT_VALUE(n)) : 0;
        c.target = psxH ? psxHwLoad16(HW_RCNT_TARGET(n)) : 0;
    }
    psxCounters.frameDeadline = beamTime(psxBeam.frameUnits);
    planAll();
}

uint32_t psxRcntPeek(uint32_t n, uint32_t reg) {
    RootCounter &c = psxCounters.counter[n];
    switch (reg) {
    case 0: syncCounter(n, psxTimeNow()); return c.value;
    case 1: syncCounter(n, psxTimeNow()); return c.mode & 0x1fff;
    default: return c.target;
    }
}

uint32_t psxRcntRead(uint32_t n, uint32_t reg) {
    const uint32_t v = psxRcntPeek(n, reg);
    if (reg == 1) {
        psxCounters.counter[n].mode &= ~(MODE_REACHED_TARGET | MODE_REACHED_FFFF);
        psxHwStore16(HW_RCNT_MODE(n), uint16_t(psxCounters.counter[n].mode));
    }
    return v;
}

void psxRcntWrite(uint32_t n, uint32_t reg, uint32_t v) {
    RootCounter &c = psxCounters.counter[n];
    const uint64_t now = psxTimeNow();
    syncCounter(n, now);
    switch (reg) {
    case 0: c.value = v & 0xffff; break;
    case 1:
        // The reached bits stay until the mode is read.
        c.mode = (v & MODE_WRITABLE) | MODE_NO_IRQ |
                 (c.mode & (MODE_REACHED_TARGET | MODE_REACHED_FFFF));
        c.value = 0;
        c.waiting = 1;
        c.fired = 0;
        break;
    default: c.target = v & 0xffff; break;
    }
    psxHwStore16(HW_RCNT_VALUE(n), uint16_t(c.value));
    psxHwStore32(HW_RCNT_MODE(n), c.mode);
    psxHwStore32(HW_RCNT_TARGET(n), c.target);
    plan(n, now);
    planAll();
}

void psxRcntDisplayChanged() {
    const uint32_t key = displayKey();
    if (key != psxBeam.displayKey) regeometry(psxTimeNow(), key, psxBeam.clockPct);
}

void psxRcntSave(uint8_t *block) {
    std::memset(block, 0, RCNT_FREEZE_SIZE);
    le_store32(block, psxCounters.counter[0].target);
}

int psxRcntFreeze(gzFile f, int mode) {
    uint8_t block[RCNT_FREEZE_SIZE];
    if (mode == 1) {
        psxRcntSave(block);
        return gzwrite(f, block, sizeof block) == static_cast<int>(sizeof block) ? 0 : -1;
    }
    if (mode == 0) {
        if (gzread(f, block, sizeof block) != static_cast<int>(sizeof block)) return -1;
    }
    return 0;
}

uint32_t psxRcntFrameCycles() {
    const uint64_t now = psxTimeNow();
    const uint64_t inFrame = beamPos(now) % psxBeam.frameUnits;
    return uint32_t(inFrame / BEAM_UNITS_PER_CYCLE);
}

// The section: the place in the frame (beam units), the frame count, per
// counter a flags word (bit 0 waiting, bit 1 fired), and the guest time
// (64 bits); the rest is reserved.
void psxRcntTimingSave(uint8_t *section) {
    const uint64_t now = psxTimeNow();
    syncAll(now);
    std::memset(section, 0, RCNT_TIMING_SIZE);
    le_store32(section, uint32_t(beamPos(now) % psxBeam.frameUnits));
    le_store32(section + 4, psxFrameCount);
    for (uint32_t n = 0; n < 3; n++) {
        const RootCounter &c = psxCounters.counter[n];
        le_store32(section + 8 + 4 * n, c.waiting | c.fired << 1);
        psxHwStore16(HW_RCNT_VALUE(n), uint16_t(c.value));
        psxHwStore32(HW_RCNT_MODE(n), c.mode);
        psxHwStore32(HW_RCNT_TARGET(n), c.target);
    }
    le_store32(section + 20, uint32_t(now));
    le_store32(section + 24, uint32_t(now >> 32));
}

bool psxRcntTimingCheck(const uint8_t *section) {
    for (uint32_t n = 0; n < 3; n++)
        if (le_load32(section + 8 + 4 * n) > 3) return false;
    // 2^48 cycles are over 90 days of guest time.
    return le_load32(section + 24) < 0x10000;
}

void psxRcntTimingLoad(const uint8_t *section, uint32_t frameCycles, uint32_t frameCount) {
    if (section) psxTime = le_load32(section + 20) | uint64_t(le_load32(section + 24)) << 32;
    const uint64_t now = psxTimeNow();
    beamReset(now, displayKey(), PsxClockMult);
    uint64_t inFrame = uint64_t(frameCycles) * BEAM_UNITS_PER_CYCLE;
    if (section) {
        inFrame = le_load32(section);
        frameCount = le_load32(section + 4);
    }
    psxBeam.originPos = inFrame % psxBeam.frameUnits;
    psxFrameCount = frameCount;
    if (!section) {
        // Files made before stamped their events with the instruction count
        // and gave the delays in clock cycles: what is left of each delay
        // runs from now in clock cycles.
        CpuRegisterFile &r = *psxRegs;
        for (const PsxEvent &e : EVENTS) {
            const uint32_t elapsed = r.cycle - r.intCycle[e.stamp], delay = r.intCycle[e.stamp + 1];
            r.intCycle[e.stamp] = static_cast<uint32_t>(now);
            r.intCycle[e.stamp + 1] = delay > elapsed ? delay - elapsed : 0;
        }
    }
    for (uint32_t n = 0; n < 3; n++) {
        RootCounter &c = psxCounters.counter[n];
        c = RootCounter{};
        c.last = now;
        c.value = psxHwLoad16(HW_RCNT_VALUE(n));
        c.target = psxHwLoad16(HW_RCNT_TARGET(n));
        const uint32_t mode = psxHwLoad32(HW_RCNT_MODE(n));
        // Files made before the counters kept bit 10 have it clear.
        c.mode = (mode & 0x1fff) | (section ? 0 : MODE_NO_IRQ);
        const uint32_t flags = section ? le_load32(section + 8 + 4 * n) : 0;
        c.waiting = flags & 1;
        c.fired = (flags >> 1) & 1;
        psxHwStore32(HW_RCNT_MODE(n), c.mode);
        plan(n, now);
    }
    psxCounters.frameDeadline = beamTime(beamNextFrame(beamPos(now)));
    planAll();
}

// Nearly every update only adds: its time is past no deadline.
void update_hw(uint32_t cycles) {
    psxTime += cycles;
    if (psxTime >= psxCounters.deadline || use_wall_clock_time) timeDue();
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
