// The CD-ROM controller through its ports, events and DMA channel, on a
// small disc whose sectors can be told apart.
#include "core/machine_fixture.h"
#include "core/psxcounters.h"
#include "core/psxhw.h"
#include "disc/cdrom.h"
#include "disc/disc_image.h"

#include <memory>
#include <utility>
#include <zlib.h>

namespace {

using namespace disctest;

// Each (address, words) pair that recordClear receives, in the order of the calls; SetUp empties
// it, and the DMA test empties it again just before starting a transfer so only that transfer's
// report is compared.
std::vector<std::pair<uint32_t, uint32_t>> clears; // (address, words) the back-end was told
void recordClear(uint32_t address, uint32_t words) {
    clears.emplace_back(address, words);
}
// A back-end whose only non-null slot is recordClear; SetUp installs it as psxCpu, so whatever RAM
// range the controller's DMA hands to that slot lands in clears instead of reaching the real CPU
// back-end.
CpuBackend recorder = {nullptr, nullptr, nullptr, nullptr, recordClear, nullptr};

constexpr uint32_t EOF_SECTOR = 3; // ends a file
constexpr uint32_t XA_SECTOR = 8;  // XA audio, file 1, channel 1

// Sectors 0-11: user data byte k of sector n is 7n + k; the rest of each
// sector as mastered.
DiscImage testDisc() {
    // Byte k of sector n's user data is (7n + k) mod 256, so sector 3, byte 10 holds 31 and no two
    // nearby sectors start alike; bytes 2048 to 2327 get 0xa0 + k truncated, which gives 0xa0 at
    // 2048 because 2048 is a multiple of 256.
    DiscImage d;
    for (uint32_t n = 0; n < 12; n++) {
        uint8_t *u = d.user(n);
        for (uint32_t k = 0; k < 2048; k++)
            u[k] = static_cast<uint8_t>(7 * n + k);
        for (uint32_t k = 2048; k < 2328; k++)
            u[k] = static_cast<uint8_t>(0xa0 + k);
    }
    // Sector 3 becomes a data sector flagged as a file's end, which the auto-pause test reads
    // into.
    d.subheader(EOF_SECTOR, 0, 0, SUB_DATA | SUB_EOF);
    // Sector 8 starts as XA audio of file 1, channel 1; the XA test rewrites this subheader for
    // each case.
    d.subheader(XA_SECTOR, 1, 1, SUB_AUDIO);
    return d;
}

// Every test starts from a reset hardware block, zeroed registers and the recorder back-end, with
// the disc opened from image, which is built before SetUp runs.
class CdromTest : public MachineTest {
  protected:
    std::unique_ptr<OpenDisc> disc;
    CpuBackend *savedCpu = nullptr;
    DiscImage image = testDisc();

    // The old back-end is saved before recorder replaces it so TearDown can put it back; the disc
    // is opened last, after the hardware reset.
    void SetUp() override {
        MachineTest::SetUp();
        std::memset(psxRegs, 0, sizeof *psxRegs);
        savedCpu = psxCpu;
        psxCpu = &recorder;
        clears.clear();
        psxHwReset();
        disc = std::make_unique<OpenDisc>(image);
    }
    // The disc is closed before the back-end is restored and before the machine's own teardown
    // runs.
    void TearDown() override {
        disc.reset();
        psxCpu = savedCpu;
        MachineTest::TearDown();
    }

    // Port n is the byte at HW_CDROM_BASE + n; writing port 0 selects the index that decides what
    // ports 1 to 3 mean.
    static void port(uint32_t n, uint8_t v) { psxHwWrite8(HW_CDROM_BASE + n, v); }
    static uint8_t port(uint32_t n) { return psxHwRead8(HW_CDROM_BASE + n); }

