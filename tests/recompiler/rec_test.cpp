// Translation on the handheld: small guest programs run through the
// recompiler (and, where the answer is "what the interpreter does", through
// both back-ends), each ending with a jump to the shell's entry 0x80030000,
// where ExecuteBlock returns.
#ifdef VIREO_HAVE_RECOMPILER

#include "core/interpreter.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "hle/psxbios.h"
#include "recompiler/rec.h"
#include "shell/components.h"
#include "shell/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A small assembler for the test programs.
using Code = std::vector<uint32_t>;
// clang-format off
constexpr uint32_t R(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t f) { return rs << 21 | rt << 16 | rd << 11 | sa << 6 | f; }
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) { return op << 26 | rs << 21 | rt << 16 | (imm & 0xffff); }
constexpr uint32_t addiu(uint32_t t, uint32_t s, int32_t imm) { return I(9, s, t, static_cast<uint32_t>(imm)); }
constexpr uint32_t ori(uint32_t t, uint32_t s, uint32_t imm) { return I(13, s, t, imm); }
constexpr uint32_t lui(uint32_t t, uint32_t imm) { return I(15, 0, t, imm); }
constexpr uint32_t lw(uint32_t t, int32_t off, uint32_t b) { return I(0x23, b, t, static_cast<uint32_t>(off)); }
constexpr uint32_t sw(uint32_t t, int32_t off, uint32_t b) { return I(0x2b, b, t, static_cast<uint32_t>(off)); }
constexpr uint32_t sb(uint32_t t, int32_t off, uint32_t b) { return I(0x28, b, t, static_cast<uint32_t>(off)); }
constexpr uint32_t sh(uint32_t t, int32_t off, uint32_t b) { return I(0x29, b, t, static_cast<uint32_t>(off)); }
constexpr uint32_t lb(uint32_t t, int32_t off, uint32_t b) { return I(0x20, b, t, static_cast<uint32_t>(off)); }
constexpr uint32_t lh(uint32_t t, int32_t off, uint32_t b) { return I(0x21, b, t, static_cast<uint32_t>(off)); }
constexpr uint32_t lbu(uint32_t t, int32_t off, uint32_t b) { return I(0x24, b, t, static_cast<uint32_t>(off)); }
constexpr uint32_t lhu(uint32_t t, int32_t off, uint32_t b) { return I(0x25, b, t, static_cast<uint32_t>(off)); }
constexpr uint32_t addu(uint32_t d, uint32_t s, uint32_t t) { return R(s, t, d, 0, 0x21); }
constexpr uint32_t sll(uint32_t d, uint32_t t, uint32_t sa) { return R(0, t, d, sa, 0); }
constexpr uint32_t beq(uint32_t s, uint32_t t, int32_t words) { return I(4, s, t, static_cast<uint32_t>(words)); }
constexpr uint32_t bne(uint32_t s, uint32_t t, int32_t words) { return I(5, s, t, static_cast<uint32_t>(words)); }
constexpr uint32_t bltzal(uint32_t s, int32_t words) { return I(1, s, 0x10, static_cast<uint32_t>(words)); }
constexpr uint32_t bgezal(uint32_t s, int32_t words) { return I(1, s, 0x11, static_cast<uint32_t>(words)); }
constexpr uint32_t j(uint32_t target) { return 2u << 26 | ((target >> 2) & 0x03ffffff); }
constexpr uint32_t jal(uint32_t target) { return 3u << 26 | ((target >> 2) & 0x03ffffff); }
constexpr uint32_t jr(uint32_t s) { return R(s, 0, 0, 0, 8); }
constexpr uint32_t jalr(uint32_t d, uint32_t s) { return R(s, 0, d, 0, 9); }
constexpr uint32_t syscall() { return 0x0000000c; }
constexpr uint32_t bgtz(uint32_t s, int32_t words) { return I(7, s, 0, static_cast<uint32_t>(words)); }
constexpr uint32_t andi(uint32_t t, uint32_t s, uint32_t imm) { return I(12, s, t, imm); }
constexpr uint32_t xor_(uint32_t d, uint32_t s, uint32_t t) { return R(s, t, d, 0, 0x26); }
constexpr uint32_t divu(uint32_t s, uint32_t t) { return R(s, t, 0, 0, 0x1b); }
constexpr uint32_t mflo(uint32_t d) { return R(0, 0, d, 0, 0x12); }
constexpr uint32_t lwl(uint32_t t, int32_t off, uint32_t b) { return I(0x22, b, t, static_cast<uint32_t>(off)); }
constexpr uint32_t mtc0(uint32_t t, uint32_t d) { return 0x10u << 26 | 4u << 21 | t << 16 | d << 11; }
constexpr uint32_t mfc0(uint32_t t, uint32_t d) { return 0x10u << 26 | t << 16 | d << 11; }
constexpr uint32_t nop() { return 0; }
// clang-format on

