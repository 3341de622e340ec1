// The sound-unit store: registers, the data port and the state blob.
#include "core/le.h"
#include "hw_fixture.h"

#include <memory>

namespace {

using SpuTest = HwTest;

void setMode(uint16_t mode) {
    psxMemWrite16(
        SPU_REG_CONTROL,
        static_cast<uint16_t>((psxMemRead16(SPU_REG_CONTROL) & ~SPU_CNT_MODE) | mode << 4));
}

// Manual writes: halfwords wait in the FIFO until the mode is manual write,
// then go to sound RAM at the transfer address, which advances and wraps;
// the register keeps the value written.
TEST_F(SpuTest, ManualWritesGoThroughTheFifo) {
    setMode(SPU_MODE_STOP);
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0x1000);
    for (uint16_t v : {0x1111, 0x2222, 0x3333})
        psxMemWrite16(SPU_REG_DATA, v);
    EXPECT_EQ(spu_sbaddr, 0x8000);
    EXPECT_EQ(le_load16(spumem + 0x8000), 0);
    setMode(SPU_MODE_MANUAL_WRITE);
    EXPECT_EQ(spu_sbaddr, 0x8006);
    EXPECT_EQ(psxMemRead16(SPU_REG_TRANSFER_ADDRESS), 0x1000);
    EXPECT_EQ(le_load16(spumem + 0x8002), 0x2222);
    EXPECT_EQ(psxMemRead16(SPU_REG_STATUS) & SPU_STAT_BUSY, 0);
    // In manual-write mode each halfword goes at once; the port reads back
    // the last value written and moves nothing.
    psxMemWrite16(SPU_REG_DATA, 0x4444);
    EXPECT_EQ(le_load16(spumem + 0x8006), 0x4444);
    EXPECT_EQ(psxMemRead16(SPU_REG_DATA), 0x4444);
    EXPECT_EQ(spu_sbaddr, 0x8008);

    // The last halfword of sound RAM, then its first.
    spu_sbaddr = 0x7fffe;
    psxMemWrite16(SPU_REG_DATA, 0xabcd);
    EXPECT_EQ(spu_sbaddr, 0);
    psxMemWrite16(SPU_REG_DATA, 0x1234);
    EXPECT_EQ(le_load16(spumem + 0x7fffe), 0xabcd);
    EXPECT_EQ(le_load16(spumem), 0x1234);

    // The FIFO holds 32 halfwords; more are dropped.
    setMode(SPU_MODE_STOP);
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0x200);
    for (uint16_t i = 0; i < 40; i++)
        psxMemWrite16(SPU_REG_DATA, static_cast<uint16_t>(0x100 + i));
    setMode(SPU_MODE_MANUAL_WRITE);
    EXPECT_EQ(spu_sbaddr, 0x1000 + 64);
    EXPECT_EQ(le_load16(spumem + 0x1000 + 62), 0x11f);
}

// SPUSTAT: bits 0-5 follow SPUCNT, bits 7-9 the transfer mode's DMA
// requests, bit 10 a DMA transfer; writes to it are dropped.
TEST_F(SpuTest, StatusFollowsControlAndTransfers) {
    struct Case {
        uint16_t cnt, stat;
    } cases[] = {
        {0x003f, 0x02bf}, {0x0000, 0x0000}, {0x0015, 0x0015}, {0x002a, 0x01aa},
        {0xc010, 0x0010}, {0x0020, 0x01a0}, {0x0030, 0x02b0},
    };
    for (const Case &c : cases) {
        psxMemWrite16(SPU_REG_CONTROL, c.cnt);
        EXPECT_EQ(psxMemRead16(SPU_REG_STATUS), c.stat) << c.cnt;
        EXPECT_EQ(psxMemRead16(SPU_REG_CONTROL), c.cnt);
    }
    psxMemWrite16(SPU_REG_STATUS, 0xffff);
    EXPECT_EQ(psxMemRead16(SPU_REG_STATUS), 0x02b0);
    SPU_setDMABusy(true);
    EXPECT_EQ(psxMemRead16(SPU_REG_STATUS), 0x06b0);
    SPU_setDMABusy(false);
}

TEST_F(SpuTest, TransferControlReadsBackAsWritten) {
    for (uint16_t v : {0x0000, 0xffff, 0x5555, 0xaaaa, 0x0004}) {
        psxMemWrite16(SPU_REG_TRANSFER_CONTROL, v);
        EXPECT_EQ(psxMemRead16(SPU_REG_TRANSFER_CONTROL), v);
    }
}