    // Index 0 is selected first, then each parameter goes through port 2, and the command byte
    // goes to port 1 last, because that write is what starts the command.
    static void command(uint8_t cmd, std::initializer_list<uint8_t> params = {}) {
        port(0, 0);
        for (uint8_t p : params)
            port(2, p);
        port(1, cmd);
    }
    // The type of the response waiting for its acknowledge, 0 for none.
    static uint8_t pending() {
        // With index 1 selected, the low three bits of port 3 give the type.
        port(0, 1);
        return port(3) & 7;
    }
    static Bytes response() {
        Bytes out;
        // Bit 0x20 of the status stays set while response bytes remain; the 16-byte cap ends the
        // loop even if the bit never clears.
        while ((port(0) & 0x20) && out.size() < 16)
            out.push_back(port(1));
        return out;
    }
    // Writing 7 to port 3 under index 1 clears all three type bits, which lets the next queued
    // response come forward.
    static void acknowledge() {
        port(0, 1);
        port(3, 7);
    }
    // Bit 0x80 of port 3 under index 0 makes the current sector readable; before it, port 2 reads
    // 0 and DMA copies nothing.
    static void arm() {
        port(0, 0);
        port(3, 0x80);
    }
    // Lets guest time pass.
    static void run(uint32_t cycles) {
        while (cycles) {
            const uint32_t step = std::min<uint32_t>(cycles, 64);
            update_hw(step);
            cycles -= step;
        }
    }
    // A command answered once: its type and bytes, acknowledged.
    static std::pair<uint8_t, Bytes> ask(uint8_t cmd, std::initializer_list<uint8_t> params = {}) {
        // The 0x800-cycle wait covers the first-response delay that
        // CommandResponseAcknowledgeCycle measures.
        command(cmd, params);
        run(0x800);
        const uint8_t type = pending();
        Bytes bytes = response();
        acknowledge();
        return {type, bytes};
    }
    static uint32_t ireg() { return psxHwLoad32(HW_IREG); }

