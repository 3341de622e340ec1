// Mono output of the MDEC: one 8 x 8 luma block a unit, 4 or 8 bits a
// pixel, row by row.
#pragma once
#include <cstdint>

constexpr uint32_t MDEC_MONO4_BYTES = 32, MDEC_MONO8_BYTES = 64;

// Decodes one luma block from RAM offset `pos` (advanced past it) with the
// luma quantisation values `quant` (64, coding order) and the IDCT table in
// use, and writes its 64 pixels to `out`: 8-bit
// pixels one a byte, or 4-bit pixels two a byte, the first in the low
// nibble. A pixel is the sample clamped to -128 ... 127, plus 128 unless
// `isSigned`; a 4-bit pixel is the top four bits of that byte.
void mdecMonoBlock(uint8_t *out, const uint8_t *quant, uint32_t &pos, bool eightBit, bool isSigned);
