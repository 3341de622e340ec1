/* Shared by the programs that redraw the scenes of the console's VRAM dumps
   in gpu/hardware/: packets written to GP0 by the CPU, the white VRAM every
   scene starts from, and the end of a run once the GPU is idle. */
#ifndef VIREO_GUEST_HW_SCENE_H
#define VIREO_GUEST_HW_SCENE_H

#include "../hw/hw.h"

#include <stdint.h>

#define GP0 HW32(0x1f801810)
#define GP1 HW32(0x1f801814)
#define GPUSTAT HW32(0x1f801814)

#define XY(x, y) (((uint32_t)(y) << 16) | ((uint32_t)(x)&0xffff))

#define STAT_CMD_READY (1u << 26)
#define STAT_DMA_READY (1u << 28)

/* E1 with drawing to the display area allowed, plus the given bits. */
#define DRAW_MODE(bits) (0xe1000400u | (bits))
#define DITHER (1u << 9)

/* Spins until every one of bits is set in GPUSTAT, for a bounded time. */
static inline void gpu_wait(uint32_t bits) {
    for (uint32_t n = 1000000; n && (GPUSTAT & bits) != bits; n--)
        ;
}

/* Sends one packet of n words once the GPU takes a command. */
static inline void gp0_packet(uint32_t n, const uint32_t *words) {
    gpu_wait(STAT_CMD_READY);
    for (uint32_t i = 0; i < n; i++)
        GP0 = words[i];
}
#define SEND(...)                                                                                  \
    do {                                                                                           \
        const uint32_t w_[] = {__VA_ARGS__};                                                       \
        gp0_packet(sizeof w_ / sizeof w_[0], w_);                                                  \
    } while (0)

/* Resets the GPU, shows 320 x 240 from (0, 0), opens the whole of VRAM for
   drawing with no offset, and fills VRAM white in four rectangles (the last
   one 0x3f1 wide, as the captured scenes were made). */
static inline void scene_begin(void) {
    IMASK = 0;
    GP1 = 0x00000000;
    GP1 = 0x08000001;
    GP1 = 0x05000000;
    GP1 = 0x06000000 | 0x260 | (0x260 + 320 * 8) << 12;
    GP1 = 0x07000000 | 16 | (16 + 240) << 10;
    GP1 = 0x03000000;
    SEND(DRAW_MODE(0), 0xe3000000, 0xe4000000 | 1023 | 511 << 10, 0xe5000000, 0xe6000000);
    SEND(0x02ffffff, XY(0, 0), XY(512, 256));
    SEND(0x02ffffff, XY(512, 0), XY(512, 256));
    SEND(0x02ffffff, XY(0, 256), XY(512, 256));
    SEND(0x02ffffff, XY(512, 256), XY(0x3f1, 256));
}

/* Waits until the GPU has drawn everything; main returns 0 (a pass) next. */
static inline void scene_end(void) {
    gpu_wait(STAT_CMD_READY | STAT_DMA_READY);
}

#endif
