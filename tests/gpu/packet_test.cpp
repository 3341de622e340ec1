// Packet assembly: the length of every command's packet and when its handler
// runs.
#include "gpu_fixture.h"

namespace {

using PacketTest = GpuTest;

// Packet lengths by command byte, first word included.
int expectedWords(int cmd) {
    struct Range {
        int first, last, words;
    } ranges[] = {
        {0x02, 0x02, 3}, {0x20, 0x23, 4}, {0x24, 0x27, 7}, {0x28, 0x2B, 5},  {0x2C, 0x2F, 9},
        {0x30, 0x33, 6}, {0x34, 0x37, 9}, {0x38, 0x3B, 8}, {0x3C, 0x3F, 12}, {0x40, 0x43, 3},
        {0x48, 0x4F, 4}, {0x50, 0x53, 4}, {0x58, 0x5F, 5}, {0x60, 0x63, 3},  {0x64, 0x67, 4},
        {0x68, 0x6B, 2}, {0x6C, 0x6F, 3}, {0x70, 0x73, 2}, {0x74, 0x77, 3},  {0x78, 0x7B, 2},
        {0x7C, 0x7F, 3}, {0x80, 0x80, 4}, {0xA0, 0xA0, 3}, {0xC0, 0xC0, 3},
    };
    for (const Range &r : ranges)
        if (cmd >= r.first && cmd <= r.last) return r.words;
    return 1;
}

TEST_F(PacketTest, EveryCommandWaitsForItsPacketLength) {
    for (int cmd = 0; cmd < 256; cmd++) {
        PacketCount = 0;
        // A zero first word keeps positions and sizes at 0, so a handler that
        // runs draws nothing.
        GPU_writeData(uint32_t(cmd) << 24);
        EXPECT_EQ(PacketCount, expectedWords(cmd) - 1) << std::hex << "command 0x" << cmd;
    }
}

TEST_F(PacketTest, HandlerRunsOnTheLastWordOnly) {
    vram(0, 0) = 0x1234;
    // Move of one pixel from (0, 0) to (5, 0), word by word.
    const uint32_t packet[] = {0x80000000, 0x00000000, 0x00000005, 0x00010001};
    for (int i = 0; i < 3; i++) {
        GPU_writeData(packet[i]);
        EXPECT_EQ(vram(5, 0), 0) << "after word " << i;
    }
    GPU_writeData(packet[3]);
    EXPECT_EQ(vram(5, 0), 0x1234);
    EXPECT_EQ(PacketCount, 0);
}

TEST_F(PacketTest, UnknownCommandsTakeOneWordEach) {
    gp0({0x01000000, 0x81FFFFFF, 0xE7FFFFFF, 0xFFFFFFFF});
    EXPECT_EQ(PacketCount, 0);
    // The next word starts a packet of its own.
    gp0({0x02000000 | 0x0000F8, 0x00000000, 0x00010001});
    EXPECT_EQ(vram(0, 0), 0x001F);
}

TEST_F(PacketTest, DataPortAndBlockRoutinesKeepStatusReadyAndTheDirection) {
    GPU_writeStatus(0x04000002);
    EXPECT_EQ(GPU_GP1 >> 29 & 3, 2u);
    GPU_writeData(0);
    EXPECT_EQ(GPU_GP1 >> 29 & 3, 2u) << "the data port leaves the direction alone";
    EXPECT_EQ(GPU_GP1 & 0x14000000, 0x14000000u);
    uint32_t word = 0;
    GPU_writeDataMem(&word, 1);
    EXPECT_EQ(GPU_GP1 >> 29 & 3, 2u);
    GPU_readDataMem(&word, 1);
    EXPECT_EQ(GPU_GP1 >> 29 & 3, 2u);
    EXPECT_EQ(GPU_GP1 & 0x14000000, 0x14000000u);
}

} // namespace
