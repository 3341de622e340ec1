// DMA starts, completion, and channels 2, 4 and 6.
#include "core/le.h"
#include "core/psxdma.h"
#include "hw_fixture.h"

#include <map>
#include <vector>

namespace {

constexpr uint32_t BUSY = 0x01000000;
// RAM is filled with this word before a transfer, so any word still holding it was never written.
constexpr uint32_t SENTINEL = 0xdeadbeef;

class DmaTest : public HwTest {
  protected:
    void SetUp() override {
        HwTest::SetUp();
        // Clears the interrupt register so each test sees only the completions it causes itself.
        psxHwStore32(HW_IREG, 0);
        // The enable bit is the top bit of each channel's four-bit group: 0x08000000 alone enables
        // channel 6 and 0x00080000 channel 4, as the tests below use.
        psxHwStore32(HW_DPCR, 0x08888888); // every channel enabled
    }
    // What the event does when channel 4's time is up.
    void finishSoundDma() {
        // Clears channel 4's pending event bit before running its completion, so later checks of
        // r.interrupt see no transfer outstanding.
        r.interrupt &= ~EVENT_SPUDMA.bit;
        spuDMAInterrupt();
    }
    // CHCR is written last because that write is what starts the channel, so the address and count
    // must already be in place.
    static void start(uint32_t n, uint32_t madr, uint32_t bcr, uint32_t chcr) {
        psxMemWrite32(HW_DMA_MADR(n), madr);
        psxMemWrite32(HW_DMA_BCR(n), bcr);
        psxMemWrite32(HW_DMA_CHCR(n), chcr);
    }
};

// Control writes: what each channel's CHCR keeps, when a channel starts
// and what a write to a busy channel does.
TEST_F(DmaTest, ControlRegisterBits) {
    struct Case {
        uint32_t channel, written, read;
    } cases[] = {
        // Channel 6 keeps bits 24, 28 and 30 and reads bit 1 as 1.
        {6, 0x70770703, 0x50000002},
        {6, 0x00000000, 0x00000002},
        {6, 0x8e88f8fc, 0x00000002},
        // The others keep their 13 used bits (no start: sync mode 0 untriggered).
        {5, 0xffffffff, 0x71770703},
        {2, 0x8e88f8fc, 0x00000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        // Zeroed first so no busy state left by an earlier case changes what the next write does.
        psxHwStore32(HW_DMA_CHCR(c.channel), 0);
        psxMemWrite32(HW_DMA_CHCR(c.channel), c.written);
        // Worked example: channel 2 given 0x8e88f8fc keeps it ANDed with the mask 0x71770703, and
        // every byte of that is 0; channel 6 given 0x70770703 keeps bits 30 and 28 but drops 29.
        EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(c.channel)), c.read);
    }
    // MADR keeps 24 bits, BCR all 32.
    psxMemWrite32(HW_DMA_MADR(6), 0xffffffff);
    psxMemWrite32(HW_DMA_BCR(6), 0xffffffff);
    EXPECT_EQ(psxMemRead32(HW_DMA_MADR(6)), 0x00ffffffu);
    EXPECT_EQ(psxMemRead32(HW_DMA_BCR(6)), 0xffffffffu);
}

TEST_F(DmaTest, StartNeedsBusyEnableAndInModeZeroTheTrigger) {
    struct Case {
        const char *name;
        uint32_t dpcr, chcr;
        bool runs;
        uint32_t chcrAfter;
    } cases[] = {
        {"triggered", 0x08000000, 0x11000002, true, 0x00000002},
        {"automatic: waits", 0x08000000, 0x01000002, false, 0x01000002},
        {"no start bit", 0x08000000, 0x10000002, false, 0x10000002},
        {"disabled: waits", 0x00000000, 0x11000002, false, 0x11000002},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fillRam(SENTINEL);
        psxHwStore32(HW_DMA_CHCR(6), 0);
        psxMemWrite32(HW_DPCR, c.dpcr);
        start(6, 0x80001000, 1, c.chcr);
        // With a count of 1 the table has one entry, the end marker 0xffffff, at physical 0x1000
        // for the address 0x80001000.
        EXPECT_EQ(ram32(0x1000), c.runs ? 0xffffffu : SENTINEL);
        EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(6)), c.chcrAfter);
    }
}

