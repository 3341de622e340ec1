// The walk of a linked-list DMA chain.
#include "gpu_fixture.h"

#include <vector>

namespace {

class ChainTest : public GpuTest {
  protected:
    std::vector<uint32_t> ram = std::vector<uint32_t>(0x200000 / 4);
    // A node at byte address `at` with its command words, pointing at `next`.
    void node(uint32_t at, uint32_t next, std::initializer_list<uint32_t> words) {
        uint32_t i = at / 4;
        ram[i] = uint32_t(words.size()) << 24 | next;
        for (uint32_t w : words)
            ram[++i & (ram.size() - 1)] = w;
    }
};

TEST_F(ChainTest, FollowsNodesUntilTheTerminator) {
    node(0x100, 0x2000, {0x020000F8, 0});
    node(0x2000, 0x1FFFF0, {0x00010001}); // a packet may span nodes
    node(0x1FFFF0, 0x40, {});
    node(0x40, 0xFFFFFF, {0x020000F8, 4, 0x00010001});
    GPU_writeStatus(0x04000002);
    GPU_dmaChain(ram.data(), 0x100);
    EXPECT_EQ(vram(0, 0), 0x001F);
    EXPECT_EQ(vram(4, 0), 0x001F);
    EXPECT_EQ(GPU_GP1 >> 29 & 3, 2u) << "the DMA direction stays";
    EXPECT_EQ(GPU_GP1 & 0x14000000, 0x14000000u);
}

TEST_F(ChainTest, NodeThatPointsToItselfEndsTheList) {
    node(0x80, 0x80, {});
    node(0x84, 0xFFFFFF, {0x020000F8, 0, 0x00010001});
    GPU_dmaChain(ram.data(), 0x80);
    EXPECT_EQ(vram(0, 0), 0) << "nothing after the first node";
    node(0x80, 0x80, {0x020000F8, 9, 0x00010001});
    GPU_dmaChain(ram.data(), 0x80);
    EXPECT_EQ(vram(9, 0), 0x001F) << "its own words are sent once";
    EXPECT_EQ(PacketCount, 0);
}

TEST_F(ChainTest, StartAtTheTerminatorDoesNothing) {
    // Were 0xFFFFFF read as a node, it would start a packet.
    ram.back() = 0x01FFFFFF;
    ram[0] = 0x80000000;
    GPU_dmaChain(ram.data(), 0xFFFFFF);
    EXPECT_EQ(PacketCount, 0);
}

TEST_F(ChainTest, WordsGoToTheAssemblerEvenDuringALoad) {
    gp0({0xA0000000, 0, 0x00010004});
    node(0, 0xFFFFFF, {0x020000F8, 7, 0x00010001});
    GPU_dmaChain(ram.data(), 0);
    EXPECT_EQ(vram(7, 0), 0x001F);
    EXPECT_GT(FrameToWrite, 0) << "the load still waits for the data port";
}

TEST_F(ChainTest, LoopsEnd) {
    // Two nodes that point at each other, and a ring through addresses
    // beyond RAM, which read the RAM they wrap to.
    node(0x10, 0x20, {});
    node(0x20, 0x10, {});
    GPU_dmaChain(ram.data(), 0x10);
    node(0x1FFFFC, 0x600010, {0x020000F8, 3, 0x00010001}); // its words wrap to the start
    node(0x10, 0xBFFFFC, {});
    GPU_dmaChain(ram.data(), 0x10);
    EXPECT_EQ(vram(3, 0), 0x001F);
    EXPECT_EQ(PacketCount, 0);
}

TEST_F(ChainTest, LoopSendsEachNodeAFewTimesNotUntilTheNodeBound) {
    // Additive semi-transparent pixels count the times their node was sent:
    // a tail into a loop of three nodes, two of which draw.
    gp0({0xE1000020});
    node(0x40, 0x10, {});
    node(0x10, 0x20, {0x62000008, 0x00000000, 0x00010001});
    node(0x20, 0x30, {});
    node(0x30, 0x10, {0x62000008, 0x00000001, 0x00010001});
    GPU_dmaChain(ram.data(), 0x40);
    for (int x : {0, 1}) {
        EXPECT_GE(vram(x, 0), 1) << "every node of the loop is sent";
        EXPECT_LE(vram(x, 0), 4) << "the walk ends within a few rounds";
    }
    EXPECT_EQ(GPU_GP1 >> 29 & 3, 0u);
}

TEST_F(ChainTest, UnalignedNodeAddressesReadTheirWord) {
    node(0x200, 0xFFFFFF, {0x020000F8, 2, 0x00010001});
    GPU_dmaChain(ram.data(), 0x203);
    EXPECT_EQ(vram(2, 0), 0x001F);
}

} // namespace
