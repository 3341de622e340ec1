// PS-X EXE executables: the header layout, and side-loading a file into
// guest RAM. The header routines are inline and need nothing of the core, so
// host tools (the packer, disc mastering) share them.
#pragma once
#include "core/le.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t EXE_HEADER_SIZE = 76;             // bytes of header fields
constexpr size_t EXE_SECTOR_SIZE = 2048;           // the header's sector; the text follows it
constexpr uint32_t EXE_DEFAULT_STACK = 0x801fff00; // r29 when sAddr is 0
constexpr char EXE_ID[8] = {'P', 'S', '-', 'X', ' ', 'E', 'X', 'E'};

struct EXE_HEADER {
    uint8_t id[8];
    uint32_t text, data;
    uint32_t pc0, gp0;
    uint32_t tAddr, tSize;
    uint32_t dAddr, dSize;
    uint32_t bAddr, bSize;
    uint32_t sAddr, sSize;
    uint32_t savedSp, savedFp, savedGp, savedRa, savedS0;
};

// The 17 words after the id, in file order.
inline constexpr uint32_t EXE_HEADER::*EXE_WORDS[17] = {
    &EXE_HEADER::text,    &EXE_HEADER::data,    &EXE_HEADER::pc0,     &EXE_HEADER::gp0,
    &EXE_HEADER::tAddr,   &EXE_HEADER::tSize,   &EXE_HEADER::dAddr,   &EXE_HEADER::dSize,
    &EXE_HEADER::bAddr,   &EXE_HEADER::bSize,   &EXE_HEADER::sAddr,   &EXE_HEADER::sSize,
    &EXE_HEADER::savedSp, &EXE_HEADER::savedFp, &EXE_HEADER::savedGp, &EXE_HEADER::savedRa,
    &EXE_HEADER::savedS0,
};

// Reads the header from the first EXE_HEADER_SIZE bytes at src.
inline void psxExeHeaderLoad(EXE_HEADER &h, const uint8_t *src) {
    std::memcpy(h.id, src, sizeof h.id);
    for (size_t i = 0; i < 17; i++)
        h.*EXE_WORDS[i] = le_load32(src + 8 + 4 * i);
}

// Writes the header to the first EXE_HEADER_SIZE bytes at dst.
inline void psxExeHeaderStore(const EXE_HEADER &h, uint8_t *dst) {
    std::memcpy(dst, h.id, sizeof h.id);
    for (size_t i = 0; i < 17; i++)
        le_store32(dst + 8 + 4 * i, h.*EXE_WORDS[i]);
}

// Null when the text of h lies wholly inside main RAM (through any of the
// three segments and any of the 2 MiB mirrors, without running off the end
// of RAM); otherwise a short reason.
inline const char *psxExeTextProblem(const EXE_HEADER &h) {
    uint32_t segment = h.tAddr & 0xe0000000;
    if ((segment != 0 && segment != 0x80000000 && segment != 0xa0000000) ||
        (h.tAddr & 0x1f800000) != 0)
        return "load address is not in RAM";
    if ((h.tAddr & 0x1fffff) + static_cast<uint64_t>(h.tSize) > 0x200000)
        return "text does not fit in RAM";
    return nullptr;
}

// Sets the CPU registers the way a boot starts an executable.
void psxExeSetRegisters(const EXE_HEADER &h);

// Side-load an executable held in memory or in a file: copy its text to
// tAddr and set the registers. A bad executable gets a message and -1, and
// leaves RAM and registers as they were.
int psxExeLoadImage(const uint8_t *data, size_t size, const char *name);
int psxExeLoad(const char *path);
