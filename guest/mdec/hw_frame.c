/* A picture a real console decoded (hardware/, with its README), decoded
   here the way its program drove the console: the MDEC reset with both DMA
   requests on, the quantisation and IDCT tables written to the data port,
   a 15-bit decode of the whole stream sent by DMA 0 in blocks of 32 words,
   the output taken one 16-pixel column of 15 macroblocks (1,920 words) at
   a time and copied to VRAM at (16 x column, 0). Built twice: reading the
   output through the data port, which gives each macroblock as four 8 x 8
   blocks to put together, and (HW_FRAME_DMA) through DMA 1, which gives it
   as 16 rows of 16 pixels. The VRAM dump is compared outside with the
   console's. */
#include "../hw/hw.h"
#include "result.h"
#include "show.h"

#define MDEC_DATA HW32(0x1f801820)
#define MDEC_CONTROL HW32(0x1f801824)
#define GP0 HW32(0x1f801810)

#define COLUMNS 20
#define ROWS 15
#define COLUMN_WORDS (ROWS * 128)

extern const uint32_t hw_quant[], hw_idct[], hw_stream[], hw_stream_end[];

static uint32_t output[COLUMN_WORDS];
static uint16_t strip[16 * 16 * ROWS];

/* Spins while the register at p has any of bits set; returns its last value. */
static uint32_t wait_clear(volatile uint32_t *p, uint32_t bits) {
    uint32_t v = 0;
    for (uint32_t n = 5000000; n && ((v = *p) & bits); n--)
        ;
    return v;
}

/* One column of macroblocks into strip, 16 pixels a row. */
static void take_column(void) {
#ifdef HW_FRAME_DMA
    DMA_MADR(1) = (uint32_t)output;
    DMA_BCR(1) = (COLUMN_WORDS / 32) << 16 | 32;
    DMA_CHCR(1) = 0x01000200;
    wait_clear(&DMA_CHCR(1), DMA_BUSY);
    const uint16_t *p = (const uint16_t *)output;
    for (uint32_t i = 0; i < 16 * 16 * ROWS; i++)
        strip[i] = p[i];
#else
    for (uint32_t i = 0; i < COLUMN_WORDS; i++)
        output[i] = MDEC_DATA;
    /* Each macroblock: its top left, top right, bottom left and bottom
       right 8 x 8 blocks, one after another, row by row. */
    const uint16_t *p = (const uint16_t *)output;
    for (uint32_t mb = 0; mb < ROWS; mb++)
        for (uint32_t b = 0; b < 4; b++)
            for (uint32_t k = 0; k < 64; k++) {
                const uint32_t y = 16 * mb + 8 * (b >> 1) + k / 8, x = 8 * (b & 1) + k % 8;
                strip[16 * y + x] = *p++;
            }
#endif
}

int main(void) {
    DPCR = 0x888;              /* channels 0, 1 and 2 */
    MDEC_CONTROL = 0x80000000; /* reset */
    MDEC_CONTROL = 0x60000000; /* both DMA requests */

    MDEC_DATA = 0x40000001; /* luma and colour tables */
    for (uint32_t i = 0; i < 32; i++)
        MDEC_DATA = hw_quant[i];
    MDEC_DATA = 0x60000000; /* the IDCT table */
    for (uint32_t i = 0; i < 32; i++)
        MDEC_DATA = hw_idct[i];

    const uint32_t words = (uint32_t)(hw_stream_end - hw_stream);
    MDEC_DATA = 0x38000000 | words; /* 15-bit, unsigned, bit 15 clear */
    DMA_MADR(0) = (uint32_t)hw_stream;
    DMA_BCR(0) = (words / 32) << 16 | 32;
    DMA_CHCR(0) = 0x01000201;
    CHECK_EQ(1, wait_clear(&DMA_CHCR(0), DMA_BUSY) & DMA_BUSY, 0);

    for (uint32_t c = 0; c < COLUMNS; c++) {
        take_column();
        GP0 = 0xa0000000;
        GP0 = 16 * c; /* (16 c, 0) */
        GP0 = (16 * ROWS) << 16 | 16;
        for (uint32_t i = 0; i < 16 * 16 * ROWS; i += 2)
            GP0 = strip[i] | (uint32_t)strip[i + 1] << 16;
    }

    show_vram_320x240();
    return 0;
}
