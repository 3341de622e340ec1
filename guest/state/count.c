/* A program that never ends: once a frame it reads the pad through the
   serial port, steps a pseudo-random generator with the buttons, draws two
   rectangles where the generator says (through a drawing area, an offset
   and a semi-transparency mode set once at the start), stores a word into
   sound RAM and counts. Vertical-blank and root-counter 2 interrupts go
   through its handler; counter 1 counts horizontal blanks. Its state at any
   frame depends on every frame before, which is what the save-state tests
   compare. */
#include "../hw/hw.h"
#include "result.h"
#include "system.h"

#define GP0 HW32(0x1f801810)
#define GP1 HW32(0x1f801814)
#define SIO_DATA (*(volatile uint8_t *)0x1f801040)
#define SIO_CTRL HW16(0x1f80104a)
#define IRQ_SIO 0x80
#define CTRL_SELECT 0x0002
#define CTRL_ACK 0x0010
#define CTRL_RESET 0x0040

/* What the tests can read back besides the machine: frames counted and the
   generator, at a fixed address. */
struct count_state {
    uint32_t frames, seed, keys, hblanks;
};
static volatile struct count_state *const state = (volatile struct count_state *)0x8000e100;

static uint16_t read_pad(void) {
    static const uint8_t poll[5] = {0x01, 0x42, 0x00, 0x00, 0x00};
    uint8_t in[5];
    SIO_CTRL = CTRL_SELECT;
    for (uint32_t i = 0; i < 5; i++) {
        SIO_DATA = poll[i];
        in[i] = SIO_DATA;
        if (i == 4) break;
        for (uint32_t n = 20000; n && !(IREG & IRQ_SIO); n--)
            ;
        IREG = ~(uint32_t)IRQ_SIO;
        SIO_CTRL = CTRL_SELECT | CTRL_ACK;
    }
    SIO_CTRL = 0;
    return (uint16_t)(in[3] | in[4] << 8);
}

static uint32_t next(uint32_t x) {
    return x * 1103515245u + 12345u;
}

int main(void) {
    exception_install(irq_handler);
    SIO_CTRL = CTRL_RESET;

    GP1 = 0x00000000;             /* reset */
    GP1 = 0x08000001;             /* 320 x 240 */
    GP1 = 0x03000000;             /* display on */
    GP0 = 0xe1000020;             /* semi-transparency mode 1 */
    GP0 = 0xe3000000 | 8 << 10 | 16;                 /* area from (16, 8) */
    GP0 = 0xe4000000 | 231u << 10 | 303;             /* to (303, 231) */
    GP0 = 0xe5000000 | (uint32_t)(-4 & 0x7ff) << 11 | 12; /* offset (12, -4) */

    RCNT_MODE(1) = 0x100;                  /* horizontal blanks */
    RCNT_TARGET(2) = 0x3000;
    RCNT_MODE(2) = 0x58;                   /* target, repeated interrupt */
    IMASK = IRQ_VBLANK | IRQ_RCNT2;
    interrupts_on();

    state->seed = 1;
    uint32_t seen = irq_log.count;
    for (;;) {
        while (irq_log.count == seen)
            ;
        seen = irq_log.count;
        if (!(irq_log.pending & IRQ_VBLANK)) continue;

        state->keys = read_pad();
        uint32_t seed = next(state->seed ^ state->keys);
        state->seed = seed;
        state->hblanks = RCNT_VALUE(1) & 0xffff;

        uint32_t x = seed >> 8 & 0xff, y = seed >> 16 & 0xbf;
        GP0 = 0x60000000 | (seed & 0xffffff);
        GP0 = y << 16 | x;
        GP0 = 24u << 16 | 40;
        GP0 = 0x62000000 | (~seed & 0xffffff); /* semi-transparent on top */
        GP0 = (y + 8) << 16 | (x + 16);
        GP0 = 16u << 16 | 32;

        SPU_ADDR = (uint16_t)(state->frames & 0xfff);
        SPU_DATA = (uint16_t)seed;

        state->frames++;
        result_progress(state->frames);
    }
}
