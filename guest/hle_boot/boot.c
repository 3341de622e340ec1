/* A disc program that uses the BIOS the way SDK-built games do from their
   first instructions: console output, the pad buffer, vertical-blank events
   and a file on the memory card. It is mastered onto a disc and booted
   through SYSTEM.CNF with no BIOS image; the test reads its lines. */
#include "bios.h"
#include "result.h"
#include "system.h"

#define EVENT_VBLANK 0xf2000003u /* root counter 3: the vertical blank */
#define SPEC_INTERRUPT 0x0002u
#define MODE_MARK 0x2000u

static uint32_t pad;
static char card_out[128], card_in[128];

int main(void) {
    bios_printf("vireo boot: hello from the disc, %d%c\n", 42, '!');

    bios_PAD_init(0x20000001u, &pad);
    uint32_t vblank = bios_OpenEvent(EVENT_VBLANK, SPEC_INTERRUPT, MODE_MARK, 0);
    bios_EnableEvent(vblank);
    bios_StartRCnt(3);
    bios_ExitCriticalSection();

    int frames = 0;
    for (uint32_t spins = 0; frames < 30 && spins < 10000000u; spins++)
        if (bios_TestEvent(vblank)) frames++;
    CHECK_EQ(1, frames, 30);
    bios_printf("vireo boot: %d vertical blanks, pad %04x\n", frames, pad & 0xffff);

    for (int i = 0; i < 128; i++)
        card_out[i] = (char)(i * 7 + 1);
    int fd = bios_open("bu00:BIVIREO-BOOT", 0x10200);
    CHECK_EQ(2, fd >= 0, 1);
    CHECK_EQ(3, bios_write(fd, card_out, 128), 128);
    bios_close(fd);
    fd = bios_open("bu00:BIVIREO-BOOT", 1);
    CHECK_EQ(4, fd >= 0, 1);
    CHECK_EQ(5, bios_read(fd, card_in, 128), 128);
    bios_close(fd);
    CHECK_EQ(6, memcmp(card_in, card_out, 128), 0);
    bios_printf("vireo boot: card file %s\n", "written and read back");
    return 0;
}
