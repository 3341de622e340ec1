// What the high-level BIOS's files share: guest registers by name, the
// guest-memory layer every guest pointer goes through, the state-block
// helpers and the routines one file offers the others.
#pragma once
#include "core/r3000a.h"

#include <cstddef>
#include <cstdint>

// ---- Guest registers ----

enum : unsigned {
    R_ZERO = 0,
    R_AT = 1,
    R_V0 = 2,
    R_V1 = 3,
    R_A0 = 4,
    R_A1 = 5,
    R_A2 = 6,
    R_A3 = 7,
    R_T0 = 8,
    R_T1 = 9,
    R_T2 = 10,
    R_T3 = 11,
    R_T4 = 12,
    R_T5 = 13,
    R_T6 = 14,
    R_T7 = 15,
    R_S0 = 16,
    R_S1 = 17,
    R_S2 = 18,
    R_S3 = 19,
    R_S4 = 20,
    R_S5 = 21,
    R_S6 = 22,
    R_S7 = 23,
    R_T8 = 24,
    R_T9 = 25,
    R_K0 = 26,
    R_K1 = 27,
    R_GP = 28,
    R_SP = 29,
    R_FP = 30,
    R_RA = 31,
};

inline uint32_t &hleReg(unsigned n) {
    return psxRegs->gpr[n];
}
// Ends a service: the guest continues at ra.
inline void hleReturn() {
    psxRegs->pc = psxRegs->gpr[R_RA];
}
// Argument n (from 0) of a call: a0-a3, then the words at sp + 16, sp + 20...
uint32_t hleArg(unsigned n);

// ---- Guest memory ----
// Every guest address a service takes goes through here. RAM (any segment,
// any mirror) is masked to its 2 MiB, the scratchpad is its 1 KiB, the ROM is
// read-only; anything else reads 0 and drops writes. Ranges are clipped to
// the region they start in, strings are read with a cap, and writes to RAM
// clear the recompiler's translations of the words they change.

constexpr uint32_t HLE_RAM_MASK = 0x1fffff;

// Where a guest address lands: a host pointer and the bytes from it to the
// end of its region; host is null for unmapped addresses. writable is false
// for the ROM.
struct GuestSpan {
    uint8_t *host;
    uint32_t left;
    bool writable;
};
GuestSpan hleSpan(uint32_t a);

uint8_t hleRead8(uint32_t a);
uint16_t hleRead16(uint32_t a); // byte by byte: any alignment, any region edge
uint32_t hleRead32(uint32_t a);
void hleWrite8(uint32_t a, uint32_t v);
void hleWrite16(uint32_t a, uint32_t v);
void hleWrite32(uint32_t a, uint32_t v);

// Copies n bytes out of guest memory; bytes past the end of the source's
// region (or unmapped) read as 0. Returns the bytes that came from memory.
size_t hleCopyFrom(void *dst, uint32_t src, size_t n);
// Copies n bytes into guest memory, clipped to the destination's region;
// returns the bytes written (0 for the ROM or unmapped addresses).
size_t hleCopyTo(uint32_t dst, const void *src, size_t n);
// memset and memmove over guest memory, clipped the same way.
size_t hleFill(uint32_t dst, uint8_t value, size_t n);
size_t hleMove(uint32_t dst, uint32_t src, size_t n);
// Reads the string at a into out (cap bytes, cap > 0): stops at its 0, at
// cap - 1 characters or at the end of its region; out is always terminated.
// Returns its length.
size_t hleReadString(uint32_t a, char *out, size_t cap);
// Clears translations of guest RAM [a, a + n) after a host-side change.
void hleClearCode(uint32_t a, size_t n);

// ---- State block ----
// Field by field, little-endian. A reader that runs out sets ok = false and
// reads zeros from then on.

struct HleBlobWriter {
    uint8_t *p;
    size_t size, pos;
    bool ok;
};
struct HleBlobReader {
    const uint8_t *p;
    size_t size, pos;
    bool ok;
};
void hleBlobPut32(HleBlobWriter &w, uint32_t v);
void hleBlobPutBytes(HleBlobWriter &w, const void *data, size_t n);
uint32_t hleBlobGet32(HleBlobReader &r);
void hleBlobGetBytes(HleBlobReader &r, void *data, size_t n);

// ---- Between the files ----
// Each part keeps its own state. Reset clears it; Save appends it to the
// state block; Load parses it into a staging copy and says whether it is
// sound; Commit makes the staged copy current. psxBiosStateLoad commits
// only when every part has parsed.

// kernel*.cpp: the hooks, dispatch, exceptions, events, threads, interrupt
// records, root-counter services, pad set-up and pad polling.
void hleKernelInstall(); // the kernel's entries of the tables
void hleKernelReset();
void hleKernelSave(HleBlobWriter &w);
bool hleKernelLoad(HleBlobReader &r);
void hleKernelCommit();
// Runs the guest function at handler with ra at a sentinel until it
// returns there, from host code, on the interpreter. A handler still running
// after HLE_HANDLER_BUDGET instructions is abandoned with a debug-log entry;
// an address of 0 is never run. s0-s7, gp, sp, fp and ra are kept; pc is
// left for the caller to set.
constexpr uint32_t HLE_SENTINEL = 0x80001000;
constexpr uint32_t HLE_HANDLER_BUDGET = 1u << 20;
void hleRunHandler(uint32_t handler);
// Delivers event (class, spec) as DeliverEvent does.
void hleDeliverEvent(uint32_t cls, uint32_t spec);

// library*.cpp: strings, memory, characters, jumps, heap, console, programs
// and GPU calls. full is false with a BIOS image: only the print
// entries are installed then.
void hleLibraryInstall(bool full);
void hleLibraryReset();
void hleLibrarySave(HleBlobWriter &w);
bool hleLibraryLoad(HleBlobReader &r);
void hleLibraryCommit();
// The guest's console: writes n bytes to the host's standard output when
// Config.consoleOutput is set (puts, putchar, printf, write to descriptor 1).
void hleConsoleWrite(const char *s, size_t n);
// Guest addresses of the pad buffers that the kernel's pad calls set and its
// interrupt processing fills (0 = none).
struct HlePadBuffers {
    uint32_t buf;  // PAD_init's word
    uint32_t buf1; // InitPAD's buffers
    uint32_t buf2;
};
extern HlePadBuffers hlePads;

// cards.cpp: card sectors and card files on "bu00" and "bu10".
void hleCardsInstall();
void hleCardsReset();
void hleCardsSave(HleBlobWriter &w);
bool hleCardsLoad(HleBlobReader &r);
void hleCardsCommit();
