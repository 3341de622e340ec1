// COP2 instructions run by the interpreter: transfers and a command in
// sequence, a memory transfer in a branch delay slot, and function fields
// with no command.
#include "core/interpreter_fixture.h"
#include "gte_fixture.h"

#include <cstring>

using namespace mips;
using namespace gtetest;

namespace {

constexpr uint32_t T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12;

class GteInterpreterTest : public InterpreterTest {
  protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        r.cp0[CP0_STATUS] = 0x40000000; // the GTE usable (CU2), as programs set it
    }
    uint32_t *d = psxRegs->cp2d;
    uint32_t *c = psxRegs->cp2c;
};

TEST_F(GteInterpreterTest, TransfersAndACommand) {
    psxMemWrite32(DATA, pair(100, -40));
    psxMemWrite32(DATA + 4, 500);
    run({
        LUI(T0, DATA >> 16),
        LWC2(GTE_VXY0, 0, T0),
        LWC2(GTE_VZ0, 4, T0),
        ADDIU(T1, 0, 0x1000),
        CTC2(T1, GTE_R11R12), // R11
        CTC2(T1, GTE_R22R23), // R22
        CTC2(T1, GTE_R33),
        ADDIU(T1, 0, 500),
        CTC2(T1, GTE_TRX + 2), // TRZ
        ADDIU(T1, 0, 250),
        CTC2(T1, GTE_H),
        0x4a180001, // RTPS: depth 1000, q = 0x4000
        MFC2(T2, GTE_SZ3),
        SWC2(GTE_SXY2, 8, T0),
        CFC2(T3, GTE_FLAG),
        ADDIU(T1, 0, -2),
        MTC2(T1, GTE_IR1), // sign-extended on the way in
        MFC2(T4, GTE_IR1),
        J(HALT),
        NOP,
    });
    EXPECT_EQ(r.gpr[T2], 1000u);
    EXPECT_EQ(psxMemRead32(DATA + 8), pair(25, -10));
    EXPECT_EQ(r.gpr[T3], 0u);
    EXPECT_EQ(r.gpr[T4], 0xfffffffeu);
}

// The memory transfers get the pc the interpreter keeps and hand it back
// unchanged, so a delay slot still leads to the branch target.
TEST_F(GteInterpreterTest, MemoryTransferInADelaySlot) {
    psxMemWrite32(DATA, 0x13572468);
    r.gpr[GTE_MAC1] = 0x77; // the general register with the GTE register's number
    run({
        LUI(T0, DATA >> 16),
        BEQ(0, 0, 2),
        LWC2(GTE_MAC1, 0, T0), // delay slot
        ADDIU(T4, 0, 1),       // skipped
        SWC2(GTE_MAC1, 4, T0), // branch target
        J(HALT),
        NOP,
    });
    EXPECT_EQ(d[GTE_MAC1], 0x13572468u);
    EXPECT_EQ(psxMemRead32(DATA + 4), 0x13572468u);
    EXPECT_EQ(r.gpr[T4], 0u);
    EXPECT_EQ(r.gpr[GTE_MAC1], 0x77u);
    EXPECT_EQ(r.pc, HALT);
}

TEST_F(GteInterpreterTest, FunctionFieldsWithNoCommandChangeNothing) {
    for (uint32_t i = 0; i < 32; i++) {
        d[i] = 0x01010101u * (i + 1);
        c[i] = 0x80808080u ^ i;
    }
    uint32_t before[64];
    std::memcpy(before, d, 128);
    std::memcpy(before + 32, c, 128);
    run({
        0x4a000002,
        0x4b000007,
        0x4af8003c,
        0x4a000000, // function 0 with bits 21-25 naming no transfer
        J(HALT),
        NOP,
    });
    EXPECT_EQ(std::memcmp(before, d, 128), 0);
    EXPECT_EQ(std::memcmp(before + 32, c, 128), 0);
}

} // namespace
