// The sound-unit store: registers, the data port and the state blob.
#include "core/le.h"
#include "hw_fixture.h"

#include <memory>

namespace {

using SpuTest = HwTest;

TEST_F(SpuTest, DataPortWritesAndReadsAtTheTransferAddress) {
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0x1000);
    for (uint16_t v : {0x1111, 0x2222, 0x3333})
        psxMemWrite16(SPU_REG_DATA, v);
    EXPECT_EQ(spu_sbaddr, 0x8006);
    EXPECT_EQ(psxMemRead16(SPU_REG_TRANSFER_ADDRESS), 0x1000);
    EXPECT_EQ(le_load16(spumem + 0x8002), 0x2222);

    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0x1000);
    EXPECT_EQ(psxMemRead16(SPU_REG_DATA), 0x1111);
    EXPECT_EQ(psxMemRead16(SPU_REG_DATA), 0x2222);
    EXPECT_EQ(spu_sbaddr, 0x8004);

    // The last halfword of sound RAM, then its first.
    spu_sbaddr = 0x7fffe;
    psxMemWrite16(SPU_REG_DATA, 0xabcd);
    EXPECT_EQ(spu_sbaddr, 0);
    psxMemWrite16(SPU_REG_DATA, 0x1234);
    EXPECT_EQ(le_load16(spumem + 0x7fffe), 0xabcd);
    EXPECT_EQ(le_load16(spumem), 0x1234);
    spu_sbaddr = 0x7fffe;
    EXPECT_EQ(psxMemRead16(SPU_REG_DATA), 0xabcd);
    EXPECT_EQ(spu_sbaddr, 0);
}

TEST_F(SpuTest, RegistersLiveInTheStoreNotInTheIoPage) {
    psxMemWrite16(0x1f801c00, 0x1234);
    psxMemWrite16(0x1f801dfe, 0x5678);
    EXPECT_EQ(spureg[0], 0x1234);
    EXPECT_EQ(spureg[255], 0x5678);
    EXPECT_EQ(psxMemRead16(0x1f801c00), 0x1234);
    EXPECT_EQ(psxMemRead16(0x1f801dfe), 0x5678);
    EXPECT_EQ(psxHwLoad16(0x1f801c00), 0);
}

TEST_F(SpuTest, WithoutSoundRamNothingIsTransferred) {
    SPU_shutdown();
    psxMemWrite16(SPU_REG_DATA, 0x1234);
    EXPECT_EQ(psxMemRead16(SPU_REG_DATA), 0);
    uint16_t buffer[4] = {1, 2, 3, 4};
    SPU_writeDMAMem(buffer, 4);
    SPU_readDMAMem(buffer, 4);
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(SpuTest, FreezeBlobLayout) {
    auto blob = std::make_unique<SPUFreeze_t>();
    std::memset(blob->bytes, 0xee, sizeof blob->bytes);
    EXPECT_EQ(SPU_freeze(2, blob.get()), 1);
    EXPECT_EQ(le_load32(blob->bytes + 12), 557616u);
    EXPECT_EQ(blob->bytes[0], 0xee); // the size query fills in the size only

    spu_sbaddr = 0x12344;
    spureg[0] = 0x0102;
    spureg[255] = 0xa0b0;
    spumem[0] = 0x11;
    spumem[SPU_RAM_SIZE - 1] = 0x22;
    EXPECT_EQ(SPU_freeze(1, blob.get()), 1);
    const uint8_t *b = blob->bytes;
    EXPECT_EQ(le_load32(b), 0x12344u);
    for (int i = 4; i < 12; i++)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(le_load16(b + 16), 0x0102);
    EXPECT_EQ(le_load16(b + 16 + 510), 0xa0b0);
    EXPECT_EQ(b[528], 0x11);
    EXPECT_EQ(b[528 + 524287], 0x22);
    for (uint32_t i = 524816; i < sizeof blob->bytes; i++)
        if (b[i] != 0) FAIL() << "reserved byte " << i;

    spu_sbaddr = 0;
    spureg[0] = 0;
    std::memset(spumem, 0, SPU_RAM_SIZE);
    EXPECT_EQ(SPU_freeze(0, blob.get()), 1);
    EXPECT_EQ(spu_sbaddr, 0x12344);
    EXPECT_EQ(spureg[0], 0x0102);
    EXPECT_EQ(spumem[SPU_RAM_SIZE - 1], 0x22);

    // A transfer address from a damaged file stays even and inside sound RAM.
    le_store32(blob->bytes, 0x12345679);
    SPU_freeze(0, blob.get());
    EXPECT_EQ(spu_sbaddr, 0x45678);
}

} // namespace
