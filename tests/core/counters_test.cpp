// Root counters, the video beam's blanks, the vertical blank, device events
// and the interrupt test.
#include "core/beam.h"
#include "core/interpreter.h"
#include "core/le.h"
#include "core/psxdma.h"
#include "hw_fixture.h"

#include <string>
#include <vector>

namespace {

// The beam's times at 100 % from a frame's start, in guest cycles (the
// first cycle at or after each point): a line is 3413 video cycles of 7/11
// cycle, its last 853 the horizontal blank; the first 23 lines of a frame
// are the vertical blank.
constexpr uint64_t HBLANK_0 = 1630, LINE_1 = 2172, HBLANK_1 = 3801;
constexpr uint64_t VBLANK_END = 49954, NTSC_FRAME = 571213, PAL_FRAME = 680581;

// GPU status bits of the display modes.
constexpr uint32_t GP_PAL = 1u << 20;
constexpr uint32_t GP_320 = 1u << 17, GP_368 = 1u << 16, GP_512 = 2u << 17, GP_640 = 3u << 17;

class CountersTest : public HwTest {
  protected:
    void SetUp() override {
        HwTest::SetUp();
        Config.spuIrqAlways = 0;
        psxIntState.last_cycles = 0;
        GPU_GP1 = 0;
        psxHwReset();
    }
    void TearDown() override {
        Config.palMode = 0;
        GPU_GP1 = 0;
        PsxCycleMult = PSX_CYCLE_MULT_DEFAULT;
        PsxClockMult = 100;
        psxClockUpdate();
        HwTest::TearDown();
    }
    static void setCounter(uint32_t n, uint32_t mode, uint32_t target, uint32_t value) {
        psxMemWrite32(HW_RCNT_TARGET(n), target);
        psxMemWrite32(HW_RCNT_MODE(n), mode);
        psxMemWrite16(HW_RCNT_VALUE(n), value);
    }
    // The registers as the hardware handlers give them (a guest's read
    // through the memory map also costs time).
    static uint32_t value(uint32_t n) { return psxHwRead16(HW_RCNT_VALUE(n)); }
    static uint32_t mode(uint32_t n) { return psxHwRead16(HW_RCNT_MODE(n)); }
    // Runs guest time on to absolute time t.
    static void runTo(uint64_t t) {
        while (psxTime < t)
            update_hw(uint32_t(std::min<uint64_t>(t - psxTime, 100000)));
    }
    static void display(uint32_t status) {
        GPU_GP1 = status;
        psxRcntDisplayChanged();
    }
};

TEST_F(CountersTest, ClockSources) {
    struct Case {
        const char *name;
        uint32_t n, mode, display;
        uint64_t cycles;
        uint32_t expected;
    } cases[] = {
        {"counter 0, system clock", 0, 0x0000, 0, 1000, 1000},
        {"counter 0, system clock (mode 2)", 0, 0x0200, 0, 1000, 1000},
        {"counter 0, dots at 256", 0, 0x0100, 0, 1000, 157},
        {"counter 0, dots at 320", 0, 0x0100, GP_320, 1000, 196},
        {"counter 0, dots at 368", 0, 0x0300, GP_368, 1000, 224},
        {"counter 0, dots at 512", 0, 0x0100, GP_512, 1000, 314},
        {"counter 0, dots at 640", 0, 0x0100, GP_640, 1000, 392},
        {"counter 0, dots at 640 PAL", 0, 0x0100, GP_640 | GP_PAL, 1000, 392},
        {"counter 1, system clock", 1, 0x0000, 0, 1000, 1000},
        {"counter 1, horizontal blanks: none before the first", 1, 0x0100, 0, HBLANK_0 - 1, 0},
        {"counter 1, horizontal blanks: the first", 1, 0x0100, 0, HBLANK_0, 1},
        {"counter 1, horizontal blanks in an NTSC frame", 1, 0x0100, 0, NTSC_FRAME, 263},
        {"counter 1, horizontal blanks in a PAL frame", 1, 0x0300, GP_PAL, PAL_FRAME, 314},
        {"counter 2, system clock", 2, 0x0000, 0, 1000, 1000},
        {"counter 2, system clock (mode 1)", 2, 0x0100, 0, 1000, 1000},
        {"counter 2, an eighth", 2, 0x0200, 0, 1000, 125},
        {"counter 2, an eighth (mode 3)", 2, 0x0300, 0, 1007, 125},
        {"counter 2 wraps after 0xffff", 2, 0x0000, 0, 70000, 70000 - 65536},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GPU_GP1 = c.display;
        psxHwReset();
        psxMemWrite32(HW_RCNT_MODE(c.n), c.mode);
        runTo(c.cycles);
        EXPECT_EQ(value(c.n), c.expected);
    }
}

// Reached bits, wrapping at the target or at 0xffff, and the interrupt.
TEST_F(CountersTest, TargetAndWrap) {
    struct Case {
        const char *name;
        uint32_t mode, target, start, cycles;
        uint32_t after, reached, ireg;
    } cases[] = {
        {"up to the target", 0x0008, 100, 95, 4, 99, 0, 0},
        {"at the target for a tick", 0x0008, 100, 95, 5, 100, 0x0800, 0},
        {"then 0", 0x0008, 100, 95, 6, 0, 0x0800, 0},
        {"a period of target + 1", 0x0008, 100, 95, 6 + 3 * 101, 0, 0x0800, 0},
        {"target without the reset", 0x0000, 100, 95, 10, 105, 0x0800, 0},
        {"interrupt at the target", 0x0018, 100, 95, 5, 100, 0x0800, IRQ_RCNT2},
        {"no interrupt before it", 0x0018, 100, 95, 4, 99, 0, 0},
        {"already past the target", 0x0018, 100, 200, 10, 210, 0, 0},
        {"past the target: round by 0xffff", 0x0008, 100, 0xfffe, 2 + 50, 50, 0x1000, 0},
        {"past the target: on to it", 0x0018, 100, 0xfffe, 2 + 100, 100, 0x1800, IRQ_RCNT2},
        {"interrupt at 0xffff", 0x0020, 5000, 0xfff0, 0x20, 0x10, 0x1000, IRQ_RCNT2},
        {"0 as the target, reached by the wrap", 0x0000, 0, 0xfff0, 0x20, 0x10, 0x1800, 0},
        {"0xffff without its interrupt", 0x0010, 5000, 0xfff0, 0x20, 0x10, 0x1000, 0},
        {"target 0xffff with the reset", 0x0038, 0xffff, 0xfff0, 0x10, 0, 0x1800, IRQ_RCNT2},
        {"target 0 with the reset stays at 0", 0x0008, 0, 0, 500, 0, 0x0800, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        psxHwReset();
        setCounter(2, c.mode, c.target, c.start);
        runTo(c.cycles);
        EXPECT_EQ(value(2), c.after);
        const uint32_t m = mode(2);
        EXPECT_EQ(m & 0x1800, c.reached);
        EXPECT_EQ(m & 0x0400, 0x0400u) << "bit 10 reads 1 but in toggle mode";
        EXPECT_EQ(mode(2) & 0x1800, 0u) << "reading cleared the reached bits";
        EXPECT_EQ(psxHwLoad32(HW_IREG), c.ireg);
    }
}

TEST_F(CountersTest, ModeWriteStartsAgain) {
    setCounter(2, 0x0008, 10, 0);
    runTo(25); // reached the target twice
    psxMemWrite16(HW_RCNT_MODE(2), 0x0008);
    EXPECT_EQ(value(2), 0u);
    EXPECT_EQ(mode(2), 0x0c08u) << "bit 10 set; the reached bit stays until read";
    EXPECT_EQ(mode(2), 0x0408u);
    psxMemWrite32(HW_RCNT_MODE(2), 0xffffffff);
    EXPECT_EQ(mode(2), 0x07ffu) << "bits 10 and up are not written";
}

// One-shot mode gives one interrupt per mode write, repeat mode one per
// event; toggle mode flips bit 10 at each event and interrupts as it falls.
TEST_F(CountersTest, InterruptModes) {
    struct Case {
        const char *name;
        uint32_t mode;
        std::vector<uint32_t> irqs, bit10;
    } cases[] = {
        {"one-shot pulse", 0x0018, {1, 0, 0, 0}, {1, 1, 1, 1}},
        {"repeat pulse", 0x0058, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"repeat toggle", 0x00d8, {1, 0, 1, 0}, {0, 1, 0, 1}},
        {"one-shot toggle", 0x0098, {1, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        psxHwReset();
        setCounter(2, c.mode, 9, 0); // events at cycles 9, 19, 29, ...
        for (size_t i = 0; i < c.irqs.size(); i++) {
            psxHwStore32(HW_IREG, 0);
            runTo(10 * i + 8);
            EXPECT_EQ(psxHwLoad32(HW_IREG), 0u) << "before event " << i;
            runTo(10 * i + 9);
            EXPECT_EQ(psxHwLoad32(HW_IREG), c.irqs[i] ? IRQ_RCNT2 : 0u) << "event " << i;
            EXPECT_EQ((mode(2) >> 10) & 1, c.bit10[i]) << "event " << i;
        }
    }
}

// The interrupt comes at its cycle without the guest reading the counter;
// the value stands at the time of a read, however the cycles were reported.
TEST_F(CountersTest, DeadlinesAndReadsBetweenReports) {
    setCounter(2, 0x0058, 1000, 0); // the value becomes 1000 at cycle 1000
    update_hw(999);
    EXPECT_EQ(psxHwLoad32(HW_IREG), 0u);
    update_hw(1);
    EXPECT_EQ(psxHwLoad32(HW_IREG), IRQ_RCNT2);

    psxHwReset();
    psxMemWrite16(HW_RCNT_MODE(2), 0);
    PsxCycleMult = 3;
    r.cycle = 40; // run by a back-end, not yet reported
    EXPECT_EQ(value(2), 120u);
    psxIntState.last_cycles = 40;
    update_hw(120);
    EXPECT_EQ(value(2), 120u);
    r.cycle = 0; // a back-end behind its mark has nothing pending
    EXPECT_EQ(value(2), 120u);

    // A guest's read of an I/O register stalls it for a few cycles, 32-bit
    // reads and byte reads alike.
    EXPECT_EQ(psxMemRead16(HW_RCNT_VALUE(2)), 120u + PSX_IO_READ_CYCLES);
    EXPECT_EQ(psxMemRead32(HW_RCNT_VALUE(2)), 120u + 2 * PSX_IO_READ_CYCLES);
    EXPECT_EQ(psxMemRead8(HW_RCNT_VALUE(2)), 120u + 3 * PSX_IO_READ_CYCLES);
}

// Counter 0 follows the horizontal blanks, counter 1 the vertical ones, in
// the four sync modes; counter 2's sync modes stop it or let it run.
TEST_F(CountersTest, SyncModes) {
    struct Case {
        const char *name;
        uint32_t n, mode;
        std::vector<std::pair<uint64_t, uint32_t>> reads; // time, value
    } cases[] = {
        {"0: pause during the horizontal blank",
         0,
         0x0001,
         {{1000, 1000},
          {LINE_1 - 100, HBLANK_0},
          {2500, HBLANK_0 + 2500 - LINE_1},
          {4000, HBLANK_0 + HBLANK_1 - LINE_1}}},
        {"1: reset as it begins",
         0,
         0x0003,
         {{1000, 1000}, {2000, 2000 - HBLANK_0}, {2500, 2500 - HBLANK_0}, {4000, 4000 - HBLANK_1}}},
        {"2: count during it only",
         0,
         0x0005,
         {{1000, 0}, {2000, 2000 - HBLANK_0}, {2500, 0}, {4000, 4000 - HBLANK_1}}},
        {"3: wait for one, then run",
         0,
         0x0007,
         {{1000, 0}, {2000, 2000 - HBLANK_0}, {2500, 2500 - HBLANK_0}, {4000, 4000 - HBLANK_0}}},
        {"dots paused during the blank", 0, 0x0101, {{2500, 256 + (392 - 341)}}},
        {"0: pause during the vertical blank",
         1,
         0x0001,
         {{10000, 0}, {60000, 60000 - VBLANK_END}}},
        {"1: reset as it begins", 1, 0x0003, {{60000, 60000}, {NTSC_FRAME + 8000, 8000}}},
        {"2: count during it only", 1, 0x0005, {{10000, 10000}, {60000, 0}}},
        {"3: wait for one, then run",
         1,
         0x0007,
         {{60000, 0}, {NTSC_FRAME + 8000, 8000}, {NTSC_FRAME + 60000, 60000}}},
        {"counter 2, 0: stopped", 2, 0x0001, {{1000, 0}}},
        {"counter 2, 1: free", 2, 0x0003, {{1000, 1000}}},
        {"counter 2, 2: free", 2, 0x0005, {{1000, 1000}}},
        {"counter 2, 3: stopped", 2, 0x0007, {{1000, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        psxHwReset();
        psxMemWrite32(HW_RCNT_MODE(c.n), c.mode);
        for (const auto &[t, expected] : c.reads) {
            runTo(t);
            EXPECT_EQ(value(c.n), expected) << "at " << t;
        }
    }
}

// A change of display mode or clock moves the blanks and the dot clock
// from then on; what was counted before stays.
TEST_F(CountersTest, DisplayAndClockChanges) {
    psxMemWrite32(HW_RCNT_MODE(0), 0x0100);
    runTo(1000);
    display(GP_640);
    runTo(2000);
    EXPECT_EQ(value(0), 157u + (785 - 392)); // 256 wide, then 640

    psxHwReset();
    PsxClockMult = 200; // twice the cycles to a line and a frame
    psxClockUpdate();
    psxMemWrite32(HW_RCNT_MODE(1), 0x0100);
    runTo(2 * NTSC_FRAME);
    EXPECT_EQ(value(1), 263u);
    EXPECT_EQ(psxFrameCount, 1u);
}

int vSincCalls;
void countVSinc() {
    vSincCalls++;
}

TEST_F(CountersTest, VerticalBlank) {
    GPU_vSinc = countVSinc;
    struct Case {
        int pal;
        std::vector<uint32_t> reports;
        int blanks;
    } cases[] = {
        {0, {NTSC_FRAME - 1}, 0},
        {0, {NTSC_FRAME - 1, 1}, 1},
        {0, {NTSC_FRAME}, 1},
        {0, {300000, 300000}, 1},
        {1, {PAL_FRAME - 1}, 0},
        {1, {PAL_FRAME}, 1},
        {0, {NTSC_FRAME * 2}, 1}, // one report ends one frame; the rest is dropped
        // The excess counts toward the next frame, which starts 2 x 571212.09 in.
        {0, {NTSC_FRAME + 10, NTSC_FRAME - 12}, 1},
        {0, {NTSC_FRAME + 10, NTSC_FRAME - 11}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reports));
        GPU_GP1 = c.pal ? GP_PAL : 0; // the GPU's video mode sets the frame
        psxHwReset();
        vSincCalls = 0;
        for (uint32_t cycles : c.reports)
            update_hw(cycles);
        EXPECT_EQ(vSincCalls, c.blanks);
        EXPECT_EQ(psxFrameCount, static_cast<uint32_t>(c.blanks));
        EXPECT_EQ(psxHwLoad32(HW_IREG), c.blanks ? IRQ_VBLANK : 0u);
    }
}

// With wall-clock timing the frame time is the host time since the frame
// began; the reported cycles do not count.
TEST_F(CountersTest, WallClockFrameTime) {
    timeval now;
    gettimeofday(&now, nullptr);
    use_wall_clock_time = 1;
    uhw_tv = now;
    uhw_tv.tv_sec -= 2;
    update_hw(0);
    use_wall_clock_time = 0;
    EXPECT_EQ(psxFrameCount, 1u);
    EXPECT_EQ(psxHwLoad32(HW_IREG), IRQ_VBLANK);
    EXPECT_EQ(psxRcntFrameCycles(), 0u);
    EXPECT_GE(uhw_tv.tv_sec, now.tv_sec); // the next frame begins now
    uhw_tv = {};
}

TEST_F(CountersTest, EventsFireOnceTheirDelayHasPassed) {
    struct Case {
        const char *name;
        PsxEvent event;
        uint32_t scheduledAt, delay, now;
        int sioAlways;
        bool fires;
    } cases[] = {
        {"delay 0", EVENT_GPUDMA, 1000, 0, 1000, 0, true},
        {"not yet", EVENT_GPUDMA, 1000, 100, 1099, 0, false},
        {"just due", EVENT_GPUDMA, 1000, 100, 1100, 0, true},
        {"across the cycle wrap, not yet", EVENT_GPUDMA, 0xfffffff0, 0x20, 0x0f, 0, false},
        {"across the cycle wrap", EVENT_GPUDMA, 0xfffffff0, 0x20, 0x10, 0, true},
        {"serial port, delay 0", EVENT_SIO, 50, 0, 50, 0, true},
        {"serial port while its interrupt is always on", EVENT_SIO, 50, 0, 50, 1, false},
    };
    const uint32_t dicr = 0x00040000; // channel 2's interrupt enabled
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        psxHwReset();
        Config.sioIrqAlways = c.sioAlways;
        psxHwStore32(HW_IREG, 0);
        psxHwStore32(HW_DICR, dicr);
        psxHwStore32(HW_DMA_CHCR(2), 0x01000201);
        r.interrupt = 0;
        psxEventSchedule(c.event, c.delay);
        r.intCycle[c.event.stamp] = c.scheduledAt; // the guest time's low 32 bits
        update_hw(c.now);
        EXPECT_EQ((r.interrupt & c.event.bit) == 0, c.fires);
        const uint32_t raised = c.event.bit == EVENT_SIO.bit ? IRQ_SIO : IRQ_DMA;
        EXPECT_EQ((psxHwLoad32(HW_IREG) & raised) != 0, c.fires);
        if (c.event.bit == EVENT_GPUDMA.bit) {
            EXPECT_EQ(psxHwLoad32(HW_DMA_CHCR(2)), c.fires ? 0u : 0x01000201u);
        }
    }
    Config.sioIrqAlways = 0;
}

// Delays are clock cycles from the guest time of the schedule, which
// counts what the back-end has run since its last report, at any
// multiplier, and the stalls of I/O reads.
TEST_F(CountersTest, EventDelaysInClockCycles) {
    const uint32_t sector = PsxCDClock / 2; // a sector at double speed
    for (uint32_t mult : {1, 2, 5, 10}) {
        SCOPED_TRACE(mult);
        psxHwReset();
        PsxCycleMult = mult;
        r.interrupt = 0;
        r.cycle = 100; // run, not yet reported
        psxIntState.last_cycles = 0;
        psxEventSchedule(EVENT_GPUDMA, sector);
        EXPECT_EQ(r.intCycle[EVENT_GPUDMA.stamp], 100 * mult);
        psxIntState.last_cycles = 100;
        update_hw(100 * mult);
        psxMemRead32(HW_IREG); // stalls the guest: time passes
        update_hw(sector - 1 - PSX_IO_READ_CYCLES);
        EXPECT_TRUE(r.interrupt & EVENT_GPUDMA.bit) << "not yet";
        update_hw(1);
        EXPECT_FALSE(r.interrupt & EVENT_GPUDMA.bit) << "due";
    }
}

// Interrupt test at the end of update_hw.
class InterruptTest : public CountersTest {
  protected:
    static constexpr uint32_t PC = 0x80010040;
    void SetUp() override {
        CountersTest::SetUp();
        r.pc = PC;
        r.cp0[CP0_STATUS] = 0x401;
        psxHwStore32(HW_IREG, IRQ_RCNT2);
    }
    bool taken() const { return r.pc == 0x80000080; }
};

TEST_F(InterruptTest, MaskWriteHasTheNextUpdateTakeIt) {
    psxMemWrite32(HW_IMASK, IRQ_RCNT2);
    EXPECT_FALSE(taken());
    update_hw(0);
    ASSERT_TRUE(taken());
    EXPECT_EQ(r.cp0[CP0_EPC], PC);
    EXPECT_EQ(r.cp0[CP0_CAUSE], 0x400u);
    EXPECT_EQ(r.cp0[CP0_STATUS] & 0x3f, 0x04u); // interrupts off in the handler
    EXPECT_EQ(r.interrupt, 0u);
}

TEST_F(InterruptTest, NotTakenWithoutAllConditions) {
    struct Case {
        const char *name;
        uint32_t status, imask, interrupt;
    } cases[] = {
        {"no test requested", 0x401, IRQ_RCNT2, 0},
        {"interrupts disabled", 0x400, IRQ_RCNT2, EVENT_TESTIRQ},
        {"hardware line masked", 0x001, IRQ_RCNT2, EVENT_TESTIRQ},
        {"source masked", 0x401, IRQ_RCNT1, EVENT_TESTIRQ},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        r.cp0[CP0_STATUS] = c.status;
        psxHwStore32(HW_IMASK, c.imask);
        r.interrupt = c.interrupt;
        update_hw(0);
        EXPECT_FALSE(taken());
        EXPECT_EQ(r.interrupt, 0u);
    }
}

TEST_F(InterruptTest, PendingInterruptWaitsForTheNextVerticalBlank) {
    r.cp0[CP0_STATUS] = 0x400;
    psxMemWrite32(HW_IMASK, IRQ_RCNT2);
    update_hw(100);
    EXPECT_FALSE(taken());

    r.cp0[CP0_STATUS] = 0x401; // re-enabled: not tested again yet
    update_hw(100);
    EXPECT_FALSE(taken());
    update_hw(PsxNTSCClock);
    EXPECT_TRUE(taken());
}

TEST_F(CountersTest, BlockDispatchReportsOnceMoreThan100CyclesAreCharged) {
    psxBranchTestCycles(1000, 0x80010000); // empties the running sum
    psxRcntInit();
    r.cycle = 0;
    psxBranchTestCycles(60, 0x80010100);
    EXPECT_EQ(r.pc, 0x80010100u);
    EXPECT_EQ(r.cycle, 60u);
    EXPECT_EQ(psxTime, 0u);
    psxBranchTestCycles(40, 0x80010200);
    EXPECT_EQ(psxTime, 0u); // 100 is not more than 100
    psxBranchTestCycles(1, 0x80010300);
    EXPECT_EQ(psxTime, 101u);
    EXPECT_EQ(r.cycle, 101u);
    EXPECT_EQ(r.pc, 0x80010300u);
}

TEST_F(CountersTest, FreezeBlocks) {
    const std::string path = ::testing::TempDir() + "hw_freeze.gz";
    psxMemWrite16(HW_RCNT_TARGET(0), 0x1234);
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(psxHwFreeze(f, 1), 0);
    EXPECT_EQ(psxRcntFreeze(f, 1), 0);
    gzclose(f);

    f = gzopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t bytes[4096 + 4080 + 1];
    EXPECT_EQ(gzread(f, bytes, sizeof bytes), 4096 + 4080);
    gzclose(f);
    for (int i = 0; i < 4096; i++)
        if (bytes[i] != 0) FAIL() << "hardware block byte " << i;
    EXPECT_EQ(le_load32(bytes + 4096), 0x1234u);
    for (int i = 4100; i < 4096 + 4080; i++)
        if (bytes[i] != 0) FAIL() << "counter block byte " << i;

    f = gzopen(path.c_str(), "rb");
    EXPECT_EQ(psxHwFreeze(f, 0), 0);
    EXPECT_EQ(psxRcntFreeze(f, 0), 0);
    EXPECT_EQ(psxRcntFreeze(f, 0), -1); // the file ends here
    gzclose(f);
    std::remove(path.c_str());
}

} // namespace
