/* Three Gouraud-shaded triangles as in gpu/hardware/triangle.png: vertices
   red, green and blue at (cx - a/2, cy + h/2), (cx + a/2, cy + h/2) and
   (cx, cy - h/2) with h = a * 0.866025 truncated, worked out here by hand
   (the guest has no floating point):
     (160, 120), a = 240: h/2 = 103.92 -> (40, 223) (280, 223) (160, 16)
     (768, 256), a = 500: h/2 = 216.51 -> (518, 472) (1018, 472) (768, 39)
     (160, 360), a = 240: h/2 = 103.92 -> (40, 463) (280, 463) (160, 256)
   The first two undithered, the third dithered. */
#include "hw_scene.h"

static void triangle(int x0, int y0, int x1, int y1, int x2, int y2) {
    SEND(0x300000ff, XY(x0, y0), 0x0000ff00, XY(x1, y1), 0x00ff0000, XY(x2, y2));
}

int main(void) {
    scene_begin();
    SEND(DRAW_MODE(0));
    triangle(40, 223, 280, 223, 160, 16);
    triangle(518, 472, 1018, 472, 768, 39);
    SEND(DRAW_MODE(DITHER));
    triangle(40, 463, 280, 463, 160, 256);
    scene_end();
    return 0;
}
