// The MDEC as the guest drives it: its ports, the input and output DMA,
// the two-stage end of a transfer, bounds at the end of RAM, translations
// of overwritten code, and its state-file block.
#include "core/interpreter.h"
#include "core/hw_fixture.h"
#include "core/le.h"
#include "disc/mdec.h"
#include "disc/mdec_decode.h"

#include <array>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t BUSY = 0x01000000;
constexpr uint32_t MDEC_BUSY = 1u << 29;
constexpr uint16_t EOB = 0xfe00;
constexpr uint32_t SENTINEL = 0xdeadbeef;

uint16_t code(uint32_t top, int32_t value) {
    return static_cast<uint16_t>(top << 10 | (static_cast<uint32_t>(value) & 0x3ff));
}

std::vector<std::pair<uint32_t, uint32_t>> cleared; // address, words
void recordClear(uint32_t address, uint32_t words) {
    cleared.push_back({address, words});
}

class MdecTest : public HwTest {
  protected:
    CpuBackend backend{};

    void SetUp() override {
        HwTest::SetUp();
        psxHwStore32(HW_IREG, 0);
        psxHwStore32(HW_DPCR, 0x08888888);
        Config.mdecMono = 0;
        backend = psxInt;
        backend.Clear = recordClear;
        psxCpu = &backend;
        cleared.clear();
    }
    void TearDown() override {
        psxCpu = &psxInt;
        HwTest::TearDown();
    }

    static void start(uint32_t n, uint32_t madr, uint32_t bcr, uint32_t chcr) {
        psxMemWrite32(HW_DMA_MADR(n), madr);
        psxMemWrite32(HW_DMA_BCR(n), bcr);
        psxMemWrite32(HW_DMA_CHCR(n), chcr);
    }
    static void putStream(uint32_t offset, const std::vector<uint16_t> &halfwords) {
        for (uint16_t h : halfwords) {
            le_store16(psxM + offset, h);
            offset = (offset + 2) & (PSX_RAM_SIZE - 1);
        }
    }
    // Quantisation tables of 128 bytes at `offset`, sent with the table
    // command.
    static void loadTables(uint32_t offset, uint8_t luma, uint8_t chroma) {
        for (uint32_t i = 0; i < 64; i++) {
            psxM[offset + i] = luma;
            psxM[offset + 64 + i] = chroma;
        }
        psxMemWrite32(HW_MDEC_DATA, 0x40000001);
        start(0, 0x80000000 | offset, 0x00010020, 0x01000201);
    }
    static std::array<uint8_t, MDEC_FREEZE_SIZE> saved() {
        std::array<uint8_t, MDEC_FREEZE_SIZE> b;
        EXPECT_EQ(mdecFreeze(b.data(), 1), 0);
        return b;
    }
    // A macroblock stream: six DC-only blocks (Cr, Cb, Y0-Y3).
    static std::vector<uint16_t> flatMacroblock(int32_t cr, int32_t cb, int32_t y) {
        std::vector<uint16_t> s;
        for (int32_t dc : {cr, cb, y, y, y, y}) {
            s.push_back(code(1, dc));
            s.push_back(EOB);
        }
        return s;
    }
    // Runs guest time until the MDEC event is due and handled (the cycles
    // the decoder charged to the CPU pass within that wait).
    void runEvent() {
        const uint32_t due = r.intCycle[EVENT_MDECOUT.stamp] + r.intCycle[EVENT_MDECOUT.stamp + 1];
        psxIntState.last_cycles = r.cycle;
        update_hw(due - static_cast<uint32_t>(psxTime));
    }
    // Both stages: the channel and the decoder are free again.
    void finish() {
        runEvent();
        runEvent();
    }
};

TEST_F(MdecTest, Ports) {
    psxMemWrite32(HW_MDEC_DATA, 0x38001234);
    EXPECT_EQ(psxMemRead32(HW_MDEC_DATA), 0x38001234u);
    EXPECT_EQ(le_load32(saved().data() + 12), 0x1234u); // rlSize from a decode command
    psxMemWrite32(HW_MDEC_DATA, 0x60000000);
    EXPECT_EQ(le_load32(saved().data() + 12), 0x1234u); // kept by other commands
    psxMemWrite32(HW_MDEC_DATA, 0x3a005678);            // bits 25 and 27 are free
    EXPECT_EQ(le_load32(saved().data() + 12), 0x5678u);

    // A reset clears command and status but keeps the position and tables.
    loadTables(0x100, 2, 3);
    psxMemWrite32(HW_MDEC_DATA, 0x38000000);
    start(0, 0x80004000, 1, 0x01000201);
    start(1, 0x80008000, 0x00010020, 0x01000200);
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), MDEC_BUSY);
    auto before = saved();
    psxMemWrite32(HW_MDEC_STATUS, 0x7fffffff); // no reset bit: ignored
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), MDEC_BUSY);
    psxMemWrite32(HW_MDEC_STATUS, 0x80000000);
    EXPECT_EQ(psxMemRead32(HW_MDEC_DATA), 0u);
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), 0u);
    auto after = saved();
    EXPECT_TRUE(std::equal(before.begin() + 8, before.end(), after.begin() + 8));
}

