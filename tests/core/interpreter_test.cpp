// The interpreter's instructions, one table of cases per group: each case is
// an instruction word run on the guest with its inputs, and the results
// worked out by hand.
#include "hle/psxbios.h"
#include "interpreter_fixture.h"

#include <string>
#include <vector>

using namespace mips;

namespace {

constexpr uint32_t RS = 8, RT = 9, DEST = 10; // r8 and r9 in, r10 out
constexpr uint32_t SENTINEL = 0xdeadbeef;
constexpr uint32_t HI = 0x13572468, LO = 0x24681357;

struct RegisterCase {
    const char *name;
    uint32_t word;
    uint32_t rs, rt;
    uint32_t expect; // r10
};

constexpr uint32_t rType(uint32_t funct, uint32_t sa = 0) {
    return R(funct, RS, RT, DEST, sa);
}
constexpr uint32_t iType(uint32_t op, uint32_t imm) {
    return I(op, RS, DEST, imm);
}

const RegisterCase registerCases[] = {
    {"SLL", rType(0, 4), 0, 0x80000001, 0x00000010},
    {"SRL", rType(2, 4), 0, 0x80000010, 0x08000001},
    {"SRA", rType(3, 4), 0, 0x80000010, 0xf8000001},
    {"SRA of a positive value", rType(3, 31), 0, 0x7fffffff, 0},
    {"SLLV uses rs & 31", rType(4), 36, 0x00000003, 0x00000030},
    {"SRLV", rType(6), 33, 0x80000000, 0x40000000},
    {"SRAV", rType(7), 0xffffffe1, 0x80000000, 0xc0000000},
    {"MFHI", rType(16), 0, 0, HI},
    {"MFLO", rType(18), 0, 0, LO},
    {"ADD wraps without a trap", rType(32), 0x7fffffff, 1, 0x80000000},
    {"ADDU", rType(33), 0xffffffff, 2, 1},
    {"SUB wraps without a trap", rType(34), 0x80000000, 1, 0x7fffffff},
    {"SUBU", rType(35), 1, 2, 0xffffffff},
    {"AND", rType(36), 0xff00ff00, 0x0ff00ff0, 0x0f000f00},
    {"OR", rType(37), 0xff00ff00, 0x0ff00ff0, 0xfff0fff0},
    {"XOR", rType(38), 0xff00ff00, 0x0ff00ff0, 0xf0f0f0f0},
    {"NOR", rType(39), 0xff00ff00, 0x0ff00ff0, 0x000f000f},
    {"SLT signed", rType(42), 0xffffffff, 1, 1},
    {"SLT not less", rType(42), 1, 0xffffffff, 0},
    {"SLTU unsigned", rType(43), 0xffffffff, 1, 0},
    {"SLTU less", rType(43), 1, 0xffffffff, 1},
    {"ADDI negative immediate", iType(8, 0xffff), 0, 0, 0xffffffff},
    {"ADDI wraps without a trap", iType(8, 1), 0x7fffffff, 0, 0x80000000},
    {"ADDIU", iType(9, 0xfff0), 0x10, 0, 0},
    {"SLTI less", iType(10, 0xffff), 0xfffffffe, 0, 1},
    {"SLTI not less", iType(10, 3), 5, 0, 0},
    {"SLTIU sign-extends, then compares unsigned", iType(11, 0xffff), 5, 0, 1},
    {"SLTIU not less", iType(11, 0xffff), 0xffffffff, 0, 0},
    {"ANDI zero-extends", iType(12, 0x8001), 0xffffffff, 0, 0x00008001},
    {"ORI zero-extends", iType(13, 0x8000), 0x12340000, 0, 0x12348000},
    {"XORI", iType(14, 0xffff), 0xffff0000, 0, 0xffffffff},
    {"LUI", iType(15, 0x8001), 0x5555, 0, 0x80010000},
};

class InterpreterInstructions : public InterpreterTest {
  protected:
    void prepare(uint32_t rs, uint32_t rt) {
        resetMachine();
        r.gpr[RS] = rs;
        r.gpr[RT] = rt;
        r.gpr[DEST] = SENTINEL;
        r.hi = HI;
        r.lo = LO;
    }
};

} // namespace

