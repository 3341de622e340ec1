// The MDEC as the guest drives it: its ports and status, table uploads,
// output through the data port, mono output, the input and output DMA,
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
    // Three flat macroblocks of different colours.
    static std::vector<uint16_t> threeFlatMacroblocks() {
        std::vector<uint16_t> s;
        for (int32_t v : {10, -20, 30})
            for (uint16_t h : flatMacroblock(v, 3 * v, -v))
                s.push_back(h);
        return s;
    }
    // Runs guest time until the MDEC event is due and handled (the cycles
    // the decoder charged to the CPU pass within that wait).
    void runEvent() {
        const uint32_t due = r.intCycle[EVENT_MDECOUT.stamp] + r.intCycle[EVENT_MDECOUT.stamp + 1];
        psxIntState.last_cycles = r.cycle;
        update_hw(due - static_cast<uint32_t>(psxTime));
    }
    // The transform's table is the one `table` gives.
    static void expectIdctTable(const int16_t *table) {
        MdecIdctTable want;
        mdecSetIdctTable(want, table);
        EXPECT_TRUE(std::equal(want.m, want.m + 64, mdecIdctTable.m));
        EXPECT_EQ(want.flatDc, mdecIdctTable.flatDc);
    }
    // Both stages: the channel and the decoder are free again.
    void finish() {
        runEvent();
        runEvent();
    }
};

