/*
 * Drives reset, the BIOS run-up and exception entry of the CPU core with FakeBackend in place of
 * psxCpu, so blocks move pc along a scripted path instead of running code. The Machine fixture
 * sets psxBiosBare, saves and swaps psxCpu and zeroes the counters, and its TearDown puts both
 * back. MachineInit uses no fixture and builds and shuts down the machine itself.
 */
#include "machine_fixture.h"

#include "hle/debug_log_capture.h"
#include "hle/psxbios.h"

#include <cstring>

namespace {

// A back-end double: ExecuteBlock moves pc along a scripted path.
struct FakeBackend {
    // Static members keep their values across tests, which is why the fixture zeroes executeBlocks
    // and resets before each one.
    static inline int executeBlocks;
    static inline int resets;
    static inline int arriveAfter; // blocks until pc reaches the executable entry
    static inline uint32_t cyclesPerBlock;
    static inline uint32_t cleared; // the last word Clear was asked for
    static int Init() { return 0; }
    static void Reset() { resets++; }
    static void Execute() {}
    static void ExecuteBlock() {
        // With arriveAfter 4, blocks 1 to 3 add 4 to pc and block 4 jumps to 0x80030000; a value
        // of -1 is never matched by the count.
        psxRegs->pc = ++executeBlocks == arriveAfter ? 0x80030000 : psxRegs->pc + 4;
        psxRegs->cycle += cyclesPerBlock;
    }
    // Only single-word clears are recorded, and any other length stores 0.
    static void Clear(uint32_t address, uint32_t words) { cleared = words == 1 ? address : 0; }
    static void Shutdown() {}
};
CpuBackend fakeBackend = {FakeBackend::Init,         FakeBackend::Reset, FakeBackend::Execute,
                          FakeBackend::ExecuteBlock, FakeBackend::Clear, FakeBackend::Shutdown};

// The CPU on a bare machine: no kernel words, exceptions enter the vector.
class Machine : public MachineTest {
  protected:
    CpuBackend *saved = nullptr;
    void SetUp() override {
        MachineTest::SetUp();
        psxBiosBare = true;
        saved = psxCpu;
        psxCpu = &fakeBackend;
        FakeBackend::executeBlocks = FakeBackend::resets = 0;
    }
    void TearDown() override {
        psxBiosBare = false;
        psxCpu = saved;
        MachineTest::TearDown();
    }
};

} // namespace

TEST(MachineInit, ChoosesTheInterpreterWhereNoRecompilerExists) {
    ConfigDefaults();
    Config.hleBios = 1;
    // Both settings must succeed, and without a recompiler built in, psxCpu is the interpreter
    // either way.
    for (int useInterpreter : {0, 1}) {
        Config.useInterpreter = useInterpreter;
        ASSERT_EQ(psxInit(), 0);
#if !defined(VIREO_HAVE_RECOMPILER)
        EXPECT_EQ(psxCpu, &psxInt);
#endif
        EXPECT_NE(psxRegs, nullptr);
        psxShutdown();
    }
}

TEST_F(Machine, ResetGivesPowerOnState) {
    // Filling every register with 0xa5 makes any field the reset leaves untouched show up, down to
    // knownUpper and unused.
    std::memset(psxRegs, 0xa5, sizeof *psxRegs);
    psxMemWrite32(0x80000000, 0x1234);
    psxMemWrite32(0x1f800000, 0x1234);
    psxReset();
    const CpuRegisterFile &r = *psxRegs;
    EXPECT_EQ(FakeBackend::resets, 1);
    EXPECT_EQ(FakeBackend::executeBlocks, 0) << "no BIOS run-up on the high-level BIOS";
    EXPECT_EQ(r.pc, 0xbfc00000u);
    EXPECT_EQ(r.cp0[CP0_STATUS], 0x10900000u);
    EXPECT_EQ(r.cp0[CP0_PRID], 2u);
    EXPECT_EQ(r.gpr[31], 0u);
    EXPECT_EQ(r.cycle, 0u);
    EXPECT_EQ(r.knownUpper[5], 0);
    EXPECT_EQ(r.unused[3], 0u);
    EXPECT_EQ(psxMemRead32(0x80000000), 0u);
    EXPECT_EQ(psxMemRead32(0x1f800000), 0u) << "scratchpad cleared by the hardware reset";
}