constexpr uint32_t SHELL = 0x80030000;
constexpr uint32_t BASE = 0x80010000;
const uint32_t END[] = {j(SHELL), nop()};

class Rec : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigDefaults();
        Config.hleBios = 1;
        psxBiosBare = true;
        ASSERT_EQ(psxInit(), 0);
        ASSERT_EQ(InitComponents(), 0);
        psxReset();
        Config.hleBios = 0;
        ASSERT_EQ(psxCpu, &psxRec);
        recDebugChecks = true;
        recCheckFailures = 0;
        recSetBufferLimit(0xffffffff);
    }
    void TearDown() override {
        EXPECT_EQ(recCheckFailures, 0u) << "emitted words outside release 1, or unflushed";
        recExitHook = nullptr;
        recSetBufferLimit(0xffffffff);
        psxShutdown();
        CloseComponents();
    }

    // Writes words into RAM as a loader would (through Clear).
    static void place(uint32_t at, const Code &code) {
        std::memcpy(psxM + (at & 0x1fffff), code.data(), code.size() * 4);
        psxCpu->Clear(at, static_cast<uint32_t>(code.size()));
    }
    static Code program(Code body) {
        body.insert(body.end(), std::begin(END), std::end(END));
        return body;
    }
    // Runs from `at` until the guest reaches the shell's entry.
    static void runFrom(uint32_t at) {
        psxRegs->pc = at;
        for (int i = 0; i < 1000 && psxRegs->pc != SHELL; i++)
            psxCpu->ExecuteBlock();
        ASSERT_EQ(psxRegs->pc, SHELL);
    }
    static uint32_t gpr(uint32_t r) { return psxRegs->gpr[r]; }

    // The same program through the interpreter: its registers, lo and hi.
    static std::vector<uint32_t> registers() {
        std::vector<uint32_t> v(psxRegs->gpr, psxRegs->gpr + 32);
        v.push_back(psxRegs->lo);
        v.push_back(psxRegs->hi);
        return v;
    }
    void expectSameAsInterpreter(const Code &code, uint32_t at = BASE) {
        CpuRegisterFile start = *psxRegs;
        place(at, code);
        std::vector<uint8_t> ram(psxM, psxM + PSX_RAM_SIZE);
        runFrom(at);
        const std::vector<uint32_t> rec = registers();
        const uint32_t recCycles = psxRegs->cycle - start.cycle;

        std::memcpy(psxM, ram.data(), PSX_RAM_SIZE);
        *psxRegs = start;
        psxCpu = &psxInt;
        runFrom(at);
        psxCpu = &psxRec;
        EXPECT_EQ(rec, registers());
        EXPECT_EQ(recCycles, psxRegs->cycle - start.cycle) << "instructions counted";
    }
};

TEST_F(Rec, ExecuteBlockReturnsAtTheShellEntryHoweverItIsReached) {
    // A loop, then the entry reached by a computed jump, a jump and a branch.
    place(BASE,
          {ori(8, 0, 5), addiu(8, 8, -1), bne(8, 0, -2), nop(), lui(9, 0x8003), jr(9), nop()});
    runFrom(BASE);
    EXPECT_EQ(gpr(8), 0u);
    place(BASE, program({ori(10, 0, 1)}));
    runFrom(BASE);
    place(SHELL - 8, {beq(0, 0, 0), nop()}); // falls through to the entry's word
    runFrom(SHELL - 8);
}

TEST_F(Rec, RamWindowsShareTheirTranslations) {
    place(BASE, program({addiu(8, 8, 1)}));
    runFrom(BASE);
    const uint64_t blocks = recStats.blocks;
    runFrom(0x00010000);
    runFrom(0xa0010000);
    EXPECT_EQ(recStats.blocks, blocks);
    EXPECT_EQ(gpr(8), 3u);
}