TEST_F(MdecTest, Ports) {
    // A decode command waiting for its stream reads back from the data port.
    psxMemWrite32(HW_MDEC_DATA, 0x38001234);
    EXPECT_EQ(psxMemRead32(HW_MDEC_DATA), 0x38001234u);
    EXPECT_EQ(le_load32(saved().data() + 12), 0x1234u); // rlSize from a decode command
    psxMemWrite32(HW_MDEC_STATUS, 0x80000000);
    psxMemWrite32(HW_MDEC_DATA, 0x60000000);
    for (int i = 0; i < 32; i++)
        psxMemWrite32(HW_MDEC_DATA, 0);
    EXPECT_EQ(le_load32(saved().data() + 12), 0x1234u); // kept by other commands
    psxMemWrite32(HW_MDEC_DATA, 0x3a005678);
    EXPECT_EQ(le_load32(saved().data() + 12), 0x5678u);

    // A reset clears command and status but keeps the position and tables.
    psxMemWrite32(HW_MDEC_STATUS, 0x80000000);
    loadTables(0x100, 2, 3);
    psxMemWrite32(HW_MDEC_DATA, 0x38000000);
    start(0, 0x80004000, 1, 0x01000201);
    start(1, 0x80008000, 0x00010020, 0x01000200);
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS) & MDEC_BUSY, MDEC_BUSY);
    auto before = saved();
    psxMemWrite32(HW_MDEC_STATUS, 0x1fffffff); // no reset bit, no enables: nothing
    EXPECT_EQ(saved(), before);
    psxMemWrite32(HW_MDEC_STATUS, 0x80000000);
    EXPECT_EQ(psxMemRead32(HW_MDEC_DATA), 0u);
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), 0x80040000u);
    auto after = saved();
    EXPECT_TRUE(std::equal(before.begin() + 8, before.begin() + 528, after.begin() + 8));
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

    // The luma-only command takes 16 words and loads luma alone.
    std::fill(psxM, psxM + 128, 4);
    psxMemWrite32(HW_MDEC_DATA, 0x40000000);
    start(0, 0x80000000, 0x00010020, 0x01000201);
    b = saved();
    for (int i = 0; i < 64; i++) {
        const int32_t scale = mdecAanScales[mdecZscan[i]];
        EXPECT_EQ(int32_t(le_load32(b.data() + 16 + 4 * i)), (4 * scale) >> 12) << i;
        EXPECT_EQ(int32_t(le_load32(b.data() + 272 + 4 * i)), ((200 - i) * scale) >> 12) << i;
    }
    // Other commands or modes load no quantisation table.
    for (auto [command, chcr] : {std::pair{0x60000000u, 0x01000201u},
                                 {0x00000000u, 0x01000201u},
                                 {0x40000001u, 0x01000200u}}) {
        std::fill(psxM, psxM + 128, 9);
        psxMemWrite32(HW_MDEC_DATA, command);
        start(0, 0x80000000, 0x00010020, chcr);
        EXPECT_EQ(psxMemRead32(HW_DMA_CHCR(0)), chcr & ~BUSY); // ends all the same
        auto now = saved();
        EXPECT_TRUE(std::equal(b.begin() + 16, b.begin() + 528, now.begin() + 16))
            << std::hex << command;
        psxMemWrite32(HW_MDEC_STATUS, 0x80000000);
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
        uint32_t flip; // 15-bit: bits set (bit 15) or flipped (signed); 24-bit: each byte
    } cases[] = {{0x38000000, 3, 512, 0},
                 {0x30000000, 2, 768, 0},
                 {0x3a000000, 3, 512, 0x8000},
                 {0x3e000000, 3, 512, 0xc210},
                 {0x34000000, 2, 768, 0x80}};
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
            // As the console converts: green's two products summed, each
            // 15-bit component rounded.
            const uint32_t red = clamp(s + ((s * 1436) >> 10));
            const uint32_t green = clamp(s + ((-s * -352 + s * -731) >> 10));
            const uint32_t blue = clamp(s + ((-s * 1815) >> 10));
            auto five = [](uint32_t v) { return std::min<uint32_t>((v + 4) >> 3, 31); };
            const uint8_t *p = psxM + 0x10000 + m * c.bytes;
            for (int i = 0; i < 256; i++) {
                if (c.bytes == 512) {
                    ASSERT_EQ(le_load16(p + 2 * i),
                              (five(red) | five(green) << 5 | five(blue) << 10) ^ c.flip)
                        << "m " << m << " i " << i;
                } else {
                    ASSERT_EQ(p[3 * i], red ^ c.flip);
                    ASSERT_EQ(p[3 * i + 1], green ^ c.flip);
                    ASSERT_EQ(p[3 * i + 2], blue ^ c.flip);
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
    // Output empty, busy, 15-bit, block Cr next, no words left.
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), 0xa604ffffu);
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
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), 0xa604ffffu);
    EXPECT_EQ(r.intCycle[EVENT_MDECOUT.stamp + 1], PsxClock / 75);

    runEvent(); // 1/75 s later the decoder is idle
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), 0x8604ffffu);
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
    const std::vector<uint16_t> stream = threeFlatMacroblocks();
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

    // A block of the older layout, zero after the tables, loads as an idle
    // decoder.
    auto old = b;
    std::fill(old.begin() + 528, old.end(), 0);
    EXPECT_EQ(mdecFreeze(old.data(), 0), 0);
    EXPECT_EQ(psxMemRead32(HW_MDEC_DATA), 0x3800abcdu);
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), 0x8600ffffu);
    expectIdctTable(mdecStandardIdct); // none uploaded
    // Its quantisation tables come back from their folded form (exactly
    // where the factor is at least 1, as for the first value): flat
    // macroblocks decode as with the tables uploaded. Saved again, the
    // block holds the folded form alone, as it came.
    auto now = saved();
    EXPECT_TRUE(std::equal(old.begin() + 12, old.begin() + 528, now.begin() + 12));
    EXPECT_TRUE(std::all_of(now.begin() + 1580, now.begin() + 1708, [](uint8_t v) { return !v; }));
    auto decodeFlat = [&] {
        putStream(0x4000, threeFlatMacroblocks());
        psxMemWrite32(HW_MDEC_DATA, 0x38000000);
        start(0, 0x80004000, 0x00010001, 0x01000201);
        start(1, 0x80010000, 0x00030080, 0x01000200);
        finish();
        return std::vector<uint8_t>(psxM + 0x10000, psxM + 0x10000 + 1536);
    };
    const std::vector<uint8_t> recovered = decodeFlat();
    EXPECT_EQ(mdecFreeze(b.data(), 0), 0);
    EXPECT_EQ(decodeFlat(), recovered);
    EXPECT_EQ(mdecFreeze(old.data(), 0), 0);
    // An uploaded table comes back with the block.
    int16_t table[64];
    for (int i = 0; i < 64; i++) {
        table[i] = static_cast<int16_t>(1000 * (i % 7) - 3000);
        le_store16(old.data() + 684 + 2 * i, static_cast<uint16_t>(table[i]));
    }
    EXPECT_EQ(mdecFreeze(old.data(), 0), 0);
    expectIdctTable(table);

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
    // So do the decoder's counts out of their range.
    for (auto [at, bad] : {std::pair<size_t, uint32_t>{532, 0x10000}, // words a command takes
                           {536, 32},                                 // table word
                           {540, 0x40000},                            // stream bytes left
                           {544, 193},                                // unit words
                           {548, 1},                                  // read beyond the unit
                           {552, 6}}) {                               // current block
        SCOPED_TRACE(at);
        auto refused = b;
        le_store32(refused.data() + at, bad);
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

// The table commands take their words through the data port as well as
// through DMA 0, and the status register follows the upload.
TEST_F(MdecTest, TableUploadsThroughTheDataPort) {
    for (uint32_t i = 0; i < 128; i++)
        psxM[0x200 + i] = static_cast<uint8_t>(3 * i + 1);
    psxMemWrite32(HW_MDEC_STATUS, 0x60000000); // both requests enabled
    psxMemWrite32(HW_MDEC_DATA, 0x40000001);
    start(0, 0x80000200, 0x00010020, 0x01000201);
    const auto byDma = saved();

    psxMemWrite32(HW_MDEC_STATUS, 0x80000000);
    loadTables(0x100, 1, 1);
    psxMemWrite32(HW_MDEC_STATUS, 0x60000000);
    psxMemWrite32(HW_MDEC_DATA, 0x40000001);
    // Busy, asking for data, output empty, Cr next, 31 words to go.
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), 0xb004001fu);
    for (uint32_t i = 0; i < 32; i++) {
        psxMemWrite32(HW_MDEC_DATA, le_load32(psxM + 0x200 + 4 * i));
        if (i == 9) {
            EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), 0xb0040015u);
        }
    }
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS), 0x8004ffffu);
    auto byPort = saved();
    EXPECT_TRUE(std::equal(byDma.begin() + 16, byDma.begin() + 528, byPort.begin() + 16));

    // Luma alone: 16 words, then the port takes commands again.
    psxMemWrite32(HW_MDEC_DATA, 0x40000000);
    EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS) & 0xffff, 15u);
    for (uint32_t i = 0; i < 16; i++)
        psxMemWrite32(HW_MDEC_DATA, 0x02020202);
    psxMemWrite32(HW_MDEC_DATA, 0x38000000);
    EXPECT_EQ(psxMemRead32(HW_MDEC_DATA), 0x38000000u);
    byPort = saved();
    EXPECT_EQ(int32_t(le_load32(byPort.data() + 16)), (2 * 16384) >> 12);
    EXPECT_TRUE(std::equal(byDma.begin() + 272, byDma.begin() + 528, byPort.begin() + 272));

    // The IDCT table: 64 halfwords, the same by port or by DMA.
    psxMemWrite32(HW_MDEC_DATA, 0x60000000);
    for (uint32_t i = 0; i < 32; i++)
        psxMemWrite32(HW_MDEC_DATA, le_load32(psxM + 0x200 + 4 * i));
    byPort = saved();
    std::fill(psxM + 0x300, psxM + 0x380, 0);
    psxMemWrite32(HW_MDEC_DATA, 0x60000000);
    start(0, 0x80000300, 0x00010020, 0x01000201);
    psxMemWrite32(HW_MDEC_DATA, 0x60000000);
    start(0, 0x80000200, 0x00010020, 0x01000201);
    const auto idctByDma = saved();
    EXPECT_TRUE(std::equal(byPort.begin() + 684, byPort.begin() + 812, psxM + 0x200));
    EXPECT_TRUE(std::equal(idctByDma.begin() + 684, idctByDma.begin() + 812, psxM + 0x200));
    // ... and the transform uses it.
    int16_t uploaded[64];
    for (int i = 0; i < 64; i++)
        uploaded[i] = static_cast<int16_t>(le_load16(psxM + 0x200 + 2 * i));
    expectIdctTable(uploaded);
}