TEST_F(MdecTest, QuantisationTables) {
    // The tables straddle the end of RAM: luma in its last 64 bytes,
    // chroma wrapping to its start.
    for (uint32_t i = 0; i < 64; i++) {
        psxM[PSX_RAM_SIZE - 64 + i] = static_cast<uint8_t>(i + 1);
        psxM[i] = static_cast<uint8_t>(200 - i);
    }
    psxHwStore32(HW_DICR, 0x00010000);
    psxMemWrite32(HW_MDEC_DATA, 0x40000001);
    start(0, 0x801fffc0, 0x00010020, 0x01000201);
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(0)), 0x00000201u);
    EXPECT_EQ(psxMemRead32(HW_DICR), 0x01010000u);
    EXPECT_EQ(psxHwLoad32(HW_IREG), uint32_t(IRQ_DMA));
    auto b = saved();
    for (int i = 0; i < 64; i++) {
        const int32_t scale = mdecAanScales[mdecZscan[i]];
        EXPECT_EQ(int32_t(le_load32(b.data() + 16 + 4 * i)), ((i + 1) * scale) >> 12) << i;
        EXPECT_EQ(int32_t(le_load32(b.data() + 272 + 4 * i)), ((200 - i) * scale) >> 12) << i;
    }

    // The luma-only command loads nothing; nor do other commands or modes.
    for (auto [command, chcr] : {std::pair{0x40000000u, 0x01000201u},
                                 {0x60000000u, 0x01000201u},
                                 {0x40000001u, 0x01000200u}}) {
        std::fill(psxM, psxM + 128, 9);
        psxMemWrite32(HW_MDEC_DATA, command);
        start(0, 0x80000000, 0x00010020, chcr);
        EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(0)), chcr & ~BUSY); // ends all the same
        auto now = saved();
        EXPECT_TRUE(std::equal(b.begin() + 16, b.end(), now.begin() + 16)) << std::hex << command;
    }
}

TEST_F(MdecTest, OutputSizesAndDepths) {
    // Three macroblocks of known flat colour, decoded by one output DMA:
    // 384 words hold three 15-bit macroblocks or two 24-bit ones.
    loadTables(0x100, 8, 8);
    std::vector<uint16_t> stream;
    for (int32_t v : {0, 40, -60})
        for (uint16_t h : flatMacroblock(v, -v, v))
            stream.push_back(h);
    struct Case {
        uint32_t command, macroblocks, bytes;
    } cases[] = {{0x38000000, 3, 512}, {0x30000000, 2, 768}, {0x3a000000, 3, 512}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.command);
        fillRam(SENTINEL);
        loadTables(0x100, 8, 8);
        putStream(0x4000, stream);
        psxMemWrite32(HW_MDEC_DATA, c.command);
        start(0, 0x80004000, 0x00010001, 0x01000201);
        start(1, 0x80010000, 0x00030080, 0x01000200);
        ASSERT_EQ(c.macroblocks * c.bytes, 1536u);
        EXPECT_EQ(ram32(0x10000 + 1536), SENTINEL);
        // Each macroblock is flat: DC x 32 >> 5 = DC in every sample.
        for (uint32_t m = 0; m < c.macroblocks; m++) {
            const int32_t s = m == 0 ? 0 : m == 1 ? 40 : -60;
            auto clamp = [](int32_t x) {
                return static_cast<uint32_t>(std::clamp(x + 128, 0, 255));
            };
            const uint32_t red = clamp(s + ((s * 1436) >> 10));
            const uint32_t green = clamp(s + ((-s * -352) >> 10) + ((s * -731) >> 10));
            const uint32_t blue = clamp(s + ((-s * 1815) >> 10));
            const uint8_t *p = psxM + 0x10000 + m * c.bytes;
            for (int i = 0; i < 256; i++) {
                if (c.bytes == 512) {
                    ASSERT_EQ(le_load16(p + 2 * i),
                              red >> 3 | (green >> 3) << 5 | (blue >> 3) << 10);
                } else {
                    ASSERT_EQ(p[3 * i], red);
                    ASSERT_EQ(p[3 * i + 1], green);
                    ASSERT_EQ(p[3 * i + 2], blue);
                }
            }
        }
        finish();
    }

    // All coefficients zero: 24-bit grey; in mono every 15-bit pixel is a
    // grey, a multiple of 0x0421.
    std::vector<uint16_t> grey = flatMacroblock(0, 0, 0);
    putStream(0x4000, grey);
    psxMemWrite32(HW_MDEC_DATA, 0x30000000);
    start(0, 0x80004000, 1, 0x01000201);
    start(1, 0x80010000, 0x000100c0, 0x01000200);
    for (int i = 0; i < 768; i++)
        ASSERT_EQ(psxM[0x10000 + i], 128) << i;
    finish();
    Config.mdecMono = 1;
    putStream(0x4000, flatMacroblock(200, -100, 30));
    psxMemWrite32(HW_MDEC_DATA, 0x38000000);
    start(0, 0x80004000, 1, 0x01000201);
    start(1, 0x80010000, 0x00010080, 0x01000200);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(le_load16(psxM + 0x10000 + 2 * i), ((30 + 128) >> 3) * 0x421) << i;
}