TEST_F(InterpreterInstructions, RegisterResults) {
    for (const RegisterCase &c : registerCases) {
        SCOPED_TRACE(c.name);
        prepare(c.rs, c.rt);
        run({c.word});
        EXPECT_EQ(r.pc, HALT);
        EXPECT_EQ(r.gpr[DEST], c.expect) << std::hex << r.gpr[DEST];
        EXPECT_EQ(r.gpr[RS], c.rs);
        EXPECT_EQ(r.gpr[RT], c.rt);
        EXPECT_EQ(r.hi, HI);
        EXPECT_EQ(r.lo, LO);

        // The same with r0 as the destination: r0 stays 0.
        const uint32_t destField = (c.word >> 26) == 0 ? 31u << 11 : 31u << 16;
        prepare(c.rs, c.rt);
        run({c.word & ~destField});
        EXPECT_EQ(r.gpr[0], 0u);
        EXPECT_EQ(r.gpr[DEST], SENTINEL);
    }
}

TEST_F(InterpreterInstructions, MultiplyDivideAndHiLoMoves) {
    struct Case {
        const char *name;
        uint32_t word;
        uint32_t rs, rt;
        uint32_t hi, lo;
    } cases[] = {
        {"MULT signed", rType(24), 0xfffffffd, 2, 0xffffffff, 0xfffffffa},
        {"MULT carries into hi", rType(24), 0x40000000, 4, 1, 0},
        {"MULT of two minimums", rType(24), 0x80000000, 0x80000000, 0x40000000, 0},
        {"MULTU", rType(25), 0xffffffff, 0xffffffff, 0xfffffffe, 1},
        {"DIV truncates toward zero", rType(26), 0xfffffff9, 2, 0xffffffff, 0xfffffffd},
        {"DIV remainder takes the dividend's sign", rType(26), 7, 0xfffffffe, 1, 0xfffffffd},
        {"DIV by zero, positive", rType(26), 5, 0, 5, 0xffffffff},
        {"DIV by zero, zero", rType(26), 0, 0, 0, 0xffffffff},
        {"DIV by zero, negative", rType(26), 0xfffffffb, 0, 0xfffffffb, 1},
        {"DIV of the minimum by -1", rType(26), 0x80000000, 0xffffffff, 0, 0x80000000},
        {"DIVU", rType(27), 0xffffffff, 16, 15, 0x0fffffff},
        {"DIVU no sign", rType(27), 0x80000000, 0xffffffff, 0x80000000, 0},
        {"DIVU by zero", rType(27), 7, 0, 7, 0xffffffff},
        {"MTHI", rType(17), 0x12345678, 0, 0x12345678, LO},
        {"MTLO", rType(19), 0x12345678, 0, HI, 0x12345678},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.rs, c.rt);
        run({c.word});
        EXPECT_EQ(r.hi, c.hi) << std::hex << r.hi;
        EXPECT_EQ(r.lo, c.lo) << std::hex << r.lo;
        EXPECT_EQ(r.gpr[DEST], SENTINEL);
    }
}

// The recompiler calls the divide handlers directly, with the word in code.
TEST_F(InterpreterInstructions, DivideHandlersTakeTheirOperandsFromCode) {
    prepare(0x80000000, 0xffffffff);
    r.code = R(26, RS, RT, 0);
    psxDIV();
    EXPECT_EQ(r.lo, 0x80000000u);
    EXPECT_EQ(r.hi, 0u);
    r.code = R(27, RT, RS, 0); // 0xffffffff / 0x80000000
    psxDIVU();
    EXPECT_EQ(r.lo, 1u);
    EXPECT_EQ(r.hi, 0x7fffffffu);
}

