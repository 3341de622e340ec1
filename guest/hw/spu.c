/* Sound RAM written through the FIFO in manual-write mode and by DMA
   channel 4, read back by DMA; the transfer address register keeps the
   value written, and DMA 4 takes time before it completes. */
#include "hw.h"
#include "result.h"
#include "system.h"

#define SPU_CNT HW16(0x1f801daa)
#define SPU_STAT HW16(0x1f801dae)

static volatile uint32_t src[32], dst[32];

static void spu_mode(uint16_t mode) {
    SPU_CNT = (uint16_t)(0xc000 | mode << 4);
}

/* Starts the transfer and waits (bounded) for its end: 1 when it ended. */
static int spu_dma(uint32_t ram, uint32_t words, uint32_t chcr) {
    DMA_MADR(4) = ram;
    DMA_BCR(4) = (2u << 16) | (words / 2); /* two blocks */
    DMA_CHCR(4) = chcr;
    for (int i = 0; i < 100000; i++)
        if (!(DMA_CHCR(4) & DMA_BUSY)) return 1;
    return 0;
}

static uint16_t pattern(uint32_t i) {
    return (uint16_t)(i * 0x0301u ^ 0x5a5au);
}

int main(void) {
    DPCR |= 0x00080000;
    DICR = 0x00100000; /* channel 4's interrupt */
    IMASK = 0;
    IREG = 0;

    /* 64 halfwords at sound-RAM address 0x1000 through the FIFO. */
    spu_mode(1);
    SPU_ADDR = 0x1000 / 8;
    for (uint32_t i = 0; i < 64; i++)
        SPU_DATA = pattern(i);
    CHECK_EQ(1, SPU_ADDR, 0x1000 / 8);
    CHECK_EQ(9, SPU_STAT & 0x43f, 0x10);

    /* Back by DMA. */
    spu_mode(3);
    SPU_ADDR = 0x1000 / 8;
    DMA_MADR(4) = (uint32_t)dst;
    DMA_BCR(4) = (2u << 16) | 16;
    DMA_CHCR(4) = 0x01000200;
    CHECK_EQ(2, DMA_CHCR(4) & DMA_BUSY, DMA_BUSY); /* not at once */
    CHECK_EQ(3, SPU_STAT & 0x400, 0x400);
    for (int i = 0; i < 100000 && (DMA_CHCR(4) & DMA_BUSY); i++)
        ;
    CHECK_EQ(4, IREG & IRQ_DMA, IRQ_DMA);
    CHECK_EQ(5, DICR, 0x10100000);
    CHECK_EQ(6, SPU_STAT & 0x400, 0);
    for (uint32_t i = 0; i < 32; i++)
        CHECK_EQ(10 + i, dst[i], pattern(2 * i) | (uint32_t)pattern(2 * i + 1) << 16);

    /* 32 words at 0x7ff80 by DMA (wrapping), read back by DMA. */
    for (uint32_t i = 0; i < 32; i++) {
        src[i] = 0x01010101u * i ^ 0xc0ffee00u;
        dst[i] = 0;
    }
    spu_mode(2);
    SPU_ADDR = 0x7ff80 / 8;
    CHECK_EQ(7, spu_dma((uint32_t)src, 32, 0x01000201), 1);
    spu_mode(3);
    SPU_ADDR = 0x7ff80 / 8;
    CHECK_EQ(8, spu_dma((uint32_t)dst, 32, 0x01000200), 1);
    for (uint32_t i = 0; i < 32; i++)
        CHECK_EQ(50 + i, dst[i], src[i]);
    return 0;
}
