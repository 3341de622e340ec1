// Programs from the disc: Load fills the execution block, Exec starts it and
// keeps what the return needs, LoadExec of a file that does not load runs
// nothing; translations of loaded code are dropped. Also setjmp/longjmp.
#include "disc/disc_image.h"
#include "hle/hle_fixture.h"

#include <utility>
#include <vector>

namespace {

using namespace disctest;

enum : uint32_t { SETJMP = 0x13, LONGJMP = 0x14, LOAD = 0x42, EXEC = 0x43, FLUSH = 0x44 };
enum : uint32_t { LOADEXEC = 0x51 };

// CHILD_PC sits 8 bytes into CHILD_TEXT, so the tests can tell the entry point from the load
// address when they read them back out of a block.
constexpr uint32_t CHILD_PC = 0x80100008, CHILD_GP = 0x80108000, CHILD_TEXT = 0x80100000;
// EXEC_BLOCK is where LoadExec builds its block: the LoadExec test finds s0 pointing here, the
// stack base at +32 and the caller's ra at +52.
constexpr uint32_t PATH = 0x80090000, BLOCK = 0x80090100, EXEC_BLOCK = 0x8000f000;

// Kept global because recordClear must be a plain function to fit CpuBackend::Clear; SetUp and
// each loop pass empty it, so cleared() sees only the calls made since.
std::vector<std::pair<uint32_t, uint32_t>> clears; // (address, words) the back-end was told
void recordClear(uint32_t address, uint32_t words) {
    clears.emplace_back(address, words);
}

// A disc with CHILD.EXE (2 sectors of text at 0x80100000), BIN\SUB.EXE and
// a file that is no executable.
DiscImage childDisc() {
    DiscImage d;
    d.volume(20);
    // BIN is a directory at sector 24, and its own table, written next, holds SUB.EXE; CHILD.EXE
    // is 6144 bytes, the 4096 bytes of text plus one more sector.
    d.directory(20, 20,
                {{"BIN", 24, 2048, true}, {"CHILD.EXE;1", 40, 6144}, {"DATA.BIN;1", 50, 6}});
    d.directory(24, 20, {{"SUB.EXE;1", 60, 4096}});
    Bytes text(4096);
    // Byte i is i*3+1, so the first byte is 1 and the last is 4095*3+1 cut to 8 bits, the two
    // values checked after each load.
    for (size_t i = 0; i < text.size(); i++)
        text[i] = static_cast<uint8_t>(i * 3 + 1);
    d.file(40, executable(CHILD_PC, CHILD_GP, CHILD_TEXT, 4096, 0, text));
    // Six bytes with no executable header: Load must refuse it.
    d.text(50, "hello!");
    d.file(60, executable(0x80120000, 0, 0x80120000, 2048, 0, Bytes(2048, 0x77)));
    return d;
}

class HleLibraryProgram : public HleTest {
  protected:
    CpuBackend recorder{};
    CpuBackend *saved = nullptr;
    // Copies the whole back-end and swaps in only Clear, so every invalidation the code under test
    // asks for lands in clears while everything else still works.
    void SetUp() override {
        HleTest::SetUp();
        saved = psxCpu;
        recorder = *psxCpu;
        recorder.Clear = recordClear;
        psxCpu = &recorder;
        clears.clear();
    }
    // The saved pointer goes back before the base TearDown, which then sees its own back-end
    // again.
    void TearDown() override {
        psxCpu = saved;
        HleTest::TearDown();
    }
    uint32_t load(const char *path, uint32_t block = BLOCK) {
        putString(PATH, path);
        return call(0xa0, LOAD, {PATH, block});
    }
    static bool cleared(uint32_t from, uint32_t bytes) {
        // Only a single recorded clear that covers the whole byte range counts, with its word
        // count times 4 giving bytes; two clears that together cover the range do not, e.g.
        // Clear(0x80100000, 1024) covers CHILD_TEXT's 4096 bytes.
        for (auto [address, words] : clears)
            if (address <= from && address + 4 * words >= from + bytes) return true;
        return false;
    }
};

TEST_F(HleLibraryProgram, LoadFillsTheBlockAndDropsStaleCode) {
    OpenDisc disc(childDisc());
    // A leading backslash, an upper-case device and a lower-case name with no ";1" must all find
    // the same file.
    for (const char *path : {"cdrom:\\CHILD.EXE;1", "cdrom:CHILD.EXE;1", "CDROM:\\child.exe"}) {
        std::memset(psxM + 0x100000, 0, 4096);
        setRam32(BLOCK, 0);
        clears.clear();
        EXPECT_EQ(load(path), 1u) << path;
        EXPECT_EQ(psxM[0x100000], 1) << path;
        EXPECT_EQ(psxM[0x100fff], static_cast<uint8_t>(4095 * 3 + 1)) << path;
        EXPECT_TRUE(cleared(CHILD_TEXT, 4096)) << path;
    }
    // The ten listed words are followed by zero-initialised ones, so words 4 to 14 of the block
    // must all read 0.
    const uint32_t expected[15] = {CHILD_PC, CHILD_GP, CHILD_TEXT, 4096, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 15; i++)
        EXPECT_EQ(ram32(BLOCK + 4 * i), expected[i]) << "word " << i;
    EXPECT_EQ(load("cdrom:\\BIN\\SUB.EXE;1"), 1u);
    EXPECT_EQ(ram32(BLOCK), 0x80120000u);
}

TEST_F(HleLibraryProgram, LoadFailuresReturnZero) {
    {
        OpenDisc disc(childDisc());
        setRam32(BLOCK, 0x12345678);
        // Fails on a missing file, another device, no file name, no device, a file that is no
        // executable and an empty path.
        for (const char *path : {"cdrom:\\MISSING.EXE;1", "bu00:CHILD.EXE", "cdrom:", "CHILD.EXE",
                                 "cdrom:\\DATA.BIN;1", ""})
            EXPECT_EQ(load(path), 0u) << path;
        EXPECT_EQ(ram32(BLOCK), 0x12345678u) << "the block is left alone";
        EXPECT_EQ(call(0xa0, LOAD, {0x1f000000, BLOCK}), 0u) << "unmapped path";
    }
    // The OpenDisc above has gone out of scope here, so no disc is open.
    EXPECT_EQ(load("cdrom:\\CHILD.EXE;1"), 0u) << "no disc";
}

TEST_F(HleLibraryProgram, ExecStartsTheProgramAndSavesTheCaller) {
    CpuRegisterFile &r = *psxRegs;
    // Words 8 and 9 are the stack base and size; the new sp and fp are their sum, 0x801e0000 +
    // 0x800 = 0x801e0800.
    const uint32_t words[10] = {CHILD_PC, CHILD_GP, CHILD_TEXT, 4096,       0,
                                0,        0,        0,          0x801e0000, 0x800};
    for (uint32_t i = 0; i < 10; i++)
        setRam32(BLOCK + 4 * i, words[i]);
    r.gpr[R_FP] = 0x11111111;
    r.gpr[R_GP] = 0x22222222;
    r.gpr[R_S0] = 0x33333333;
    const uint32_t sp = r.gpr[R_SP];
    call(0xa0, EXEC, {BLOCK, 2, 0x80095000}, false);
    EXPECT_EQ(r.pc, CHILD_PC);
    EXPECT_EQ(r.gpr[R_RA], 0x80008000u);
    EXPECT_EQ(r.gpr[R_S0], BLOCK);
    EXPECT_EQ(r.gpr[R_A0], 2u);
    EXPECT_EQ(r.gpr[R_A1], 0x80095000u);
    EXPECT_EQ(r.gpr[R_GP], CHILD_GP);
    EXPECT_EQ(r.gpr[R_SP], 0x801e0800u);
    EXPECT_EQ(r.gpr[R_FP], 0x801e0800u);
    // Exec keeps the caller's sp, fp, gp, ra and s0, in that order, from word 10 (offset 40) of
    // the block.
    const uint32_t saved[5] = {sp, 0x11111111, 0x22222222, RETURN, 0x33333333};
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(ram32(BLOCK + 40 + 4 * i), saved[i]) << "saved word " << i;

    // No stack in the block: the caller's stays.
    setRam32(BLOCK + 32, 0);
    r.gpr[R_SP] = sp;
    call(0xa0, EXEC, {BLOCK, 0, 0}, false);
    EXPECT_EQ(r.gpr[R_SP], sp);
}

TEST_F(HleLibraryProgram, LoadExecRunsOnlyWhatLoaded) {
    CpuRegisterFile &r = *psxRegs;
    OpenDisc disc(childDisc());
    // A stale block at 0xF000 that must not run.
    setRam32(EXEC_BLOCK, 0x80066600);
    putString(PATH, "cdrom:\\MISSING.EXE;1");
    const uint32_t sp = r.gpr[R_SP];
    EXPECT_EQ(call(0xa0, LOADEXEC, {PATH, 0x801f0000, 0x100}), 0u);
    EXPECT_EQ(r.gpr[R_SP], sp);
    EXPECT_EQ(ram32(EXEC_BLOCK), 0x80066600u);

    putString(PATH, "cdrom:\\CHILD.EXE;1");
    // With stack 0x801f0000 and size 0x100, sp becomes 0x801f0100; offset 52 is word 13, the ra
    // slot of the layout the Exec test checks.
    EXPECT_EQ(call(0xa0, LOADEXEC, {PATH, 0x801f0000, 0x100}, false), 1u);
    EXPECT_EQ(r.pc, CHILD_PC);
    EXPECT_EQ(r.gpr[R_SP], 0x801f0100u);
    EXPECT_EQ(r.gpr[R_S0], EXEC_BLOCK);
    EXPECT_EQ(r.gpr[R_A0], 0u);
    EXPECT_EQ(r.gpr[R_RA], 0x80008000u);
    EXPECT_EQ(ram32(EXEC_BLOCK + 32), 0x801f0000u);
    EXPECT_EQ(ram32(EXEC_BLOCK + 52), RETURN) << "the caller's ra, for the return";
}

TEST_F(HleLibraryProgram, FlushCacheDropsAllTranslations) {
    call(0xa0, FLUSH);
    // One clear must span all 2 MiB of RAM, 0x80000 words from 0x80000000.
    EXPECT_TRUE(cleared(0x80000000, 0x200000));
}

TEST_F(HleLibraryProgram, LongjmpRestoresWhatSetjmpSaved) {
    CpuRegisterFile &r = *psxRegs;
    constexpr uint32_t BUF = 0x80090400;
    // The word order of the jump buffer. Word 0, ra, is not set by the loops, because setjmp must
    // store the caller's return address there.
    const unsigned order[12] = {R_RA, R_SP, R_FP, R_S0, R_S1, R_S2,
                                R_S3, R_S4, R_S5, R_S6, R_S7, R_GP};
    for (unsigned i = 1; i < 12; i++)
        r.gpr[order[i]] = 0x1000 * i + 0x80000000;
    EXPECT_EQ(call(0xa0, SETJMP, {BUF}), 0u);
    EXPECT_EQ(ram32(BUF), RETURN);
    for (unsigned i = 1; i < 12; i++)
        EXPECT_EQ(ram32(BUF + 4 * i), 0x1000 * i + 0x80000000) << "word " << i;

    for (unsigned i = 1; i < 12; i++)
        r.gpr[order[i]] = 0;
    // Rewriting word 0 sends longjmp elsewhere: both pc and ra take it, and v0 takes the second
    // argument, 7.
    setRam32(BUF, 0x80055500);
    call(0xa0, LONGJMP, {BUF, 7}, false);
    EXPECT_EQ(r.pc, 0x80055500u);
    EXPECT_EQ(r.gpr[R_RA], 0x80055500u);
    EXPECT_EQ(r.gpr[R_V0], 7u);
    for (unsigned i = 1; i < 12; i++)
        EXPECT_EQ(r.gpr[order[i]], 0x1000 * i + 0x80000000) << "register " << order[i];

    // A buffer in the ROM is not written.
    const uint8_t rom = psxR[0x100];
    call(0xa0, SETJMP, {0xbfc00100});
    EXPECT_EQ(psxR[0x100], rom);
}

} // namespace
