// A bare machine for running guest code on the interpreter: RAM filled with
// jumps to a stop address, a guest exception handler that jumps to another,
// and small encoders for the instruction words the tests place.
#pragma once
#include "core/interpreter.h"
#include "core/psxcounters.h"
#include "machine_fixture.h"

#include <cstring>
#include <initializer_list>

namespace mips {

constexpr uint32_t R(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0) {
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xffff);
}
constexpr uint32_t JUMP(uint32_t op, uint32_t address) {
    return op << 26 | ((address >> 2) & 0x03ffffff);
}

constexpr uint32_t NOP = 0;
constexpr uint32_t J(uint32_t a) {
    return JUMP(2, a);
}
constexpr uint32_t JAL(uint32_t a) {
    return JUMP(3, a);
}
constexpr uint32_t JR(uint32_t rs) {
    return R(8, rs, 0, 0);
}
constexpr uint32_t JALR(uint32_t rd, uint32_t rs) {
    return R(9, rs, 0, rd);
}
constexpr uint32_t BEQ(uint32_t rs, uint32_t rt, uint32_t off) {
    return I(4, rs, rt, off);
}
constexpr uint32_t BNE(uint32_t rs, uint32_t rt, uint32_t off) {
    return I(5, rs, rt, off);
}
constexpr uint32_t ADDU(uint32_t rd, uint32_t rs, uint32_t rt) {
    return R(33, rs, rt, rd);
}
constexpr uint32_t ADDIU(uint32_t rt, uint32_t rs, uint32_t imm) {
    return I(9, rs, rt, imm);
}
constexpr uint32_t LUI(uint32_t rt, uint32_t imm) {
    return I(15, 0, rt, imm);
}
constexpr uint32_t LW(uint32_t rt, uint32_t off, uint32_t base) {
    return I(35, base, rt, off);
}
constexpr uint32_t LWL(uint32_t rt, uint32_t off, uint32_t base) {
    return I(34, base, rt, off);
}
constexpr uint32_t SW(uint32_t rt, uint32_t off, uint32_t base) {
    return I(43, base, rt, off);
}
constexpr uint32_t MFC0(uint32_t rt, uint32_t rd) {
    return I(16, 0, rt, rd << 11);
}
constexpr uint32_t MTC0(uint32_t rt, uint32_t rd) {
    return I(16, 4, rt, rd << 11);
}
constexpr uint32_t SYSCALL = 12;

} // namespace mips

class InterpreterTest : public MachineTest {
  protected:
    static constexpr uint32_t CODE = 0x80010000; // where the tests' code goes
    static constexpr uint32_t DATA = 0x80020000;
    static constexpr uint32_t HALT = 0x80001000;     // every unused RAM word leads here
    static constexpr uint32_t EXC_DONE = 0x80000f00; // the exception handler jumps here

    CpuRegisterFile &r = *psxRegs;

    void SetUp() override {
        MachineTest::SetUp();
        Config.hleBios = 0; // exceptions enter the guest's handler
        resetMachine();
    }

    // Zeroes the CPU state and the frame clock and fills RAM with "J HALT;
    // NOP" pairs, so that any path through unused memory stops.
    void resetMachine() {
        std::memset(psxRegs, 0, sizeof *psxRegs);
        psxIntState = {};
        psxRcntInit();
        for (uint32_t a = 0; a < PSX_RAM_SIZE; a += 8) {
            const uint32_t halt = mips::J(HALT);
            std::memcpy(psxM + a, &halt, 4);
            std::memset(psxM + a + 4, 0, 4);
        }
        place(0x80000080, {mips::J(EXC_DONE), mips::NOP});
    }

    static void place(uint32_t address, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            psxMemWrite32(address, w);
            address += 4;
        }
    }

    // Runs blocks until pc reaches HALT or EXC_DONE.
    void runToStop(int maxBlocks = 1000) {
        for (int i = 0; i < maxBlocks; i++) {
            psxInt.ExecuteBlock();
            if (r.pc == HALT || r.pc == EXC_DONE) return;
        }
        FAIL() << "guest code did not stop; pc " << std::hex << r.pc;
    }

    // Places code at CODE and runs it from there.
    void run(std::initializer_list<uint32_t> code) {
        place(CODE, code);
        r.pc = CODE;
        runToStop();
    }
};
