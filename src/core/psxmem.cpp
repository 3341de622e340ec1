// The guest memory map. Every access is one compare of the page number with
// the I/O page and one table look-up. Addresses are aligned down to the
// access width, so no guest address can make a host access straddle the end
// of a page buffer or trap on an unaligned host load.
#include "core/psxmem.h"

#include "core/psxcounters.h"
#include "core/psxhw.h"
#include "shell/config.h"
#include "shell/gp2x.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/mman.h>

uint8_t *psxM;
uint8_t *psxP;
uint8_t *psxH;
uint8_t *psxR;
uint8_t **psxMemRLUT;
uint8_t **psxMemWLUT;
uint8_t *psxZeroPage;
int mem_writeok = 1;
uint8_t ***psxRecLUT;
uint8_t *psxRecCodeMap;
void (*psxRecCodeWritten)(uint32_t a);
void (*psxRecIsolationChanged)(int isolated);

constexpr uint32_t PAGE_COUNT = 0x10000;
constexpr uint32_t PAGE_SIZE = 0x10000;
constexpr uint32_t ROM_SIZE = 0x80000;
constexpr uint32_t IO_PAGE = 0x1f80;
constexpr uint32_t IO_START = 0x1000; // scratchpad below, registers above
// Expansion region 2 (0x1f802000-0x1f803fff) within the I/O page: nothing is
// connected there, so reads answer all ones at every width and writes are
// dropped. The other expansion regions: region 1 (0x1f000000, the parallel
// port's page) is plain storage that reads 0 after a reset, and region 3
// (0x1fa00000) is unmapped like any other page and reads 0.
constexpr uint32_t EXP2_START = 0x2000, EXP2_END = 0x4000;

static uint8_t *mapRam() {
#ifdef MAP_FIXED_NOREPLACE
    const int noReplace = MAP_FIXED_NOREPLACE;
#else
    const int noReplace = 0; // a plain hint: checked below
#endif
    void *want = reinterpret_cast<void *>(PSX_RAM_HOST_ADDRESS);
    void *got = mmap(want, PSX_RAM_SIZE, PROT_READ | PROT_WRITE,
                     MAP_SHARED | MAP_ANONYMOUS | noReplace, -1, 0);
    if (got == MAP_FAILED) return nullptr;
    if (got != want) { // an older kernel took the flag as a hint and placed it elsewhere
        munmap(got, PSX_RAM_SIZE);
        return nullptr;
    }
    return static_cast<uint8_t *>(got);
}

static void mapRamPages(uint8_t **table) {
    for (uint32_t seg : {0x0000u, 0x8000u, 0xa000u})
        for (uint32_t page = 0; page < 0x80; page++)
            table[seg + page] = psxM + (page & 0x1f) * PAGE_SIZE;
}

int psxMemInit() {
    psxMemRLUT = static_cast<uint8_t **>(std::calloc(PAGE_COUNT, sizeof(uint8_t *)));
    psxMemWLUT = static_cast<uint8_t **>(std::calloc(PAGE_COUNT, sizeof(uint8_t *)));
    psxM = mapRam();
    psxP = static_cast<uint8_t *>(std::calloc(1, PAGE_SIZE));
    psxH = static_cast<uint8_t *>(std::calloc(1, PAGE_SIZE));
    psxR = static_cast<uint8_t *>(std::calloc(1, ROM_SIZE));
    psxZeroPage = static_cast<uint8_t *>(std::calloc(1, PAGE_SIZE));
    if (!psxMemRLUT || !psxMemWLUT || !psxM || !psxP || !psxH || !psxR || !psxZeroPage) {
        SysPrintf("Error allocating memory");
        psxMemShutdown();
        return -1;
    }

    for (uint32_t page = 0; page < PAGE_COUNT; page++)
        psxMemRLUT[page] = psxZeroPage;
    mapRamPages(psxMemRLUT);
    mapRamPages(psxMemWLUT);
    psxMemRLUT[0x1f00] = psxMemWLUT[0x1f00] = psxP;
    psxMemRLUT[IO_PAGE] = psxMemWLUT[IO_PAGE] = psxH;
    for (uint32_t i = 0; i < ROM_SIZE / PAGE_SIZE; i++)
        psxMemRLUT[0xbfc0 + i] = psxR + i * PAGE_SIZE;

    mem_writeok = 1;
    return 0;
}

void psxMemReset() {
    std::memset(psxM, 0, PSX_RAM_SIZE);
    std::memset(psxP, 0, PAGE_SIZE);
    std::memset(psxR, 0, ROM_SIZE);
    if (Config.hleBios) return;

    char path[520];
    std::snprintf(path, sizeof path, "%s%s", Config.biosDir, Config.biosName);
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        SysPrintf("BIOS NOT FOUND: %s", path);
        gp2x_timer_delay(2000);
        Config.hleBios = 1;
        return;
    }
    // A short file fills only its length; the rest of the ROM stays zero.
    size_t n = std::fread(psxR, 1, ROM_SIZE, f);
    (void)n;
    std::fclose(f);
}