    // The raw sector n from its header on, as the controller keeps it.
    Bytes sectorFromHeader(uint32_t n) {
        // Adding 12 skips the sync bytes; this is the form the controller keeps in cdr.transfer.
        const uint8_t *s = image.sector(n) + 12;
        return Bytes(s, s + CDR_SECTOR_FILLED);
    }
    // Starts reading at sector lba with the given mode; the read-start
    // response is acknowledged.
    static void startRead(uint32_t lba, uint8_t mode, uint8_t cmd = 0x06) {
        // The mode is set with 0x0e, then 0x02 sets the target as a BCD time, and the read command
        // must answer type 3, or the test stops.
        ask(0x0e, {mode});
        const Time t = timeOf(lba);
        ask(0x02, {bcd(t.m), bcd(t.s), bcd(t.f)});
        ASSERT_EQ(ask(cmd).first, 3);
    }
    // Bit 0x80 of the mode halves the period for double speed.
    static uint32_t period(uint8_t mode) { return mode & 0x80 ? PsxCDClock / 2 : PsxCDClock; }
};

TEST_F(CdromTest, CommandResponseAcknowledgeCycle) {
    // Command 0x0e with one parameter: the busy bit appears as soon as port 1 is written.
    command(0x0e, {0x80});
    EXPECT_EQ(port(0) & 0x80, 0x80) << "busy until the first response";
    // The response is still absent after 0x7c0 cycles and present after 0x800, with the interrupt
    // line raised at the same moment.
    run(0x7c0);
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(ireg() & IRQ_CDROM, 0u);
    run(0x40);
    EXPECT_EQ(pending(), 3);
    EXPECT_EQ(port(0) & 0xb8, 0x38) << "not busy, response ready";
    EXPECT_EQ(ireg() & IRQ_CDROM, IRQ_CDROM);
    EXPECT_EQ(response(), Bytes{0x02});
    port(0, 0);
    EXPECT_EQ(port(3), 0xff) << "index 0 shows only that a response waits";

    // A second command's response waits while the first is not
    // acknowledged, and follows the acknowledge.
    psxHwStore32(HW_IREG, 0);
    // It is issued while the first response is still unacknowledged, so after 0x4000 cycles port 3
    // still shows the first response's type.
    command(0x0f);
    run(0x4000);
    EXPECT_EQ(pending(), 3);
    EXPECT_EQ(response(), Bytes{}) << "still the first response, already read";
    EXPECT_EQ(ireg() & IRQ_CDROM, 0u);
    acknowledge();
    EXPECT_EQ(pending(), 0);
    // The queued response only starts its 0x800-cycle delay once the first one is acknowledged.
    run(0x800);
    EXPECT_EQ(pending(), 3);
    EXPECT_EQ(response(), (Bytes{0x02, 0x80, 1, 1, 0, 0}));
    acknowledge();

    // Interrupt enable 0x18 keeps command responses from interrupting.
    psxHwStore32(HW_IREG, 0);
    // Under index 1, a write to port 2 sets the interrupt enable.
    port(0, 1);
    port(2, 0x18);
    command(0x01);
    run(0x800);
    EXPECT_EQ(pending(), 3);
    EXPECT_EQ(ireg() & IRQ_CDROM, 0u);
}

TEST_F(CdromTest, PortsAndParameters) {
    // Nine parameters are written; the parameter list keeps only the first eight.
    for (uint8_t p = 1; p <= 9; p++)
        port(2, p);
    EXPECT_EQ(cdr.paramCount, 8) << "a ninth parameter is dropped";
    EXPECT_EQ(cdr.param[7], 8);
    port(0, 0);
    EXPECT_EQ(cdr.paramCount, 0) << "index 0 written: parameters start again";

    // Each of these command bytes leaves the busy bit clear and brings no response even after
    // 0x1000 cycles.
    for (uint8_t cmd : {0x12, 0x17, 0x18, 0x1d, 0x1f, 0x80}) {
        command(cmd);
        EXPECT_EQ(port(0) & 0x80, 0) << "command " << int(cmd) << " is ignored";
        run(0x1000);
        EXPECT_EQ(pending(), 0) << "command " << int(cmd);
    }
    port(0, 1);
    port(1, 0x01); // commands written with index 1 are not commands
    run(0x1000);
    EXPECT_EQ(pending(), 0);
    // The byte written under index 1 is stored in cdr.cmd, yet no response follows it.
    EXPECT_EQ(cdr.cmd, 0x01);

    port(0, 1);
    port(2, 7);
    EXPECT_EQ(port(0) & 0x23, 0x20) << "7 clears the index and readies the response";

    // Readied again and again past its end, the response reads on through
    // the record, then zeros; its position stays in the record, so a state
    // saved then loads.
    cdrReset();
    // The 0x01 answer overwrites only byte 0 of the 8-byte "for US/A" record, so reading on from
    // position 1 yields "or US/A", then zeros, while the ready bit stays clear.
    ask(0x19, {0x22}); // 8 bytes
    ask(0x01);         // 1 byte over them
    Bytes past;
    for (int k = 0; k < 20; k++) {
        port(0, 1);
        port(2, 7);
        past.push_back(port(1));
        EXPECT_EQ(port(0) & 0x20, 0) << k;
    }
    EXPECT_EQ(Bytes(past.begin(), past.begin() + 8), Bytes({'o', 'r', ' ', 'U', 'S', '/', 'A', 0}));
    // The position must stay inside the result record, so a state saved at this point passes
    // cdrCheck.
    EXPECT_LE(cdr.resultPos, sizeof cdr.result);
    uint8_t blob[CDR_FREEZE_BLOB];
    cdrSave(blob);
    EXPECT_TRUE(cdrCheck(blob));
}

TEST_F(CdromTest, Answers) {
    const struct {
        uint8_t cmd;
        std::initializer_list<uint8_t> params;
        uint8_t type;
        Bytes bytes;
    } cases[] = {
        {0x00, {}, 3, {0x02}},
        {0x01, {}, 3, {0x00}},
        {0x19, {0x20}, 3, {0x94, 0x09, 0x19, 0xc0}},
        {0x19, {0x22}, 3, Bytes{'f', 'o', 'r', ' ', 'U', 'S', '/', 'A'}},
        {0x19, {0x23}, 3, Bytes{'C', 'X', 'D', '1', '7', '8', '2', 'B'}},
        {0x19, {0x24}, 3, Bytes{'C', 'X', 'D', '2', '5', '1', '6', 'Q'}},
        {0x19, {0x25}, 3, Bytes{'C', 'X', 'D', '1', '1', '9', '9', 'B'}},
        {0x19, {0x77}, 3, {}},
        {0x1a, {}, 2, {0x08, 0x00, 0x00, 0x00, 'S', 'C', 'E', 'A'}},
        {0x13, {}, 3, {0x02, 0x01, 0x01}},
        {0x14, {0x01}, 3, {0x02, 0x00, 0x02, 0x00}},
        {0x0f, {}, 3, {0x02, 0x00, 0x01, 0x01, 0x00, 0x00}},
        {0x03, {}, 3, {0x02}},
        {0x08, {}, 2, {0x00}},
        {0x04, {}, 2, {0x02}},
        {0x1c, {}, 3, {0x02}},
    };
    // Every case starts from a reset controller, so a status left by an earlier command cannot
    // change what the next one reports.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.cmd));
        cdrReset();
        psxRegs->interrupt = 0;
        const auto [type, bytes] = ask(c.cmd, c.params);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST_F(CdromTest, TwoStageCommands) {
    const struct {
        uint8_t cmd;
        uint32_t firstDelay;
        Bytes second; // bytes of the second response (type 2)
    } cases[] = {
        {0x0a, 0x800, {0x02}},   // init
        {0x09, 0x40000, {0x02}}, // pause
        {0x15, 0x800, {0x02}},   // seek: seeking while it lasts
        {0x1e, 0x800, {0x02}},   // table of contents
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.cmd));
        cdrReset();
        psxRegs->interrupt = 0;
        command(c.cmd);
        // The first response lands between firstDelay - 0x40 and firstDelay cycles, which is
        // 0x40000 for 0x09 and 0x800 for the others.
        run(c.firstDelay - 0x40);
        EXPECT_EQ(pending(), 0);
        run(0x40);
        EXPECT_EQ(pending(), 3);
        const Bytes first = response();
        EXPECT_EQ(first.size(), 1u);
        acknowledge();
        // The second response, of type 2, comes 0x800 cycles after the first one is acknowledged,
        // not after the command was issued.
        run(0x7c0);
        EXPECT_EQ(pending(), 0);
        run(0x40);
        EXPECT_EQ(pending(), 2);
        EXPECT_EQ(response(), c.second);
        acknowledge();
        run(0x10000);
        EXPECT_EQ(pending(), 0) << "nothing after the second response";
    }
    // Once init's second response has come, initDone is 1.
    cdrReset();
    ask(0x0a);
    run(0x800);
    EXPECT_EQ(cdr.initDone, 1);
}

