// The high-level BIOS's library calls: their places in the A0 and B0
// tables, and the library's state (heap, strtok, random generator) for
// reset and the state block.
#include "hle/library.h"
#include "hle/psxbios.h"

// Installs the library routines into the A0 and B0 dispatch tables and keeps the library's state
// across reset, save and load. The four print entries are installed in every mode; the rest only
// in full mode, from the number-to-routine lists below. Loading parses and checks a block into a
// staged copy, and hleLibraryCommit then makes it live, so a rejected block leaves hleLib as it
// was.
HleLibraryState hleLib;

namespace {

// State parsed by hleLibraryLoad, applied by hleLibraryCommit.
HleLibraryState staged;

// Written first in each saved block; hleLibraryLoad rejects a block that carries any other value.
constexpr uint32_t STATE_VERSION = 1;

struct Entry {
    uint8_t number;
    void (*routine)();
};

// A0 entries.
constexpr Entry A0_ENTRIES[] = {
    {0x0e, psxBios_abs},       {0x0f, psxBios_labs},
    {0x10, psxBios_atoi},      {0x11, psxBios_atol},
    {0x13, psxBios_setjmp},    {0x14, psxBios_longjmp},
    {0x15, psxBios_strcat},    {0x16, psxBios_strncat},
    {0x17, psxBios_strcmp},    {0x18, psxBios_strncmp},
    {0x19, psxBios_strcpy},    {0x1a, psxBios_strncpy},
    {0x1b, psxBios_strlen},    {0x1c, psxBios_index},
    {0x1d, psxBios_rindex},    {0x1e, psxBios_strchr},
    {0x1f, psxBios_strrchr},   {0x20, psxBios_strpbrk},
    {0x21, psxBios_strspn},    {0x22, psxBios_strcspn},
    {0x23, psxBios_strtok},    {0x24, psxBios_strstr},
    {0x25, psxBios_toupper},   {0x26, psxBios_tolower},
    {0x27, psxBios_bcopy},     {0x28, psxBios_bzero},
    {0x29, psxBios_bcmp},      {0x2a, psxBios_memcpy},
    {0x2b, psxBios_memset},    {0x2c, psxBios_memmove},
    {0x2d, psxBios_memcmp},    {0x2e, psxBios_memchr},
    {0x2f, psxBios_rand},      {0x30, psxBios_srand},
    {0x33, psxBios_malloc},    {0x34, psxBios_free},
    {0x37, psxBios_calloc},    {0x38, psxBios_realloc},
    {0x39, psxBios_InitHeap},  {0x3b, psxBios_getchar},
    {0x3c, psxBios_putchar},   {0x42, psxBios_Load},
    {0x43, psxBios_Exec},      {0x44, psxBios_FlushCache},
    {0x46, psxBios_GPU_dw},    {0x47, psxBios_mem2vram},
    {0x48, psxBios_SendGPU},   {0x49, psxBios_GPU_cw},
    {0x4a, psxBios_GPU_cwb},   {0x4b, psxBios_GPU_SendPackets},
    {0x4c, psxBios_sys_a0_4c}, {0x4d, psxBios_GPU_GetGPUStatus},
    {0x51, psxBios_LoadExec},
};

// B0 entries.
constexpr Entry B0_ENTRIES[] = {
    {0x3c, psxBios_getchar},
};

} // namespace

void hleLibraryInstall(bool full) {
    // The print entries exist in every mode.
    biosA0[0x3e] = psxBios_puts;
    biosA0[0x3f] = psxBios_printf;
    biosB0[0x3d] = psxBios_putchar;
    biosB0[0x3f] = psxBios_puts;
    if (!full) return;
    for (const Entry &e : A0_ENTRIES)
        biosA0[e.number] = e.routine;
    for (const Entry &e : B0_ENTRIES)
        biosB0[e.number] = e.routine;
}

void hleLibraryReset() {
    // Field order is heapStart, heapEnd, strtokNext, randSeed: no heap, nothing left for strtok,
    // and the generator as after srand(1).
    hleLib = HleLibraryState{0, 0, 0, HLE_RAND_SEED};
}

// hleLibraryLoad reads these five words back in this exact order.
void hleLibrarySave(HleBlobWriter &w) {
    hleBlobPut32(w, STATE_VERSION);
    hleBlobPut32(w, hleLib.heapStart);
    hleBlobPut32(w, hleLib.heapEnd);
    hleBlobPut32(w, hleLib.strtokNext);
    hleBlobPut32(w, hleLib.randSeed);
}

bool hleLibraryLoad(HleBlobReader &r) {
    const uint32_t version = hleBlobGet32(r);
    HleLibraryState s;
    s.heapStart = hleBlobGet32(r);
    s.heapEnd = hleBlobGet32(r);
    s.strtokNext = hleBlobGet32(r);
    s.randSeed = hleBlobGet32(r);
    // Every field is read before r.ok is tested, so a block that ends early is caught by that one
    // check.
    if (!r.ok || version != STATE_VERSION) return false;
    // A heap lies in RAM's cached segment, header included, or is absent.
    if (s.heapStart) {
        // Computed in 64 bits so that adding 1 past the top of the cached segment cannot wrap;
        // heapEnd may equal it. The 16-byte minimum leaves room for one block header.
        const uint64_t end = 0x80000000ull + HLE_RAM_MASK + 1;
        if ((s.heapStart & 0xffe00000) != 0x80000000 || s.heapEnd < s.heapStart + 16 ||
            s.heapEnd > end)
            return false;
    } else if (s.heapEnd) {
        // An end without a start is inconsistent and rejected.
        return false;
    }
    staged = s;
    return true;
}

void hleLibraryCommit() {
    // Meant to follow a load that returned true; otherwise it applies whatever staged last held.
    hleLib = staged;
}