TEST_F(Rec, BlocksChargeTheirInstructionsAtEveryExit) {
    static std::vector<uint32_t> cycles;
    cycles.clear();
    recExitHook = [] { cycles.push_back(psxRegs->cycle); };
    place(BASE, {ori(8, 0, 1), ori(9, 0, 2), ori(10, 0, 3), j(BASE + 0x40), nop()});
    place(BASE + 0x40, program({}));
    const uint32_t before = psxRegs->cycle;
    runFrom(BASE);
    ASSERT_GE(cycles.size(), 2u);
    EXPECT_EQ(cycles[0] - before, 5u);
    EXPECT_EQ(cycles[1] - cycles[0], 2u);
}

// Stores over translated code, by every path, make the new code run: the
// first word, a later word, a word ahead of pc in the running block, by a
// routine store, a known-address store and a DMA-style clear.
TEST_F(Rec, WritesOverTranslatedCodeDropIt) {
    const Code body = program({ori(8, 0, 1), ori(9, 0, 2), ori(10, 0, 3)});
    place(BASE, body);
    runFrom(BASE);
    EXPECT_EQ(gpr(9), 2u);

    psxMemWrite32(BASE + 4, ori(9, 0, 20)); // a later word, by the write routine
    runFrom(BASE);
    EXPECT_EQ(gpr(9), 20u);

    std::memcpy(psxM + 0x10008, &(const uint32_t &)ori(10, 0, 30), 4);
    psxCpu->Clear(BASE + 8, 1); // DMA
    runFrom(BASE);
    EXPECT_EQ(gpr(10), 30u);

    // The guest patches a later word of another block at a known address.
    place(BASE + 0x100, program({lui(11, 0x8001), lui(12, 0x340d), ori(12, 12, 0x0007),
                                 sw(12, 4, 11), jal(BASE), nop()}));
    runFrom(BASE + 0x100);
    EXPECT_EQ(gpr(13), 7u);

    // Ahead of pc in the running block, at a known address and through a
    // register (the routine): the interpreter runs the new words, and so
    // must translated code.
    expectSameAsInterpreter(
        program({lui(11, 0x8001), lui(12, 0x340e), ori(12, 12, 9), sw(12, 0x130, 11),
                 addiu(12, 12, 1), addu(11, 11, 0), sw(12, 0x134, 11), ori(13, 0, 1), ori(14, 0, 1),
                 ori(15, 0, 1)}),
        BASE + 0x110);
    EXPECT_EQ(gpr(14), 10u);

    // A byte store into the middle of a later word of the block.
    expectSameAsInterpreter(
        program({lui(11, 0x8001), ori(12, 0, 0x44), sb(12, 0x20c, 11), ori(13, 0, 0x11)}),
        BASE + 0x200);
    EXPECT_EQ(gpr(13), 0x44u);
}

TEST_F(Rec, KnownAddressesReachRamInEveryWindowAndTheScratchpad) {
    const uint32_t value = 0xcafef00d;
    std::memcpy(psxM + 0x20, &value, 4);
    expectSameAsInterpreter(
        program({lui(8, 0x8000), lw(9, 0x20, 8), lui(8, 0xa000), lw(10, 0x20, 8), lui(8, 0x0000),
                 lw(11, 0x20, 8), lui(8, 0x1f80), sw(9, 0x10, 8), lw(12, 0x10, 8), lui(8, 0x8020),
                 lw(13, 0x20, 8)}));
    EXPECT_EQ(gpr(9), value);
    EXPECT_EQ(gpr(11), value);
    EXPECT_EQ(gpr(12), value);
    EXPECT_EQ(gpr(13), value) << "mirror past 2 MiB, by the routine";
}

TEST_F(Rec, StoresWhileTheCacheIsIsolatedAreDropped) {
    const uint32_t isolate = 0xfffe0130;
    // lui/ori chains make both the control address and RAM address known;
    // the addu hides the RAM address from the translator.
    for (const uint32_t hide : {nop(), addu(10, 10, 0)}) {
        expectSameAsInterpreter(
            program({lui(8, isolate >> 16), ori(9, 0, 0x800), sw(9, 0x130, 8), lui(10, 0x8000),
                     hide, ori(11, 0, 0x55), sw(11, 0x40, 10), lui(9, 0x1), ori(9, 9, 0xe988),
                     sw(9, 0x130, 8), lw(12, 0x40, 10)}));
        EXPECT_EQ(gpr(12), 0u);
    }
}

