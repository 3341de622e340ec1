/* The title picture through the MDEC. The stream is one decode command;
   the decoder's output is taken one column of macroblocks (a 16 x 240
   strip) at a time into a RAM buffer by DMA channel 1, and each strip goes
   to VRAM by an image transfer whose data DMA channel 2 sends in blocks. */
#include "title.h"

#define REG(a) (*(volatile uint32_t *)(a))
#define MDEC_COMMAND REG(0x1f801820)
#define MDEC_CONTROL REG(0x1f801824)
#define GP0 REG(0x1f801810)
#define GP1 REG(0x1f801814)
#define DMA_MADR(n) REG(0x1f801080 + 0x10 * (n))
#define DMA_BCR(n) REG(0x1f801084 + 0x10 * (n))
#define DMA_CHCR(n) REG(0x1f801088 + 0x10 * (n))
#define DPCR REG(0x1f8010f0)

#define MDEC_BUSY (1u << 29)
#define MDEC_RESET 0x80000000u
#define MDEC_DMA_REQUESTS 0x60000000u /* data in and data out */
#define MDEC_TABLES 0x40000001u       /* luma and chroma quantisation */
#define MDEC_SCALE 0x60000000u        /* the IDCT's cosine table */
#define MDEC_DECODE_15BIT 0x38000000u
#define MDEC_WORDS_MAX 0xffffu

#define DMA_BUSY 0x01000000u
#define DMA_TO_DEVICE 0x01000201u   /* from RAM, in blocks */
#define DMA_FROM_DEVICE 0x01000200u /* to RAM, in blocks */
#define DPCR_MDEC_GPU 0x888u        /* enable channels 0, 1 and 2 */

#define GPU_READY_COMMAND (1u << 26)
#define GPU_READY_DMA (1u << 28)

/* The longest wait, in polls. The slowest step, the decoder's busy bit
   after the last strip, takes about a sixtieth of a second. */
#define SPIN 4000000u

#define ROWS (TITLE_HEIGHT / 16)
#define COLUMNS (TITLE_WIDTH / 16)
#define STRIP_WORDS (ROWS * 128) /* 15-bit: 128 words a macroblock */

static uint32_t strip[STRIP_WORDS];

/* Polls the register until (value & mask) == want; 0 when it got there,
   -1 when it did not in time. */
static int wait_for(volatile uint32_t *reg, uint32_t mask, uint32_t want) {
    for (uint32_t n = SPIN; n; n--)
        if ((*reg & mask) == want) return 0;
    return -1;
}

static void dma(uint32_t channel, const void *address, uint32_t blocks, uint32_t block_words,
                uint32_t chcr) {
    DMA_MADR(channel) = (uint32_t)address;
    DMA_BCR(channel) = blocks << 16 | block_words;
    DMA_CHCR(channel) = chcr;
}

static int dma_wait(uint32_t channel) {
    return wait_for(&DMA_CHCR(channel), DMA_BUSY, 0);
}

/* The IDCT's table: 64 halfwords, row u column x = cos((2x + 1) u pi / 16)
   in 1.15 fixed point, row 0 scaled by 1/sqrt(2). */
static void scale_table(uint32_t *out) {
    static const uint16_t cosine[9] = {32767, 32138, 30274, 27245, 23170, 18205, 12540, 6393, 0};
    uint16_t entry[64];
    for (uint32_t u = 0; u < 8; u++) {
        for (uint32_t x = 0; x < 8; x++) {
            uint32_t k = (2 * x + 1) * u % 32;
            int32_t v;
            if (u == 0) {
                v = cosine[4];
            } else {
                if (k > 16) k = 32 - k;
                v = k > 8 ? -(int32_t)cosine[16 - k] : cosine[k];
            }
            entry[8 * u + x] = (uint16_t)v;
        }
    }
    for (uint32_t i = 0; i < 32; i++)
        out[i] = entry[2 * i] | (uint32_t)entry[2 * i + 1] << 16;
}

/* Leaves the decoder, its channels and the GPU's command buffer idle after
   a failure, so that a half-sent image transfer does not swallow the next
   commands. */
static int give_up(void) {
    DMA_CHCR(0) = 0;
    DMA_CHCR(1) = 0;
    DMA_CHCR(2) = 0;
    MDEC_CONTROL = MDEC_RESET;
    GP1 = 0x01000000;
    return -1;
}

int title_decode(const uint32_t *stream, uint32_t words, const void *tables, uint32_t x,
                 uint32_t y) {
    static uint32_t scale[32];
    if (!stream || !tables || words == 0 || words > MDEC_WORDS_MAX) return -1;
    if (((uint32_t)stream | (uint32_t)tables) & 3) return -1;
    if (x > 1024 - TITLE_WIDTH || y > 512 - TITLE_HEIGHT) return -1;

    DPCR |= DPCR_MDEC_GPU;
    MDEC_CONTROL = MDEC_RESET;
    MDEC_CONTROL = MDEC_DMA_REQUESTS;

    MDEC_COMMAND = MDEC_TABLES;
    dma(0, tables, 1, 32, DMA_TO_DEVICE);
    if (dma_wait(0)) return give_up();
    scale_table(scale);
    MDEC_COMMAND = MDEC_SCALE;
    dma(0, scale, 1, 32, DMA_TO_DEVICE);
    if (dma_wait(0)) return give_up();

    /* The whole stream, in blocks of up to 32 words that divide it
       exactly, so that nothing past its end reaches the decoder; the
       decoder takes them as it goes. */
    uint32_t block = 32;
    while (words % block)
        block >>= 1;
    MDEC_COMMAND = MDEC_DECODE_15BIT | words;
    dma(0, stream, words / block, block, DMA_TO_DEVICE);

    GP1 = 0x04000002; /* DMA to GP0 */
    for (uint32_t c = 0; c < COLUMNS; c++) {
        dma(1, strip, STRIP_WORDS / 32, 32, DMA_FROM_DEVICE);
        if (dma_wait(1)) return give_up();
        if (wait_for(&GP1, GPU_READY_COMMAND, GPU_READY_COMMAND)) return give_up();
        GP0 = 0xa0000000;
        GP0 = y << 16 | (x + 16 * c);
        GP0 = (uint32_t)TITLE_HEIGHT << 16 | 16;
        if (wait_for(&GP1, GPU_READY_DMA, GPU_READY_DMA)) return give_up();
        dma(2, strip, STRIP_WORDS / 16, 16, DMA_TO_DEVICE);
        if (dma_wait(2)) return give_up();
    }
    if (dma_wait(0) || wait_for(&MDEC_CONTROL, MDEC_BUSY, 0)) return give_up();
    return 0;
}

int title_show(const uint32_t *stream, uint32_t words, const void *tables) {
    if (title_decode(stream, words, tables, 0, 0)) return -1;
    GP1 = 0x08000001;                                   /* 320 x 240, 15-bit */
    GP1 = 0x05000000;                                   /* from VRAM (0, 0) */
    GP1 = 0x06000000 | 0x260 | (0x260 + 320 * 8) << 12; /* 320 pixels wide */
    GP1 = 0x07000000 | 16 | (16 + 240) << 10;           /* 240 lines */
    GP1 = 0x03000000;                                   /* display on */
    return 0;
}
