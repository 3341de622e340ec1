/* The drawing library and the scenes run for 120 frames under the BIOS's
   vertical-blank event with a fixed pad script: turning, a switch to the
   second scene and back, a pause, a tilt and a zoom. Every frame is checked
   for dropped primitives, for back-face culling (a crate never shows more
   than three faces) and for a plausible cycle count; the last frame stays
   on the screen for the picture test. */
#include "bios.h"
#include "gfx.h"
#include "result.h"
#include "scene.h"

#define EVENT_VBLANK 0xf2000003u
#define SPEC_INTERRUPT 0x0002u
#define MODE_MARK 0x2000u
#define FRAMES 120
#define FRAME_CYCLES 564480u /* 33868800 / 60 */

static uint32_t vblank;

static void wait_vblank(void) {
    for (uint32_t n = 20000000; n && !bios_TestEvent(vblank); n--)
        ;
}

/* Buttons held from frame `from` on (until the next entry); active high
   here, inverted into the pad's word. */
static const struct {
    uint32_t from;
    uint16_t held;
} script[] = {
    {0, 0},
    {10, PAD_LEFT},
    {40, PAD_TRIANGLE},
    {42, PAD_UP},
    {56, PAD_START},
    {58, 0},
    {64, PAD_START},
    {66, PAD_DOWN},
    {74, PAD_TRIANGLE},
    {76, PAD_RIGHT | PAD_CROSS},
    {96, PAD_RIGHT | PAD_CIRCLE},
    {106, 0},
};

static uint16_t pad_at(uint32_t frame) {
    uint16_t held = 0;
    for (uint32_t i = 0; i < sizeof script / sizeof script[0] && script[i].from <= frame; i++)
        held = script[i].held;
    return (uint16_t)~held;
}

int main(void) {
    vblank = bios_OpenEvent(EVENT_VBLANK, SPEC_INTERRUPT, MODE_MARK, 0);
    bios_EnableEvent(vblank);
    bios_StartRCnt(3);
    bios_ExitCriticalSection();

    gfx_init(wait_vblank);
    scene_init();

    for (uint32_t frame = 0; frame < FRAMES; frame++) {
        scene_frame(pad_at(frame), frame);
        CHECK_EQ(1000 + frame, gfx_stats.dropped, 0);
        if (scene_stats.scene == 0) {
            CHECK_EQ(2000 + frame, scene_stats.crate_faces >= 1 && scene_stats.crate_faces <= 3, 1);
        } else {
            /* Nine crates: never more than three faces each. */
            CHECK_EQ(3000 + frame, scene_stats.culled >= 27, 1);
        }
        CHECK_EQ(4000 + frame, scene_stats.cycles > 0 && scene_stats.cycles < FRAME_CYCLES, 1);
        CHECK_EQ(5000 + frame, scene_stats.drawn > 0, 1);
    }
    /* The script's presses: scene 2 from frame 40 to 73, paused from 56 to
       63; the last frame shows scene 1 again. */
    CHECK_EQ(1, scene_stats.scene, 0);
    CHECK_EQ(2, scene_stats.paused, 0);
    CHECK_EQ(3, gfx_stats.frames, FRAMES);

    /* The last frame on the screen for two vertical blanks. */
    gfx_flush();
    wait_vblank();
    wait_vblank();
    return 0;
}