// Addresses known only at run time: RAM in every window and mirror is
// reached directly, at every width, signed and unsigned; the scratchpad, hardware registers, the
// ROM and unmapped space take the routines.
TEST_F(Rec, AddressesKnownOnlyAtRunTimeReachEveryRegion) {
    struct Region {
        const char *name;
        uint32_t address;
        bool ram;
    };
    const Region regions[] = {
        {"cached RAM", 0x80001000, true},
        {"uncached RAM", 0xa0001100, true},
        {"user RAM", 0x00001200, true},
        {"mirror at 6 MiB", 0x80601300, true},
        {"last mirror's end", 0xa07ffff0, true},
        {"scratchpad", 0x1f800100, false},
        {"ROM", 0xbfc01000, false},
        {"past the RAM mirrors", 0x80800000, false},
        {"unmapped user space", 0x20001000, false},
    };
    for (const Region &g : regions) {
        SCOPED_TRACE(g.name);
        const uint32_t a = g.address;
        expectSameAsInterpreter(program({
            lui(8, a >> 16),
            ori(8, 8, a & 0xffff),
            addu(8, 8, 0), // unknown to the translator
            lui(9, 0x8081),
            ori(9, 9, 0x8283),
            sw(9, 0, 8),
            lb(10, 0, 8),
            lbu(11, 1, 8),
            lh(12, 2, 8),
            lhu(13, 2, 8),
            lw(14, 0, 8),
            sh(9, 6, 8),
            sb(9, 9, 8),
            sw(9, 12, 8),
            lw(17, 4, 8),
            lw(18, 8, 8),
            lw(19, 12, 8),
        }));
        if (g.ram) {
            EXPECT_EQ(gpr(14), 0x80818283u);
            EXPECT_EQ(gpr(10), 0xffffff83u);
            EXPECT_EQ(gpr(11), 0x82u);
            EXPECT_EQ(gpr(12), 0xffff8081u);
            EXPECT_EQ(gpr(13), 0x8081u);
            EXPECT_EQ(gpr(17), 0x82830000u);
            EXPECT_EQ(gpr(18), 0x8300u);
            EXPECT_EQ(gpr(19), 0x80818283u);
            uint32_t w;
            std::memcpy(&w, psxM + (a & 0x1fffff), 4);
            EXPECT_EQ(w, 0x80818283u) << "in RAM";
        }
        if (HasFailure()) return;
    }
    // A hardware register through the routines: writing ones to the
    // interrupt status acknowledges; it does not set what was not pending.
    expectSameAsInterpreter(
        program({lui(8, 0x1f80), ori(8, 8, 0x1070), addu(8, 8, 0), lui(9, 0xffff),
                 ori(9, 9, 0xffff), sw(9, 0, 8), lw(10, 0, 8), lhu(11, 0, 8)}));
    EXPECT_NE(gpr(10), 0xffffffffu);
}

TEST_F(Rec, LongRunsAndSmallBuffersStaySound) {
    // 1000 instructions without a branch: blocks are capped.
    Code body;
    for (int i = 0; i < 1000; i++)
        body.push_back(addiu(8, 8, 1));
    place(BASE, program(body));
    psxRegs->gpr[8] = 0;
    runFrom(BASE);
    EXPECT_EQ(gpr(8), 1000u);

    // A small buffer: a call chain of many blocks resets it while earlier
    // blocks are still on their way back through the dispatcher.
    recSetBufferLimit(0);
    const uint64_t resets = recStats.resets;
    Code chain;
    for (uint32_t i = 0; i < 300; i++) {
        const uint32_t at = BASE + 0x1000 + i * 0x40;
        place(at, {addiu(8, 8, 1), addiu(9, 9, 2), j(at + 0x40), addiu(10, 10, 3)});
    }
    place(BASE + 0x1000 + 300 * 0x40, program({}));
    psxRegs->gpr[8] = psxRegs->gpr[9] = psxRegs->gpr[10] = 0;
    runFrom(BASE + 0x1000);
    EXPECT_GT(recStats.resets, resets);
    EXPECT_EQ(gpr(8), 300u);
    EXPECT_EQ(gpr(9), 600u);
    EXPECT_EQ(gpr(10), 900u);
}