// Output read through the data port: each macroblock as four 8 x 8 blocks,
// the same pixels the output DMA gives as 16 rows, decoded as the guest
// reads and ending with the stream's words.
TEST_F(MdecTest, DataPortOutputOrder) {
    // Two macroblocks whose blocks differ and vary along their rows.
    std::vector<uint16_t> stream;
    for (int m = 0; m < 2; m++)
        for (int b = 0; b < 6; b++) {
            stream.push_back(code(16, 20 * b - 50 + 7 * m));
            stream.push_back(code(b, 40 - 9 * b)); // one coefficient further along
            stream.push_back(EOB);
        }
    const uint32_t words = static_cast<uint32_t>(stream.size() + 1) / 2;
    const uint32_t mbBytes = 6 * 3 * 2;
    for (uint32_t command : {0x38000000u, 0x30000000u, 0x3a000000u}) {
        SCOPED_TRACE(testing::Message() << std::hex << command);
        const uint32_t pixel = command & (1u << 27) ? 2 : 3;
        loadTables(0x100, 8, 8);
        putStream(0x4000, stream);
        psxMemWrite32(HW_MDEC_DATA, command | words);
        start(0, 0x80004000, 1, 0x01000201);
        start(1, 0x80010000, 0x00010000 | (pixel * 128), 0x01000200);
        finish();

        psxMemWrite32(HW_MDEC_DATA, command | words);
        start(0, 0x80004000, 1, 0x01000201);
        std::vector<uint8_t> port;
        for (uint32_t w = 0; w < pixel * 128; w++) {
            const uint32_t v = psxMemRead32(HW_MDEC_DATA);
            for (int i = 0; i < 4; i++)
                port.push_back(static_cast<uint8_t>(v >> (8 * i)));
            if (w == 0) {
                // Stream left after the first macroblock; output pending,
                // the input all in.
                const uint32_t status = psxMemRead32(HW_MDEC_STATUS);
                EXPECT_EQ(status & 0xffff, (4 * words - mbBytes + 3) / 4 - 1);
                EXPECT_EQ(status & 0xc0000000, 0x40000000u);
            }
        }
        for (uint32_t m = 0; m < 2; m++)
            for (uint32_t b = 0; b < 4; b++)
                for (uint32_t k = 0; k < 64; k++) {
                    const uint32_t row = 8 * (b >> 1) + k / 8, column = 8 * (b & 1) + k % 8;
                    const uint8_t *want = psxM + 0x10000 + pixel * (256 * m + 16 * row + column);
                    const uint8_t *got = port.data() + pixel * (256 * m + 64 * b + k);
                    ASSERT_TRUE(std::equal(got, got + pixel, want)) << m << " " << b << " " << k;
                }
        // The stream's words are used up: the port gives the command back.
        EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS) & 0x8000ffff, 0x8000ffffu);
        EXPECT_EQ(psxMemRead32(HW_MDEC_DATA), command | words);
    }
}