TEST_F(MdecTest, TwoStageEndOfTheOutput) {
    loadTables(0x100, 8, 8);
    putStream(0x4000, flatMacroblock(0, 0, 0));
    psxMemWrite32(HW_MDEC_DATA, 0x38000000);
    start(0, 0x80004000, 1, 0x01000201);
    psxHwStore32(HW_DICR, 0x00020000);
    psxHwStore32(HW_IREG, 0);
    r.interrupt = 0;
    const uint32_t cycle = r.cycle, time = static_cast<uint32_t>(psxTimeNow());
    start(1, 0x80010000, 0x00040020, 0x01000200); // 128 words
    // Decoded at once; the transfer stays busy for n / 4 cycles.
    EXPECT_EQ(r.cycle, cycle + 235);
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(1)), 0x01000200u);
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), MDEC_BUSY);
    EXPECT_EQ(r.interrupt & EVENT_MDECOUT.bit, EVENT_MDECOUT.bit);
    EXPECT_EQ(r.intCycle[EVENT_MDECOUT.stamp], time);
    EXPECT_EQ(r.intCycle[EVENT_MDECOUT.stamp + 1], 32u);
    // A start while busy is ignored.
    psxMemWrite32(HW_DMA_CHCR(1), 0x01000200);
    EXPECT_EQ(r.cycle, cycle + 235);

    runEvent(); // the transfer ends: channel free, DMA interrupt
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(1)), 0x00000200u);
    EXPECT_EQ(psxMemRead32(HW_DICR), 0x02020000u);
    EXPECT_EQ(psxHwLoad32(HW_IREG) & IRQ_DMA, uint32_t(IRQ_DMA));
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), MDEC_BUSY);
    EXPECT_EQ(r.intCycle[EVENT_MDECOUT.stamp + 1], PsxClock / 75);

    runEvent(); // 1/75 s later the decoder is idle
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), 0u);
    EXPECT_EQ(r.interrupt & EVENT_MDECOUT.bit, 0u);

    // Without its DICR enable the channel still ends, silently; another
    // mode ends at once with no output.
    psxHwStore32(HW_DICR, 0);
    psxHwStore32(HW_IREG, 0);
    start(1, 0x80010000, 0x00010080, 0x01000200);
    runEvent();
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(1)), 0x00000200u);
    EXPECT_EQ(psxHwLoad32(HW_IREG), 0u);
    fillRam(SENTINEL);
    start(1, 0x80010000, 0x00010080, 0x01000201);
    EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(1)), 0x00000201u);
    EXPECT_EQ(ram32(0x10000), SENTINEL);
}

