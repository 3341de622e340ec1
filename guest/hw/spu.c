/* Sound RAM written through the data port and by DMA channel 4, read back
   by DMA and through the data port. */
#include "hw.h"
#include "result.h"
#include "system.h"

static volatile uint32_t src[32], dst[32];

static void spu_dma(uint32_t ram, uint32_t words, uint32_t chcr) {
    DMA_MADR(4) = ram;
    DMA_BCR(4) = (2u << 16) | (words / 2); /* two blocks */
    DMA_CHCR(4) = chcr;
}

static uint16_t pattern(uint32_t i) {
    return (uint16_t)(i * 0x0301u ^ 0x5a5au);
}

int main(void) {
    DPCR |= 0x00080000;
    DICR = 0x00100000; /* channel 4's interrupt */
    IMASK = 0;
    IREG = 0;

    /* 64 halfwords at sound-RAM address 0x1000 through the data port. */
    SPU_ADDR = 0x1000 / 8;
    for (uint32_t i = 0; i < 64; i++)
        SPU_DATA = pattern(i);
    CHECK_EQ(1, SPU_ADDR, (0x1000 + 128) / 8);

    /* Back by DMA. */
    SPU_ADDR = 0x1000 / 8;
    spu_dma((uint32_t)dst, 32, 0x01000200);
    CHECK_EQ(2, DMA_CHCR(4) & DMA_BUSY, 0);
    CHECK_EQ(3, DICR, 0x10100000);
    CHECK_EQ(4, IREG & IRQ_DMA, IRQ_DMA);
    for (uint32_t i = 0; i < 32; i++)
        CHECK_EQ(10 + i, dst[i], pattern(2 * i) | (uint32_t)pattern(2 * i + 1) << 16);
    CHECK_EQ(5, SPU_ADDR, (0x1000 + 128) / 8);

    /* 32 words at 0x7ff80 by DMA, read back by DMA and through the port. */
    for (uint32_t i = 0; i < 32; i++) {
        src[i] = 0x01010101u * i ^ 0xc0ffee00u;
        dst[i] = 0;
    }
    SPU_ADDR = 0x7ff80 / 8;
    spu_dma((uint32_t)src, 32, 0x01000201);
    CHECK_EQ(6, SPU_ADDR, 0);
    SPU_ADDR = 0x7ff80 / 8;
    spu_dma((uint32_t)dst, 32, 0x01000200);
    for (uint32_t i = 0; i < 32; i++)
        CHECK_EQ(50 + i, dst[i], src[i]);
    SPU_ADDR = 0x7ff80 / 8;
    CHECK_EQ(7, SPU_DATA, src[0] & 0xffff);
    CHECK_EQ(8, SPU_DATA, src[0] >> 16);
    return 0;
}
