// What the fuzz targets share: a quiet headless process, a whole machine
// started once, scratch files for path-based readers, and the invariants
// every target checks beyond "no crash".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A failed invariant is a finding: says which and aborts, so libFuzzer keeps
// the input.
[[noreturn]] void fuzzFail(const char *what, const char *file, int line);
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) fuzzFail(#cond, __FILE__, __LINE__);                                          \
    } while (0)

// Config at its defaults with messages kept off standard output, and the
// headless platform started. Idempotent.
void fuzzStartPlatform();
// The platform and a whole machine (memory map, devices, reset) with the
// high-level BIOS installed, or bare (no BIOS of either kind) when hle is
// false. Once per process; later calls only reset the machine.
void fuzzStartMachine(bool hle);

// Writes data to name in this process's scratch folder (on a RAM disk where
// there is one, removed at exit) and returns the file's path.
std::string fuzzWriteFile(const char *name, const uint8_t *data, size_t size);
std::string fuzzScratchPath(const char *name);

// Takes copies of the ROM image and of the zero page that backs unmapped
// reads; fuzzCheckMemory fails when either has changed since.
void fuzzGuardMemory();
void fuzzCheckMemory();

// Folds n bytes at data into the hash h (FNV-1a, 64-bit words at a time).
uint64_t fuzzHash(uint64_t h, const void *data, size_t n);
// A hash of the whole machine's guest-visible state: RAM, scratchpad and
// I/O page, ROM, CPU registers, VRAM.
uint64_t fuzzMachineHash();

// Drops the headless platform's record of texts drawn (messages pile up
// over millions of runs otherwise).
void fuzzForgetMessages();
