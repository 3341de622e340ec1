// VRAM loads and stores through the data port and block DMA, and the abort
// commands.
#include "gpu_fixture.h"

#include <vector>

namespace {

using TransferTest = GpuTest;

uint32_t rect(int x, int y) {
    return uint32_t(y) << 16 | uint32_t(x);
}

TEST_F(TransferTest, LoadOfThreePixelsIgnoresTheLastHighHalf) {
    gp0({0xA0000000, rect(10, 20), rect(3, 1)});
    EXPECT_TRUE(transferBit());
    gp0({0x22221111, 0x44443333});
    EXPECT_EQ(vram(10, 20), 0x1111);
    EXPECT_EQ(vram(11, 20), 0x2222);
    EXPECT_EQ(vram(12, 20), 0x3333);
    EXPECT_EQ(vram(13, 20), 0) << "the high half after the last pixel is not stored";
    EXPECT_EQ(FrameToWrite, 0);
    EXPECT_FALSE(transferBit());
    EXPECT_EQ(PacketCount, 0) << "and is not taken as a command either";
}

TEST_F(TransferTest, LoadIsCutAtTheBottomAndTheRestIsCommands) {
    gp0({0xA0000000, rect(0, 500), rect(2, 20)});
    for (int row = 0; row < 12; row++)
        GPU_writeData(0x80008000 | uint32_t(row));
    EXPECT_EQ(vram(0, 511), 0x800B);
    EXPECT_EQ(FrameToWrite, 0);
    EXPECT_FALSE(transferBit());
    // The thirteenth row of data is a fill command.
    gp0({0x020000F8, rect(0, 0), rect(1, 1)});
    EXPECT_EQ(vram(0, 0), 0x001F);
}

TEST_F(TransferTest, LoadDropsColumnsRightOfVram) {
    gp0({0xA0000000, rect(1022, 3), rect(4, 2)});
    gp0({0x00020001, 0x00040003, 0x00060005, 0x00080007});
    EXPECT_EQ(vram(1022, 3), 1);
    EXPECT_EQ(vram(1023, 3), 2);
    EXPECT_EQ(vram(1022, 4), 5);
    EXPECT_EQ(vram(1023, 4), 6);
    EXPECT_EQ(vram(0, 4), 0) << "column 1024 is not the next row";
    EXPECT_EQ(vram(1, 4), 0);
    EXPECT_EQ(vram(0, 5), 0);
    EXPECT_FALSE(transferBit());
}

TEST_F(TransferTest, BlockDmaEndingMidLoadContinuesAtTheSamePixel) {
    gp0({0xA0000000, rect(0, 0), rect(3, 2)});
    uint32_t first[] = {0x00020001, 0x00040003};
    GPU_writeDataMem(first, 2);
    EXPECT_GT(FrameToWrite, 0);
    EXPECT_TRUE(transferBit());
    // The rest of the load, a fill packet after it, and a second load whose
    // pixels follow in the same block.
    uint32_t second[] = {0x00060005, 0x020000F8,  rect(8, 8), rect(1, 1),
                         0xA0000000, rect(20, 0), rect(1, 1), 0x0000ABCD};
    GPU_writeDataMem(second, 8);
    const uint16_t expected[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(vram(x, y), expected[y][x]) << x << "," << y;
    EXPECT_EQ(vram(8, 8), 0x001F);
    EXPECT_EQ(vram(20, 0), 0xABCD);
    EXPECT_FALSE(transferBit());
}

// A 2 x 2 load over pixels with and without bit 15, under each of the four
// mask settings, through the data port and through block DMA.
TEST_F(TransferTest, LoadsObeyTheMaskSettings) {
    const uint16_t before[4] = {0x1234, 0x9234, 0x0000, 0x8000};
    const uint32_t data[2] = {0x0BBB0AAA, 0x0DDD8CCC};
    struct Case {
        uint32_t e6;
        uint16_t after[4];
    } cases[] = {
        {0xE6000000, {0x0AAA, 0x0BBB, 0x8CCC, 0x0DDD}}, // as loaded
        {0xE6000001, {0x8AAA, 0x8BBB, 0x8CCC, 0x8DDD}}, // set
        {0xE6000002, {0x0AAA, 0x9234, 0x8CCC, 0x8000}}, // check
        {0xE6000003, {0x8AAA, 0x9234, 0x8CCC, 0x8000}}, // both
    };
    for (bool dma : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (dma ? "block DMA " : "data port ") << std::hex << c.e6);
            for (int i = 0; i < 4; i++)
                vram(100 + i % 2, 7 + i / 2) = before[i];
            uint32_t block[] = {c.e6, 0xA0000000, rect(100, 7), rect(2, 2), data[0], data[1]};
            if (dma)
                GPU_writeDataMem(block, 6);
            else
                gp0({block[0], block[1], block[2], block[3], block[4], block[5]});
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(vram(100 + i % 2, 7 + i / 2), c.after[i]) << "pixel " << i;
            EXPECT_FALSE(transferBit());
        }
    }
}

