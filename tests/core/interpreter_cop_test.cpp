// The coprocessor-usable bits (Status bits 28-31, CU0-CU3): every form of
// coprocessor instruction (COPz commands and moves, LWCz, SWCz) with its
// coprocessor's bit clear raises the coprocessor-unusable exception
// (ExcCode 11, the coprocessor's number in Cause bits 28-29) before it does
// anything, except COP0's commands and moves in kernel mode; with the bit
// set they run, and those of the absent coprocessors 1 and 3, and LWC0 and
// SWC0, do nothing. As the console does (its cpu/cop test program).
#include "interpreter_fixture.h"

#include <cstring>
#include <string>

using namespace mips;

namespace {

constexpr uint32_t RS = 8, RT = 9;
constexpr uint32_t SENTINEL = 0xdeadbeef;

constexpr uint32_t USER = 0x2; // KUc: user mode
constexpr uint32_t CU0 = 0x10000000, CU1 = 0x20000000, CU2 = 0x40000000, CU3 = 0x80000000;
constexpr uint32_t NONE = 0xffffffff; // no exception

constexpr uint32_t cop(uint32_t z, uint32_t rs, uint32_t rest = 0) {
    return (16 + z) << 26 | rs << 21 | RT << 16 | rest;
}
constexpr uint32_t lwc(uint32_t z) {
    return I(48 + z, RS, RT, 4);
}
constexpr uint32_t swc(uint32_t z) {
    return I(56 + z, RS, RT, 4);
}

struct Case {
    const char *name;
    uint32_t word;
    uint32_t status;
    uint32_t ce; // the coprocessor named in Cause, or NONE
};

const Case cases[] = {
    // COP0: in kernel mode whatever CU0 holds, in user mode with CU0 only.
    {"MFC0 in kernel mode, CU0 clear", cop(0, 0, 12 << 11), 0, NONE},
    {"MTC0 in kernel mode, CU0 clear", cop(0, 4, 14 << 11), 0, NONE},
    {"RFE in kernel mode, CU0 clear", 0x42000010, 0, NONE},
    {"MFC0 in user mode, CU0 clear", cop(0, 0, 12 << 11), USER, 0},
    {"CFC0 in user mode, CU0 clear", cop(0, 2, 12 << 11), USER, 0},
    {"MTC0 in user mode, CU0 clear", cop(0, 4, 14 << 11), USER, 0},
    {"CTC0 in user mode, CU0 clear", cop(0, 6, 14 << 11), USER, 0},
    {"RFE in user mode, CU0 clear", 0x42000010, USER, 0},
    {"COP0 command 0x1f in user mode, CU0 clear", 0x43e00000, USER, 0},
    {"MFC0 in user mode, CU0 set", cop(0, 0, 12 << 11), USER | CU0, NONE},
    {"MTC0 in user mode, CU0 set", cop(0, 4, 14 << 11), USER | CU0, NONE},
    {"COP0 command 0x1f (no such command), CU0 set", 0x43e00000, CU0, NONE},
    // LWC0 and SWC0 need CU0 in kernel mode too.
    {"LWC0, CU0 clear", lwc(0), 0, 0},
    {"SWC0, CU0 clear", swc(0), 0, 0},
    {"LWC0, CU0 set", lwc(0), CU0, NONE},
    {"SWC0, CU0 set", swc(0), CU0, NONE},
    // Coprocessor 1: absent, but its bit still decides.
    {"COP1 command", cop(1, 0x10), 0, 1},
    {"MFC1", cop(1, 0, 3 << 11), 0, 1},
    {"LWC1", lwc(1), 0, 1},
    {"SWC1", swc(1), 0, 1},
    {"COP1 command, CU1 set", cop(1, 0x10), CU1, NONE},
    {"MTC1, CU1 set", cop(1, 4, 3 << 11), CU1, NONE},
    {"LWC1, CU1 set", lwc(1), CU1, NONE},
    {"SWC1, CU1 set", swc(1), CU1, NONE},
    // Coprocessor 2, the GTE.
    {"RTPS", 0x4a180001, 0, 2},
    {"MFC2", cop(2, 0, 9 << 11), 0, 2},
    {"CFC2", cop(2, 2, 9 << 11), 0, 2},
    {"MTC2", cop(2, 4, 9 << 11), 0, 2},
    {"CTC2", cop(2, 6, 9 << 11), 0, 2},
    {"LWC2", lwc(2), 0, 2},
    {"SWC2", swc(2), 0, 2},
    {"COP2 command 0x1f", 0x4be00000, 0, 2},
    {"MFC2 with every other bit set", cop(2, 0, 9 << 11), CU0 | CU1 | CU3 | USER, 2},
    {"COP2 command 0x1f (no such command), CU2 set", 0x4be00000, CU2, NONE},
    // Coprocessor 3: absent.
    {"COP3 command", cop(3, 0x10), 0, 3},
    {"MTC3", cop(3, 4, 3 << 11), 0, 3},
    {"LWC3", lwc(3), 0, 3},
    {"SWC3", swc(3), 0, 3},
    {"COP3 command, CU3 set", cop(3, 0x10), CU3, NONE},
    {"LWC3, CU3 set", lwc(3), CU3, NONE},
    {"SWC3, CU3 set", swc(3), CU3, NONE},
};

class CoprocessorUsable : public InterpreterTest {
  protected:
    void prepare(uint32_t status) {
        resetMachine();
        r.gpr[RS] = DATA;
        r.gpr[RT] = SENTINEL;
        r.cp0[CP0_STATUS] = status;
        r.cp0[14] = 0x12345678; // EPC: what MTC0 would overwrite
        r.cp2d[9] = 0x00000321; // IR1: what MTC2 would overwrite
        r.cp2c[9] = 0x00004567; // what CTC2 would overwrite
        place(DATA, {0x11111111, 0x22222222, 0x33333333});
    }
    // Nothing the word could have done shows: registers, GTE registers,
    // memory.
    void expectUntouched(const CpuRegisterFile &before) {
        EXPECT_EQ(std::memcmp(r.gpr, before.gpr, sizeof r.gpr), 0);
        EXPECT_EQ(std::memcmp(r.cp2d, before.cp2d, sizeof r.cp2d), 0);
        EXPECT_EQ(std::memcmp(r.cp2c, before.cp2c, sizeof r.cp2c), 0);
        EXPECT_EQ(psxMemRead32(DATA + 4), 0x22222222u);
    }
};

} // namespace

