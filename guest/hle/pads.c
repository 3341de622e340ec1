/* Pads: PAD_init's word and InitPAD's two buffers after vertical blanks.
   Port 1 holds a digital pad (id 0x41, two button bytes), port 2 nothing.
   The word carries port 1's first button byte in bits 8-15 and its second
   in bits 0-7, port 2's in bits 16-31 (all released: 0xffff). StopPAD ends
   the buffers' updates but not the word's. */
#include "bios.h"
#include "result.h"
#include "sys.h"

static volatile uint32_t word;
static volatile uint8_t buf1[34], buf2[34];

int main(void) {
    for (int i = 0; i < 34; i++)
        buf1[i] = buf2[i] = 0x55;
    bios_PAD_init(0x20000001, (uint32_t *)&word);
    CHECK_EQ(1, word, 0xffffffffu);
    CHECK_EQ(2, get_status() & 0x401, 0x401);
    CHECK_EQ(3, IMASK & 1, 1);
    CHECK_EQ(4, bios_InitPAD((void *)buf1, 34, (void *)buf2, 34), 1);
    bios_StartPAD();
    CHECK_EQ(5, bios_PAD_dr(), 0xffffffffu);

    word = 0x12345678;
    for (uint32_t n = 0; n < SPIN_LIMIT && buf1[0] == 0x55; n++)
        ;
    CHECK_EQ(6, buf1[0], 0);
    CHECK_EQ(7, buf1[1], 0x41);
    CHECK_EQ(8, buf1[4], 0x55); /* two data bytes only */
    CHECK_EQ(9, buf2[0], 0xff); /* no controller */
    CHECK_EQ(10, buf2[1], 0x55);
    CHECK_EQ(11, word >> 16, 0xffff);
    CHECK_EQ(12, word & 0xffff, (uint32_t)buf1[2] << 8 | buf1[3]);

    bios_StopPAD();
    buf1[0] = 0x55;
    word = 0x12345678;
    for (uint32_t n = 0; n < SPIN_LIMIT && word == 0x12345678; n++)
        ;
    CHECK_EQ(13, word >> 16, 0xffff);
    CHECK_EQ(14, buf1[0], 0x55);
    return 0;
}
