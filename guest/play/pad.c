/* The pad viewer: a disc program that shows the sixteen buttons of the pad
   in port 1 as squares, lit while held, and prints the button word through
   the BIOS console whenever it changes. It reads the pad the way SDK-built
   games do, through the BIOS pad buffer refreshed at each vertical blank.
   The word is also kept at PAD_SEEN for tests that look into RAM. It never
   ends. */
#include "bios.h"
#include "system.h"

#define GP0 (*(volatile uint32_t *)0x1f801810)
#define GP1 (*(volatile uint32_t *)0x1f801814)
#define EVENT_VBLANK 0xf2000003u
#define SPEC_INTERRUPT 0x0002u
#define MODE_MARK 0x2000u

/* The last word read (active low: a 0 bit is a held button) and the number
   of frames seen. */
#define PAD_SEEN ((volatile uint32_t *)0x801fe000)

static uint32_t pad_buffer;

static void fill(uint32_t colour, int x, int y, int w, int h) {
    GP0 = 0x02000000u | colour;
    GP0 = (uint32_t)y << 16 | (uint32_t)x;
    GP0 = (uint32_t)h << 16 | (uint32_t)w;
}

int main(void) {
    GP1 = 0x00000000; /* reset */
    GP1 = 0x08000001; /* 320 x 240 */
    GP1 = 0x03000000; /* display on */
    fill(0x200000, 0, 0, 320, 240);

    bios_PAD_init(0x20000001u, &pad_buffer);
    uint32_t vblank = bios_OpenEvent(EVENT_VBLANK, SPEC_INTERRUPT, MODE_MARK, 0);
    bios_EnableEvent(vblank);
    bios_StartRCnt(3);
    bios_ExitCriticalSection();
    bios_printf("pad viewer ready\n");

    uint32_t shown = 0x10000; /* no word yet */
    for (uint32_t frames = 0;; frames++) {
        while (!bios_TestEvent(vblank))
            ;
        /* PAD_init's word holds the pad's first button byte in bits 8-15
           and its second in bits 0-7; the word shown has the pad's own
           order (bit 0 Select ... bit 15 Square). */
        uint32_t raw = pad_buffer & 0xffff;
        uint32_t word = (raw >> 8 | raw << 8) & 0xffff;
        PAD_SEEN[0] = word;
        PAD_SEEN[1] = frames;
        if (word == shown) continue;
        shown = word;
        bios_printf("pad %04x\n", word);
        /* Bit n is square n, left to right in two rows of eight. */
        for (int bit = 0; bit < 16; bit++) {
            int held = !(word & (1u << bit));
            fill(held ? 0x00ff40 : 0x404040, 16 + (bit & 7) * 36, 80 + (bit >> 3) * 48, 32, 40);
        }
    }
}
