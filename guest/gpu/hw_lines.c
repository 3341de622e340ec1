/* Lines and poly-lines as in gpu/hardware/lines.png (both end points of a
   line are drawn there):
   1. black lines fanning out: near-horizontal, near-vertical and short
      steep ones; no dithering;
   2. triangles of horizontal lines: flat 0x0000aa, and Gouraud from black
      to red; no dithering;
   3. the same dithered, 68 pixels to the right;
   4. closed poly-lines in 0x0000aa, opaque and blended (mode 0), dithered.
   The dump's circle and Gouraud poly-lines are not drawn here. */
#include "hw_scene.h"

static void line(int x0, int y0, int x1, int y1) {
    SEND(0x40000000, XY(x0, y0), XY(x1, y1));
}

static void spans(int x) {
    for (int i = 0; i < 64; i++)
        SEND(0x400000aa, XY(x, 100 + i), XY(x + i, 100 + i));
    for (int i = 0; i < 64; i++)
        SEND(0x50000000, XY(x, 166 + i), 0x000000ff, XY(x + i, 166 + i));
}

static void triangle(uint32_t command, int x) {
    SEND(command << 24 | 0x0000aa, XY(x, 100), XY(x + 32, 100), XY(x + 32, 132), XY(x, 100),
         0x55555555);
}

int main(void) {
    scene_begin();
    SEND(DRAW_MODE(0));
    for (int y = 0; y < 10; y++)
        line(16, 16 + 8 * y, 96, 16 + 9 * y);
    for (int x = 0; x < 10; x++)
        line(110 + 8 * x, 16, 110 + 9 * x, 96);
    for (int y = 0; y < 20; y++)
        line(200, 16 + 4 * y, 200 + y, 17 + 4 * y);
    spans(16);
    SEND(DRAW_MODE(DITHER));
    spans(84);
    triangle(0x48, 150);
    triangle(0x4a, 210);
    scene_end();
    return 0;
}