TEST_F(CdromTest, ReadsAtSingleAndDoubleSpeed) {
    for (uint8_t mode : {0x00, 0x80}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        cdrReset();
        psxRegs->interrupt = 0;
        ask(0x0e, {mode});
        // BCD 00:02:00 is absolute frame 150; after the 150-frame lead-in that is sector 0, which
        // the transfer check below confirms.
        ask(0x02, {0x00, 0x02, 0x00});
        command(0x06);
        run(0x800);
        EXPECT_EQ(pending(), 3);
        EXPECT_EQ(response(), Bytes{0x02}) << "the status before the seek";
        EXPECT_EQ(cdr.driveStat, 0x62) << "motor, seeking, reading";
        acknowledge();

        // One sector per period, counted from the read-start response.
        run(period(mode) - 0x80);
        EXPECT_EQ(pending(), 0);
        run(0x80);
        // Type 1 means a sector is ready, and bit 0x40 of the status shows its data.
        EXPECT_EQ(pending(), 1);
        EXPECT_EQ(port(0) & 0x40, 0x40) << "data ready";
        EXPECT_EQ(response(), Bytes{0x22}) << "motor, reading; no longer seeking";
        EXPECT_EQ(Bytes(cdr.transfer, cdr.transfer + CDR_SECTOR_FILLED), sectorFromHeader(0));
        acknowledge();

        run(period(mode) - 0x80);
        EXPECT_EQ(pending(), 0);
        run(0x80);
        EXPECT_EQ(pending(), 1);
        EXPECT_EQ(Bytes(cdr.transfer, cdr.transfer + CDR_SECTOR_FILLED), sectorFromHeader(1));
    }
}

