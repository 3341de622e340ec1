// The status bits that follow the GPU's drawing time: ready for a command
// (26), ready for a DMA block (28) and the DMA request (25) by the DMA
// direction (29-30).
#include "core/interpreter.h"
#include "core/psxcounters.h"
#include "core/r3000a.h"
#include "gpu/gpu_busy.h"
#include "gpu_fixture.h"

namespace {

struct BusyTest : GpuTest {
    void SetUp() override {
        GpuTest::SetUp();
        psxRegs->cycle = psxIntState.last_cycles; // no instructions pending
        psxTime = 1000;
        GPU_writeStatus(0x01000000);
    }
    void TearDown() override { psxTime = 0; }
    // Bits 25, 26 and 28 of the status as read now, as "25 26 28" digits.
    static int bits() {
        const uint32_t s = gpuReadStatus();
        return int((s >> 25) & 1) * 100 + int((s >> 26) & 1) * 10 + int((s >> 28) & 1);
    }
    // A 128 x 128 rectangle: 16384 pixels, 4096 cycles.
    static void rect() { gp0({0x60800000, 0, 128 | 128 << 16}); }
};

TEST_F(BusyTest, ReadyAndRequestBitsBeforeDuringAndAfterDrawing) {
    struct Case {
        uint32_t direction;
        int rects;
        int before, during, waiting, after; // waiting: when the first ends
    } cases[] = {
        // One command: the GPU draws, its FIFO is empty.
        {0, 1, 11, 1, 11, 11},
        {2, 1, 111, 101, 111, 111},
        // Two: the second waits in the FIFO while the first is drawn.
        {0, 2, 11, 0, 1, 11},
        {1, 2, 111, 100, 101, 111}, // the FIFO never fills
        {2, 2, 111, 0, 101, 111},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << ", " << c.rects);
        psxTime += 1000000;
        GPU_writeStatus(0x04000000 | c.direction);
        EXPECT_EQ(bits(), c.before);
        const uint64_t start = psxTime;
        for (int i = 0; i < c.rects; i++)
            rect();
        psxTime = start + 10;
        EXPECT_EQ(bits(), c.during);
        psxTime = start + 4096;
        EXPECT_EQ(bits(), c.waiting);
        psxTime = start + 4096 * c.rects;
        EXPECT_EQ(bits(), c.after);
    }
}

TEST_F(BusyTest, DirectionThreeRequestsWhileAStoreIsReady) {
    GPU_writeStatus(0x04000003);
    EXPECT_EQ(gpuReadStatus() >> 25 & 1, 0u);
    gp0({0xC0000000, 0, 0x00010002});
    EXPECT_EQ(gpuReadStatus() >> 25 & 1, 1u);
    GPU_readData();
    EXPECT_EQ(gpuReadStatus() >> 25 & 1, 0u);
}

TEST_F(BusyTest, ClearingAndResetEndTheDrawing) {
    for (uint32_t command : {0x01000000u, 0x00000000u}) {
        SCOPED_TRACE(command);
        rect();
        rect();
        EXPECT_EQ(bits(), 0);
        GPU_writeStatus(command);
        EXPECT_EQ(bits(), 11);
    }
    // GP1 0x02 (acknowledge) does not.
    rect();
    GPU_writeStatus(0x02000000);
    EXPECT_EQ(bits() % 100 / 10, 0);
}

TEST_F(BusyTest, FillsAndSpritesCountAndTheBacklogIsBounded) {
    gp0({0x02000000, 0, 64 | 64 << 16}); // 4096 pixels: 1024 cycles
    psxTime += 1023;
    EXPECT_EQ(bits() % 100 / 10, 0);
    psxTime += 1;
    EXPECT_EQ(bits() % 100 / 10, 1);
    gp0({0xE1000101, 0x65000000, 0, 0, 32 | 32 << 16}); // 1024 pixels: 256 cycles
    psxTime += 255;
    EXPECT_EQ(bits() % 100 / 10, 0);
    psxTime += 1;
    EXPECT_EQ(bits() % 100 / 10, 1);
    // A screen of fills many times over: busy for at most GPU_BUSY_MAX.
    const uint64_t start = psxTime;
    for (int i = 0; i < 100; i++)
        gp0({0x02000000, 0, 1023 | 511 << 16});
    psxTime = start + GPU_BUSY_MAX - 1;
    EXPECT_EQ(bits() % 100 / 10, 0);
    psxTime = start + GPU_BUSY_MAX;
    EXPECT_EQ(bits(), 11);
}

TEST_F(BusyTest, AnIdleGpuStaysIdleAcrossTheClockWrapping) {
    // A clock set back (a state loaded) finds the GPU idle.
    psxTime = 5000000;
    rect();
    psxTime = 1000;
    EXPECT_EQ(bits(), 11);
    rect();
    for (uint32_t step = 0; step < 8; step++) {
        psxTime += 0x40000000; // a quarter of the clock per frame
        gpuBusyFrame();
        EXPECT_EQ(bits(), 11) << step;
    }
}

} // namespace