TEST_F(Machine, ResetWithABiosRunsItUpToTheExecutableEntry) {
    Config.hleBios = 0;
    char tmpl[] = "/tmp/vireo-bios-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::snprintf(Config.biosDir, sizeof Config.biosDir, "%s", tmpl);
    std::string path = std::string(tmpl) + Config.biosName;
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not really a BIOS", f);
    std::fclose(f);

    // pc reaches the entry on the fourth block, so the run-up stops after exactly four blocks.
    FakeBackend::arriveAfter = 4;
    FakeBackend::cyclesPerBlock = 100;
    psxReset();
    EXPECT_EQ(psxRegs->pc, 0x80030000u);
    EXPECT_EQ(FakeBackend::executeBlocks, 4);

    // An image that never gets there ends the run-up with a message.
    FakeBackend::arriveAfter = -1;
    // pc never jumps to the entry and each block adds 1 << 20 cycles, so the run-up must give up
    // and report the image path.
    FakeBackend::cyclesPerBlock = 1 << 20;
    std::string out = captureMessages([] { psxReset(); });
    EXPECT_NE(psxRegs->pc, 0x80030000u);
    EXPECT_EQ(out, "BIOS did not start: " + path);

    unlink(path.c_str());
    rmdir(tmpl);
}

TEST_F(Machine, ExceptionVectorAndStatusStack) {
    // The low six status bits move left by two and bits 4 and 5 drop out, so 0xff31 keeps 0xff00
    // and its low 0x1 becomes 0x4, giving 0xff04; with bit 22 set, the vector is 0xbfc00180
    // instead of 0x80000080.
    struct Case {
        uint32_t status, vector, statusAfter;
    } cases[] = {
        {0x10900000, 0x80000080, 0x10900000}, {0x10900000 | (1u << 22), 0xbfc00180, 0x10d00000},
        {0x0000000f, 0x80000080, 0x0000003c}, {0x0000003f, 0x80000080, 0x0000003c},
        {0x00000001, 0x80000080, 0x00000004}, {0x0000ff31, 0x80000080, 0x0000ff04},
    };
    for (const Case &c : cases) {
        psxRegs->cp0[CP0_STATUS] = c.status;
        // Cause starts as all ones, so any leftover bit would show after the exception.
        psxRegs->cp0[CP0_CAUSE] = 0xffffffff;
        psxRegs->pc = 0x80010000;
        EXPECT_EQ(psxException(0x20, 0), c.vector) << std::hex << c.status;
        EXPECT_EQ(psxRegs->pc, c.vector);
        EXPECT_EQ(psxRegs->cp0[CP0_STATUS], c.statusAfter) << std::hex << c.status;
        EXPECT_EQ(psxRegs->cp0[CP0_CAUSE], 0x20u) << "Cause is replaced whole";
        EXPECT_EQ(psxRegs->cp0[CP0_EPC], 0x80010000u);
    }
}

TEST_F(Machine, ExceptionInADelaySlot) {
    psxRegs->pc = 0x80010008;
    psxRegs->cp0[CP0_STATUS] = 0x10900000;
    std::string log;
    const std::string out =
        captureMessages([&] { log = captureDebugLog([] { psxException(0x400, 1); }); });
    EXPECT_EQ(out, "") << "nothing on the screen or standard output";
    EXPECT_NE(log.find("bd set!!!"), std::string::npos) << "the trace goes to the debug log";
    // With the delay-slot flag set, EPC is pc - 4 (0x80010004), and Cause gets bit 31 on top of
    // 0x400.
    EXPECT_EQ(psxRegs->cp0[CP0_EPC], 0x80010004u);
    EXPECT_EQ(psxRegs->cp0[CP0_CAUSE], 0x80000400u);
}

TEST_F(Machine, InterruptedGteCommandIsTurnedIntoAMove) {
    Config.hleBios = 0;
    struct Case {
        uint32_t word, after;
    } cases[] = {
        {0x4a180001, 0x48180001}, // RTPS
        {0x4b280030, 0x49280030}, // top byte 0x4b
        {0x48000000, 0x48000000}, // MFC2: left alone
        {0x4c000000, 0x4c000000}, // not COP2
    };
    for (const Case &c : cases) {
        psxMemWrite32(0x80010000, c.word);
        psxRegs->pc = 0x80010000;
        // Reset for each case, so a clear left by an earlier case is not counted.
        FakeBackend::cleared = 0;
        psxException(0x400, 0);
        // Words whose top byte is 0x4a or 0x4b have bit 25 cleared (0x4a180001 becomes
        // 0x48180001), and other words are left as they were.
        EXPECT_EQ(psxMemRead32(0x80010000), c.after) << std::hex << c.word;
        // A rewritten word's translation is dropped.
        EXPECT_EQ(FakeBackend::cleared, c.word != c.after ? 0x80010000u : 0u) << std::hex << c.word;
    }
    // A GTE word in ROM cannot be rewritten and is read without harm.
    psxR[0x100] = 0x01;
    psxR[0x103] = 0x4a;
    psxRegs->pc = 0xbfc00100;
    psxException(0x400, 0);
    // ROM bytes are little-endian, so 0x01 at offset 0 and 0x4a at offset 3 read as 0x4a000001,
    // unchanged.
    EXPECT_EQ(psxMemRead32(0xbfc00100), 0x4a000001u);
}
