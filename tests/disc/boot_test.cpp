// Disc identification and boot without a BIOS, on small discs built in
// memory and on the disc the mastering tools make.
#include "core/machine_fixture.h"
#include "disc/disc_boot.h"
#include "disc/disc_image.h"

#include <cstring>
#include <utility>

namespace {

using namespace disctest;

// Holds one (address, words) pair per call the load makes to the back-end's clear hook. SetUp
// empties it before each test, and TextIsLoadedWithinRam empties it before each case, so a
// comparison sees only the calls of one load.
std::vector<std::pair<uint32_t, uint32_t>> clears; // (address, words) the back-end was told

void recordClear(uint32_t address, uint32_t words) {
    clears.emplace_back(address, words);
}
// recordClear is the only non-null entry, in the fifth slot, so only calls through that slot reach
// clears.
CpuBackend recorder = {nullptr, nullptr, nullptr, nullptr, recordClear, nullptr};

class BootTest : public MachineTest {
  protected:
    // Holds the back-end that was installed before the test, so TearDown can put it back for later
    // tests.
    CpuBackend *savedCpu = nullptr;
    void SetUp() override {
        MachineTest::SetUp(); // no BIOS image: Config.hleBios is set
        // Zeroed registers make pc == 0 mean that the load set nothing; NoExecutableFails and
        // LoadByName depend on that.
        std::memset(psxRegs, 0, sizeof *psxRegs);
        savedCpu = psxCpu;
        // This runs after MachineTest::SetUp, so the saved pointer is the fixture's own back-end,
        // not a leftover recorder.
        psxCpu = &recorder;
        clears.clear();
    }
    void TearDown() override {
        psxCpu = savedCpu;
        MachineTest::TearDown();
    }
};

// Text of an executable: `size` bytes of `fill` + position.
Bytes textOf(uint8_t fill, size_t size) {
    // Byte i is fill + i modulo 256; for example textOf(0x10, 2048) starts 0x10, 0x11 and wraps to
    // 0x00 at byte 0xf0. With distinct fills, ramHolds can tell which executable was loaded.
    Bytes t(size);
    for (size_t i = 0; i < size; i++)
        t[i] = static_cast<uint8_t>(fill + i);
    return t;
}

// Three executables told apart by pc0 and text: PSX.EXE and GAME.EXE in the
// root, BIN\GAME.EXE in a directory; SYSTEM.CNF holds cnf when given.
constexpr uint32_t PC_PSX = 0x80011000, PC_GAME = 0x80012000, PC_BIN = 0x80013000;
// Every executable loads its text at 0x80020000, so only pc0 and the text bytes show which one
// ran. PSX.EXE stays in the root even when SYSTEM.CNF is present, so a SYSTEM.CNF that names a
// missing file shows whether the load falls back to it.
DiscImage threeExecutables(const char *cnf) {
    DiscImage d;
    d.volume(20);
    std::vector<Entry> root = {
        {"BIN", 24, 2048, true}, {"GAME.EXE;1", 50, 4096}, {"PSX.EXE;1", 40, 4096}};
    // The recorded size is the exact text length, with no terminator and no padding.
    if (cnf) root.push_back({"SYSTEM.CNF;1", 30, static_cast<uint32_t>(std::strlen(cnf))});
    d.directory(20, 20, root);
    d.directory(24, 20, {{"GAME.EXE;1", 60, 4096}});
    if (cnf) d.text(30, cnf);
    d.file(40, executable(PC_PSX, 0, 0x80020000, 2048, 0, textOf(0x10, 2048)));
    d.file(50, executable(PC_GAME, 0, 0x80020000, 2048, 0, textOf(0x20, 2048)));
    d.file(60, executable(PC_BIN, 0, 0x80020000, 2048, 0, textOf(0x30, 2048)));
    return d;
}

bool ramHolds(uint32_t address, const Bytes &bytes) {
    // The mask turns any segment's address into an offset in the 2 MiB of RAM; for example
    // 0x80020000 becomes 0x20000.
    return std::memcmp(psxM + (address & 0x1fffff), bytes.data(), bytes.size()) == 0;
}

// The expected time is the LBA plus 150, split into minutes, seconds and 75 frames per second, in
// plain binary. For example LBA 74 gives frame 224, which is 0:2:74, and LBA 4350 gives 4500 = 60
// × 75, which is 1:00:00.
TEST_F(BootTest, SectorNumbersBecomeDiscTimes) {
    const struct {
        uint32_t lba;
        Time time;
    } cases[] = {{0, {0, 2, 0}}, {16, {0, 2, 16}}, {74, {0, 2, 74}}, {4350, {1, 0, 0}}};
    for (const auto &c : cases) {
        uint8_t lba[4], time[3];
        le_store32(lba, c.lba);
        // The LBA is read as four little-endian bytes.
        mmssdd(lba, time);
        EXPECT_EQ(time[0], c.time.m) << c.lba;
        EXPECT_EQ(time[1], c.time.s) << c.lba;
        EXPECT_EQ(time[2], c.time.f) << c.lba;
    }
}

// A path without a backslash, a name without ";1", and lower case all still find GAME.EXE;1. A
// path through BIN reaches the copy in that directory, which is told apart by its pc0.
TEST_F(BootTest, SystemCnfNamesTheExecutable) {
    const struct {
        const char *what, *cnf;
        uint32_t pc;
        uint8_t fill;
    } cases[] = {
        {"blanks", "BOOT = cdrom:\\GAME.EXE;1\r\nTCB = 4\r\n", PC_GAME, 0x20},
        {"no blanks", "BOOT=cdrom:\\GAME.EXE;1\r\n", PC_GAME, 0x20},
        {"tabs, other case, no version", "BOOT\t=\tcdrom:\\game.exe\n", PC_GAME, 0x20},
        {"a directory in the path", "BOOT = cdrom:\\BIN\\GAME.EXE;1\r\n", PC_BIN, 0x30},
        {"no backslash", "BOOT = cdrom:GAME.EXE;1\r\n", PC_GAME, 0x20},
        {"no SYSTEM.CNF: PSX.EXE", nullptr, PC_PSX, 0x10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OpenDisc disc(threeExecutables(c.cnf));
        // Memory is reset between cases, so each case's load starts from the same state.
        psxMemReset();
        ASSERT_EQ(LoadCdrom(), 0);
        EXPECT_EQ(psxRegs->pc, c.pc);
        EXPECT_TRUE(ramHolds(0x80020000, textOf(c.fill, 2048)));
    }
}

// In each case pc stays at the 0 that SetUp wrote. The first case shows there is no fallback to
// PSX.EXE once SYSTEM.CNF exists. The last case has neither a volume descriptor nor a directory.
TEST_F(BootTest, NoExecutableFails) {
    const struct {
        const char *what;
        DiscImage disc;
    } cases[] = {
        {"SYSTEM.CNF names a missing file", threeExecutables("BOOT = cdrom:\\NONE.EXE;1\r\n")},
        {"SYSTEM.CNF names nothing", threeExecutables("TCB = 4\r\n")},
        {"neither SYSTEM.CNF nor PSX.EXE",
         [] {
             DiscImage d;
             d.volume(20);
             d.directory(20, 20, {{"GAME.EXE;1", 50, 4096}});
             return d;
         }()},
        {"no file system",
         [] {
             DiscImage d;
             d.sector(30);
             return d;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OpenDisc disc(c.disc);
        EXPECT_EQ(LoadCdrom(), -1);
        EXPECT_EQ(psxRegs->pc, 0u);
    }
}

// With a BIOS running, LoadCdrom only returns to the caller: pc takes the value of gpr[31], and
// the text area stays zero.
TEST_F(BootTest, WithABiosRunningNothingIsLoaded) {
    OpenDisc disc(threeExecutables(nullptr));
    Config.hleBios = 0;
    psxRegs->gpr[31] = 0x80001234;
    EXPECT_EQ(LoadCdrom(), 0);
    EXPECT_EQ(psxRegs->pc, 0x80001234u);
    EXPECT_TRUE(ramHolds(0x80020000, Bytes(2048, 0)));
}

// With autoRegion set, names starting SLES or SCES give PAL, and the US, Japanese and plain
// PSX.EXE cases clear PAL even when it was set before. With autoRegion clear, palMode is left as
// it was.
TEST_F(BootTest, RegionFromTheBootName) {
    const struct {
        const char *name; // boot file in the root; null: PSX.EXE and no SYSTEM.CNF
        int autoRegion, before, pal;
    } cases[] = {
        {"SLES_123.45;1", 1, 0, 1}, {"SCES_000.01;1", 1, 0, 1}, {"SLUS_001.23;1", 1, 1, 0},
        {"SCUS_944.55;1", 1, 1, 0}, {"SLPS_012.34;1", 1, 1, 0}, {"SCPS_100.01;1", 1, 1, 0},
        {nullptr, 1, 1, 0},         {"SLES_123.45;1", 0, 0, 0}, {"SLUS_001.23;1", 0, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "PSX.EXE");
        DiscImage d;
        d.volume(20);
        if (c.name) {
            const std::string cnf = std::string("BOOT = cdrom:\\") + c.name + "\r\n";
            d.directory(20, 20, {{"SYSTEM.CNF;1", 30, 64}, {c.name, 40, 2048}});
            d.text(30, cnf);
        } else {
            d.directory(20, 20, {{"PSX.EXE;1", 40, 2048}});
        }
        // The header carries no text, because CheckCdrom only identifies the disc and never loads
        // anything.
        d.file(40, executable(0x80010000, 0, 0x80010000, 0, 0, {}));
        OpenDisc disc(d);
        Config.autoRegion = c.autoRegion;
        Config.palMode = c.before;
        EXPECT_EQ(CheckCdrom(), 0);
        EXPECT_EQ(Config.palMode, c.pal);
    }
}

TEST_F(BootTest, AnUnknownBootNameLeavesTheRegion) {
    // The name starts SLES, but no such file is on the disc. Identification still succeeds, and
    // palMode keeps its 0.
    OpenDisc disc(threeExecutables("BOOT = cdrom:\\SLES_999.99;1\r\n"));
    Config.palMode = 0;
    EXPECT_EQ(CheckCdrom(), 0);
    EXPECT_EQ(Config.palMode, 0);
}

TEST_F(BootTest, VolumeLabel) {
    const struct {
        const char *label, *expected;
    } cases[] = {
        {"VIREO_TEST", "VIREO_TEST "}, {"LONGER_THAN_ELEVEN", "LONGER_THAN"}, {" LEAD", ""}};
    for (const auto &c : cases) {
        DiscImage d = threeExecutables(nullptr);
        d.volume(20, c.label);
        OpenDisc disc(d);
        EXPECT_EQ(CheckCdrom(), 0);
        EXPECT_STREQ(CdromLabel, c.expected);
    }
}

TEST_F(BootTest, RegistersFromTheHeader) {
    // When sAddr is 0, sp becomes 0x801fff00; otherwise sp is sAddr. gp comes from the header's
    // second word, and gpr[4] must survive the load.
    const struct { uint32_t sAddr, sp; } cases[] = {{0, 0x801fff00}, {0x801ffff0, 0x801ffff0}};
    for (const auto &c : cases) {
        DiscImage d;
        d.volume(20);
        d.directory(20, 20, {{"PSX.EXE;1", 40, 4096}});
        d.file(40, executable(0x80010123, 0x80098765, 0x80010000, 2048, c.sAddr, textOf(1, 2048)));
        OpenDisc disc(d);
        // Registers are zeroed again in each case, because the loop reuses psxRegs.
        std::memset(psxRegs, 0, sizeof *psxRegs);
        psxRegs->gpr[4] = 0x44;
        ASSERT_EQ(LoadCdrom(), 0);
        EXPECT_EQ(psxRegs->pc, 0x80010123u);
        EXPECT_EQ(psxRegs->gpr[28], 0x80098765u);
        EXPECT_EQ(psxRegs->gpr[29], c.sp);
        EXPECT_EQ(psxRegs->gpr[4], 0x44u); // nothing else
    }
}

// The text lands where the header says, sector by sector, and only in RAM.
TEST_F(BootTest, TextIsLoadedWithinRam) {
    // All of RAM is filled with this byte before the load, so any byte written outside the
    // expected range shows up.
    constexpr uint8_t SENTINEL = 0xee;
    const struct {
        const char *what;
        uint32_t tAddr, tSize;
        uint32_t loaded; // bytes expected at tAddr
        std::vector<std::pair<uint32_t, uint32_t>> clears;
    } cases[] = {
        {"whole sectors", 0x80010000, 4096, 4096, {{0x80010000, 512}, {0x80010800, 512}}},
        {"a partial last sector", 0x80010000, 3000, 3000, {{0x80010000, 512}, {0x80010800, 238}}},
        {"nothing", 0x80010000, 0, 0, {}},
        {"stops at the end of RAM", 0x801ff800, 6144, 2048, {{0x801ff800, 512}}},
        {"KUSEG stops at the end of RAM too", 0x001ffc00, 4096, 1024, {{0x001ffc00, 256}}},
        {"not RAM", 0xbfc00000, 4096, 0, {}},
        {"an unaligned start clears every word", 0x80010002, 2048, 2048, {{0x80010000, 513}}},
        {"does not wrap round the address space into RAM", 0xfffff800, 4096, 0, {}},
    };
    // 6144 bytes, three sectors, cover the largest tSize. The directory lists 8192.
    const Bytes text = textOf(0x40, 6144);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DiscImage d;
        d.volume(20);
        d.directory(20, 20, {{"PSX.EXE;1", 40, 8192}});
        d.file(40, executable(0x80010000, 0, c.tAddr, c.tSize, 0, text));
        OpenDisc disc(d);
        std::memset(psxM, SENTINEL, PSX_RAM_SIZE);
        clears.clear();
        ASSERT_EQ(LoadCdrom(), 0);

        const uint32_t at = c.tAddr & 0x1fffff;
        if (c.loaded) {
            EXPECT_EQ(std::memcmp(psxM + at, text.data(), c.loaded), 0);
        }
        for (uint32_t i = 0; i < PSX_RAM_SIZE; i++) {
            // Only the first stray byte is reported, so one bad case gives one failure rather than
            // two million.
            const bool inText = c.loaded && i >= at && i < at + c.loaded;
            if (!inText && psxM[i] != SENTINEL) {
                ADD_FAILURE() << "RAM byte " << i << " written";
                break;
            }
        }
        EXPECT_EQ(clears, c.clears);
        // The 512 KiB of ROM must stay all zero, however the text address falls.
        EXPECT_EQ(std::count(psxR, psxR + 0x80000, 0), 0x80000) << "the ROM is written";
    }
}

// Directory buffers made by hand: records of 48 bytes with the given names.
struct Directory {
    uint8_t bytes[4096] = {};
    size_t at = 0;
    // The record layout is byte 0 for the length, the LBA at 2, the flags at 25, the name length
    // at 32 and the name from 33. The length can differ from the real record, and the copy is
    // clamped so a name never writes outside bytes.
    void add(const std::string &name, uint32_t lba, size_t length = 48, uint8_t flags = 0) {
        uint8_t *r = bytes + at;
        r[0] = static_cast<uint8_t>(length);
        le_store32(r + 2, lba);
        r[25] = flags;
        r[32] = static_cast<uint8_t>(name.size());
        std::memcpy(r + 33, name.data(), std::min(name.size(), sizeof bytes - at - 33));
        at += length;
    }
    // Records of other files up to offset end (at least 64 bytes on).
    void fillTo(size_t end) {
        // The loop adds 64-byte records while 128 or more bytes remain, then one record for the
        // rest. For example fillTo(4048) from 0 writes 62 × 64 = 3968 bytes, then one 80-byte
        // record.
        while (end - at >= 128)
            add("OTHER;1", 1, 64);
        add("OTHER;1", 1, end - at);
    }
};

int find(const Directory &d, const char *name, uint32_t *lba = nullptr) {
    // The time starts as 0xff so that an unwritten time shows. It is then turned back into an LBA;
    // for example 0:3:25 gives (3 × 75 + 25) − 150 = 100.
    uint8_t time[3] = {0xff, 0xff, 0xff};
    const int r = GetCdromFile(d.bytes, time, name);
    if (lba) *lba = (time[0] * 60u + time[1]) * 75u + time[2] - 150;
    return r;
}

TEST_F(BootTest, DirectoryWalkMatchesNames) {
    Directory d;
    d.add("PSX.EXE;1", 100);
    d.add("BIN", 101, 48, 0x02);
    d.add("Game.Exe;1", 102);
    uint32_t lba;
    EXPECT_EQ(find(d, "PSX.EXE;1", &lba), 0);
    EXPECT_EQ(lba, 100u);
    EXPECT_EQ(find(d, "PSX.EXE", &lba), 0); // a name may be longer than the path
    EXPECT_EQ(lba, 100u);
    EXPECT_EQ(find(d, "GAME.EXE;1", &lba), 0); // without regard to case
    EXPECT_EQ(lba, 102u);
    EXPECT_EQ(find(d, "PSX.EXE;12"), -1); // but not shorter
    // Flag 0x02 marks BIN as a directory, so it is skipped even though its name matches.
    EXPECT_EQ(find(d, "BIN"), -1);        // a directory is not a file
}

TEST_F(BootTest, DirectoryWalkStaysInItsBuffer) {
    // Records filling the whole buffer with no zero-length record.
    Directory full;
    // 32 records of 128 bytes fill all 4096 bytes, and the last one, "31;1", ends at the end of
    // the buffer. A failed search must stop there because no zero-length record ends the list.
    for (int i = 0; i < 4096 / 128; i++) {
        std::string name = std::to_string(i);
        name += ";1";
        full.add(name, 200 + i, 128);
    }
    EXPECT_EQ(find(full, "31;1"), 0);
    EXPECT_EQ(find(full, "MISSING;1"), -1); // runs off the end: not found

    Directory fits; // the last record ends exactly at the end
    fits.fillTo(4096 - 48);
    fits.add("PSX.EXE;1", 300, 48);
    EXPECT_EQ(find(fits, "PSX.EXE;1"), 0);

    Directory pastEnd; // the matching record's length runs past the end
    pastEnd.fillTo(4096 - 48);
    // The record starts at 4048 but claims 64 bytes, so it would end at 4112.
    pastEnd.add("PSX.EXE;1", 300, 64);
    EXPECT_EQ(find(pastEnd, "PSX.EXE;1"), -1);

    Directory namePastEnd; // the name runs past the end
    namePastEnd.fillTo(4096 - 40);
    namePastEnd.add("PSX.EXE;1", 300, 40);
    // The name length is raised to 200, which would run to byte 4289. The copy in add kept only
    // "PSX.EXE", the 7 bytes that fit.
    namePastEnd.bytes[4096 - 40 + 32] = 200;
    EXPECT_EQ(find(namePastEnd, "PSX"), -1); // its start would match

    Directory fieldsPastEnd; // not even the fixed fields fit
    fieldsPastEnd.fillTo(4096 - 20);
    // fillTo leaves at at 4076. A 20-byte record there cannot hold the name-length byte at offset
    // 32.
    fieldsPastEnd.bytes[fieldsPastEnd.at] = 20;
    EXPECT_EQ(find(fieldsPastEnd, "PSX.EXE;1"), -1);
}

TEST_F(BootTest, LoadByName) {
    OpenDisc disc(threeExecutables(nullptr));
    EXE_HEADER h{};
    // The path goes through the BIN directory. The header comes back through h, and the text goes
    // to the address that header gives.
    ASSERT_EQ(LoadCdromFile("cdrom:\\BIN\\GAME.EXE;1", &h), 0);
    EXPECT_EQ(h.pc0, PC_BIN);
    EXPECT_TRUE(ramHolds(0x80020000, textOf(0x30, 2048)));
    EXPECT_EQ(psxRegs->pc, 0u); // registers are the caller's business

    EXPECT_EQ(LoadCdromFile("cdrom:\\NONE.EXE;1", &h), -1);
    // Without the "cdrom:" prefix, the name is not found.
    EXPECT_EQ(LoadCdromFile("GAME.EXE;1", &h), -1);
}

// The disc the mastering tools make (tests/disc/make_images.cmake).
TEST_F(BootTest, MasteredDisc) {
    std::string path = "disc-images/disc.bin";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no mastered disc: " << path;
    // packfile points into path's buffer, so path must outlive CDR_close. It is cleared afterwards
    // so later tests open no image.
    packfile = path.data();
    ASSERT_EQ(CDR_open(), 0);
    EXPECT_EQ(CheckCdrom(), 0);
    EXPECT_STREQ(CdromLabel, "VIREO_TEST ");
    ASSERT_EQ(LoadCdrom(), 0);
    EXPECT_EQ(psxRegs->pc, 0x80010000u);
    const char text[] = "a program the reader's tests never run\n";
    EXPECT_TRUE(ramHolds(0x80010000, Bytes(text, text + sizeof text - 1)));

    EXE_HEADER h;
    EXPECT_EQ(LoadCdromFile("cdrom:\\SUB\\INNER.TXT;1", &h), 0); // any file loads
    // Even for a text file, h is filled from the file's own first bytes.
    EXPECT_EQ(std::memcmp(h.id, "inside a", 8), 0);
    CDR_close();
    packfile = nullptr;
}

} // namespace
