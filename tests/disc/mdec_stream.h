// Run-length streams written by hand into guest RAM for the MDEC's tests.
#pragma once
#include "core/le.h"
#include "core/psxmem.h"

#include <cstdint>
#include <vector>

constexpr uint16_t MDEC_EOB = 0xfe00;

// A run-length halfword: the top six bits (quantiser scale or run) and a
// 10-bit level.
inline uint16_t mdecCode(uint32_t top, int32_t value) {
    return static_cast<uint16_t>(top << 10 | (static_cast<uint32_t>(value) & 0x3ff));
}

// Writes halfwords into RAM from offset, wrapping at its end.
inline void mdecPutStream(uint32_t offset, const std::vector<uint16_t> &halfwords) {
    for (uint16_t h : halfwords) {
        le_store16(psxM + offset, h);
        offset = (offset + 2) & (PSX_RAM_SIZE - 1);
    }
}
