// I/O registers without behaviour of their own are plain storage in the I/O
// half of psxH, read and written at the width of the access.
#include "psxhw.h"

#include "psxcounters.h"
#include "psxmem.h"

#include <cstring>

static inline uint8_t *hwReg(uint32_t a) {
    return psxH + (a & 0xffff);
}

uint8_t psxHwRead8(uint32_t a) {
    return *hwReg(a);
}
uint16_t psxHwRead16(uint32_t a) {
    return *reinterpret_cast<uint16_t *>(hwReg(a & ~1u));
}
uint32_t psxHwRead32(uint32_t a) {
    return *reinterpret_cast<uint32_t *>(hwReg(a & ~3u));
}
void psxHwWrite8(uint32_t a, uint8_t v) {
    *hwReg(a) = v;
}
void psxHwWrite16(uint32_t a, uint16_t v) {
    *reinterpret_cast<uint16_t *>(hwReg(a & ~1u)) = v;
}
void psxHwWrite32(uint32_t a, uint32_t v) {
    *reinterpret_cast<uint32_t *>(hwReg(a & ~3u)) = v;
}

void psxHwReset() {
    std::memset(psxH, 0, 0x10000);
    psxRcntInit();
}