TEST_F(InterpreterInstructions, Loads) {
    // Bytes 84 93 f2 11 at DATA, the word 0x44332211 at DATA + 4; the base
    // register points past them, so every offset is negative.
    const uint32_t base = DATA + 0x100;
    struct Case {
        const char *name;
        uint32_t op;
        uint32_t offset; // from DATA
        uint32_t expect;
    } cases[] = {
        {"LB sign-extends", 32, 0, 0xffffff84},
        {"LB", 32, 3, 0x00000011},
        {"LBU", 36, 0, 0x00000084},
        {"LH sign-extends", 33, 0, 0xffff9384},
        {"LH", 33, 2, 0x000011f2},
        {"LHU", 37, 0, 0x00009384},
        {"LW", 35, 0, 0x11f29384},
        {"LWL +0", 34, 4, 0x11bbccdd},
        {"LWL +1", 34, 5, 0x2211ccdd},
        {"LWL +2", 34, 6, 0x332211dd},
        {"LWL +3", 34, 7, 0x44332211},
        {"LWR +0", 38, 4, 0x44332211},
        {"LWR +1", 38, 5, 0xaa443322},
        {"LWR +2", 38, 6, 0xaabb4433},
        {"LWR +3", 38, 7, 0xaabbcc44},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t dest : {DEST, 0u}) {
            prepare(base, 0);
            r.gpr[DEST] = 0xaabbccdd;
            place(DATA, {0x11f29384, 0x44332211});
            run({I(c.op, RS, dest, c.offset - 0x100)});
            EXPECT_EQ(r.pc, HALT);
            if (dest)
                EXPECT_EQ(r.gpr[DEST], c.expect) << std::hex << r.gpr[DEST];
            else
                EXPECT_EQ(r.gpr[0], 0u);
        }
    }
}

TEST_F(InterpreterInstructions, Stores) {
    // rt = 0xaabbccdd stored into the word 0x44332211 at DATA + 4.
    struct Case {
        const char *name;
        uint32_t op;
        uint32_t offset;
        uint32_t expect;
    } cases[] = {
        {"SB", 40, 5, 0x4433dd11},     {"SB", 40, 7, 0xdd332211},     {"SH", 41, 6, 0xccdd2211},
        {"SW", 43, 4, 0xaabbccdd},     {"SWL +0", 42, 4, 0x443322aa}, {"SWL +1", 42, 5, 0x4433aabb},
        {"SWL +2", 42, 6, 0x44aabbcc}, {"SWL +3", 42, 7, 0xaabbccdd}, {"SWR +0", 46, 4, 0xaabbccdd},
        {"SWR +1", 46, 5, 0xbbccdd11}, {"SWR +2", 46, 6, 0xccdd2211}, {"SWR +3", 46, 7, 0xdd332211},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(DATA + 0x100, 0xaabbccdd);
        place(DATA, {0x11f29384, 0x44332211, 0x55555555});
        run({I(c.op, RS, RT, c.offset - 0x100)});
        EXPECT_EQ(psxMemRead32(DATA + 4), c.expect) << std::hex << psxMemRead32(DATA + 4);
        EXPECT_EQ(psxMemRead32(DATA), 0x11f29384u);
        EXPECT_EQ(psxMemRead32(DATA + 8), 0x55555555u);
    }
}