// Each load of a block follows the settings of the 0xE6 before it.
TEST_F(TransferTest, MaskSettingsChangedBetweenLoadsOfOneBlock) {
    vram(0, 0) = vram(0, 1) = 0x8000;
    uint32_t block[] = {0xE6000003, 0xA0000000, rect(1, 0), rect(1, 1), 0x00000001,
                        0xE6000000, 0xA0000000, rect(0, 0), rect(1, 1), 0x00000002,
                        0xE6000002, 0xA0000000, rect(0, 1), rect(2, 1), 0x00050004};
    GPU_writeDataMem(block, int32_t(std::size(block)));
    EXPECT_EQ(vram(1, 0), 0x8001);
    EXPECT_EQ(vram(0, 0), 0x0002);
    EXPECT_EQ(vram(0, 1), 0x8000);
    EXPECT_EQ(vram(1, 1), 0x0005);
}

TEST_F(TransferTest, StoreOfOddWidthEndsAfterExactlyItsPixels) {
    // 3 x 3 pixels: rows end in a low half, a high half and a low half; the
    // last word's high half comes from the start of the row below.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            vram(100 + x, 50 + y) = uint16_t(0x100 * y + x);
    gp0({0xC0000000, rect(100, 50), rect(3, 3)});
    EXPECT_TRUE(transferBit());
    std::vector<uint32_t> words(8, 0xDEADBEEF);
    GPU_readDataMem(words.data(), 8);
    const uint32_t expected[8] = {0x00010000, 0x01000002, 0x01020101, 0x02010200,
                                  0x03000202, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(words[i], expected[i]) << "word " << i;
    EXPECT_EQ(FrameToRead, 0);
    EXPECT_FALSE(transferBit());
    EXPECT_EQ(GPU_readData(), 0x03000202u) << "the latch keeps the last word";
}

TEST_F(TransferTest, StoreThroughTheDataPortAndPastTheLastRow) {
    vram(7, 511) = 0x7FFF;
    gp0({0xC0000000, rect(7, 511), rect(1, 1)});
    EXPECT_EQ(GPU_readData(), 0x00007FFFu) << "the row below VRAM reads as 0";
    EXPECT_FALSE(transferBit());
    vram(0, 0) = 0x1111;
    EXPECT_EQ(GPU_readData(), 0x00007FFFu) << "with nothing pending the latch is returned";
}

TEST_F(TransferTest, BlockReadWithNothingPendingWritesNothing) {
    uint32_t word = 0x12345678;
    GPU_readDataMem(&word, 1);
    EXPECT_EQ(word, 0x12345678u);
}

TEST_F(TransferTest, EmptyRectangleLeavesNothingInProgress) {
    for (uint32_t size : {rect(0, 5), rect(5, 0)}) {
        gp0({0xA0000000, rect(0, 0), size});
        EXPECT_EQ(FrameToWrite, 0);
        EXPECT_FALSE(transferBit());
        GPU_writeData(0x020000F8);
        EXPECT_EQ(PacketCount, 2) << "the next word is a command";
        PacketCount = 0;
    }
}

TEST_F(TransferTest, AbortDropsTheLoadAndAHalfPacket) {
    for (uint32_t abort : {0x01000000u, 0x02000000u}) {
        gp0({0xA0000000, rect(0, 0), rect(4, 4), 0x11111111});
        GPU_writeStatus(abort);
        EXPECT_EQ(FrameToWrite, 0);
        EXPECT_FALSE(transferBit());
        gp0({0x020000F8, rect(0, 0)});
        GPU_writeStatus(abort);
        gp0({0x02000000, rect(0, 0), rect(1, 1)});
        EXPECT_EQ(vram(0, 0), 0) << "the fill starts over; its half packet is gone";
        EXPECT_EQ(vram(1, 0), 0x1111) << "the pixels before the abort stay";
    }
}

TEST_F(TransferTest, ANewTransferEndsThePendingOne) {
    // A store started from a chain while a load is pending takes over the
    // cursor; the load ends with it instead of writing past its rows.
    gp0({0xA0000000, rect(0, 510), rect(2, 2)});
    uint32_t ram[4] = {0x03FFFFFF, 0xC0000000, rect(0, 0), rect(1, 1)};
    GPU_dmaChain(ram, 0);
    EXPECT_EQ(FrameToWrite, 0);
    EXPECT_NE(FrameToRead, 0);
    GPU_readData();
    EXPECT_FALSE(transferBit());
    GPU_writeData(0x020000F8);
    EXPECT_EQ(PacketCount, 2);
}

} // namespace
