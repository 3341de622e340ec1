// Hardware register handlers for the I/O page 0x1f801000-0x1f80ffff.
#pragma once
#include <cstdint>

uint8_t psxHwRead8(uint32_t a);
uint16_t psxHwRead16(uint32_t a);
uint32_t psxHwRead32(uint32_t a);
void psxHwWrite8(uint32_t a, uint8_t v);
void psxHwWrite16(uint32_t a, uint16_t v);
void psxHwWrite32(uint32_t a, uint32_t v);
void psxHwReset();
