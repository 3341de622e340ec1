// High-level BIOS: host routines that answer the kernel and library calls
// when no BIOS image runs.
#pragma once
#include <cstdint>

// Hook table reached through the hook instruction (opcode 0x3B): entry n is
// called for n < 256; null entries do nothing.
extern void (*psxHLEt[256])();

void psxBiosInit();
void psxBiosShutdown();
void psxBiosException();