TEST_F(DmaTest, AWaitingChannelRunsWhenDpcrEnablesIt) {
    fillRam(SENTINEL);
    psxMemWrite32(HW_DPCR, 0);
    start(6, 0x80001000, 2, 0x11000002);
    EXPECT_EQ(ram32(0x1000), SENTINEL);
    psxMemWrite32(HW_DPCR, 0x08000000);
    // A count of 2 from 0x1000: that word points down to 0x0ffc, which holds the end marker; the
    // write to DPCR alone runs the waiting channel.
    EXPECT_EQ(ram32(0x1000), 0x000ffcu);
    EXPECT_EQ(ram32(0x0ffc), 0xffffffu);
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(6)), 0x00000002u);
}

TEST_F(DmaTest, AWriteToABusyChannelTakesEffect) {
    // An automatic-mode start waits; clearing the start bit stops it, and
    // a triggered start runs.
    fillRam(SENTINEL);
    start(6, 0x80001000, 1, 0x01000002);
    psxMemWrite32(HW_DMA_CHCR(6), 0x10000002);
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(6)), 0x10000002u);
    EXPECT_EQ(ram32(0x1000), SENTINEL);
    start(6, 0x80001000, 1, 0x01000002);
    // Setting the trigger bit on a channel already waiting in automatic mode runs it at once and
    // clears both bits 24 and 28.
    psxMemWrite32(HW_DMA_CHCR(6), 0x11000002); // triggered while waiting
    EXPECT_EQ(ram32(0x1000), 0xffffffu);
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(6)), 0x00000002u);
}

TEST_F(DmaTest, CompletionRaisesTheInterruptWhenEnabled) {
    struct Case {
        uint32_t channel, chcr, dicr;
        uint32_t chcrAfter, dicrAfter, ireg;
    } cases[] = {
        {2, 0x01000201, 0x00040000, 0x00000000, 0x04040000, 0x8},
        {2, 0x01000201, 0x00000000, 0x00000000, 0x00000000, 0x0},
        {6, 0x11000002, 0x00400000, 0x00000002, 0x40400000, 0x8},
        {0, 0x01000201, 0x00010000, 0x00000201, 0x01010000, 0x8}, // MDEC input: at once
        {3, 0x11000000, 0x00080000, 0x00000000, 0x08080000, 0x8}, // the trigger clears
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        psxHwStore32(HW_IREG, 0);
        psxHwStore32(HW_DICR, c.dicr);
        r.interrupt = 0;
        // BCR 0x00010001 is one block of one word. DICR's enable for channel n is bit 16+n; on
        // completion the flag at bit 24+n is set, as 0x00040000 becomes 0x04040000 for channel 2,
        // and the DMA interrupt, bit 3, is raised.
        start(c.channel, 0x80010000, 0x00010001, c.chcr);
        EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(c.channel)), c.chcrAfter);
        EXPECT_EQ(psxMemRead32(HW_DICR), c.dicrAfter);
        EXPECT_EQ(psxHwLoad32(HW_IREG), c.ireg);
        // A raised interrupt also requests the interrupt test through EVENT_TESTIRQ; r.interrupt
        // was cleared above so only this case's request shows.
        EXPECT_EQ(r.interrupt, c.ireg ? EVENT_TESTIRQ : 0u);
    }
}