TEST_F(MdecTest, OutputWrapsAtTheEndOfRamAndClearsTranslations) {
    loadTables(0x100, 8, 8);
    std::vector<uint16_t> stream;
    for (int32_t v : {10, -20, 30})
        for (uint16_t h : flatMacroblock(v, 3 * v, -v))
            stream.push_back(h);
    // The reference: the same macroblocks decoded in the middle of RAM.
    putStream(0x4000, stream);
    psxMemWrite32(HW_MDEC_DATA, 0x30000000);
    start(0, 0x80004000, 1, 0x01000201);
    start(1, 0x80100000, 0x00030080, 0x01000200); // two 24-bit macroblocks
    EXPECT_EQ(cleared, (std::vector<std::pair<uint32_t, uint32_t>>{{0x80100000, 384}}));
    std::vector<uint8_t> want(psxM + 0x100000, psxM + 0x100000 + 1536);
    finish();

    // The stream starts 8 bytes before the end of RAM (an odd address is
    // taken down to even) and wraps to its start.
    putStream(PSX_RAM_SIZE - 8, stream);
    std::fill(psxM + 0x100000, psxM + 0x100000 + 1536, 0);
    start(0, 0x801ffff9, 1, 0x01000201);
    start(1, 0x80100000, 0x00030080, 0x01000200);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), psxM + 0x100000));
    finish();

    // The output starts 256 bytes before the end of RAM and wraps.
    putStream(0x4000, stream);
    cleared.clear();
    start(0, 0x80004000, 1, 0x01000201);
    start(1, 0x801fff01, 0x00030080, 0x01000200);
    for (uint32_t i = 0; i < 1536; i++)
        ASSERT_EQ(psxM[(PSX_RAM_SIZE - 256 + i) & (PSX_RAM_SIZE - 1)], want[i]) << i;
    EXPECT_EQ(cleared,
              (std::vector<std::pair<uint32_t, uint32_t>>{{0x801fff00, 64}, {0x80000000, 320}}));
    finish();

    // The largest transfer a guest can ask for decodes at most one RAM's
    // worth and takes its full time.
    cleared.clear();
    start(1, 0x80000000, 0xffffffff, 0x01000200);
    EXPECT_EQ(r.intCycle[EVENT_MDECOUT.stamp + 1], 0xfffe0001u / 4);
    EXPECT_EQ(cleared, (std::vector<std::pair<uint32_t, uint32_t>>{{0x80000000, 2730 * 768 / 4}}));
}

TEST_F(MdecTest, StateBlock) {
    loadTables(0x100, 5, 7);
    psxMemWrite32(HW_MDEC_DATA, 0x38000000);
    start(0, 0x80012346, 1, 0x01000201);
    psxMemWrite32(HW_MDEC_DATA, 0x3800abcd);
    auto b = saved();
    EXPECT_EQ(le_load32(b.data()), 0x3800abcdu);
    EXPECT_EQ(le_load32(b.data() + 4), 0u);
    EXPECT_EQ(le_load32(b.data() + 8), 0x10012346u);
    EXPECT_EQ(le_load32(b.data() + 12), 0xabcdu);
    EXPECT_EQ(int32_t(le_load32(b.data() + 16)), (5 * 16384) >> 12);
    EXPECT_EQ(int32_t(le_load32(b.data() + 272 + 4 * 2)), (7 * mdecAanScales[8]) >> 12);
    for (size_t i = 528; i < MDEC_FREEZE_SIZE; i++)
        ASSERT_EQ(b[i], 0) << i;

    // Load into a different decoder, then save: the same bytes.
    mdecWrite1(0x80000000);
    loadTables(0x100, 1, 1);
    EXPECT_EQ(mdecFreeze(b.data(), 2), 0);
    EXPECT_EQ(mdecFreeze(b.data(), 0), 0);
    EXPECT_EQ(saved(), b);

    // A plain RAM offset loads as the same position.
    auto plain = b;
    le_store32(plain.data() + 8, 0x12346);
    EXPECT_EQ(mdecFreeze(plain.data(), 0), 0);
    EXPECT_EQ(saved(), b);

    // A position outside RAM refuses the block and changes nothing.
    for (uint32_t bad : {0x200000u, 0x0fffffffu, 0x10200000u, 0x80012346u, 0xffffffffu}) {
        SCOPED_TRACE(testing::Message() << std::hex << bad);
        auto refused = b;
        le_store32(refused.data(), 0x12345678);
        le_store32(refused.data() + 8, bad);
        EXPECT_EQ(mdecFreeze(refused.data(), 2), -1);
        EXPECT_EQ(mdecFreeze(refused.data(), 0), -1);
        EXPECT_EQ(saved(), b);
    }
    for (uint32_t good : {0u, 0x1fffffu, 0x10000000u, 0x101fffffu}) {
        auto accepted = b;
        le_store32(accepted.data() + 8, good);
        EXPECT_EQ(mdecFreeze(accepted.data(), 2), 0) << std::hex << good;
    }
}

} // namespace
