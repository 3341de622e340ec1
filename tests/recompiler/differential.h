// Differential runs: seeded random guest programs run on the interpreter and
// on a back-end under test from the same state, compared at every block exit
// of the back-end under test where the interpreter has stopped at the same
// instruction count, and in registers, RAM, scratchpad and cycles at the end.
// A failing program is shrunk to a small one that still fails.
//
// The generated code keeps clear of what the back-ends may legitimately do
// differently: the first instruction at the target of a taken branch never
// touches the register that the branch's delay slot loads (the interpreter
// shows that instruction the value from before the load; translated code
// shows the loaded one). It also places no branch, jump or SYSCALL in a delay
// slot, makes only aligned halfword and word accesses (the interpreter raises
// address errors; translated code aligns the address down as the memory
// routines do), never bases an access in the delay slot of a linking branch
// or jump on its link register (the link changes it first), and leaves interrupts off and
// the hardware registers alone.
#pragma once
#include "core/r3000a.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace diff {

using Words = std::vector<uint32_t>;

// A piece of the program that can be dropped whole: straight-line words, a
// branch or jump with its delay slot, skipped words and landing, a bounded
// loop, or a SYSCALL. Branch offsets and jump targets are worked out when
// the program is laid out, so dropping pieces keeps every jump in place.
struct Unit {
    enum Kind { Straight, Branch, Jump, JumpRegister, Loop, Syscall } kind = Straight;
    Words head;              // before the control word (Straight: all of it)
    uint32_t control = 0;    // the branch or jump word, offset or target blank
    uint32_t slot = 0;       // its delay slot
    std::vector<Words> body; // Branch/Jump: skipped when taken; Loop: the loop's body
    uint32_t landing = 0;    // the first word at the target (Branch, Jump, JumpRegister)
    uint32_t window = 0;     // JumpRegister: 0x00000000, 0x80000000 or 0xa0000000
    uint32_t targetReg = 0;  // JumpRegister: the register the head loads with the target
};

struct Program {
    uint32_t seed = 0;
    std::vector<Unit> units;
    std::set<std::string> features; // what the generator put in, for coverage checks
};

// The machine state a seed starts from (registers, lo/hi, GTE registers,
// data in RAM and the scratchpad).
struct InitialState {
    CpuRegisterFile regs{};
    Words ramData;     // at DATA_PHYS
    Words scratchData; // the whole scratchpad
};

constexpr uint32_t DATA_PHYS = 0x00100000; // data area, reached through all three RAM windows
constexpr uint32_t DATA_SIZE = 0x2000;
constexpr uint32_t SCRATCH = 0x1f800000;
constexpr uint32_t SCRATCH_SIZE = 0x400;
constexpr uint32_t SYSCALL_COUNT = 0x80000200; // the handler counts its entries here

Program generate(uint32_t seed, unsigned units = 60);
InitialState initialState(uint32_t seed);
// The program's words at GUEST_CODE, ending with a jump to the stop address.
Words layout(const Program &p);
// The exception handler placed at 0x80000080.
Words syscallHandler();

// One line per word: address, word, mnemonic and operands.
std::string disassemble(uint32_t word);
std::string listing(const Words &code, uint32_t base);

// The outcome of comparing one program on both back-ends.
struct Verdict {
    bool ok = true;
    std::string difference; // where and what, when not ok
    unsigned compared = 0;  // block exits compared
};

// Runs the program from the seed's state on the interpreter and on cpu.
// The machine's memory map must exist; RAM is rebuilt for each run.
Verdict compare(const Program &p, const InitialState &s, CpuBackend &cpu);

// Shrinks a failing program: drops units, then words inside units, while it
// still fails. Returns the smallest failing program found.
Program shrink(const Program &p, const InitialState &s, CpuBackend &cpu);

// compare, and on a failure the report: seed, first difference, minimal
// program listing and its own first difference. Empty when it passes.
std::string check(uint32_t seed, CpuBackend &cpu, unsigned *compared = nullptr);

} // namespace diff
