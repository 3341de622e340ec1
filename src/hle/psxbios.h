// High-level BIOS: host routines that answer the kernel and library calls
// when no BIOS image runs.
#pragma once
#include <cstddef>
#include <cstdint>

// Hook table reached through the hook instruction (0xEC000000 + n, opcode
// 0x3B): entry n is called for n < 256; null entries do nothing. A hook
// leaves the guest's next pc in psxRegs->pc; the back-end then continues
// there as after a taken jump (it ends its block and charges its cycles).
extern void (*psxHLEt[256])();

// The service tables behind the calls through 0xA0, 0xB0 and 0xC0, indexed
// by t1 & 0xff. Null entries are unimplemented (logged, then pc = ra).
extern void (*biosA0[256])();
extern void (*biosB0[256])();
extern void (*biosC0[256])();

// At machine reset: clears the tables, installs the print entries and, with
// Config.hleBios, every service, the kernel's guest memory and the hook
// words. Also clears every service's state (heap, files, searches).
void psxBiosInit();
// A bare machine (vireo-run --exe without --hle): psxBiosInit plants no
// kernel words and installs no services even with Config.hleBios set.
extern bool psxBiosBare;
void psxBiosShutdown();
// From psxException with Config.hleBios set, after Cause, EPC, Status and pc
// have been set for the exception.
void psxBiosException();

// The services' state (events live in the ROM image, hooks in RAM; this is
// the rest: pads, interrupt records, jump buffer, threads, heap, open files,
// searches), as one block of guest addresses and values for the state file,
// led by a magic word ("HLEB") and a version. Save writes at most `size` bytes and returns the
// number written, or 0 when they do not fit. Load checks the whole block first and applies it only
// when it is sound: 0, or -1 with nothing changed.
size_t psxBiosStateSave(uint8_t *out, size_t size);
int psxBiosStateLoad(const uint8_t *in, size_t size);
// Checks a block as Load does without applying it: 0 when Load would take it.
int psxBiosStateCheck(const uint8_t *in, size_t size);
// Word 0 of the ROM under the high-level BIOS: the hook at the reset vector.
// A state file whose ROM image starts with it was made under these services.
constexpr uint32_t HLE_RESET_WORD = 0xec000004;
