// Guest memory: RAM, parallel port, scratchpad + I/O page, BIOS ROM, the read
// and write page tables and the access routines.
#pragma once
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "guest memory is little-endian");

constexpr uint32_t PSX_RAM_SIZE = 0x200000;
constexpr uintptr_t PSX_RAM_HOST_ADDRESS = 0x10000000;

extern uint8_t *psxM; // 2 MiB RAM at host address 0x10000000
extern uint8_t *psxP; // 64 KiB parallel-port area
extern uint8_t *psxH; // 64 KiB scratchpad (0x0000-0x0fff) and I/O page
extern uint8_t *psxR; // 512 KiB BIOS ROM
extern uint8_t **psxMemRLUT;
extern uint8_t **psxMemWLUT;
extern uint8_t *psxZeroPage; // backs every unmapped page in the read table
extern int mem_writeok;

// Recompiler translation pages, indexed by guest address >> 16; null when no
// recompiler runs. A guest store clears the entry of the word it hits.
extern uint8_t ***psxRecLUT;
// Set by the recompiler (null otherwise): one byte per 32 bytes of RAM whose
// bit 0 marks translated code there; a store into such a chunk calls
// psxRecCodeWritten, which drops every translation covering the word.
// psxRecIsolationChanged hears when the cache is isolated (1) or not (0).
extern uint8_t *psxRecCodeMap;
extern void (*psxRecCodeWritten)(uint32_t a);
extern void (*psxRecIsolationChanged)(int isolated);

int psxMemInit();
void psxMemReset();
void psxMemShutdown();

uint8_t psxMemRead8(uint32_t a);
int32_t psxMemReadS8(uint32_t a);
uint16_t psxMemRead16(uint32_t a);
int32_t psxMemReadS16(uint32_t a);
uint32_t psxMemRead32(uint32_t a);
void psxMemWrite8(uint32_t a, uint32_t v);
void psxMemWrite16(uint32_t a, uint32_t v);
void psxMemWrite32(uint32_t a, uint32_t v);
void psxMemWrite32_error(uint32_t a, uint32_t v);

// Host pointer for guest address a through the read table, or null when the
// page is unmapped (backed by the zero page). Callers that copy n bytes must
// keep a & 0xffff + n within the page or walk page by page.
inline uint8_t *psxMemPointer(uint32_t a) {
    uint8_t *page = psxMemRLUT[a >> 16];
    return page == psxZeroPage ? nullptr : page + (a & 0xffff);
}