TEST_F(Rec, ClearsAreBoundedAndCodeWithoutSlotsRunsOnTheInterpreter) {
    psxCpu->Clear(0x801ffff0, 100); // wraps to the start of RAM
    psxCpu->Clear(0x80000000, 0xffffffff);
    psxCpu->Clear(0x1f800000, 100); // no slots there
    psxCpu->Clear(0xbfc7fff0, 100); // past the ROM's end
    psxCpu->Clear(0x8003d000, 1);

    // Code in the scratchpad goes to the interpreter, where the fetch is a
    // bus error: the word there does not run, the guest's handler does.
    const Code code = {ori(8, 0, 0x77), lui(9, SHELL >> 16), jr(9), nop()};
    std::memcpy(psxH, code.data(), code.size() * 4);
    place(0x80000080, {j(SHELL), nop()});
    const uint64_t interpreted = recStats.interpreted;
    runFrom(0x1f800000);
    EXPECT_EQ(gpr(8), 0u);
    EXPECT_EQ(psxRegs->cp0[CP0_EPC], 0x1f800000u);
    EXPECT_EQ(psxRegs->cp0[CP0_CAUSE], 6u << 2);
    EXPECT_GT(recStats.interpreted, interpreted);
}

// The linking branches write r31 taken or not; a linking branch to the
// next instruction reads the pc; branches in delay slots run as the
// interpreter runs them; loads in a taken branch's slot too.
TEST_F(Rec, BranchesActAsTheInterpreter) {
    const Code cases[] = {
        program({ori(8, 0, 1), bltzal(8, 2), nop(), ori(9, 0, 1)}), // not taken
        program({bgezal(0, 1), nop(), addu(9, 31, 0)}),             // the pc
        program({ori(8, 0, 1), bgezal(8, 2), addu(10, 31, 0), ori(9, 0, 5), ori(11, 0, 6)}),
        program({ori(31, 0, 0), bltzal(31, 2), nop(), ori(9, 0, 5)}), // rs is r31
        program({ori(8, 0, 3), beq(0, 0, 3), j(BASE + 0x20), ori(9, 0, 1), ori(10, 0, 2),
                 ori(11, 0, 3), nop(), nop(), ori(12, 0, 4)}), // jump in a slot
        program({lui(8, 0x8001), beq(0, 0, 2), lw(9, 0, 8), nop(), addu(10, 9, 0)}), // load delay
        program({ori(8, 0, 5), ori(9, 0, 1), beq(8, 8, 2), ori(8, 0, 7), nop(), addu(10, 8, 9)}),
        program(
            {ori(8, 0, 5), bne(8, 0, 2), ori(8, 0, 0), nop(), ori(9, 0, 9)}), // slot overwrites rs
        program({lui(8, 0x8001), ori(8, 8, 0x20), jalr(8, 8), nop(), nop(), nop(), nop(), nop(),
                 addu(9, 8, 0)}), // jalr rd = rs
    };
    for (const Code &c : cases) {
        expectSameAsInterpreter(c);
        if (HasFailure()) return;
    }
}

TEST_F(Rec, SyscallAndSoftwareInterruptsEnterTheHandler) {
    // The handler at 0x80000080 keeps EPC and Cause, then leaves.
    place(0x80000080, program({mfc0(20, 14), mfc0(21, 13)}));
    place(BASE, program({ori(8, 0, 1), syscall(), ori(9, 0, 1)}));
    runFrom(BASE);
    EXPECT_EQ(gpr(20), BASE + 4);
    EXPECT_EQ(gpr(21) & 0x7c, 0x20u);
    EXPECT_EQ(gpr(9), 0u);

    // Status with IEc and IM0 set, then Cause's software bit 8: taken at
    // once, after the write, as in the interpreter; the hardware bits of
    // Cause stay as they were.
    expectSameAsInterpreter(program({ori(8, 0, 0x101), mtc0(8, 12), lui(9, 0xffff),
                                     ori(9, 9, 0xff00), mtc0(9, 13), ori(10, 0, 1)}));
    EXPECT_EQ(gpr(20), BASE + 0x14);
    EXPECT_EQ(gpr(21) & 0xfc00, 0u) << "hardware bits are read only";
    EXPECT_EQ(gpr(10), 0u);
}

