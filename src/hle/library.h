// What the library's files share: their routines for the tables, their
// state, and the string helpers they all read guest text with.
#pragma once
#include "hle/hle.h"

#include <cstddef>
#include <cstdint>

// ---- State ----
// Guest addresses and values only, so the block saves as it stands.
struct HleLibraryState {
    uint32_t heapStart;  // first block header, 0 = no heap
    uint32_t heapEnd;    // first byte past the heap
    uint32_t strtokNext; // where strtok continues, 0 = nothing left
    uint32_t randSeed;   // the generator's state
};
extern HleLibraryState hleLib;

// ---- Guest strings ----
// A string ends at its 0 or at the end of its memory region, whichever
// comes first; an unmapped address holds the empty string.
struct GuestString {
    const uint8_t *p; // null for an unmapped address
    uint32_t len;
    bool terminated; // a 0 ends it inside its region
};
GuestString hleString(uint32_t a, uint32_t cap = HLE_RAM_MASK + 1);

// Guest lengths are C ints: a negative one moves nothing.
inline uint32_t hleLength(uint32_t n) {
    return static_cast<int32_t>(n) < 0 ? 0 : n;
}

// ---- Strings, memory, characters and numbers (library_string.cpp) ----
void psxBios_strcat();
void psxBios_strncat();
void psxBios_strcmp();
void psxBios_strncmp();
void psxBios_strcpy();
void psxBios_strncpy();
void psxBios_strlen();
void psxBios_index();
void psxBios_rindex();
void psxBios_strchr();
void psxBios_strrchr();
void psxBios_strpbrk();
void psxBios_strspn();
void psxBios_strcspn();
void psxBios_strtok();
void psxBios_strstr();
void psxBios_bcopy();
void psxBios_bzero();
void psxBios_bcmp();
void psxBios_memcpy();
void psxBios_memset();
void psxBios_memmove();
void psxBios_memcmp();
void psxBios_memchr();
void psxBios_abs();
void psxBios_labs();
void psxBios_atoi();
void psxBios_atol();
void psxBios_toupper();
void psxBios_tolower();
void psxBios_rand();
void psxBios_srand();
// The console's generator: x = x * 0x41c64e6d + 0x3039, result bits 16-30.
constexpr uint32_t HLE_RAND_SEED = 1; // as after srand(1)

// ---- Jumps (library_jump.cpp) ----
void psxBios_setjmp();
void psxBios_longjmp();

// ---- Heap (library_heap.cpp) ----
void psxBios_InitHeap();
void psxBios_malloc();
void psxBios_free();
void psxBios_calloc();
void psxBios_realloc();

// ---- Console (library_console.cpp) ----
void psxBios_putchar();
void psxBios_puts();
void psxBios_printf();
void psxBios_getchar();

// ---- Programs (library_program.cpp) ----
void psxBios_Load();
void psxBios_Exec();
void psxBios_LoadExec();
void psxBios_FlushCache();

// ---- GPU (library_gpu.cpp) ----
void psxBios_GPU_dw();
void psxBios_mem2vram();
void psxBios_SendGPU();
void psxBios_GPU_cw();
void psxBios_GPU_cwb();
void psxBios_GPU_SendPackets();
void psxBios_sys_a0_4c();
void psxBios_GPU_GetGPUStatus();
