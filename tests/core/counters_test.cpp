// Root counters, the vertical blank, device events and the interrupt test.
#include "core/le.h"
#include "core/psxdma.h"
#include "hw_fixture.h"

#include <string>
#include <vector>

namespace {

class CountersTest : public HwTest {
  protected:
    void SetUp() override {
        HwTest::SetUp();
        Config.spuIrqAlways = 0;
        psxHwReset();
    }
    void TearDown() override {
        Config.palMode = 0;
        HwTest::TearDown();
    }
    static void setCounter(uint32_t n, uint32_t mode, uint32_t target, uint32_t value) {
        psxMemWrite32(HW_RCNT_TARGET(n), target);
        psxMemWrite32(HW_RCNT_MODE(n), mode);
        psxMemWrite16(HW_RCNT_VALUE(n), value);
    }
};

TEST_F(CountersTest, TargetsFollowModeAndTargetWrites) {
    struct Case {
        const char *name;
        int width;
        bool targetFirst;
        uint32_t mode, target, expected;
    } cases[] = {
        {"16-bit, target 0", 16, true, 0x0008, 0, 0xffff},
        {"32-bit, target 0", 32, true, 0x0008, 0, 0},
        {"16-bit target", 16, true, 0x0008, 100, 100},
        {"target written last", 16, false, 0x0008, 100, 100},
        {"32-bit target written last", 32, false, 0x0008, 0x00010064, 100},
        {"target inactive", 32, true, 0x0010, 100, 0xffff},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t n = 0; n < 3; n++) {
            psxHwReset();
            auto write = [&](uint32_t a, uint32_t v) {
                if (c.width == 16)
                    psxMemWrite16(a, v);
                else
                    psxMemWrite32(a, v);
            };
            if (c.targetFirst) write(HW_RCNT_TARGET(n), c.target);
            write(HW_RCNT_MODE(n), c.mode);
            if (!c.targetFirst) write(HW_RCNT_TARGET(n), c.target);
            EXPECT_EQ(psxCounters.target[n], c.expected) << "counter " << n;
        }
    }
}

TEST_F(CountersTest, CountingByMode) {
    struct Case {
        const char *name;
        uint32_t n, mode, target, value, cycles;
        uint32_t after, ireg;
    } cases[] = {
        {"eighth rate wraps at the target", 0, 0x0018, 100, 95, 48, 0, IRQ_RCNT0},
        {"eighth rate below the target", 0, 0x0018, 100, 95, 32, 99, 0},
        {"full rate", 0, 0x0118, 100, 95, 4, 99, 0},
        {"full rate reaches the target", 0, 0x0118, 100, 95, 5, 0, IRQ_RCNT0},
        {"target without interrupt", 0, 0x0008, 100, 95, 48, 0, 0},
        {"interrupt by bit 6", 0, 0x0048, 100, 95, 48, 0, IRQ_RCNT0},
        {"no target: wraps at 0xffff", 0, 0x0100, 0, 0xfff0, 0x20, 0, 0},
        {"already past the target", 0, 0x0118, 100, 200, 10, 210, 0},
        {"counter 1 at full rate", 1, 0x0000, 0, 10, 1000, 1010, 0},
        {"counter 1 at the target", 1, 0x0018, 1000, 10, 990, 0, IRQ_RCNT1},
        {"hblank: at most one per call", 1, 0x0100, 0, 10, 500000, 11, 0},
        {"hblank: not yet", 1, 0x0100, 0, 10, 2151, 10, 0},
        {"hblank reaches the target", 1, 0x0158, 5, 4, 3000, 0, IRQ_RCNT1},
        {"counter 2 stopped", 2, 0x0001, 0, 7, 1000, 7, 0},
        {"counter 2 at an eighth", 2, 0x0200, 0, 0, 80, 10, 0},
        {"counter 2 at full rate", 2, 0x0000, 0, 0, 80, 80, 0},
        {"counter 2 at the target", 2, 0x0058, 50, 0, 50, 0, IRQ_RCNT2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        psxHwReset();
        setCounter(c.n, c.mode, c.target, c.value);
        update_hw(c.cycles);
        EXPECT_EQ(psxMemRead16(HW_RCNT_VALUE(c.n)), c.after);
        EXPECT_EQ(psxHwLoad32(HW_IREG), c.ireg);
    }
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
        {0, {564479}, 0}, {0, {564479, 1}, 1}, {0, {564480}, 1},     {0, {300000, 300000}, 1},
        {1, {677375}, 0}, {1, {677376}, 1},    {0, {564480 * 2}, 1}, // the excess is dropped
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reports));
        psxHwReset();
        Config.palMode = c.pal;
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
    EXPECT_EQ(psxCounters.frameCycles, 0u);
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
        r.cycle = c.scheduledAt;
        psxEventSchedule(c.event, c.delay);
        r.cycle = c.now;
        update_hw(0);
        EXPECT_EQ((r.interrupt & c.event.bit) == 0, c.fires);
        const uint32_t raised = c.event.bit == EVENT_SIO.bit ? IRQ_SIO : IRQ_DMA;
        EXPECT_EQ((psxHwLoad32(HW_IREG) & raised) != 0, c.fires);
        if (c.event.bit == EVENT_GPUDMA.bit) {
            EXPECT_EQ(psxHwLoad32(HW_DMA_CHCR(2)), c.fires ? 0u : 0x01000201u);
        }
    }
    Config.sioIrqAlways = 0;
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
    EXPECT_EQ(psxCounters.frameCycles, 0u);
    psxBranchTestCycles(40, 0x80010200);
    EXPECT_EQ(psxCounters.frameCycles, 0u); // 100 is not more than 100
    psxBranchTestCycles(1, 0x80010300);
    EXPECT_EQ(psxCounters.frameCycles, 101u);
    EXPECT_EQ(r.cycle, 101u);
    EXPECT_EQ(r.pc, 0x80010300u);
}

TEST_F(CountersTest, FreezeBlocks) {
    const std::string path = ::testing::TempDir() + "hw_freeze.gz";
    psxCounters.target[0] = 0x1234;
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

    psxCounters.target[0] = 0;
    f = gzopen(path.c_str(), "rb");
    EXPECT_EQ(psxHwFreeze(f, 0), 0);
    EXPECT_EQ(psxRcntFreeze(f, 0), 0);
    EXPECT_EQ(psxRcntFreeze(f, 0), -1); // the file ends here
    gzclose(f);
    EXPECT_EQ(psxCounters.target[0], 0x1234u);
    std::remove(path.c_str());
}

} // namespace