TEST_F(CdromTest, AnUnacknowledgedSectorHoldsTheNextBack) {
    startRead(5, 0x80);
    run(period(0x80));
    EXPECT_EQ(pending(), 1);
    // Four more periods pass without an acknowledge, and sector 5 stays in the transfer buffer;
    // after the acknowledge comes sector 6, not a later one.
    run(4 * period(0x80));
    EXPECT_EQ(Bytes(cdr.transfer, cdr.transfer + CDR_SECTOR_FILLED), sectorFromHeader(5));
    response();
    acknowledge();
    run(period(0x80));
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(Bytes(cdr.transfer, cdr.transfer + CDR_SECTOR_FILLED), sectorFromHeader(6));
}

TEST_F(CdromTest, AutoPauseAtTheEndOfAFile) {
    // Bit 0x02 of the mode asks for a pause at a file's end; 0x80 alone leaves it off.
    for (uint8_t mode : {0x82, 0x80}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        cdrReset();
        psxRegs->interrupt = 0;
        // The read starts one sector before EOF_SECTOR, so the loop takes sectors 2 and 3 and
        // acknowledges each one.
        startRead(EOF_SECTOR - 1, mode);
        for (uint32_t n = EOF_SECTOR - 1; n <= EOF_SECTOR; n++) {
            run(period(mode));
            ASSERT_EQ(pending(), 1);
            response();
            acknowledge();
        }
        // With auto-pause on, a type-3 then a type-2 response follow the EOF sector, and no
        // further sectors arrive; without it, sector 4 comes next.
        if (mode & 0x02) {
            run(0x800);
            EXPECT_EQ(pending(), 3) << "the pause";
            response();
            acknowledge();
            run(0x800);
            EXPECT_EQ(pending(), 2);
            EXPECT_EQ(response(), Bytes{0x02}) << "reading bit cleared";
            acknowledge();
            run(3 * period(mode));
            EXPECT_EQ(pending(), 0) << "no sector after the pause";
        } else {
            run(period(mode));
            EXPECT_EQ(pending(), 1) << "the read goes on past the file";
            EXPECT_EQ(Bytes(cdr.transfer, cdr.transfer + CDR_SECTOR_FILLED), sectorFromHeader(4));
        }
    }
}