TEST_F(Rec, CoprocessorInstructionsFollowTheUsableBits) {
    // The handler counts exceptions in r22 and keeps Cause, then resumes
    // after the faulting instruction (none of these is in a delay slot).
    place(0x80000080, {mfc0(21, 13), addiu(22, 22, 1), mfc0(26, 14), addiu(26, 26, 4), jr(26),
                       0x42000010 /* rfe */});
    const uint32_t mfc2 = 0x48000000 | 8u << 16 | 9u << 11; // MFC2 r8, GTE data 9
    const uint32_t swc1 = 0x39u << 26 | 1u << 16;           // SWC1 r1, 0(r0)
    // Status with CU2 clear: the GTE move raises with coprocessor 2 in
    // Cause; then the program sets CU2 and the same word runs; COP1 has no
    // usable bit and raises with 1.
    const Code code = program({lui(8, 0x1000), mtc0(8, 12), mfc2, lui(8, 0x5000), mtc0(8, 12),
                               ori(9, 0, 0x4c0), 0x48890000 | 9u << 11, // MTC2 r9 -> IR1
                               mfc2, swc1});
    psxRegs->gpr[22] = 0;
    expectSameAsInterpreter(code);
    EXPECT_EQ(gpr(22), 2u);
    EXPECT_EQ(gpr(21) >> 28 & 3, 1u) << "the last from COP1";
    EXPECT_EQ(gpr(21) & 0x7c, 11u << 2);
    EXPECT_EQ(gpr(8), 0x4c0u) << "the GTE ran once usable";
}

// Block linking: an exit whose target has a block jumps there without the
// dispatcher, and goes back through it once that block is dropped.
class RecLinks : public Rec {
  protected:
    static constexpr uint32_t A = BASE, B = BASE + 0x100, C = BASE + 0x200;
    static inline uint32_t dispatched;

    void SetUp() override {
        Rec::SetUp();
        dispatched = 0;
        recExitHook = [] { dispatched++; };
    }
    // Runs from `at` right after a time report, so that the exits of a
    // short run are not due for one; returns the dispatcher's visits.
    static uint32_t runCounted(uint32_t at) {
        psxIntState.last_cycles = psxRegs->cycle;
        dispatched = 0;
        runFrom(at);
        return dispatched;
    }
};

