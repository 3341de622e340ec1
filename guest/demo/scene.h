/* The demo's 3D scenes, drawn through gfx.h with the GTE.

   Scene 1: a lit crate (a cube with a 4-bit checker texture, each face lit
   by NCCS), a Gouraud-shaded pyramid (per-vertex normals lit by NCCT) and a
   semi-transparent glass panel over a floor of 15-bit gradient tiles.
   Scene 2: a grid of nine crates lit by NCDS, fading into the background
   with distance, over the same floor.
   Both show the frame number and the guest cycles the previous frame took
   to build, measured with root counter 2 at the system clock / 8 from the
   start of scene_frame to the hand-over of its table. */
#ifndef VIREO_DEMO_SCENE_H
#define VIREO_DEMO_SCENE_H

#include <stdint.h>

/* Pad buttons as the pad reports them (a 0 bit is a held button). */
#define PAD_START 0x0008
#define PAD_UP 0x0010
#define PAD_RIGHT 0x0020
#define PAD_DOWN 0x0040
#define PAD_LEFT 0x0080
#define PAD_TRIANGLE 0x1000
#define PAD_CIRCLE 0x2000
#define PAD_CROSS 0x4000

struct scene_stats {
    uint32_t drawn;       /* polygons added in the last frame */
    uint32_t culled;      /* back faces NCLIP rejected */
    uint32_t crate_faces; /* most faces drawn of one crate */
    uint32_t cycles;      /* guest cycles of the previous frame's build */
    uint32_t scene;       /* 0 or 1 */
    uint32_t paused;
    int32_t turned; /* the view's turn by the d-pad, 256ths of a turn */
};
extern struct scene_stats scene_stats;

/* A line of the caller's shown under the counters (none when 0); it is
   read when the frame is built. */
extern const char *scene_caption;

/* Makes the textures and the font, uploads them, and sets up the GTE's
   screen, depth and lighting constants. Call after gfx_init. */
void scene_init(void);
/* Builds and sends one frame: the d-pad turns the view, Cross and Circle
   zoom in and out, Triangle switches scenes and Start pauses (both on the
   press). frame is the number shown. */
void scene_frame(uint16_t pad_word, uint32_t frame);

#endif
