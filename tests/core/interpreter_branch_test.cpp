// Branches and jumps on the interpreter: conditions, targets, links, the
// delay slot, the load-delay cases, the timing reports at taken branches and
// ExecuteBlock's end at the first taken branch.
#include "gpu/gpu.h"
#include "interpreter_fixture.h"

using namespace mips;

namespace {

constexpr uint32_t TARGET = 0x80010040; // of a branch at CODE with offset 0x0f
constexpr uint32_t COUNT = 11;          // the delay slot counts its runs here
constexpr uint32_t SLOT = ADDIU(COUNT, COUNT, 1);
constexpr uint32_t LINK_SENTINEL = 0x31313131;

using InterpreterBranches = InterpreterTest;

} // namespace

TEST_F(InterpreterBranches, ConditionalBranches) {
    struct Case {
        const char *name;
        uint32_t word; // rs = r8, rt = r9, offset 0x0f
        uint32_t rs, rt;
        bool taken;
        bool links; // r31 gets the address after the delay slot
    } cases[] = {
        {"BEQ equal", BEQ(8, 9, 0x0f), 5, 5, true, false},
        {"BEQ different", BEQ(8, 9, 0x0f), 5, 6, false, false},
        {"BNE different", BNE(8, 9, 0x0f), 5, 6, true, false},
        {"BNE equal", BNE(8, 9, 0x0f), 5, 5, false, false},
        {"BLEZ zero", I(6, 8, 0, 0x0f), 0, 0, true, false},
        {"BLEZ negative", I(6, 8, 0, 0x0f), 0xffffffff, 0, true, false},
        {"BLEZ positive", I(6, 8, 0, 0x0f), 1, 0, false, false},
        {"BGTZ positive", I(7, 8, 0, 0x0f), 1, 0, true, false},
        {"BGTZ zero", I(7, 8, 0, 0x0f), 0, 0, false, false},
        {"BGTZ minimum", I(7, 8, 0, 0x0f), 0x80000000, 0, false, false},
        {"BLTZ negative", I(1, 8, 0, 0x0f), 0x80000000, 0, true, false},
        {"BLTZ zero", I(1, 8, 0, 0x0f), 0, 0, false, false},
        {"BGEZ zero", I(1, 8, 1, 0x0f), 0, 0, true, false},
        {"BGEZ negative", I(1, 8, 1, 0x0f), 0xffffffff, 0, false, false},
        {"BLTZAL negative", I(1, 8, 16, 0x0f), 0xffffffff, 0, true, true},
        {"BLTZAL zero links anyway", I(1, 8, 16, 0x0f), 0, 0, false, true},
        {"BGEZAL zero", I(1, 8, 17, 0x0f), 0, 0, true, true},
        {"BGEZAL negative links anyway", I(1, 8, 17, 0x0f), 0x80000000, 0, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetMachine();
        r.gpr[8] = c.rs;
        r.gpr[9] = c.rt;
        r.gpr[31] = LINK_SENTINEL;
        place(CODE, {c.word, SLOT});
        r.pc = CODE;
        psxInt.ExecuteBlock();
        EXPECT_EQ(r.gpr[COUNT], 1u) << "the delay slot runs once either way";
        if (c.taken) {
            EXPECT_EQ(r.pc, TARGET) << "ExecuteBlock returns at the taken branch";
            EXPECT_EQ(r.cycle, 2u);
        } else {
            EXPECT_EQ(r.pc, HALT) << "ran on to the next jump";
            EXPECT_EQ(r.cycle, 4u);
        }
        EXPECT_EQ(r.gpr[31], c.links ? CODE + 8 : LINK_SENTINEL);
    }
}

TEST_F(InterpreterBranches, LinkingBranchOnR31ComparesTheValueBeforeTheLink) {
    // r31 is negative before the link and positive after it.
    r.gpr[31] = 0xfffffff0;
    place(CODE, {I(1, 31, 16, 0x0f), SLOT});
    r.pc = CODE;
    psxInt.ExecuteBlock();
    EXPECT_EQ(r.pc, TARGET);
    EXPECT_EQ(r.gpr[31], CODE + 8);
}

TEST_F(InterpreterBranches, BackwardBranchAndConditionReadBeforeTheSlot) {
    // The slot changes r8, but the branch has already compared it.
    r.gpr[8] = 5;
    r.gpr[9] = 5;
    place(CODE, {BEQ(8, 9, 0xfffe), ADDIU(8, 8, 1)});
    r.pc = CODE;
    psxInt.ExecuteBlock();
    EXPECT_EQ(r.pc, CODE - 4);
    EXPECT_EQ(r.gpr[8], 6u);
}

TEST_F(InterpreterBranches, Jumps) {
    struct Case {
        const char *name;
        uint32_t word;
        uint32_t r8;
        uint32_t target;
        int linkReg;
        uint32_t link;
    } cases[] = {
        {"J", J(0x80012340), 0, 0x80012340, 0, 0},
        {"J keeps the segment of pc", J(0x00012340), 0, 0x80012340, 0, 0},
        {"JAL", JAL(0x80012340), 0, 0x80012340, 31, CODE + 8},
        {"JR", JR(8), 0x80012340, 0x80012340, 0, 0},
        {"JALR", JALR(10, 8), 0x80012340, 0x80012340, 10, CODE + 8},
        {"JALR reads rs before linking into it", JALR(8, 8), 0x80012340, 0x80012340, 8, CODE + 8},
        {"JALR to r0 links nothing", JALR(0, 8), 0x80012340, 0x80012340, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetMachine();
        r.gpr[8] = c.r8;
        place(CODE, {c.word, SLOT});
        r.pc = CODE;
        psxInt.ExecuteBlock();
        EXPECT_EQ(r.pc, c.target);
        EXPECT_EQ(r.gpr[COUNT], 1u);
        EXPECT_EQ(r.cycle, 2u);
        EXPECT_EQ(r.gpr[c.linkReg], c.link);
        EXPECT_EQ(r.gpr[0], 0u);
    }
}

TEST_F(InterpreterBranches, LinkIsVisibleInTheDelaySlot) {
    place(CODE, {JAL(0x80012340), ADDU(COUNT, 31, 0)});
    r.pc = CODE;
    psxInt.ExecuteBlock();
    EXPECT_EQ(r.gpr[COUNT], CODE + 8);
}

// A load in the delay slot of a taken branch: the first instruction at the
// target that reads the loaded register sees its old value.
TEST_F(InterpreterBranches, LoadInTheDelaySlot) {
    constexpr uint32_t OLD = 0x11111111, LOADED = 0x12345678;
    struct Case {
        const char *name;
        uint32_t slot, target;
        uint32_t pcAfterBlock, cyclesAfterBlock;
        uint32_t r5, r7; // once the code has run to HALT
        uint32_t stored; // the word at DATA + 0x10
    } cases[] = {
        {"target reads it: old value", LW(5, 0, 6), ADDU(7, 5, 0), TARGET + 4, 3, LOADED, OLD, 0},
        {"target reads and writes it: the load is skipped", LW(5, 0, 6), ADDU(5, 5, 5), TARGET, 2,
         2 * OLD, 0, 0},
        {"target writes it", LW(5, 0, 6), LUI(5, 7), TARGET, 2, 0x70000, 0, 0},
        {"target independent", LW(5, 0, 6), ADDU(7, 8, 9), TARGET, 2, LOADED, 17, 0},
        {"target stores it: old value", LW(5, 0, 6), SW(5, 0x10, 6), TARGET + 4, 3, LOADED, 0, OLD},
        {"target is LWL into it: the load is skipped", LW(5, 0, 6), LWL(5, 1, 6), TARGET, 2,
         0x56781111, 0, 0},
        {"MFC0 in the slot", MFC0(5, 12), ADDU(7, 5, 0), TARGET + 4, 3, 0x404, OLD, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetMachine();
        r.gpr[5] = OLD;
        r.gpr[6] = DATA;
        r.gpr[8] = 8;
        r.gpr[9] = 9;
        r.cp0[CP0_STATUS] = 0x404;
        place(DATA, {LOADED, 0, 0, 0, 0});
        place(CODE, {BEQ(0, 0, 0x0f), c.slot});
        place(TARGET, {c.target});
        r.pc = CODE;
        psxInt.ExecuteBlock();
        EXPECT_EQ(r.pc, c.pcAfterBlock);
        EXPECT_EQ(r.cycle, c.cyclesAfterBlock);
        runToStop();
        EXPECT_EQ(r.pc, HALT);
        EXPECT_EQ(r.gpr[5], c.r5) << std::hex << r.gpr[5];
        EXPECT_EQ(r.gpr[7], c.r7) << std::hex << r.gpr[7];
        EXPECT_EQ(psxMemRead32(DATA + 0x10), c.stored);
    }
}

// A polling loop whose branch tests the register its delay slot loads: each
// turn's branch sees the previous turn's value. Ten thousand turns run in
// bounded host stack (they once nested one call per turn), guest time
// passes, and the loop ends the turn after the flag clears.
TEST_F(InterpreterBranches, PollingLoopOnItsOwnDelaySlotLoad) {
    constexpr uint32_t LOOP = CODE + 4;
    r.gpr[2] = 1;
    r.gpr[4] = DATA;
    place(DATA, {5});
    place(CODE, {NOP, BNE(2, 0, 0xffff), LW(2, 0, 4), ADDIU(3, 0, 7)});
    r.pc = CODE;
    while (r.cycle < 20000) {
        psxInt.ExecuteBlock();
        ASSERT_TRUE(r.pc >= LOOP && r.pc <= LOOP + 8) << std::hex << r.pc;
    }
    EXPECT_EQ(r.gpr[3], 0u);
    EXPECT_EQ(r.gpr[2], 5u);
    place(DATA, {0});
    for (int i = 0; i < 100 && r.gpr[3] != 7; i++)
        psxInt.ExecuteBlock();
    EXPECT_EQ(r.gpr[3], 7u) << "the loop ends once the flag clears";
    EXPECT_EQ(r.gpr[2], 0u);
}

TEST_F(InterpreterBranches, LoadsOutsideADelaySlotAreVisibleAtOnce) {
    r.gpr[5] = 1;
    r.gpr[6] = DATA;
    place(DATA, {0x12345678});
    run({LW(5, 0, 6), ADDU(7, 5, 0)});
    EXPECT_EQ(r.gpr[7], 0x12345678u);
}

// The recompiler's classifier, row by row, for register r5.
TEST_F(InterpreterBranches, LoadDelayClassification) {
    struct Case {
        uint32_t word;
        int expect;
    } cases[] = {
        {R(0, 0, 5, 5, 2), 1}, {R(0, 0, 6, 5, 2), 3},
        {R(2, 0, 5, 7, 2), 2}, // shifts
        {R(3, 0, 6, 7, 2), 0}, {ADDU(5, 5, 6), 1},
        {ADDU(7, 6, 5), 2}, // ALU
        {ADDU(5, 6, 7), 3},    {ADDU(7, 6, 8), 0},
        {R(4, 5, 6, 7), 2}, // SLLV
        {R(43, 6, 7, 5), 3},   {JR(5), 2},
        {R(17, 5, 0, 0), 2}, // SLTU JR MTHI
        {R(19, 6, 0, 0), 0},   {JALR(5, 5), 1},
        {JALR(7, 5), 2}, // MTLO JALR
        {JALR(5, 6), 3},       {JALR(7, 6), 0},
        {R(16, 0, 0, 5), 3}, // MFHI
        {R(18, 0, 0, 6), 0},   {R(24, 6, 5, 0), 2},
        {R(27, 5, 6, 0), 2}, // MFLO MULT DIVU
        {R(26, 6, 7, 5), 0},   {SYSCALL, 0},
        {I(1, 5, 0, 4), 2}, // DIV .. BLTZ
        {I(1, 6, 17, 4), 0},   {I(1, 5, 2, 4), 0},
        {J(0x80001000), 0}, // BGEZAL ..
        {BEQ(6, 5, 4), 2},     {BNE(6, 7, 4), 0},
        {I(6, 5, 0, 4), 2}, // .. BLEZ
        {I(7, 6, 0, 4), 0},    {ADDIU(5, 5, 1), 1},
        {ADDIU(7, 5, 1), 2}, // BGTZ ADDIU
        {ADDIU(5, 6, 1), 3},   {I(13, 6, 7, 1), 0},
        {LW(5, 0, 5), 1}, // ORI LW
        {LW(7, 0, 5), 2},      {I(36, 6, 5, 0), 3},
        {LUI(5, 1), 3}, // LBU LUI
        {LUI(6, 1), 0},        {MFC0(5, 12), 3},
        {MTC0(5, 12), 2}, // COP0
        {0x42000010, 0},       {I(18, 0, 5, 3 << 11), 3},
        {I(18, 4, 5, 0), 2}, // RFE MFC2 MTC2
        {0x4a050001, 0},       {LWL(5, 0, 6), 3},
        {LWL(7, 0, 5), 2}, // RTPS LWL
        {I(38, 6, 7, 0), 0},   {SW(5, 0, 6), 2},
        {I(40, 5, 6, 0), 2}, // LWR SW SB
        {I(46, 7, 6, 0), 0},   {I(50, 5, 6, 0), 2},
        {I(50, 6, 5, 0), 0},                    // SWR LWC2
        {I(58, 5, 6, 0), 2},   {0xec050005, 0}, // SWC2 hook
    };
    for (const Case &c : cases)
        EXPECT_EQ(psxTestLoadDelay(5, c.word), c.expect) << std::hex << c.word;
    EXPECT_EQ(psxTestLoadDelay(31, JAL(0x80001000)), 3);
    EXPECT_EQ(psxTestLoadDelay(0, 0), 0) << "a nop depends on nothing";
}

TEST_F(InterpreterBranches, ExceptionInTheDelaySlotDropsTheTarget) {
    captureMessages([&] { run({BEQ(0, 0, 0x0f), SYSCALL}); });
    EXPECT_EQ(r.pc, EXC_DONE);
    EXPECT_EQ(r.cp0[CP0_EPC], CODE);
    // the next taken branch is an ordinary one again
    EXPECT_EQ(psxIntState.branch, 0);
}

// Fetches from unmapped pages execute as no-ops, up to the scratchpad right
// after one, where a fetch is a bus error; a misaligned pc fetches the word
// it lies in.
TEST_F(InterpreterBranches, FetchesStayWithinGuestMemory) {
    place(0x1f800000, {JR(31), NOP}); // scratchpad, right after an unmapped page
    r.gpr[31] = HALT;
    r.pc = 0x1f7ffff8;
    runToStop();
    EXPECT_EQ(r.pc, EXC_DONE);
    EXPECT_EQ(r.cp0[CP0_EPC], 0x1f800000u);
    EXPECT_EQ(r.cp0[CP0_CAUSE], 6u << 2);

    resetMachine();
    place(CODE, {ADDIU(10, 0, 5)});
    r.pc = CODE + 2;
    runToStop();
    EXPECT_EQ(r.gpr[10], 5u);

    resetMachine();
    place(0x801ffffc, {ADDIU(10, 0, 6)}); // the last word of RAM
    r.pc = 0x801fffff;
    runToStop();
    EXPECT_EQ(r.gpr[10], 6u);
}

// ---- timing ----

namespace {

class InterpreterTiming : public InterpreterTest {
  protected:
    uint32_t savedCycleMult = PsxCycleMult;
    void TearDown() override {
        PsxCycleMult = savedCycleMult;
        GPU_GP1 = 0;
        InterpreterTest::TearDown();
    }
};

} // namespace

// update_hw is called at a taken branch once more than 100 instructions
// have passed since the last call, with those instructions' cycles.
TEST_F(InterpreterTiming, TakenBranchesReportCycles) {
    struct Case {
        const char *name;
        uint32_t cycle, lastCycles, cycleMult;
        uint32_t slot;
        uint32_t reported, lastAfter;
    } cases[] = {
        {"below the threshold", 0, 0, 10, NOP, 0, 0},
        {"exactly 100", 98, 0, 10, NOP, 0, 0},
        {"101", 99, 0, 10, NOP, 1010, 101},
        {"cycle wraps", 0x23, 0xffffffc0, 10, NOP, 1010, 0x25},
        {"cycle multiplier", 99, 0, 3, NOP, 303, 101},
        {"load-delay sequence", 99, 0, 10, LW(5, 0, 6), 1020, 102},
        {"skipped load", 99, 0, 10, LW(7, 0, 6), 1010, 101},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetMachine();
        PsxCycleMult = c.cycleMult;
        r.cycle = c.cycle;
        r.gpr[6] = DATA;
        psxIntState.last_cycles = c.lastCycles;
        // r5 read at the target after a load into it; r7 read and written
        place(CODE, {BEQ(0, 0, 0x0f), c.slot});
        place(TARGET, {c.slot == NOP ? NOP : ADDU(7, 7, 5)});
        r.pc = CODE;
        psxInt.ExecuteBlock();
        EXPECT_EQ(psxTime, c.reported);
        EXPECT_EQ(psxIntState.last_cycles, c.lastAfter);
    }
}

TEST_F(InterpreterTiming, BranchNotTakenReportsNothing) {
    PsxCycleMult = 10;
    r.cycle = 200;
    run({BNE(0, 0, 0x0f), NOP});
    // One report, at the jump to HALT: BNE, its slot, the jump and its slot.
    EXPECT_EQ(psxTime, 2040u);
    EXPECT_EQ(psxIntState.last_cycles, 204u);
}

TEST_F(InterpreterTiming, FramesPassAsGuestCodeRuns) {
    // A countdown loop of 20000 iterations, three instructions each: 600000
    // cycles at 10 per instruction, more than an NTSC frame (571213) and
    // less than a PAL one (680581). The GPU's video mode sets the frame.
    PsxCycleMult = 10;
    for (int pal : {0, 1}) {
        SCOPED_TRACE(pal ? "PAL" : "NTSC");
        GPU_GP1 = pal ? 1u << 20 : 0;
        resetMachine();
        r.gpr[8] = 20000;
        place(CODE, {ADDIU(8, 8, 0xffff), BNE(8, 0, 0xfffe), NOP});
        r.pc = CODE;
        runToStop(30000);
        EXPECT_EQ(r.gpr[8], 0u);
        EXPECT_EQ(r.cycle, 60003u); // and the way out: a nop, the jump, its slot
        EXPECT_EQ(psxFrameCount, pal ? 0u : 1u);
    }
}

// A frame is 263 lines of 3413 video cycles (NTSC) or 314 of 3406 (PAL), a
// video cycle 7/11 of a clock cycle: 571212.09 and 680580.73 cycles.
TEST_F(InterpreterTiming, VerticalBlankPeriods) {
    EXPECT_EQ(PsxClock, 33868800u);
    EXPECT_EQ(PsxNTSCClock, 571212u);
    EXPECT_EQ(PsxPALClock, 680580u);
    EXPECT_EQ(PsxCDClock, 451584u);

    struct Case {
        int pal;
        uint32_t first, second; // two reports
        uint32_t frames, frameCycles;
    } cases[] = {
        {0, 571212, 0, 0, 571212},       {0, 571212, 1, 1, 0},
        {0, 571213 + 5000, 10, 1, 5010}, // the excess counts toward the next frame
        {1, 680580, 0, 0, 680580},       {1, 680580, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first + c.second);
        GPU_GP1 = c.pal ? 1u << 20 : 0;
        psxRcntInit();
        update_hw(c.first);
        update_hw(c.second);
        EXPECT_EQ(psxFrameCount, c.frames);
        EXPECT_EQ(psxRcntFrameCycles(), c.frameCycles);
    }
    GPU_GP1 = 0;

    PsxClockMult = 110;
    psxClockUpdate();
    EXPECT_EQ(PsxClock, 37255680u);
    EXPECT_EQ(PsxNTSCClock, 628333u);
    EXPECT_EQ(PsxPALClock, 748638u);
    EXPECT_EQ(PsxCDClock, 496742u);
    PsxClockMult = 100;
    psxClockUpdate();
    EXPECT_EQ(PsxNTSCClock, 571212u);
}
