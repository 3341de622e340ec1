// The dynamic recompiler: guest code translated block by block into MIPS32
// host code (release 1 only), run on the handheld. The back-end `psxRec`
// has the interface of every CPU back-end (core/r3000a.h).
#pragma once
#include "core/r3000a.h"

#include <cstddef>
#include <cstdint>

extern CpuBackend psxRec;

// What the recompiler has done since the machine was built, for tests and
// benchmarks.
struct RecStats {
    uint64_t blocks;       // blocks translated
    uint64_t loops;        // of them, loops run inside their block
    uint64_t instructions; // guest instructions translated
    uint64_t codeBytes;    // host code bytes emitted
    uint64_t exits;        // block exits through the dispatcher
    uint64_t links;        // exits patched to jump to their target's block
    uint64_t resets;       // code buffer resets
    uint64_t interpreted;  // blocks run on the interpreter instead (no slots, a branch in a slot)
};
extern RecStats recStats;
// The counts as one line of text (no newline), for logs and vireo-run.
void recStatsDescribe(char *out, size_t size);

// Called by the dispatcher at every block exit that reaches it (linked
// exits and jumps found inline go straight to their target until their
// time is due), after the exit's cycles are charged and before interrupts
// are tested, with CpuRegisterFile.pc the guest address about to run; null
// (the default) for none. Tests compare the back-ends through it.
extern void (*recExitHook)();

// The code buffer's usable size in bytes (at most its full size; the
// default is the full size). A small limit forces buffer resets in tests.
void recSetBufferLimit(uint32_t bytes);

// Checks every emitted word against the MIPS32 release-1 list and that
// every block returned was flushed from the instruction cache; failures are
// logged and counted. On in debug builds; tests may turn it on.
extern bool recDebugChecks;
extern uint32_t recCheckFailures;
