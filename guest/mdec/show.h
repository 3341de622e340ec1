/* Shows a 320 x 240 display of VRAM from (0, 0). */
#ifndef VIREO_GUEST_MDEC_SHOW_H
#define VIREO_GUEST_MDEC_SHOW_H
#include "../hw/hw.h"

static inline void show_vram_320x240(void) {
    HW32(0x1f801814) = 0x08000001;
    HW32(0x1f801814) = 0x05000000;
    HW32(0x1f801814) = 0x06000000 | 0x260 | (0x260 + 320 * 8) << 12;
    HW32(0x1f801814) = 0x07000000 | 16 | (16 + 240) << 10;
    HW32(0x1f801814) = 0x03000000;
}

#endif
