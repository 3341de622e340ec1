// GPU selection, the entry points and the save-state record.
#include "gpu/gpu_fixed.h"
#include "gpu_fixture.h"

#include <memory>

namespace {

using EntryTest = GpuTest;

// True when each of the ten slots points at its NEWGPU function.
bool allBound() {
    return GPU_init == NEWGPU_init && GPU_done == NEWGPU_done && GPU_freeze == NEWGPU_freeze &&
           GPU_vSinc == NEWGPU_vSinc && GPU_dmaChain == NEWGPU_dmaChain &&
           GPU_writeDataMem == NEWGPU_writeDataMem && GPU_readDataMem == NEWGPU_readDataMem &&
           GPU_writeData == NEWGPU_writeData && GPU_writeStatus == NEWGPU_writeStatus &&
           GPU_readData == NEWGPU_readData;
}

// True when all ten slots are null.
bool noneBound() {
    return !GPU_init && !GPU_done && !GPU_freeze && !GPU_vSinc && !GPU_dmaChain &&
           !GPU_writeDataMem && !GPU_readDataMem && !GPU_writeData && !GPU_writeStatus &&
           !GPU_readData;
}

TEST_F(EntryTest, SelectionBindsTheSoftwareGpuOnly) {
    EXPECT_TRUE(allBound());
    // The other four slots succeed and register nothing.
    for (int index = 1; index < 5; index++) {
        EXPECT_EQ(GPU_SelectPluggin(index), 1);
        EXPECT_TRUE(allBound()) << index;
    }
    // A rejected index leaves every slot null. Selecting 0 again rebinds them, so each bad index
    // starts from a bound state.
    for (int index : {5, 99, -1}) {
        EXPECT_EQ(GPU_SelectPluggin(index), 0);
        EXPECT_TRUE(noneBound()) << index;
        EXPECT_EQ(GPU_SelectPluggin(0), 1);
    }
    EXPECT_TRUE(allBound());
    EXPECT_EQ(gpuLitT[16 * 32 + 16], 16) << "the lighting table is built";
}

TEST_F(EntryTest, InitResetsTheStatusWord) {
    // All bits set first, so the check shows init writes the whole word rather than only clearing
    // bits.
    GPU_GP1 = 0xFFFFFFFF;
    EXPECT_EQ(GPU_init(), 0);
    EXPECT_EQ(GPU_GP1, 0x14802000u);
    EXPECT_EQ(s_invTable[1], 0x40000000) << "the reciprocal table is built";
}

TEST_F(EntryTest, FreezeSavesAndLoadsStatusAndVram) {
    auto record = std::make_unique<GPUFreeze>();
    // Version 1 is accepted; the next test shows version 2 refused both ways.
    record->version = 1;
    vram(0, 0) = 0x1234;
    vram(1023, 511) = 0x8001;
    // Changes the status from its reset value, so the saved status is a distinct one.
    GPU_writeStatus(0x03000001);
    const uint32_t status = GPU_GP1;
    EXPECT_EQ(GPU_freeze(true, record.get()), 1);
    EXPECT_EQ(record->status, status);
    EXPECT_EQ(record->vram[0], 0x1234);
    EXPECT_EQ(record->vram[GPU_VRAM_PIXELS - 1], 0x8001);

    // Loading restores these two and nothing else.
    GPU_writeStatus(0x00000000);
    std::fill(std::begin(GPU_FrameBuffer), std::end(GPU_FrameBuffer), 0);
    gp0({0x80000000});
    GPU_writeStatus(0x05000123);
    EXPECT_EQ(GPU_freeze(false, record.get()), 1);
    EXPECT_EQ(GPU_GP1, status);
    EXPECT_EQ(vram(0, 0), 0x1234);
    EXPECT_EQ(vram(1023, 511), 0x8001);
    EXPECT_EQ(PacketCount, 3);
    EXPECT_EQ(DisplayArea.x, 0x123);
}

TEST_F(EntryTest, FreezeRejectsAWrongVersionOrNoRecord) {
    auto record = std::make_unique<GPUFreeze>();
    record->version = 2;
    record->status = 0xABCD;
    record->vram[5] = 0x5555;
    const uint32_t status = GPU_GP1;
    // A rejected call copies nothing either way: the status, VRAM and record all keep their
    // values.
    EXPECT_EQ(GPU_freeze(false, record.get()), 0);
    EXPECT_EQ(GPU_freeze(true, record.get()), 0);
    EXPECT_EQ(GPU_freeze(true, nullptr), 0);
    EXPECT_EQ(GPU_freeze(false, nullptr), 0);
    EXPECT_EQ(GPU_GP1, status);
    EXPECT_EQ(vram(5, 0), 0);
    EXPECT_EQ(record->status, 0xABCDu);
}

} // namespace