TEST_F(CoprocessorUsable, ExceptionByTheStatusBits) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.status);
        const CpuRegisterFile before = r;
        run({c.word});
        if (c.ce == NONE) {
            EXPECT_EQ(r.pc, HALT) << "no exception";
            continue;
        }
        EXPECT_EQ(r.pc, EXC_DONE);
        EXPECT_EQ(r.cp0[CP0_CAUSE], c.ce << 28 | 11 << 2) << std::hex << r.cp0[CP0_CAUSE];
        EXPECT_EQ(r.cp0[CP0_EPC], CODE) << "the instruction itself";
        EXPECT_EQ(r.cp0[CP0_STATUS], (c.status & ~0x3fu) | (c.status & 0xf) << 2);
        expectUntouched(before);
    }
}

// The absent coprocessors' words and LWC0/SWC0 do nothing with their bit
// set: no register, no memory (checked whole here).
TEST_F(CoprocessorUsable, AbsentCoprocessorsDoNothingWhenUsable) {
    for (const Case &c : cases) {
        const uint32_t op = c.word >> 26;
        const bool absent = op == 17 || op == 19 || op == 48 || op == 49 || op == 51 || op == 56 ||
                            op == 57 || op == 59;
        if (c.ce != NONE || !absent) continue;
        SCOPED_TRACE(c.name);
        prepare(c.status);
        CpuRegisterFile before = r;
        run({c.word});
        EXPECT_EQ(r.pc, HALT);
        before.pc = r.pc;
        before.code = r.code;
        before.cycle = r.cycle;
        EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
        EXPECT_EQ(psxMemRead32(DATA + 4), 0x22222222u);
    }
}

// With CU2 set the GTE's forms run as before.
TEST_F(CoprocessorUsable, GteRunsWithCu2) {
    prepare(CU2);
    r.gpr[RT] = 0xfffffffe;
    run({cop(2, 4, 9 << 11), I(18, 0, 10, 9 << 11), swc(2)}); // MTC2, MFC2 r10, SWC2
    EXPECT_EQ(r.pc, HALT);
    EXPECT_EQ(r.cp2d[9], 0xfffffffeu) << "MTC2";
    EXPECT_EQ(r.gpr[10], 0xfffffffeu) << "MFC2";
    EXPECT_EQ(psxMemRead32(DATA + 4), 0xfffffffeu) << "SWC2";
}

// In a branch delay slot: EPC is the branch, BD is set, the branch is not
// taken. The interpreter takes a delay slot's loads (MFC0, MFC2, LWC2) on a
// path of their own; the others on the plain one.
TEST_F(CoprocessorUsable, InADelaySlot) {
    const struct {
        const char *name;
        uint32_t word, status, ce;
    } slots[] = {
        {"MFC0 in user mode", cop(0, 0, 12 << 11), USER, 0},
        {"MTC0 in user mode", cop(0, 4, 14 << 11), USER, 0},
        {"MFC2", cop(2, 0, 9 << 11), 0, 2},
        {"CFC2", cop(2, 2, 9 << 11), 0, 2},
        {"LWC2", lwc(2), 0, 2},
        {"RTPS", 0x4a180001, 0, 2},
        {"SWC0", swc(0), 0, 0},
        {"COP1", cop(1, 0x10), 0, 1},
        {"LWC3", lwc(3), 0, 3},
    };
    for (const auto &c : slots) {
        SCOPED_TRACE(c.name);
        prepare(c.status);
        const CpuRegisterFile before = r;
        captureMessages([&] { run({BEQ(0, 0, 0x0f), c.word}); });
        EXPECT_EQ(r.pc, EXC_DONE);
        EXPECT_EQ(r.cp0[CP0_CAUSE], 0x80000000u | c.ce << 28 | 11 << 2)
            << std::hex << r.cp0[CP0_CAUSE];
        EXPECT_EQ(r.cp0[CP0_EPC], CODE) << "the branch";
        expectUntouched(before);
    }
}

// COP0's one command is RFE, by its function field (0x10) with bit 25 set,
// whatever bits 21-24 hold.
TEST_F(CoprocessorUsable, RfeIsDecodedByItsFunction) {
    for (uint32_t word : {0x42000010u, 0x43e00010u, 0x42100010u}) {
        SCOPED_TRACE(std::to_string(word));
        prepare(0x3c);
        run({word});
        EXPECT_EQ(r.pc, HALT);
        EXPECT_EQ(r.cp0[CP0_STATUS], 0x3fu);
    }
}
