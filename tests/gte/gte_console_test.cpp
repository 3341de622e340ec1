// The console's results: each case writes the 64 registers in order through
// the transfers, runs its command word through the interpreter and reads the
// 64 registers back, all of which must be what the console read.
#include "core/interpreter_fixture.h"
#include "gte_console_cases.h"
#include "gte_fixture.h"

#include <string>

using namespace mips;
using namespace gtetest;

namespace {

constexpr uint32_t T0 = 8;

class GteConsoleTest : public InterpreterTest {
  protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        r.cp0[CP0_STATUS] = 0x40000000; // the GTE usable (CU2), as programs set it
    }
};

void writeRegister(uint32_t reg, uint32_t v) {
    psxRegs->gpr[T0] = v;
    if (reg < 32)
        gteMTC2(MTC2(T0, reg));
    else
        gteCTC2(CTC2(T0, reg - 32));
}

uint32_t readRegister(uint32_t reg) {
    if (reg < 32)
        gteMFC2(MFC2(T0, reg));
    else
        gteCFC2(CFC2(T0, reg - 32));
    return psxRegs->gpr[T0];
}

TEST_F(GteConsoleTest, CommandsGiveTheConsolesRegisters) {
    for (const ConsoleCase &k : consoleCases) {
        SCOPED_TRACE(k.name);
        for (uint32_t reg = 0; reg < 64; reg++)
            writeRegister(reg, k.input[reg]);
        if (k.opcode != 0xffffffffu) run({0x4a000000u | (k.opcode & 0x1ffffffu), J(HALT), NOP});
        for (uint32_t reg = 0; reg < 64; reg++)
            EXPECT_EQ(readRegister(reg), k.output[reg]) << "register " << reg;
    }
}

} // namespace