TEST_F(DmaTest, OrderingTableClear) {
    struct Case {
        const char *name;
        uint32_t madr, bcr;
        // Each entry holds the address of the word below it, from MADR down to the last entry,
        // which holds 0xffffff: 0x1010 with 4 gives 0x1010, 0x100c, 0x1008 and then 0x1004 as the
        // end.
        std::map<uint32_t, uint32_t> words; // RAM offset -> value; all else untouched
    } cases[] = {
        {"four entries",
         0x80001010,
         4,
         {{0x1010, 0x100c}, {0x100c, 0x1008}, {0x1008, 0x1004}, {0x1004, 0xffffff}}},
        {"one entry", 0x80002000, 1, {{0x2000, 0xffffff}}},
        {"only the low half counts", 0x80002000, 0xffff0001, {{0x2000, 0xffffff}}},
        {"user segment", 0x00003008, 2, {{0x3008, 0x3004}, {0x3004, 0xffffff}}},
        {"unaligned address", 0x80001013, 2, {{0x1010, 0x100c}, {0x100c, 0xffffff}}},
        {"wraps to the end of RAM",
         0x80000004,
         3,
         {{0x4, 0x0}, {0x0, 0x1ffffc}, {0x1ffffc, 0xffffff}}},
        {"mirror above 2 MiB", 0x80200004, 2, {{0x4, 0x0}, {0x0, 0xffffff}}},
        {"24-bit address", 0x1f800104, 2, {{0x104, 0x100}, {0x100, 0xffffff}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fillRam(SENTINEL);
        // psxH is marked so the check below shows that 0x1f800104, cut to 24 bits and wrapped at 2
        // MiB, lands at RAM offset 0x104 and not in psxH.
        std::memset(psxH, 0x55, 0x400);
        start(6, c.madr, c.bcr, 0x11000002);
        EXPECT_EQ(psxHwLoad32(HW_DMA_CHCR(6)), 0x00000002u);
        // Every RAM word is checked, so a stray write anywhere fails; the loop stops at the first
        // mismatch to keep the output short.
        for (uint32_t a = 0; a < PSX_RAM_SIZE; a += 4) {
            auto it = c.words.find(a);
            const uint32_t want = it == c.words.end() ? SENTINEL : it->second;
            if (ram32(a) != want) {
                ADD_FAILURE() << std::hex << "at " << a << ": " << ram32(a) << ", want " << want;
                break;
            }
        }
        EXPECT_EQ(psxH[0x100], 0x55);
    }
}

TEST_F(DmaTest, OrderingTableOfZeroLengthHas65536Entries) {
    fillRam(SENTINEL);
    // A count of 0 means 65536 entries: from 0x100000 down 65535 words, the last entry sits at
    // 0x100000 - 0x3fffc = 0x0c0004, and 0x0c0000 stays untouched.
    start(6, 0x80100000, 0, 0x11000002);
    EXPECT_EQ(ram32(0x100000), 0x0ffffcu);
    EXPECT_EQ(ram32(0x0c0008), 0x0c0004u);
    EXPECT_EQ(ram32(0x0c0004), 0xffffffu);
    EXPECT_EQ(ram32(0x0c0000), SENTINEL);
}

// One call to a GPU hook: which hook, the pointer it received as an integer, and the word count or
// list address; the defaulted == lets whole call lists be compared.
struct GpuCall {
    const char *what;
    uintptr_t pointer;
    uint32_t value;
    bool operator==(const GpuCall &) const = default;
};
std::vector<GpuCall> gpuCalls;
// What recordChain returns; false stands for a list that does not end.
bool chainEnds = true;

void recordWrite(uint32_t *words, int32_t n) {
    gpuCalls.push_back({"write", reinterpret_cast<uintptr_t>(words), static_cast<uint32_t>(n)});
}
void recordRead(uint32_t *words, int32_t n) {
    gpuCalls.push_back({"read", reinterpret_cast<uintptr_t>(words), static_cast<uint32_t>(n)});
}
bool recordChain(uint32_t *ram, uint32_t address) {
    gpuCalls.push_back({"chain", reinterpret_cast<uintptr_t>(ram), address});
    return chainEnds;
}

TEST_F(DmaTest, GpuTransfersReachTheGpuWithinRam) {
    const uintptr_t ram = reinterpret_cast<uintptr_t>(psxM);
    struct Case {
        const char *name;
        uint32_t madr, bcr, chcr;
        // BCR is block size times count in words: 0x00040010 is 16 x 4 = 64. From 0x1fff00 only
        // 0x100 bytes, 64 words, remain before the end of RAM, so the remaining 192 of 256 start
        // again at offset 0. 0x60000000 cut to 24 bits is offset 0.
        std::vector<GpuCall> calls;
    } cases[] = {
        {"to the GPU", 0x80010000, 0x00040010, 0x01000201, {{"write", ram + 0x10000, 64}}},
        {"wraps at the end of RAM",
         0x801fff00,
         0x00010100,
         0x01000201,
         {{"write", ram + 0x1fff00, 64}, {"write", ram, 192}}},
        {"huge block count",
         0x00000000,
         0xffffffff,
         0x01000201,
         {{"write", ram, PSX_RAM_SIZE / 4}}},
        {"from the GPU", 0xa0100004, 0x00020002, 0x01000200, {{"read", ram + 0x100004, 4}}},
        {"linked list", 0x80123456, 0, 0x01000401, {{"chain", ram, 0x123456}}},
        {"another mode", 0x80010000, 0x00010001, 0x11000001, {}},
        {"24-bit address", 0x60000000, 0x00010001, 0x01000201, {{"write", ram, 1}}},
    };
    GPU_writeDataMem = recordWrite;
    GPU_readDataMem = recordRead;
    GPU_dmaChain = recordChain;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gpuCalls.clear();
        start(2, c.madr, c.bcr, c.chcr);
        EXPECT_EQ(gpuCalls, c.calls);
        EXPECT_EQ(psxHwLoad32(HW_DMA_CHCR(2)), 0u);
    }

    // Without a GPU the transfers complete and touch nothing.
    GPU_writeDataMem = GPU_readDataMem = nullptr;
    GPU_dmaChain = nullptr;
    // One write per direction and the linked-list mode; each must still leave CHCR at 0.
    for (uint32_t chcr : {0x01000201u, 0x01000200u, 0x01000401u}) {
        start(2, 0x80010000, 0x00010001, chcr);
        EXPECT_EQ(psxHwLoad32(HW_DMA_CHCR(2)), 0u);
    }
}

TEST_F(DmaTest, ALoopingGpuListLeavesTheChannelBusyUntilStopped) {
    GPU_dmaChain = recordChain;
    psxHwStore32(HW_DICR, 0x00040000);
    gpuCalls.clear();
    // Reset right after the start so later starts in this test see a list that ends.
    chainEnds = false;
    start(2, 0x80001000, 0, 0x01000401);
    chainEnds = true;
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(2)), 0x01000401u);
    EXPECT_EQ(psxHwLoad32(HW_IREG), 0u);
    EXPECT_EQ(psxHwLoad32(HW_DICR), 0x00040000u);
    // Further writes that keep it busy do not walk the list again.
    psxMemWrite32(HW_DMA_CHCR(2), 0x01000401);
    EXPECT_EQ(gpuCalls.size(), 1u);
    // Stopped by the guest: no interrupt; the next start runs.
    psxMemWrite32(HW_DMA_CHCR(2), 0);
    EXPECT_EQ(psxHwLoad32(HW_IREG), 0u);
    start(2, 0x80001000, 0, 0x01000401);
    EXPECT_EQ(gpuCalls.size(), 2u);
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(2)), 0u);
    EXPECT_EQ(psxHwLoad32(HW_IREG), 0x8u);
}

