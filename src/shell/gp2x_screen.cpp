// The screen buffers both platforms fill in at start-up, and the routines
// that only need the surface's current pixels.
#include "shell/gp2x.h"

#include <cstring>

uint16_t *frontscreen;
uint16_t *backscreen;
uint16_t *gp2x_sdlwrapper_screen_pixels;
int gp2x_sdlwrapper_bpp;

void gp2x_video_RGB_clearscreen16() {
    uint16_t *pixels = gp2x_video_pixels();
    if (pixels) std::memset(pixels, 0, size_t(gp2x_video_pitch()) * GP2X_SCREEN_H);
}

// The screen is always 320x240.
void gp2x_change_res(int, int) {}
