/* The MDEC from inside: loads the quantisation tables and the test
   picture's run-length stream through DMA channel 0, decodes every
   macroblock in 15-bit colour through DMA channel 1, checks the transfer's
   two-stage end, then copies the picture into VRAM at (PICTURE_X,
   PICTURE_Y), one 16-pixel-wide column of macroblocks at a time. The
   picture itself is compared outside, from vireo-run's VRAM dump. */
#include "../hw/hw.h"
#include "result.h"
#include "show.h"

#define MDEC_DATA HW32(0x1f801820)
#define MDEC_STATUS HW32(0x1f801824)
#define MDEC_BUSY (1u << 29)
#define GP0 HW32(0x1f801810)

#define PICTURE_X 64
#define PICTURE_Y 32
#define MAX_MACROBLOCKS 64

extern const uint32_t mdec_stream[], mdec_stream_end[], mdec_tables[];
extern const uint32_t mdec_width, mdec_height;

/* 15-bit output: 128 words a macroblock. */
static uint32_t pixels[MAX_MACROBLOCKS * 128];

/* Spins while the register at p has any of bits set; returns its last value. */
static uint32_t wait_clear(volatile uint32_t *p, uint32_t bits) {
    uint32_t v = 0;
    for (uint32_t n = 5000000; n && ((v = *p) & bits); n--)
        ;
    return v;
}

static void dma(uint32_t channel, const void *address, uint32_t words, uint32_t chcr) {
    DMA_MADR(channel) = (uint32_t)address;
    DMA_BCR(channel) = (words / 32) << 16 | 32;
    DMA_CHCR(channel) = chcr;
}

int main(void) {
    const uint32_t columns = (mdec_width + 15) / 16, rows = (mdec_height + 15) / 16;
    const uint32_t macroblocks = columns * rows;
    CHECK_EQ(1, macroblocks <= MAX_MACROBLOCKS, 1);

    DPCR = 0x888; /* channels 0, 1 and 2 */
    DICR = 1u << 17;
    MDEC_STATUS = 0x80000000;             /* reset */
    CHECK_EQ(2, MDEC_STATUS, 0x80040000); /* output empty, Cr next */

    MDEC_DATA = 0x40000001;
    dma(0, mdec_tables, 32, 0x01000201);
    CHECK_EQ(3, DMA_CHCR(0), 0x00000201);

    const uint32_t words = (uint32_t)(mdec_stream_end - mdec_stream);
    MDEC_DATA = 0x38000000 | (words & 0xffff);
    CHECK_EQ(4, MDEC_DATA, 0x38000000 | (words & 0xffff));
    dma(0, mdec_stream, 32, 0x01000201);
    CHECK_EQ(5, DMA_CHCR(0), 0x00000201);

    /* The output is decoded at once but ends a little later, and the
       decoder stays busy a while after that. */
    dma(1, pixels, macroblocks * 128, 0x01000200);
    CHECK_EQ(6, DMA_CHCR(1), 0x01000200);
    CHECK_EQ(7, MDEC_STATUS & MDEC_BUSY, MDEC_BUSY);
    CHECK_EQ(8, wait_clear(&DMA_CHCR(1), DMA_BUSY), 0x00000200);
    CHECK_EQ(9, DICR & (1u << 25), 1u << 25);
    CHECK_EQ(10, MDEC_STATUS & MDEC_BUSY, MDEC_BUSY);
    CHECK_EQ(11, wait_clear(&MDEC_STATUS, MDEC_BUSY) & MDEC_BUSY, 0);

    /* Column c of macroblocks is a 16 x (16 rows) strip, row by row. */
    const uint16_t *p = (const uint16_t *)pixels;
    for (uint32_t c = 0; c < columns; c++) {
        GP0 = 0xa0000000;
        GP0 = (uint32_t)PICTURE_Y << 16 | (PICTURE_X + 16 * c);
        GP0 = (16 * rows) << 16 | 16;
        for (uint32_t i = 0; i < 16 * 16 * rows; i += 2, p += 2)
            GP0 = p[0] | (uint32_t)p[1] << 16;
    }

    /* Show it: VRAM from (0, 0), where the picture sits at (PICTURE_X,
       PICTURE_Y). */
    show_vram_320x240();
    return 0;
}