TEST_F(DmaTest, GpuTransferEndsThroughItsEvent) {
    psxHwStore32(HW_DICR, 0x00040000);
    psxHwStore32(HW_DMA_CHCR(2), 0x01000201);
    // Called directly as the event would be once the transfer's time has passed.
    gpuDMAInterrupt();
    EXPECT_EQ(psxHwLoad32(HW_DMA_CHCR(2)), 0u);
    EXPECT_EQ(psxHwLoad32(HW_DICR), 0x04040000u);
    EXPECT_EQ(psxHwLoad32(HW_IREG), 0x8u);
}

// Channel 4 moves its data at the start and ends after 64 cycles a word.
TEST_F(DmaTest, SoundRamByDma) {
    // Each word differs from its neighbours, so a copy that is shifted or out of order shows in
    // the memcmp.
    for (uint32_t i = 0; i < 64; i++)
        setRam32(0x20000 + 4 * i, 0x01010101u * i ^ 0xa5a5a5a5u);
    // Enables channel 4's interrupt, bit 16 + 4.
    psxHwStore32(HW_DICR, 0x00100000);

    // 8 words x 2 blocks to sound RAM at 0x800.
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0x100);
    // The transfer address 0x100 is in 8-byte units, giving 0x800 in sound RAM; 8 words x 2 blocks
    // is 64 bytes, so the address ends at 0x840.
    start(4, 0x80020000, 0x00020008, 0x01000201);
    EXPECT_EQ(spu_sbaddr, 0x840);
    EXPECT_EQ(std::memcmp(spumem + 0x800, psxM + 0x20000, 64), 0);
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(4)), 0x01000201u); // still running
    EXPECT_EQ(psxMemRead16(SPU_REG_STATUS) & SPU_STAT_BUSY, SPU_STAT_BUSY);
    // The 64 bytes moved leave MADR at 0x20040; the block count falls to 0 while the block size 8
    // stays.
    EXPECT_EQ(psxMemRead32(HW_DMA_MADR(4)), 0x020040u);  // sync mode 1: past the end
    EXPECT_EQ(psxMemRead32(HW_DMA_BCR(4)), 0x00000008u); // block count 0
    EXPECT_EQ(r.interrupt & EVENT_SPUDMA.bit, EVENT_SPUDMA.bit);
    // 16 is the 8 x 2 words moved.
    EXPECT_EQ(r.intCycle[EVENT_SPUDMA.stamp + 1], 16 * DMA_SPU_CYCLES_PER_WORD);
    // A write that keeps it busy does not start it again.
    psxMemWrite32(HW_DMA_CHCR(4), 0x01000201);
    EXPECT_EQ(spu_sbaddr, 0x840);
    finishSoundDma();
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(4)), 0x00000201u);
    EXPECT_EQ(psxMemRead16(SPU_REG_STATUS) & SPU_STAT_BUSY, 0);
    EXPECT_EQ(psxHwLoad32(HW_IREG), 0x8u);

    // Back to 0x30000, sync mode 0: MADR and BCR stay.
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0x100);
    // Sync mode 0 with direction bit 0 reads 16 words back from 0x800, the bytes written above,
    // into 0x30000.
    start(4, 0x80030000, 0x00000010, 0x11000000);
    EXPECT_EQ(spu_sbaddr, 0x840);
    EXPECT_EQ(std::memcmp(psxM + 0x30000, psxM + 0x20000, 64), 0);
    EXPECT_EQ(psxMemRead32(HW_DMA_MADR(4)), 0x030000u);
    EXPECT_EQ(psxMemRead32(HW_DMA_BCR(4)), 0x00000010u);
    // Stopped: no interrupt, the sound unit idle.
    psxHwStore32(HW_IREG, 0);
    // Writing 0 to a running channel stops it: its pending event is dropped and no interrupt is
    // raised.
    psxMemWrite32(HW_DMA_CHCR(4), 0);
    EXPECT_EQ(r.interrupt & EVENT_SPUDMA.bit, 0u);
    EXPECT_EQ(psxMemRead16(SPU_REG_STATUS) & SPU_STAT_BUSY, 0);
    EXPECT_EQ(psxHwLoad32(HW_IREG), 0u);

    // Sound RAM wraps at its end.
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0xfffe);
    // 0xfffe x 8 is 0x7fff0: the first 16 bytes fill sound RAM to its end, and the other 48 go
    // from 0, which leaves the address at 0x30.
    start(4, 0x80020000, 0x00010010, 0x01000201);
    EXPECT_EQ(spu_sbaddr, 0x30);
    EXPECT_EQ(std::memcmp(spumem + 0x7fff0, psxM + 0x20000, 16), 0);
    EXPECT_EQ(std::memcmp(spumem, psxM + 0x20000 + 0x10, 48), 0);
    finishSoundDma();

    // Guest RAM wraps at its end too.
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0);
    setRam32(0x1ffffc, 0x11223344);
    setRam32(0, 0x55667788);
    // Two words: the first from RAM's last word, the second from offset 0.
    start(4, 0x801ffffc, 0x00010002, 0x01000201);
    EXPECT_EQ(le_load32(spumem), 0x11223344u);
    EXPECT_EQ(le_load32(spumem + 4), 0x55667788u);
    finishSoundDma();

    // A huge count moves at most one RAM's worth.
    start(4, 0, 0xffffffff, 0x01000200);
    // The delay shows the count was cut to PSX_RAM_SIZE / 4 words.
    EXPECT_EQ(r.intCycle[EVENT_SPUDMA.stamp + 1], PSX_RAM_SIZE / 4 * DMA_SPU_CYCLES_PER_WORD);
    finishSoundDma();
}

// A DPCR write that enables a waiting channel 4 starts it; one that comes
// while it runs does not start it again.
TEST_F(DmaTest, SoundDmaWaitsForItsEnable) {
    psxMemWrite32(HW_DPCR, 0);
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0);
    start(4, 0x80020000, 0x00010004, 0x01000201);
    EXPECT_EQ(spu_sbaddr, 0);
    // Bit 19 enables channel 4; its 4 x 1 words, 16 bytes, move at once.
    psxMemWrite32(HW_DPCR, 0x00080000);
    EXPECT_EQ(spu_sbaddr, 0x10);
    psxMemWrite32(HW_DPCR, 0x00000000);
    // Disabling and enabling again while the transfer still runs moves nothing more.
    psxMemWrite32(HW_DPCR, 0x00080000);
    EXPECT_EQ(spu_sbaddr, 0x10);
    finishSoundDma();
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(4)), 0x00000201u);
}

} // namespace