TEST_F(RecLinks, DroppedTargetsAreUnlinked) {
    const uint32_t hiB = B >> 16, loB = B & 0xffff;
    struct Case {
        const char *name;
        uint32_t value; // B's new r9
        Code guest;     // run from C (ending in a jump to A), or empty
        void (*host)(uint32_t word);
        uint32_t linksMade; // by the run after the drop
    };
    const Case cases[] = {
        // B's translation resets the buffer during A's exit: A's code is
        // gone then, and its jump must stay unpatched.
        {"buffer reset on the way to the target",
         5,
         {},
         [](uint32_t word) {
             Code filler(4000, addiu(10, 10, 1)); // more than the small buffer holds
             place(BASE + 0x1000, program(filler));
             runFrom(BASE + 0x1000);
             std::memcpy(psxM + (B & 0x1fffff), &word, 4);
             psxCpu->Clear(B, 1);
             recSetBufferLimit(0);
         },
         0},
        {"guest store through a register",
         2,
         {lui(11, hiB), addu(11, 11, 0), lui(12, 0x3409), ori(12, 12, 2), sw(12, loB, 11), j(A),
          nop()},
         nullptr,
         2},
        {"guest store at a known address",
         3,
         {lui(11, hiB), lui(12, 0x3409), ori(12, 12, 3), sw(12, loB, 11), j(A), nop()},
         nullptr,
         2},
        {"DMA clear",
         4,
         {},
         [](uint32_t word) {
             std::memcpy(psxM + (B & 0x1fffff), &word, 4);
             psxCpu->Clear(B, 1);
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        place(A, {addiu(8, 8, 1), j(B), nop()});
        place(B, program({ori(9, 0, 1)}));
        runFrom(A);
        EXPECT_EQ(runCounted(A), 1u) << "A to B linked; B to the shell's entry never";
        EXPECT_EQ(gpr(9), 1u);

        if (c.host)
            c.host(ori(9, 0, c.value));
        else
            place(C, c.guest);
        const uint64_t links = recStats.links;
        runFrom(c.host ? A : C);
        EXPECT_EQ(gpr(9), c.value);
        EXPECT_EQ(recStats.links - links, c.linksMade);
        runFrom(A); // translates A again after a reset
        EXPECT_EQ(runCounted(A), 1u) << "linked again";
        EXPECT_EQ(gpr(9), c.value);
        recSetBufferLimit(0xffffffff);
        if (HasFailure()) return;
    }
}

// Jumps through a register look the target up inline: a translated block
// runs without the dispatcher, a dropped one is translated again, a block
// run on the interpreter gets its pc, and the run-up exit is never entered
// even when it has a block.
TEST_F(RecLinks, IndirectJumpsFindTheirTargetInline) {
    const Code toB = {lui(8, B >> 16), ori(8, 8, B & 0xffff), jr(8), nop()};
    place(A, toB);
    place(B, program({ori(9, 0, 1)}));
    runFrom(A);
    EXPECT_EQ(runCounted(A), 1u);
    EXPECT_EQ(gpr(9), 1u);

    place(B, program({ori(9, 0, 2)}));
    EXPECT_EQ(runCounted(A), 2u);
    EXPECT_EQ(gpr(9), 2u);

    place(B, {beq(0, 0, 2), j(SHELL), nop(), ori(10, 0, 7), j(SHELL), nop()});
    const uint64_t interpreted = recStats.interpreted;
    for (int i = 0; i < 2; i++)
        expectSameAsInterpreter(toB, A);
    EXPECT_EQ(recStats.interpreted - interpreted, 2u);

    place(SHELL, {ori(11, 0, 1), j(C), nop()});
    place(C, program({}));
    psxRegs->pc = SHELL;
    psxCpu->ExecuteBlock(); // translates the block at the run-up exit
    ASSERT_EQ(psxRegs->pc, SHELL);
    psxRegs->gpr[11] = 0;
    place(A, {lui(8, SHELL >> 16), jr(8), nop()});
    runCounted(A);
    EXPECT_EQ(gpr(11), 0u);
}

// Two linked blocks that loop for ever still reach the dispatcher once more
// than 100 instructions have run since its last time report, so interrupts,
// the frame end and a stop request are seen as before.
TEST_F(RecLinks, LinkedLoopsReportTheirTime) {
    static std::vector<uint32_t> cycles;
    cycles.clear();
    recExitHook = [] {
        cycles.push_back(psxRegs->cycle);
        if (cycles.size() == 50) psxExecuteStop = 1;
    };
    place(A, {addiu(8, 8, 1), j(B), nop()});
    place(B, {addiu(9, 9, 1), j(A), nop()});
    psxRegs->pc = A;
    const uint32_t start = psxRegs->cycle;
    const uint64_t links = recStats.links;
    psxCpu->ExecuteBlock();
    psxExecuteStop = 0;
    ASSERT_EQ(cycles.size(), 50u);
    uint32_t widest = 0;
    for (size_t i = 1; i < cycles.size(); i++)
        widest = std::max(widest, cycles[i] - cycles[i - 1]);
    EXPECT_LE(widest, 103u) << "at most 100 since the report, and one block of 3";
    EXPECT_GE(widest, 99u) << "the exits in between were linked";
    EXPECT_EQ(recStats.links - links, 2u) << "a linked exit whose time is due stays as it is";
    EXPECT_EQ(3 * (gpr(8) + gpr(9)), psxRegs->cycle - start) << "every block charged";
}

// A block that branches back to its own first word runs its iterations
// inside the block (its registers kept in host registers, the time counted
// down in one), and still acts as the interpreter: the shapes below cover
// pinned registers written by routines, calls in the body, more registers
// than can be pinned, the exits in the middle, and the time reports of
// long loops.
TEST_F(RecLinks, LoopsRunInsideTheirBlock) {
    const uint32_t io = 0x1f801070; // the interrupt status register: a routine read
    struct Case {
        const char *name;
        Code loop; // starts at BASE + 4 after r8 = the iteration count; ends at the shell
    };
    const Case cases[] = {
        {"counted, few registers",
         {addiu(9, 9, 3), addiu(8, 8, -1), bne(8, 0, -3), addu(10, 10, 9)}},
        {"branch at the top, jump back",
         {beq(8, 0, 4), addiu(8, 8, -1), addiu(9, 9, 1), j(BASE + 4), addu(10, 10, 8)}},
        {"always-taken branch back, exit in the middle",
         {addiu(8, 8, -1), bltzal(8, 3), addiu(9, 9, 2), beq(0, 0, -4), nop()}},
        {"routine calls in the body",
         {lui(11, io >> 16), lw(12, io & 0xffff, 11), ori(13, 0, 7), divu(8, 13), mflo(14),
          addu(9, 9, 14), addiu(8, 8, -1), bgtz(8, -8), addu(10, 10, 12)}},
        {"a pinned register written by a routine",
         {lui(11, 0x8002), addu(12, 11, 8), lwl(9, 0, 12), addu(10, 10, 9), addiu(8, 8, -1),
          bne(8, 0, -6), nop()}},
        {"more registers than are pinned",
         {addiu(9, 9, 1), addiu(10, 10, 2), addiu(11, 11, 3), addiu(12, 12, 4), addiu(13, 13, 5),
          addu(14, 9, 10), addu(15, 11, 12), addu(16, 13, 14), addu(17, 15, 16), addiu(8, 8, -1),
          bne(8, 0, -11), addu(18, 18, 17)}},
        {"a branch over part of the body",
         {andi(11, 8, 1), beq(11, 0, 2), nop(), addiu(9, 9, 5), addiu(10, 10, 1), addiu(8, 8, -1),
          bne(8, 0, -7), nop()}},
        {"a branch over code that caches registers not pinned",
         {andi(11, 8, 1), beq(11, 0, 3), addu(20, 20, 8), addiu(16, 0, 7), addiu(12, 12, 1),
          addu(9, 9, 16), addu(21, 21, 20), addu(22, 22, 21), addu(20, 20, 22), addiu(8, 8, -1),
          bne(8, 0, -11), addu(21, 21, 8)}},
        {"seven registers in the loop, three more after it",
         {andi(11, 8, 1), beq(11, 0, 2), addu(12, 12, 13), addiu(9, 9, 5), addiu(10, 10, 1),
          addu(14, 14, 12), addiu(8, 8, -1), bne(8, 0, -8), nop(), addu(20, 21, 22)}},
        {"a branch over part of the body with a store in its delay slot",
         {andi(11, 8, 1), beq(11, 0, 2), sw(8, 0x100, 0), addiu(9, 9, 1), addiu(8, 8, -1),
          bne(8, 0, -6), nop()}},
        {"a branch to another branch's delay slot",
         {andi(11, 8, 1), beq(11, 0, 3), nop(), addiu(9, 9, 3), bne(8, 0, -5), addiu(8, 8, -1)}},
        {"a loop entered again in its middle",
         {lui(12, 0x8002), sll(13, 8, 2), addu(13, 13, 12), addiu(12, 12, -4), // then:
          addiu(12, 12, 4), beq(12, 13, 8), xor_(9, 9, 8), lw(14, 0, 12), andi(15, 14, 1),
          bne(15, 0, -6), sll(16, 14, 3), addiu(12, 12, 4), bne(12, 13, -6), addu(9, 9, 16)}},
        {"memory in the body and the delay slot",
         {lui(11, 0x8002), sll(12, 8, 2), addu(12, 12, 11), lw(13, 0, 12), addu(9, 9, 13),
          addiu(8, 8, -1), bne(8, 0, -7), sw(9, 4, 12)}},
    };
    for (uint32_t i = 0; i < 0x400; i++) {
        const uint32_t word = i * 0x9e3779b9u;
        std::memcpy(psxM + 0x20000 + 4 * i, &word, 4);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t loops = recStats.loops;
        for (uint32_t count : {1u, 3u, 300u}) { // 300: many time reports
            Code code = {ori(8, 0, count)};
            code.insert(code.end(), c.loop.begin(), c.loop.end());
            expectSameAsInterpreter(program(code));
            if (HasFailure()) return;
        }
        EXPECT_GE(recStats.loops - loops, 2u) << "translated as a loop (each run places it anew)";
    }
}

// A store in a loop's last delay slot that rewrites the loop's own code:
// the next iteration runs the new word.
TEST_F(RecLinks, LoopsThatRewriteThemselvesRunTheNewCode) {
    const uint32_t top = BASE + 16; // entered by the jump: the first iteration runs there too
    const Code code = program({lui(11, top >> 16), ori(11, 11, top & 0xffff), j(top), nop(),
                               addiu(8, 8, 1), addiu(9, 9, -1), bne(9, 0, -3), sw(12, 0, 11)});
    psxRegs->gpr[9] = 3;
    psxRegs->gpr[12] = addiu(8, 8, 100);
    expectSameAsInterpreter(code);
    EXPECT_EQ(gpr(8), 201u) << "1, then 100 twice";
}

} // namespace

#endif
