// DMA starts, completion, and channels 2, 4 and 6.
#include "core/psxdma.h"
#include "hw_fixture.h"

#include <map>
#include <vector>

namespace {

constexpr uint32_t BUSY = 0x01000000;
constexpr uint32_t SENTINEL = 0xdeadbeef;

class DmaTest : public HwTest {
  protected:
    void SetUp() override {
        HwTest::SetUp();
        psxHwStore32(HW_IREG, 0);
        psxHwStore32(HW_DPCR, 0x08888888); // every channel enabled
    }
    static void start(uint32_t n, uint32_t madr, uint32_t bcr, uint32_t chcr) {
        psxMemWrite32(HW_DMA_MADR(n), madr);
        psxMemWrite32(HW_DMA_BCR(n), bcr);
        psxMemWrite32(HW_DMA_CHCR(n), chcr);
    }
};

TEST_F(DmaTest, ControlWritesToABusyOrDisabledChannel) {
    fillRam(SENTINEL);
    psxHwStore32(HW_DPCR, 0);
    start(6, 0x80001000, 1, 0x11000002);
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(6)), 0x11000002u); // disabled: stays busy
    EXPECT_EQ(ram32(0x1000), SENTINEL);

    psxHwStore32(HW_DPCR, 0x08000000);
    psxMemWrite32(HW_DMA_CHCR(6), 0x11000002); // busy: ignored
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(6)), 0x11000002u);
    EXPECT_EQ(ram32(0x1000), SENTINEL);

    psxHwStore32(HW_DMA_CHCR(6), 0);
    psxMemWrite32(HW_DMA_CHCR(6), 0x11000002);
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(6)), 0x10000002u);
    EXPECT_EQ(ram32(0x1000), 0xffffffu);

    psxMemWrite32(HW_DMA_CHCR(6), 0x00000002); // no start bit: stored only
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(6)), 0x00000002u);
    psxMemWrite32(HW_DMA_CHCR(5), 0x01000000); // channel 5 has no device
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(5)), 0x01000000u);
}

TEST_F(DmaTest, CompletionRaisesTheInterruptWhenEnabled) {
    struct Case {
        uint32_t channel, chcr, dicr;
        uint32_t chcrAfter, dicrAfter, ireg;
    } cases[] = {
        {2, 0x01000201, 0x00040000, 0x00000000, 0x04040000, 0x8},
        {2, 0x01000201, 0x00000000, 0x00000000, 0x00000000, 0x0},
        {4, 0x01000201, 0x00100000, 0x00000201, 0x10100000, 0x8},
        {6, 0x11000002, 0x00400000, 0x10000002, 0x40400000, 0x8},
        {6, 0x11000003, 0x00000000, 0x10000003, 0x00000000, 0x0}, // unknown mode
        {0, 0x01000201, 0x00010000, 0x00000201, 0x01010000, 0x8}, // MDEC input: at once
        {3, 0x11000000, 0x00080000, 0x10000000, 0x08080000, 0x8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        psxHwStore32(HW_IREG, 0);
        psxHwStore32(HW_DICR, c.dicr);
        r.interrupt = 0;
        start(c.channel, 0x80010000, 0x00010001, c.chcr);
        EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(c.channel)), c.chcrAfter);
        EXPECT_EQ(psxMemRead32(HW_DICR), c.dicrAfter);
        EXPECT_EQ(psxHwLoad32(HW_IREG), c.ireg);
        EXPECT_EQ(r.interrupt, c.ireg ? EVENT_TESTIRQ : 0u);
    }
}

