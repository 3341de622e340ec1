// The interpreter back-end (psxInt, declared with the back-end interface)
// and the handlers that the recompiler's code calls as well. Those take
// their operands from psxRegs->code and the register file.
#pragma once
#include <cstdint>

void psxDIV();
void psxDIVU();
void psxLWL();
void psxLWR();
void psxSWL();
void psxSWR();

// How the instruction word `code` at a branch target depends on register
// `reg`, which a load in the branch's delay slot writes: 0 independent,
// 1 reads and writes it, 2 reads it only, 3 writes it only.
int psxTestLoadDelay(int reg, uint32_t code);
// True when a load in the delay slot of a taken branch (`slot`) acts
// differently here from plain sequential code because of the instruction
// at the target: the target reads the loaded register.
bool psxLoadDelayMatters(uint32_t slot, uint32_t target);

// Runs one block on the interpreter (up to a taken branch, or a bounded
// run of straight-line code) without charging its time, and returns the
// instructions it ran (already added to psxRegs->cycle). Back-ends use it
// for code they do not translate.
uint32_t psxIntRunBlock();

struct InterpreterState {
    int branch;           // 1 while a delay slot runs: the in-delay-slot flag of exceptions
    int branch2;          // set by every taken branch or jump; ends ExecuteBlock
    uint32_t branchPC;    // target of the branch being taken
    uint32_t last_cycles; // cycle at the last timing update
};
extern InterpreterState psxIntState;
