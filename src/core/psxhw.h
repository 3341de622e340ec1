// Hardware register handlers for the I/O page 0x1f801000-0x1f80ffff: the
// interrupt controller, the DMA controller, the root-counter mode and target
// registers and the routing to the serial port, GPU, MDEC, CD-ROM and sound
// unit. Every other register is plain storage in the I/O half of psxH.
#pragma once
#include <cstdint>
#include <cstring>
#include <zlib.h>

#include "core/psxmem.h"

// Registers with behaviour, by guest address.
constexpr uint32_t HW_SIO_DATA = 0x1f801040;
constexpr uint32_t HW_SIO_STAT = 0x1f801044;
constexpr uint32_t HW_SIO_MODE = 0x1f801048;
constexpr uint32_t HW_SIO_CTRL = 0x1f80104a;
constexpr uint32_t HW_SIO_BAUD = 0x1f80104e;
constexpr uint32_t HW_IREG = 0x1f801070;  // interrupt status
constexpr uint32_t HW_IMASK = 0x1f801074; // interrupt mask
constexpr uint32_t HW_DPCR = 0x1f8010f0;  // DMA enables: channel n at bit 4n + 3
constexpr uint32_t HW_DICR = 0x1f8010f4;  // DMA interrupts: enable 16 + n, flag 24 + n
constexpr uint32_t HW_RCNT_BASE = 0x1f801100;
constexpr uint32_t HW_CDROM_BASE = 0x1f801800;
constexpr uint32_t HW_GPU_DATA = 0x1f801810;
constexpr uint32_t HW_GPU_STATUS = 0x1f801814;
constexpr uint32_t HW_MDEC_DATA = 0x1f801820;
constexpr uint32_t HW_MDEC_STATUS = 0x1f801824;
constexpr uint32_t HW_SPU_BASE = 0x1f801c00;
constexpr uint32_t HW_SPU_END = 0x1f801e00;

// DMA channel n's address, block control and channel control registers.
constexpr uint32_t HW_DMA_MADR(uint32_t n) {
    return 0x1f801080 + 0x10 * n;
}
constexpr uint32_t HW_DMA_BCR(uint32_t n) {
    return 0x1f801084 + 0x10 * n;
}
constexpr uint32_t HW_DMA_CHCR(uint32_t n) {
    return 0x1f801088 + 0x10 * n;
}
// Root counter n's value (16-bit), mode and target registers.
constexpr uint32_t HW_RCNT_VALUE(uint32_t n) {
    return HW_RCNT_BASE + 0x10 * n;
}
constexpr uint32_t HW_RCNT_MODE(uint32_t n) {
    return HW_RCNT_BASE + 4 + 0x10 * n;
}
constexpr uint32_t HW_RCNT_TARGET(uint32_t n) {
    return HW_RCNT_BASE + 8 + 0x10 * n;
}

// Interrupt status bits.
enum : uint32_t {
    IRQ_VBLANK = 1u << 0,
    IRQ_CDROM = 1u << 2,
    IRQ_DMA = 1u << 3,
    IRQ_RCNT0 = 1u << 4,
    IRQ_RCNT1 = 1u << 5,
    IRQ_RCNT2 = 1u << 6,
    IRQ_SIO = 1u << 7,
    IRQ_SPU = 1u << 9,
};

// The hardware page, allocated with the heap's alignment: word accesses
// need no byte-by-byte copies on hosts without unaligned loads.
inline uint8_t *psxHwPage() {
    return static_cast<uint8_t *>(__builtin_assume_aligned(psxH, 8));
}

// The stored value of the register at guest address a (aligned down to the
// width), little-endian.
inline uint16_t psxHwLoad16(uint32_t a) {
    uint16_t v;
    std::memcpy(&v, psxHwPage() + (a & 0xfffe), 2);
    return v;
}
inline uint32_t psxHwLoad32(uint32_t a) {
    uint32_t v;
    std::memcpy(&v, psxHwPage() + (a & 0xfffc), 4);
    return v;
}
inline void psxHwStore16(uint32_t a, uint16_t v) {
    std::memcpy(psxHwPage() + (a & 0xfffe), &v, 2);
}
inline void psxHwStore32(uint32_t a, uint32_t v) {
    std::memcpy(psxHwPage() + (a & 0xfffc), &v, 4);
}

uint8_t psxHwRead8(uint32_t a);
uint16_t psxHwRead16(uint32_t a);
uint32_t psxHwRead32(uint32_t a);
void psxHwWrite8(uint32_t a, uint8_t v);
void psxHwWrite16(uint32_t a, uint16_t v);
void psxHwWrite32(uint32_t a, uint32_t v);
void psxHwReset();
// The hardware block of a state file: 4096 reserved bytes (the registers
// travel in the psxH image). Mode 1 writes it, 0 reads and discards it.
// Returns 0, or -1 when the file cannot be written or read.
int psxHwFreeze(gzFile f, int mode);