// A state saved halfway through a unit read through the port goes on with
// the same words.
TEST_F(MdecTest, DataPortStateMidway) {
    loadTables(0x100, 8, 8);
    const std::vector<uint16_t> stream = threeFlatMacroblocks();
    putStream(0x4000, stream);
    psxMemWrite32(HW_MDEC_DATA, 0x30000000 | static_cast<uint32_t>(stream.size() / 2));
    start(0, 0x80004000, 1, 0x01000201);
    for (int i = 0; i < 100; i++)
        psxMemRead32(HW_MDEC_DATA);
    auto b = saved();
    std::vector<uint32_t> first, again;
    for (int i = 0; i < 300; i++)
        first.push_back(psxMemRead32(HW_MDEC_DATA));
    psxMemWrite32(HW_MDEC_STATUS, 0x80000000);
    EXPECT_EQ(mdecFreeze(b.data(), 0), 0);
    for (int i = 0; i < 300; i++)
        again.push_back(psxMemRead32(HW_MDEC_DATA));
    EXPECT_EQ(first, again);
}

// Mono: luma blocks alone, each a unit of 64 pixels, 8 or 4 bits, signed
// or not; the same bytes through DMA 1 and the data port.
TEST_F(MdecTest, MonoOutput) {
    // Flat blocks: with table value 8 a DC level is the sample.
    std::vector<uint16_t> stream;
    for (int32_t level : {0, 100, -200, 300}) {
        stream.push_back(code(1, level));
        stream.push_back(EOB);
    }
    struct Case {
        uint32_t command, bytes;
        uint8_t pixels[4]; // per block
    } cases[] = {
        {0x28000000, 64, {128, 228, 0, 255}},       // 8-bit
        {0x2c000000, 64, {0x00, 0x64, 0x80, 0x7f}}, // 8-bit signed
        {0x20000000, 32, {0x88, 0xee, 0x00, 0xff}}, // 4-bit: two a byte
        {0x24000000, 32, {0x00, 0x66, 0x88, 0x77}}, // 4-bit signed
    };
    const uint32_t words = static_cast<uint32_t>(stream.size() / 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.command);
        fillRam(SENTINEL);
        loadTables(0x100, 8, 8);
        putStream(0x4000, stream);
        psxMemWrite32(HW_MDEC_DATA, c.command | words);
        start(0, 0x80004000, 1, 0x01000201);
        start(1, 0x80010000, 0x00010000 | c.bytes, 0x01000200); // four blocks
        for (uint32_t b = 0; b < 4; b++)
            for (uint32_t i = 0; i < c.bytes; i++)
                ASSERT_EQ(psxM[0x10000 + c.bytes * b + i], c.pixels[b]) << b << " " << i;
        EXPECT_EQ(ram32(0x10000 + 4 * c.bytes), SENTINEL);
        finish();

        psxMemWrite32(HW_MDEC_DATA, c.command | words);
        start(0, 0x80004000, 1, 0x01000201);
        for (uint32_t b = 0; b < 4; b++) {
            for (uint32_t i = 0; i < c.bytes / 4; i++)
                ASSERT_EQ(psxMemRead32(HW_MDEC_DATA), c.pixels[b] * 0x01010101u) << b;
            // The block just given (Y1-Y4) moves on.
            EXPECT_EQ(psxMemRead32(HW_MDEC_STATUS) >> 16 & 7, (b + 1) & 3);
        }
        EXPECT_EQ(psxMemRead32(HW_MDEC_DATA), c.command | words);
    }

    // A block that varies along its rows: a 4-bit pixel is the top of the
    // 8-bit one, the first of each pair in the low nibble.
    const std::vector<uint16_t> varied = {code(1, -40), code(0, 150), EOB};
    uint8_t eight[64];
    for (uint32_t command : {0x28000001u, 0x20000001u}) {
        putStream(0x4000, varied);
        psxMemWrite32(HW_MDEC_DATA, command);
        start(0, 0x80004000, 1, 0x01000201);
        uint8_t out[64];
        for (uint32_t i = 0; i < (command == 0x28000001u ? 64u : 32u); i += 4)
            le_store32(out + i, psxMemRead32(HW_MDEC_DATA));
        if (command == 0x28000001u) {
            std::copy(out, out + 64, eight);
            EXPECT_NE(eight[0], eight[1]);
            EXPECT_NE(eight[1], eight[2]);
            continue;
        }
        for (int i = 0; i < 32; i++)
            EXPECT_EQ(out[i], (eight[2 * i] >> 4) | (eight[2 * i + 1] & 0xf0)) << i;
    }
}

} // namespace