// The R3000A raises an address error for a misaligned halfword or word
// access; nothing is loaded or stored.
TEST_F(InterpreterInstructions, MisalignedAccessesRaiseAddressErrors) {
    struct Case {
        const char *name;
        uint32_t op;
        uint32_t offset;
        uint32_t cause;
    } cases[] = {
        {"LH", 33, 1, 0x10}, {"LHU", 37, 3, 0x10}, {"LW", 35, 2, 0x10},
        {"LW", 35, 1, 0x10}, {"SH", 41, 1, 0x14},  {"SW", 43, 3, 0x14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(DATA, 0xaabbccdd);
        place(DATA, {0x11223344, 0x55667788});
        run({I(c.op, RS, RT, c.offset)});
        EXPECT_EQ(r.pc, EXC_DONE);
        EXPECT_EQ(r.cp0[CP0_CAUSE], c.cause);
        EXPECT_EQ(r.cp0[CP0_EPC], CODE);
        EXPECT_EQ(r.cp0[8], DATA + c.offset) << "BadVaddr";
        EXPECT_EQ(r.gpr[RT], 0xaabbccddu);
        EXPECT_EQ(psxMemRead32(DATA), 0x11223344u);
        EXPECT_EQ(psxMemRead32(DATA + 4), 0x55667788u);
    }

    // In a delay slot EPC is the branch, and the branch is not taken.
    prepare(DATA, 0);
    captureMessages([&] { run({BEQ(0, 0, 0x0f), LW(RT, 2, RS)}); });
    EXPECT_EQ(r.pc, EXC_DONE);
    EXPECT_EQ(r.cp0[CP0_CAUSE], 0x80000010u);
    EXPECT_EQ(r.cp0[CP0_EPC], CODE);
}

TEST_F(InterpreterInstructions, Coprocessor0Moves) {
    struct Case {
        const char *name;
        uint32_t word;
        uint32_t status, cause; // before
        uint32_t rt, expectRt;  // r9 before and after
        int reg;                // cp0 register checked
        uint32_t expectReg;
    } cases[] = {
        {"MFC0 Status", MFC0(RT, 12), 0x10900404, 0, 0, 0x10900404, 12, 0x10900404},
        {"CFC0 reads like MFC0", I(16, 2, RT, 13 << 11), 0, 0x300, 0, 0x300, 13, 0x300},
        {"MTC0 plain register", MTC0(RT, 14), 0, 0, 0x12345678, 0x12345678, 14, 0x12345678},
        {"CTC0 writes like MTC0", I(16, 6, RT, 8 << 11), 0, 0, 0x12345678, 0x12345678, 8,
         0x12345678},
        {"MTC0 Status", MTC0(RT, 12), 0, 0, 0x12345678, 0x12345678, 12, 0x12345678},
        {"MTC0 Cause keeps the hardware bits out", MTC0(RT, 13), 0, 0, 0xff00, 0xff00, 13, 0x300},
        {"MTC0 Cause, all ones", MTC0(RT, 13), 0, 0, 0xffffffff, 0xffffffff, 13, 0xffff03ff},
        {"RFE pops the KU/IE stack", 0x42000010, 0x10900034, 0, 7, 7, 12, 0x1090003d},
        {"RFE keeps the oldest pair", 0x42000010, 0x0000003c, 0, 7, 7, 12, 0x0000003f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(0, c.rt);
        r.cp0[CP0_STATUS] = c.status;
        r.cp0[CP0_CAUSE] = c.cause;
        run({c.word});
        EXPECT_EQ(r.pc, HALT) << "no exception";
        EXPECT_EQ(r.gpr[RT], c.expectRt);
        EXPECT_EQ(r.cp0[c.reg], c.expectReg) << std::hex << r.cp0[c.reg];
    }
    // MFC0 to r0 leaves it alone.
    prepare(0, 0);
    r.cp0[CP0_STATUS] = 0x404;
    run({MFC0(0, 12)});
    EXPECT_EQ(r.gpr[0], 0u);
}

// A Status or Cause write that unmasks a pending software interrupt with
// interrupts enabled enters the handler right after the write.
TEST_F(InterpreterInstructions, SoftwareInterruptUnmaskedByAStatusOrCauseWrite) {
    struct Case {
        const char *name;
        uint32_t word;
        uint32_t status, cause, value; // before; value is written
        bool taken;
        uint32_t causeAfter;
    } cases[] = {
        {"Status enables a pending one", MTC0(RT, 12), 0, 0x100, 0x101, true, 0x100},
        {"Status without IEc", MTC0(RT, 12), 0, 0x100, 0x100, false, 0x100},
        {"Status with the other mask bit", MTC0(RT, 12), 0, 0x100, 0x201, false, 0x100},
        {"Cause raises one that is enabled", MTC0(RT, 13), 0x201, 0, 0x200, true, 0x200},
        {"Cause raises one that is masked", MTC0(RT, 13), 0x101, 0, 0x200, false, 0x200},
        {"CTC0 to Cause", I(16, 6, RT, 13 << 11), 0x301, 0, 0x300, true, 0x300},
        // A stale exception code written back with the request is not the
        // interrupt's: an interrupt has code 0.
        {"Cause with a stale code", MTC0(RT, 13), 0x201, 0x20, 0x220, true, 0x200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(0, c.value);
        r.cp0[CP0_STATUS] = c.status;
        r.cp0[CP0_CAUSE] = c.cause;
        run({c.word});
        EXPECT_EQ(r.cp0[CP0_CAUSE], c.causeAfter) << std::hex << r.cp0[CP0_CAUSE];
        if (c.taken) {
            EXPECT_EQ(r.pc, EXC_DONE);
            EXPECT_EQ(r.cp0[CP0_EPC], CODE + 4) << "after the write";
            // KU/IE pushed from the written Status
            const uint32_t status = c.word == MTC0(RT, 12) ? c.value : c.status;
            EXPECT_EQ(r.cp0[CP0_STATUS], (status & ~0x3fu) | ((status & 0xf) << 2));
        } else {
            EXPECT_EQ(r.pc, HALT);
        }
    }

    // In the delay slot of "JR ra", the usual way of leaving a critical
    // section: EPC is the JR, so the return runs the jump again.
    prepare(0, 0x101);
    r.cp0[CP0_CAUSE] = 0x100;
    r.gpr[31] = CODE + 0x40;
    captureMessages([&] { run({JR(31), MTC0(RT, 12)}); });
    EXPECT_EQ(r.pc, EXC_DONE);
    EXPECT_EQ(r.cp0[CP0_EPC], CODE);
    EXPECT_EQ(r.cp0[CP0_CAUSE], 0x80000100u);
}

TEST_F(InterpreterInstructions, SyscallEntersTheHandler) {
    prepare(0, 0);
    r.cp0[CP0_STATUS] = 0x0000000f;
    run({ADDIU(DEST, 0, 1), SYSCALL, ADDIU(DEST, 0, 2)});
    EXPECT_EQ(r.pc, EXC_DONE);
    EXPECT_EQ(r.cp0[CP0_EPC], CODE + 4) << "the SYSCALL itself";
    EXPECT_EQ(r.cp0[CP0_CAUSE], 0x20u);
    EXPECT_EQ(r.cp0[CP0_STATUS], 0x3cu);
    EXPECT_EQ(r.gpr[DEST], 1u);

    // In a delay slot: EPC is the branch, BD is set, the target is dropped.
    prepare(0, 0);
    std::string out = captureMessages([&] { run({BEQ(0, 0, 0x0f), SYSCALL}); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(r.pc, EXC_DONE);
    EXPECT_EQ(r.cp0[CP0_EPC], CODE);
    EXPECT_EQ(r.cp0[CP0_CAUSE], 0x80000020u);
}

namespace {
int hookCalls;
uint32_t hookPc;
void recordHook() {
    hookCalls++;
    hookPc = psxRegs->pc;
}
} // namespace

// The hook is an SWC3 word: one that names no set entry is an SWC3, which
// raises the coprocessor-unusable exception while CU3 is clear (the hook
// itself runs whatever Status holds).
TEST_F(InterpreterInstructions, HookInstructionCallsItsEntry) {
    struct Case {
        uint32_t word;
        uint32_t status;
        int calls;
        bool raises;
    } cases[] = {
        {0xec000005, 0, 1, false},          // entry 5
        {0xec000007, 0, 0, true},           // entry not set: SWC3
        {0xec000105, 0, 0, true},           // index 0x105: beyond the table
        {0xec00ffff, 0, 0, true},           //
        {0xec000007, 0x80000000, 0, false}, // SWC3 with CU3 set does nothing
        {0xec000005, 0x80000000, 1, false},
    };
    psxHLEt[5] = recordHook;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.word));
        prepare(0, 0);
        r.cp0[CP0_STATUS] = c.status;
        hookCalls = 0;
        run({c.word});
        EXPECT_EQ(hookCalls, c.calls);
        EXPECT_EQ(r.pc, c.raises ? EXC_DONE : HALT);
        if (c.raises) {
            EXPECT_EQ(r.cp0[CP0_CAUSE], 0x3000002cu);
        }
    }
    EXPECT_EQ(hookPc, CODE + 4);
    psxHLEt[5] = nullptr;
}

// Every slot of the dispatch tables that holds no instruction does nothing;
// so does BREAK, and so do COP0's moves of no kind and its commands other
// than RFE (in kernel mode, CU0 clear). The coprocessors' other forms are
// in CoprocessorUsableBits.
TEST_F(InterpreterInstructions, UnknownInstructionsDoNothing) {
    std::vector<uint32_t> words;
    const uint32_t fields = RS << 21 | RT << 16 | DEST << 11 | 3 << 6; // also the low 16 bits
    for (uint32_t op : {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                        39, 44, 45, 47, 52, 53, 54, 55, 60, 61, 62, 63})
        words.push_back(op << 26 | fields);
    for (uint32_t funct :
         {1,  5,  10, 11, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31, 40, 41, 44, 45,
          46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63})
        words.push_back(fields | funct);
    for (uint32_t rt = 0; rt < 32; rt++)
        if (rt != 0 && rt != 1 && rt != 16 && rt != 17)
            words.push_back(1u << 26 | RS << 21 | rt << 16);
    for (uint32_t rs = 0; rs < 32; rs++)
        if (rs != 0 && rs != 2 && rs != 4 && rs != 6)
            words.push_back(16u << 26 | rs << 21 | RT << 16 | 12 << 11);
    for (uint32_t funct : {0x00, 0x01, 0x02, 0x06, 0x08, 0x11, 0x20, 0x3f})
        words.push_back(0x42000000 | funct); // COP0 commands: TLB ones, undefined ones

    for (uint32_t word : words) {
        SCOPED_TRACE(std::to_string(word >> 26) + " word " + std::to_string(word));
        prepare(0xffffffff, DATA);
        r.cp0[CP0_STATUS] = 0x0000ff01;
        r.cp0[CP0_CAUSE] = 0x300;
        place(DATA, {0x11223344});
        CpuRegisterFile before = r;
        run({word});
        EXPECT_EQ(r.pc, HALT);
        before.pc = r.pc;
        before.code = r.code;
        before.cycle = r.cycle;
        EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
        EXPECT_EQ(psxMemRead32(DATA), 0x11223344u);
    }
}

// The scratchpad and the I/O registers hold no code: a fetch there raises
// the bus error on an instruction fetch (ExcCode 6) with EPC at the fetched
// address, and the word there does not run. Also for a jump whose delay
// slot loads the register the word there would read.
TEST_F(InterpreterInstructions, FetchFromTheScratchpadOrIoPageIsABusError) {
    const struct {
        const char *name;
        uint32_t target;
        bool loadInSlot;
    } cases[] = {
        {"scratchpad start", 0x1f800000, false},
        {"scratchpad end", 0x1f8003fc, false},
        {"scratchpad, a load in the slot", 0x1f800100, true},
        {"I/O registers", 0x1f801000, false},
        {"GPU port", 0x1f801810, false},
        {"I/O registers, a load in the slot", 0x1f801080, true},
        {"I/O registers through KSEG1", 0xbf801000, false},
        {"scratchpad through KSEG0", 0x9f800000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.target, DATA);
        place(DATA, {0x600d600d});
        if ((c.target & 0xffff) < 0x1000) place(c.target & 0x1fffffff, {ADDIU(DEST, RT, 1)});
        run({JR(RS), c.loadInSlot ? LW(RT, 0, RT) : NOP});
        EXPECT_EQ(r.pc, EXC_DONE);
        EXPECT_EQ(r.cp0[CP0_CAUSE], 6u << 2) << std::hex << r.cp0[CP0_CAUSE];
        EXPECT_EQ(r.cp0[CP0_EPC], c.target);
        EXPECT_EQ(r.gpr[DEST], SENTINEL) << "the word there did not run";
        EXPECT_EQ(r.gpr[RT], c.loadInSlot ? 0x600d600du : DATA) << "the slot ran";
    }
}