// A transfer that touches the IRQ address's 8-byte unit raises IRQ9 when
// SPUCNT enables it (bits 15 and 6); clearing bit 6 acknowledges.
TEST_F(SpuTest, TransfersRaiseTheInterruptAtTheIrqAddress) {
    struct Case {
        const char *name;
        uint16_t cnt, irqAddress, transferAddress, halfwords;
        bool raised;
    } cases[] = {
        {"first halfword", 0xc050, 0x100, 0x100, 1, true},
        {"reaches the unit", 0xc050, 0x100, 0xff, 5, true},
        {"just before", 0xc050, 0x100, 0xff, 4, false},
        {"just after", 0xc050, 0x100, 0x101, 4, false},
        {"wraps around sound RAM", 0xc050, 0x0, 0xffff, 5, true},
        {"interrupt disabled", 0x8010, 0x100, 0x100, 1, false},
        {"sound unit off", 0x4050, 0x100, 0x100, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        psxHwStore32(HW_IREG, 0);
        psxMemWrite16(SPU_REG_CONTROL, 0);
        psxMemWrite16(SPU_REG_IRQ_ADDRESS, c.irqAddress);
        psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, c.transferAddress);
        psxMemWrite16(SPU_REG_CONTROL, c.cnt);
        for (uint16_t i = 0; i < c.halfwords; i++)
            psxMemWrite16(SPU_REG_DATA, i);
        EXPECT_EQ(psxHwLoad32(HW_IREG), c.raised ? IRQ_SPU : 0u);
        EXPECT_EQ(psxMemRead16(SPU_REG_STATUS) & SPU_STAT_IRQ, c.raised ? SPU_STAT_IRQ : 0);
    }
    psxMemWrite16(SPU_REG_CONTROL, 0x8010);
    EXPECT_EQ(psxMemRead16(SPU_REG_STATUS) & SPU_STAT_IRQ, 0);
    // By DMA too.
    psxMemWrite16(SPU_REG_CONTROL, 0xc050);
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0xfe);
    uint16_t buffer[16] = {};
    psxHwStore32(HW_IREG, 0);
    SPU_readDMAMem(buffer, 16);
    EXPECT_EQ(psxHwLoad32(HW_IREG), IRQ_SPU);
}

// The bus: 32-bit accesses are two registers, byte writes at odd
// addresses are dropped.
TEST_F(SpuTest, WordAndByteAccesses) {
    psxMemWrite32(0x1f801c00, 0x22221111);
    EXPECT_EQ(psxMemRead16(0x1f801c00), 0x1111);
    EXPECT_EQ(psxMemRead16(0x1f801c02), 0x2222);
    EXPECT_EQ(psxMemRead32(0x1f801c00), 0x22221111u);
    psxMemWrite8(0x1f801c05, 0x77);
    psxMemWrite8(0x1f801c04, 0x66);
    EXPECT_EQ(psxMemRead16(0x1f801c04), 0x0066);
    EXPECT_EQ(psxMemRead8(0x1f801c02), 0x22);
    EXPECT_EQ(psxMemRead8(0x1f801c03), 0x22);
    psxMemWrite16(SPU_REG_CONTROL, 0x0030);
    EXPECT_EQ(psxMemRead32(SPU_REG_TRANSFER_CONTROL) >> 16, 0x02b0u);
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
    psxMemWrite16(SPU_REG_CONTROL, 0x0010);
    psxMemWrite16(SPU_REG_DATA, 0x1234);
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
    // The transfer section: marker, flags, FIFO count and FIFO.
    EXPECT_EQ(le_load32(b + 524816), 0x54555053u);
    EXPECT_EQ(le_load16(b + 524820), 0);
    EXPECT_EQ(le_load16(b + 524822), 0);
    for (uint32_t i = 524816 + 72; i < sizeof blob->bytes; i++)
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

// Transfer state travels in the blob's transfer section; a blob made
// before it (zeros there) loads with none, one with a bad section is refused.
TEST_F(SpuTest, FreezeKeepsTheTransferState) {
    auto blob = std::make_unique<SPUFreeze_t>();
    psxMemWrite16(SPU_REG_CONTROL, 0xc040);
    psxMemWrite16(SPU_REG_DATA, 0x1357);
    psxMemWrite16(SPU_REG_DATA, 0x2468);
    SPU_setDMABusy(true);
    spuTransfer.irq = true;
    SPU_freeze(1, blob.get());
    const uint8_t *t = blob->bytes + SPU_FREEZE_TRANSFER;
    EXPECT_EQ(le_load16(t + 4), 3);
    EXPECT_EQ(le_load16(t + 6), 2);
    EXPECT_EQ(le_load16(t + 10), 0x2468);
    EXPECT_TRUE(SPU_freezeCheck(blob.get()));

    SPU_reset();
    SPU_freeze(0, blob.get());
    EXPECT_EQ(psxMemRead16(SPU_REG_STATUS), 0x0440 | 0x0000);
    EXPECT_EQ(spuTransfer.fifoCount, 2u);
    EXPECT_EQ(spuTransfer.fifo[1], 0x2468);

    // Older files.
    std::memset(blob->bytes + SPU_FREEZE_TRANSFER, 0, SPU_FREEZE_TRANSFER_SIZE);
    EXPECT_TRUE(SPU_freezeCheck(blob.get()));
    SPU_freeze(0, blob.get());
    EXPECT_EQ(psxMemRead16(SPU_REG_STATUS), 0x0000);
    EXPECT_EQ(spuTransfer.fifoCount, 0u);

    // Damaged ones.
    struct Bad {
        uint32_t offset;
        uint16_t value;
    } bad[] = {{0, 0x1234}, {4, 4}, {6, 33}};
    for (const Bad &c : bad) {
        SPU_freeze(1, blob.get());
        le_store16(blob->bytes + SPU_FREEZE_TRANSFER + c.offset, c.value);
        EXPECT_FALSE(SPU_freezeCheck(blob.get())) << c.offset;
    }
}

} // namespace
