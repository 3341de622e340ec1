// Guest CPU state, the back-end interface and the machine's init, reset,
// shutdown and exception entry.
#pragma once
#include <cstddef>
#include <cstdint>

// The register file is saved whole in state files: its layout is a file
// format, so every field is a 32-bit word at a fixed offset.
struct CpuRegisterFile {
    uint32_t gpr[32];
    uint32_t lo, hi;
    uint32_t cp0[32];
    uint32_t reservedRegs[32];
    uint32_t cp2d[32];
    uint32_t cp2c[32];
    uint32_t pc;
    uint32_t code;
    uint32_t cycle;
    uint32_t interrupt;
    uint32_t intCycle[32];
    int32_t knownUpper[32];
    uint32_t unused[4];
};

static_assert(offsetof(CpuRegisterFile, gpr) == 0);
static_assert(offsetof(CpuRegisterFile, lo) == 128);
static_assert(offsetof(CpuRegisterFile, hi) == 132);
static_assert(offsetof(CpuRegisterFile, cp0) == 136);
static_assert(offsetof(CpuRegisterFile, reservedRegs) == 264);
static_assert(offsetof(CpuRegisterFile, cp2d) == 392);
static_assert(offsetof(CpuRegisterFile, cp2c) == 520);
static_assert(offsetof(CpuRegisterFile, pc) == 648);
static_assert(offsetof(CpuRegisterFile, code) == 652);
static_assert(offsetof(CpuRegisterFile, cycle) == 656);
static_assert(offsetof(CpuRegisterFile, interrupt) == 660);
static_assert(offsetof(CpuRegisterFile, intCycle) == 664);
static_assert(offsetof(CpuRegisterFile, knownUpper) == 792);
static_assert(offsetof(CpuRegisterFile, unused) == 920);
static_assert(sizeof(CpuRegisterFile) == 936);

enum { CP0_STATUS = 12, CP0_CAUSE = 13, CP0_EPC = 14, CP0_PRID = 15 };

struct CpuBackend {
    int (*Init)();
    void (*Reset)();
    void (*Execute)();
    void (*ExecuteBlock)();
    void (*Clear)(uint32_t address, uint32_t words);
    void (*Shutdown)();
};

extern CpuRegisterFile *psxRegs;
extern CpuBackend *psxCpu;

// Set to have Execute return at the next instruction boundary (the menu was
// asked for); whoever calls Execute clears it first. Every back-end's
// Execute tests it between blocks.
extern uint8_t psxExecuteStop;
extern CpuBackend psxInt; // the interpreter

int psxInit();
void psxReset();
void psxShutdown();
uint32_t psxException(uint32_t code, uint32_t inDelaySlot);