TEST_F(DmaTest, OrderingTableClear) {
    struct Case {
        const char *name;
        uint32_t madr, bcr, chcr;
        std::map<uint32_t, uint32_t> words; // RAM offset -> value; all else untouched
    } cases[] = {
        {"four entries",
         0x80001010,
         4,
         0x11000002,
         {{0x1010, 0x100c}, {0x100c, 0x1008}, {0x1008, 0x1004}, {0x1004, 0xffffff}}},
        {"one entry", 0x80002000, 1, 0x11000002, {{0x2000, 0xffffff}}},
        {"no entries", 0x80002000, 0, 0x11000002, {}},
        {"user segment", 0x00003008, 2, 0x11000002, {{0x3008, 0x3004}, {0x3004, 0xffffff}}},
        {"unaligned address", 0x80001013, 2, 0x11000002, {{0x1010, 0x100c}, {0x100c, 0xffffff}}},
        {"another mode", 0x80001010, 4, 0x11000001, {}},
        {"stops at the start of RAM",
         0x80000008,
         0xffffffff,
         0x11000002,
         {{0x8, 0x4}, {0x4, 0x0}, {0x0, 0xfffffc}}},
        {"mirror above 2 MiB", 0x80200004, 2, 0x11000002, {{0x4, 0x200000}, {0x0, 0xffffff}}},
        {"unmapped", 0x60001000, 4, 0x11000002, {}},
        {"scratchpad", 0x1f800100, 4, 0x11000002, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fillRam(SENTINEL);
        std::memset(psxH, 0x55, 0x400);
        start(6, c.madr, c.bcr, c.chcr);
        EXPECT_EQ(psxHwLoad32(HW_DMA_CHCR(6)) & BUSY, 0u);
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

struct GpuCall {
    const char *what;
    uintptr_t pointer;
    uint32_t value;
    bool operator==(const GpuCall &) const = default;
};
std::vector<GpuCall> gpuCalls;

void recordWrite(uint32_t *words, int32_t n) {
    gpuCalls.push_back({"write", reinterpret_cast<uintptr_t>(words), static_cast<uint32_t>(n)});
}
void recordRead(uint32_t *words, int32_t n) {
    gpuCalls.push_back({"read", reinterpret_cast<uintptr_t>(words), static_cast<uint32_t>(n)});
}
void recordChain(uint32_t *ram, uint32_t address) {
    gpuCalls.push_back({"chain", reinterpret_cast<uintptr_t>(ram), address});
}

TEST_F(DmaTest, GpuTransfersReachTheGpuWithinRam) {
    const uintptr_t ram = reinterpret_cast<uintptr_t>(psxM);
    struct Case {
        const char *name;
        uint32_t madr, bcr, chcr;
        std::vector<GpuCall> calls;
    } cases[] = {
        {"to the GPU", 0x80010000, 0x00040010, 0x01000201, {{"write", ram + 0x10000, 64}}},
        {"cut at the end of RAM",
         0x801fff00,
         0x00010100,
         0x01000201,
         {{"write", ram + 0x1fff00, 64}}},
        {"huge block count",
         0x00000000,
         0xffffffff,
         0x01000201,
         {{"write", ram, PSX_RAM_SIZE / 4}}},
        {"from the GPU", 0xa0100004, 0x00020002, 0x01000200, {{"read", ram + 0x100004, 4}}},
        {"linked list", 0x80123456, 0, 0x01000401, {{"chain", ram, 0x123456}}},
        {"another mode", 0x80010000, 0x00010001, 0x01000001, {}},
        {"unmapped", 0x60000000, 0x00010001, 0x01000201, {}},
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
    for (uint32_t chcr : {0x01000201u, 0x01000200u, 0x01000401u}) {
        start(2, 0x80010000, 0x00010001, chcr);
        EXPECT_EQ(psxHwLoad32(HW_DMA_CHCR(2)), 0u);
    }
}

TEST_F(DmaTest, GpuTransferEndsThroughItsEvent) {
    psxHwStore32(HW_DICR, 0x00040000);
    psxHwStore32(HW_DMA_CHCR(2), 0x01000201);
    gpuDMAInterrupt();
    EXPECT_EQ(psxHwLoad32(HW_DMA_CHCR(2)), 0u);
    EXPECT_EQ(psxHwLoad32(HW_DICR), 0x04040000u);
    EXPECT_EQ(psxHwLoad32(HW_IREG), 0x8u);
}

TEST_F(DmaTest, SoundRamByDma) {
    for (uint32_t i = 0; i < 64; i++)
        setRam32(0x20000 + 4 * i, 0x01010101u * i ^ 0xa5a5a5a5u);

    // 8 words x 2 blocks to sound RAM at 0x800, then back to 0x30000.
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0x100);
    start(4, 0x80020000, 0x00020008, 0x01000201);
    EXPECT_EQ(spu_sbaddr, 0x840);
    EXPECT_EQ(std::memcmp(spumem + 0x800, psxM + 0x20000, 64), 0);
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0x100);
    start(4, 0x80030000, 0x00020008, 0x01000200);
    EXPECT_EQ(spu_sbaddr, 0x840);
    EXPECT_EQ(std::memcmp(psxM + 0x30000, psxM + 0x20000, 64), 0);

    // Wraps at the end of sound RAM.
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0xfffe);
    start(4, 0x80020000, 0x00010010, 0x01000201);
    EXPECT_EQ(spu_sbaddr, 0x30);
    EXPECT_EQ(std::memcmp(spumem + 0x7fff0, psxM + 0x20000, 16), 0);
    EXPECT_EQ(std::memcmp(spumem, psxM + 0x20010, 48), 0);

    // Stops at the end of guest RAM: two words left there.
    psxMemWrite16(SPU_REG_TRANSFER_ADDRESS, 0);
    start(4, 0x801ffff8, 0x00010010, 0x01000201);
    EXPECT_EQ(spu_sbaddr, 8);
    start(4, 0x801ffff8, 0xffffffff, 0x01000200);
    EXPECT_EQ(spu_sbaddr, 16);
}

} // namespace