void psxMemShutdown() {
    if (psxM) munmap(psxM, PSX_RAM_SIZE);
    std::free(psxZeroPage);
    std::free(psxP);
    std::free(psxH);
    std::free(psxR);
    std::free(psxMemRLUT);
    std::free(psxMemWLUT);
    psxM = psxP = psxH = psxR = psxZeroPage = nullptr;
    psxMemRLUT = psxMemWLUT = nullptr;
}

// Drops the translation of the word at a, so guest-written code is
// translated again before it runs.
static inline void clearTranslation(uint32_t a) {
    if (!psxRecLUT) return;
    uint8_t **page = psxRecLUT[a >> 16];
    if (!page) return;
    page[(a & 0xfffc) >> 2] = nullptr;
    if (psxRecCodeMap && (psxRecCodeMap[(a & (PSX_RAM_SIZE - 1)) >> 5] & 1)) psxRecCodeWritten(a);
}

template <typename T> static inline T *at(uint8_t *page, uint32_t a) {
    return reinterpret_cast<T *>(page + (a & 0xffff & ~(uint32_t)(sizeof(T) - 1)));
}

// One access of width T: the scratchpad directly, the rest of the I/O page
// through its register handler, every other page through the tables.
template <typename T, T (*hwRead)(uint32_t)> static inline T memRead(uint32_t a) {
    if ((a >> 16) == IO_PAGE) {
        const uint32_t offset = a & 0xffff;
        if (offset < IO_START) return *at<T>(psxH, a);
        psxTime += PSX_IO_READ_CYCLES;
        if (offset - EXP2_START < EXP2_END - EXP2_START) return static_cast<T>(~T{0});
        return hwRead(a);
    }
    return *at<T>(psxMemRLUT[a >> 16], a);
}

// Returns false when the page has no write entry (the store is the
// caller's to drop or handle).
template <typename T, void (*hwWrite)(uint32_t, T)> static inline bool memWrite(uint32_t a, T v) {
    if ((a >> 16) == IO_PAGE) {
        const uint32_t offset = a & 0xffff;
        if (offset < IO_START)
            *at<T>(psxH, a) = v;
        else if (offset - EXP2_START >= EXP2_END - EXP2_START)
            hwWrite(a, v);
        return true;
    }
    uint8_t *page = psxMemWLUT[a >> 16];
    if (!page) return false;
    *at<T>(page, a) = v;
    clearTranslation(a);
    return true;
}

uint8_t psxMemRead8(uint32_t a) {
    return memRead<uint8_t, psxHwRead8>(a);
}
uint16_t psxMemRead16(uint32_t a) {
    return memRead<uint16_t, psxHwRead16>(a);
}
uint32_t psxMemRead32(uint32_t a) {
    return memRead<uint32_t, psxHwRead32>(a);
}
int32_t psxMemReadS8(uint32_t a) {
    return static_cast<int8_t>(psxMemRead8(a));
}
int32_t psxMemReadS16(uint32_t a) {
    return static_cast<int16_t>(psxMemRead16(a));
}

void psxMemWrite8(uint32_t a, uint32_t v) {
    memWrite<uint8_t, psxHwWrite8>(a, static_cast<uint8_t>(v));
}
void psxMemWrite16(uint32_t a, uint32_t v) {
    memWrite<uint16_t, psxHwWrite16>(a, static_cast<uint16_t>(v));
}
void psxMemWrite32(uint32_t a, uint32_t v) {
    if (!memWrite<uint32_t, psxHwWrite32>(a, v)) psxMemWrite32_error(a, v);
}

void psxMemWrite32_error(uint32_t a, uint32_t v) {
    if (a == 0xfffe0130) { // cache control
        if (v == 0x800 || v == 0x804) {
            if (mem_writeok == 1) {
                mem_writeok = 0;
                for (uint32_t seg : {0x0000u, 0x8000u, 0xa000u})
                    std::memset(psxMemWLUT + seg, 0, 0x80 * sizeof(uint8_t *));
                if (psxRecIsolationChanged) psxRecIsolationChanged(1);
            }
        } else if (v == 0x1e988) {
            if (mem_writeok != 1) {
                mem_writeok = 1;
                mapRamPages(psxMemWLUT);
                if (psxRecIsolationChanged) psxRecIsolationChanged(0);
            }
        }
        return;
    }
    // While the cache is isolated, the BIOS's cache flush stores into RAM:
    // the store is dropped, but translated code for that word is discarded.
    if (mem_writeok != 1) clearTranslation(a);
}
