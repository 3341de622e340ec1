/* Buttons as a game sees them: PAD_init's word, read once per vertical
   blank, printed whenever it changes as the pad's button word (0 bits are
   pressed: 14 Cross, 4 Up, 15 Square, ...) with the number of the frame's
   button poll. A blank counts as poll n - 1 for the n-th blank since the
   start, so a run with scripted buttons can check that every step reached
   the game at its frame. Passes after 300 vertical blanks. */
#include "bios.h"
#include "result.h"
#include "sys.h"

#define FRAMES 300

static uint32_t word;

int main(void) {
    bios_PAD_init(0x20000001u, &word);
    uint32_t vblank = bios_OpenEvent(RCNT_CLASS(3), RCNT_SPEC, EV_MODE_MARK, 0);
    bios_EnableEvent(vblank);
    bios_StartRCnt(3);
    bios_ExitCriticalSection();

    uint32_t shown = 0x10000; /* no word yet */
    uint32_t blanks = 0;
    while (blanks < FRAMES) {
        if (!bios_TestEvent(vblank)) continue;
        blanks++;
        /* The word holds the pad's first button byte in bits 8-15. */
        uint32_t pad = (word & 0xff) << 8 | (word >> 8 & 0xff);
        if (pad != shown) bios_printf("buttons: poll %d pad %04x\n", (int)blanks - 1, pad);
        shown = pad;
        result_progress(blanks);
    }
    return 0;
}
