/* The BIOS heap as SDK code uses it: nothing before InitHeap, blocks one
   after the other with their 16-byte headers, exhaustion answered with 0,
   and free making room that the next malloc reuses. */
#include "bios.h"
#include "result.h"

#define HEAP 0x80100000u

int main(void) {
    CHECK_EQ(1, bios_malloc(16), 0); /* no heap yet */

    bios_InitHeap((void *)HEAP, 0x1000);
    uint8_t *a = bios_malloc(0x100);
    uint8_t *b = bios_malloc(0x100);
    CHECK_EQ(2, a, 0x80100010);
    CHECK_EQ(3, b, 0x80100120);
    CHECK_EQ(4, bios_malloc(3), 0x80100230);
    CHECK_EQ(5, bios_malloc(1), 0x80100244); /* 3 rounded up to 4 */

    /* The blocks are the program's: writing them all does no harm. */
    for (int i = 0; i < 0x100; i++)
        a[i] = b[i] = (uint8_t)i;
    CHECK_EQ(6, a[0xff] + b[0xff], 0x1fe);

    /* The last block holds what the four blocks and their headers left. */
    uint32_t left = 0x1000 - (0x110 + 0x110 + 0x14 + 0x14);
    CHECK_EQ(7, bios_malloc(left + 4), 0);
    CHECK_EQ(8, bios_malloc(left), 0x80100258);
    CHECK_EQ(9, bios_malloc(4), 0);

    /* free, then the space comes back. */
    bios_free(b);
    CHECK_EQ(10, bios_malloc(0x80), b);
    CHECK_EQ(11, bios_malloc(0x70), b + 0x90);
    CHECK_EQ(12, bios_malloc(4), 0);
    return 0;
}