TEST_F(CdromTest, Port2ReadsInBothModes) {
    const struct {
        uint8_t mode;
        size_t first; // offset in the raw sector of the first byte read
    } cases[] = {{0x00, 24}, {0x10, 24}, {0x20, 12}, {0x30, 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        cdrReset();
        psxRegs->interrupt = 0;
        startRead(2, c.mode);
        run(period(c.mode));
        ASSERT_EQ(pending(), 1);
        response();
        acknowledge();
        EXPECT_EQ(port(2), 0) << "not armed yet";
        arm();
        const uint8_t *raw = image.sector(2);
        for (size_t k = 0; k < 64; k++)
            ASSERT_EQ(port(2), raw[c.first + k]) << k;
    }
    // Past the end of the sector buffer, zeros.
    for (int k = 64; k < 2400; k++)
        port(2);
    EXPECT_EQ(port(2), 0);
    EXPECT_EQ(cdr.transferPos, CDR_SECTOR_SIZE);
}

TEST_F(CdromTest, DmaChannel3) {
    // It lands at psxM + 0x40000; the back-end is told the address masked to 0x040000.
    constexpr uint32_t MADR = 0x80040000;
    const struct {
        const char *what;
        uint32_t chcr, words;
        bool arm;
        uint32_t copied; // bytes of sector data expected in RAM
    } cases[] = {
        {"a data sector", 0x11000000, 512, true, 2048},
        {"the other start value", 0x11400100, 512, true, 2048},
        {"an unknown control value", 0x01000201, 512, true, 0},
        {"a sector not armed", 0x11000000, 512, false, 0},
        {"beyond the sector buffer", 0x11000000, 1024, true, 2340 - 12},
    };
    // For the oversized case, 1024 words are 4096 bytes: the 2328 bytes after offset 24 are
    // copied, the other 1768 are zero, and the byte at 4096 keeps 0xee.
    const uint8_t *raw = image.sector(4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cdrReset();
        psxRegs->interrupt = 0;
        // The 0xee fill shows which bytes the transfer left untouched.
        std::memset(psxM + 0x40000, 0xee, 0x2000);
        psxHwStore32(HW_IREG, 0);
        // DICR bit 19 enables channel 3's interrupt, and DPCR bit 15 enables the channel; the
        // completion flag checked below is DICR bit 27.
        psxHwStore32(HW_DICR, 1u << 19);
        psxHwStore32(HW_DPCR, 0x8000);
        startRead(4, 0x00);
        run(period(0));
        ASSERT_EQ(pending(), 1);
        if (c.arm) arm();
        clears.clear();
        psxHwWrite32(HW_DMA_MADR(3), MADR);
        // The high half is a block count of 1 and the low half the word count.
        psxHwWrite32(HW_DMA_BCR(3), 0x00010000 | c.words);
        psxHwWrite32(HW_DMA_CHCR(3), c.chcr);

        // In every case, including an unknown control value and an unarmed sector, the start bit
        // clears and the channel's interrupt is raised.
        EXPECT_EQ(psxHwLoad32(HW_DMA_CHCR(3)) & 0x01000000, 0u) << "complete";
        EXPECT_EQ(psxHwLoad32(HW_DICR) & (1u << 27), 1u << 27);
        EXPECT_EQ(ireg() & IRQ_DMA, IRQ_DMA);
        const uint8_t *ram = psxM + 0x40000;
        EXPECT_EQ(std::memcmp(ram, raw + 24, c.copied), 0);
        if (c.copied) {
            const uint32_t size = 4 * c.words;
            EXPECT_EQ(std::count(ram + c.copied, ram + size, 0), size - c.copied)
                << "zeros past the sector";
            EXPECT_EQ(ram[size], 0xee);
            EXPECT_EQ(clears,
                      (std::vector<std::pair<uint32_t, uint32_t>>{{MADR & 0xffffff, c.words}}));
        } else {
            EXPECT_EQ(ram[0], 0xee);
            EXPECT_TRUE(clears.empty());
        }
    }

    // Two transfers take consecutive parts of the sector.
    cdrReset();
    startRead(4, 0x00);
    run(period(0));
    arm();
    // 0x100 words are 1024 bytes; the second transfer reuses the same BCR and continues where the
    // first stopped, so the two writes together give the sector's first 2048 bytes.
    psxHwWrite32(HW_DMA_BCR(3), 0x00010100);
    psxHwWrite32(HW_DMA_MADR(3), MADR);
    psxHwWrite32(HW_DMA_CHCR(3), 0x11000000);
    psxHwWrite32(HW_DMA_MADR(3), MADR + 0x400);
    psxHwWrite32(HW_DMA_CHCR(3), 0x11000000);
    EXPECT_EQ(std::memcmp(psxM + 0x40000, raw + 24, 2048), 0);
}

TEST_F(CdromTest, XaSectorsGoToTheDecoderOnlyWhenEverythingAgrees) {
    const struct {
        const char *what;
        int muted, demute, noXa, sectorFile, sectorChannel;
        uint8_t mode, submode;
        bool handed;
    } cases[] = {
        {"everything agrees", 0, 1, 0, 1, 1, 0x48, SUB_AUDIO, true},
        {"no channel filter", 0, 1, 0, 1, 5, 0x40, SUB_AUDIO, true},
        {"sound muted", 1, 1, 0, 1, 1, 0x48, SUB_AUDIO, false},
        {"controller muted", 0, 0, 0, 1, 1, 0x48, SUB_AUDIO, false},
        {"XA not in the mode", 0, 1, 0, 1, 1, 0x08, SUB_AUDIO, false},
        {"XA audio switched off", 0, 1, 1, 1, 1, 0x48, SUB_AUDIO, false},
        {"not an audio sector", 0, 1, 0, 1, 1, 0x48, SUB_DATA, false},
        {"another file", 0, 1, 0, 2, 1, 0x48, SUB_AUDIO, false},
        {"another channel", 0, 1, 0, 1, 2, 0x48, SUB_AUDIO, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The subheader is rewritten and the image reopened for each case so the disc reads the
        // changed sector.
        image.subheader(XA_SECTOR, static_cast<uint8_t>(c.sectorFile),
                        static_cast<uint8_t>(c.sectorChannel), c.submode);
        OpenDisc reopened(image);
        cdrReset();
        psxRegs->interrupt = 0;
        iSoundMuted = c.muted;
        Config.noXaAudio = c.noXa;
        // Command 0x0c demutes the controller, and 0x0d sets the filter to file 1, channel 1.
        if (c.demute) ask(0x0c);
        ask(0x0d, {1, 1});
        // Mode bit 0x40 asks for XA and 0x08 applies the filter; the "no channel filter" case
        // shows a channel-5 sector still handed over without 0x08.
        startRead(XA_SECTOR, c.mode, 0x1b);
        run(period(c.mode));
        ASSERT_EQ(pending(), 1);
        // Whatever the decoder makes of it, a sector it was given is no
        // longer the read's first.
        EXPECT_EQ(cdr.firstSector != 1, c.handed);
    }
    // Globals are set back so later tests do not inherit the last case's values.
    iSoundMuted = 1;
    Config.noXaAudio = 0;
}

TEST_F(CdromTest, PositionBorrowsFromTheMinute) {
    const struct {
        uint8_t m, s, f;    // absolute, BCD
        uint8_t relM, relS; // relative to the track, BCD
    } cases[] = {
        {0x00, 0x02, 0x10, 0x00, 0x00}, {0x00, 0x03, 0x05, 0x00, 0x01},
        {0x01, 0x00, 0x20, 0x00, 0x58}, {0x01, 0x01, 0x74, 0x00, 0x59},
        {0x10, 0x00, 0x00, 0x09, 0x58}, {0x00, 0x01, 0x30, 0x00, 0x00},
        {0x00, 0x00, 0x00, 0x00, 0x00},
    };
    // Command 0x11 gives track 1, index 1, the time relative to the track's 00:02:00 start, then
    // the absolute time; the seconds borrow a minute, so 01:00:20 gives 00:58 and 10:00:00 gives
    // 09:58, the frame is passed through unchanged, and times before the track give 00:00.
    for (const auto &c : cases) {
        cdrReset();
        psxRegs->interrupt = 0;
        cdr.prevTime[0] = c.m;
        cdr.prevTime[1] = c.s;
        cdr.prevTime[2] = c.f;
        const auto [type, bytes] = ask(0x11);
        EXPECT_EQ(type, 3);
        EXPECT_EQ(bytes, (Bytes{1, 1, c.relM, c.relS, c.f, c.m, c.s, c.f}))
            << std::hex << int(c.m) << ":" << int(c.s);
    }
}

TEST_F(CdromTest, SaveAndLoadTheRecord) {
    startRead(6, 0x20);
    run(period(0x20));
    ASSERT_EQ(pending(), 1);
    arm();
    // A hundred bytes are read through port 2 so the saved position is 100.
    for (int k = 0; k < 100; k++)
        port(2);

    uint8_t blob[CDR_FREEZE_BLOB];
    cdrSave(blob);
    // The layout: a few fields at their offsets, the position at the end.
    EXPECT_EQ(blob[5], 1) << "irqType";
    EXPECT_EQ(blob[6], cdr.driveStat);
    EXPECT_EQ(std::memcmp(blob + 7, cdr.transfer, CDR_SECTOR_SIZE), 0);
    EXPECT_EQ(blob[2390], 1) << "transferArmed";
    EXPECT_EQ(le_load32(blob + 2392), 1u) << "reading";
    EXPECT_EQ(std::memcmp(blob + 2408, "\x00\x02\x07\x00", 4), 0) << "setSector, one on";
    EXPECT_EQ(le_load32(blob + 2424), 1u) << "track";
    EXPECT_EQ(le_load32(blob + 2428), 0x20u) << "mode";
    EXPECT_EQ(le_load32(blob + 2452), 1u) << "firstSector";
    EXPECT_EQ(blob[35260], 0) << "irq: none since the read-start acknowledge";
    EXPECT_EQ(le_load32(blob + CDR_FREEZE_SIZE), 100u);

    // Through a state file: the read goes on from the same byte.
    const std::string path = testing::TempDir() + "cdrom-freeze.gz";
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(cdrFreeze(f, 1), 0);
    gzclose(f);
    const uint8_t next = port(2);
    cdrReset();
    f = gzopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(cdrFreeze(f, 0), 0);
    gzclose(f);
    EXPECT_EQ(cdr.transferPos, 100u);
    EXPECT_EQ(port(2), next);
    uint8_t again[CDR_FREEZE_BLOB];
    // Reading next moved the position to 101, so it is set back to 100 before comparing the new
    // save with the first.
    cdr.transferPos = 100;
    cdrSave(again);
    EXPECT_EQ(std::memcmp(blob, again, CDR_FREEZE_BLOB), 0);

    // A truncated file loads nothing.
    f = gzopen(path.c_str(), "wb");
    gzwrite(f, blob, 1000);
    gzclose(f);
    f = gzopen(path.c_str(), "rb");
    EXPECT_EQ(cdrFreeze(f, 0), -1);
    gzclose(f);
    EXPECT_EQ(cdr.transferPos, 100u);
    std::remove(path.c_str());
}

TEST_F(CdromTest, LoadedPositionsStayInTheRecord) {
    uint8_t blob[CDR_FREEZE_BLOB];
    cdrSave(blob);
    // Every count and position is forced out of range, including a transfer position near 2^32,
    // and afterwards reads through ports 2 and 1 must stay inside their buffers, while a parameter
    // written after the index write still goes to param[0].
    blob[2386] = blob[2387] = 200; // resultCount, resultPos
    blob[2388] = 1;                // resultReady
    blob[2384] = blob[2385] = 200; // paramCount, paramPos
    blob[2390] = 1;                // transferArmed
    le_store32(blob + CDR_FREEZE_SIZE, 0xfffffff0);
    cdrLoad(blob);
    EXPECT_EQ(port(2), 0);
    for (int k = 0; k < 300; k++)
        port(1);
    port(0, 0);
    port(2, 5); // a parameter
    EXPECT_LE(cdr.transferPos, CDR_SECTOR_SIZE);
    EXPECT_EQ(cdr.param[0], 5);
}

} // namespace
