/* The ordering-table clear by DMA channel 6: a table of links running down
   from its last entry, the first entry ending the list, then completion
   with the channel's interrupt flag. */
#include "hw.h"
#include "result.h"
#include "system.h"

#define SENTINEL 0x12345678u

static volatile uint32_t table[16];

int main(void) {
    for (int i = 0; i < 16; i++)
        table[i] = SENTINEL;
    IMASK = 0;
    IREG = 0;
    DICR = 0x00400000; /* channel 6's interrupt */
    DPCR |= 0x08000000;

    DMA_MADR(6) = (uint32_t)&table[12];
    DMA_BCR(6) = 12;
    DMA_CHCR(6) = 0x11000002;

    CHECK_EQ(1, DMA_CHCR(6) & DMA_BUSY, 0);
    for (int i = 2; i <= 12; i++)
        CHECK_EQ(20 + i, table[i], (uint32_t)&table[i - 1] & 0xffffff);
    CHECK_EQ(2, table[1], 0xffffff);
    CHECK_EQ(3, table[0], SENTINEL);
    CHECK_EQ(4, table[13], SENTINEL);
    CHECK_EQ(5, DICR, 0x40400000);
    CHECK_EQ(6, IREG & IRQ_DMA, IRQ_DMA);

    /* Writing the flag back acknowledges it. */
    DICR = 0x40400000;
    CHECK_EQ(7, DICR, 0x00400000);

    /* Only BCR's low half counts (0 would be 65536 entries). */
    table[15] = SENTINEL;
    DMA_MADR(6) = (uint32_t)&table[15];
    DMA_BCR(6) = 0xffff0001u;
    DMA_CHCR(6) = 0x11000002;
    CHECK_EQ(8, table[15], 0xffffff);
    CHECK_EQ(9, DMA_CHCR(6) & DMA_BUSY, 0);
    CHECK_EQ(10, DICR, 0x40400000);
    return 0;
}
