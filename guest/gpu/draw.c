/* Drawing through DMA channel 2: one linked list with a primitive of every
   family (flat, Gouraud, semi-transparent, textured and Gouraud textured
   polygons, lines and poly-lines, rectangles of every size, a sprite) and
   the environment commands, then pixels read back through the VRAM store
   command and compared with values worked out by hand. The display shows
   the picture: 320 x 240 at VRAM (0, 0). */
#include "../hw/hw.h"
#include "result.h"
#include "system.h"

#define GP0 HW32(0x1f801810)
#define GP1 HW32(0x1f801814)

#define XY(x, y) (((uint32_t)(y) << 16) | ((uint32_t)(x)&0xffff))

/* The texture: a 16 x 16 4-bit page at (640, 0) in 4 x 4 checks of colour
   table entries 1 (white) and 2 (green); the table at (640, 256). */
#define PAGE 0x000a
#define CLUT (40 | 256 << 6)
#define WHITE 0x7fff
#define GREEN 0x03e0
#define BACKGROUND 0x2082 /* 0x402010 reduced: red 2, green 4, blue 8 */

static uint32_t list[512];
static uint32_t used;
static uint32_t *node;

/* Starts a node of n words in the list; the previous node links to it. */
static void packet(uint32_t n, const uint32_t *words) {
    uint32_t *next = &list[used];
    if (node) *node = (*node & 0xff000000) | ((uint32_t)next & 0xffffff);
    node = next;
    *node = n << 24 | 0xffffff;
    for (uint32_t i = 0; i < n; i++)
        node[1 + i] = words[i];
    used += n + 1;
}
#define P(...)                                                                                     \
    do {                                                                                           \
        static const uint32_t w_[] = {__VA_ARGS__};                                                \
        packet(sizeof w_ / sizeof w_[0], w_);                                                      \
    } while (0)

static uint32_t vram(int x, int y) {
    GP0 = 0xc0000000;
    GP0 = XY(x, y);
    GP0 = XY(1, 1);
    return GP0 & 0xffff;
}

static void upload(void) {
    GP0 = 0xa0000000;
    GP0 = XY(640, 0);
    GP0 = XY(4, 16);
    for (uint32_t v = 0; v < 16; v++) {
        uint32_t p[4];
        for (uint32_t k = 0; k < 4; k++)
            p[k] = ((k ^ (v >> 2)) & 1 ? 1 : 2) * 0x1111;
        GP0 = p[0] | p[1] << 16;
        GP0 = p[2] | p[3] << 16;
    }
    GP0 = 0xa0000000;
    GP0 = XY(640, 256);
    GP0 = XY(16, 1);
    GP0 = 0 | WHITE << 16;
    for (int i = 1; i < 8; i++)
        GP0 = (i == 1 ? GREEN : 0x0421u * i) | (0x0421u * i) << 16;
}

static void build(void) {
    P(0xe3000000, 0xe4000000 | 319 | 239 << 10, 0xe5000000, 0xe6000000);
    P(0x02402010, XY(0, 0), XY(320, 240));
    /* Polygons. */
    P(0x200000f8, XY(10, 10), XY(60, 10), XY(10, 60));
    P(0x300000f8, XY(70, 10), 0x00f800, XY(130, 10), 0xf80000, XY(70, 70));
    P(0xe1000000, 0x2af8f8f8, XY(140, 10), XY(190, 10), XY(140, 60), XY(190, 60));
    P(0x24404040, XY(230, 10), CLUT << 16, XY(246, 10), 16 | PAGE << 16, XY(230, 26), 16 << 8);
    P(0x34808080, XY(250, 10), CLUT << 16, 0x808080, XY(266, 10), 16 | PAGE << 16, 0x808080,
      XY(250, 26), 16 << 8);
    /* A sprite through the page of 0xE1. */
    P(0xe1000000 | PAGE, 0x65000000, XY(200, 10), CLUT << 16, XY(16, 16));
    /* Lines. */
    P(0x4000f8f8, XY(10, 100), XY(110, 100));
    P(0x580000f8, XY(10, 120), 0xf80000, XY(50, 120), 0x00f800, XY(50, 160), 0x55555555);
    /* Rectangles: given size, 8 x 8, 16 x 16, 1 x 1. */
    P(0x6000f800, XY(10, 180), XY(50, 20));
    P(0x70ff00ff, XY(70, 180));
    P(0x78ffff00, XY(90, 180));
    P(0x68ffffff, XY(120, 180));
    /* The mask bit: set on one pixel, then protected from a rectangle. */
    P(0xe6000001, 0x68ffffff, XY(130, 180), 0xe6000002, 0x600000f8, XY(128, 178), XY(5, 5),
      0xe6000000);
    /* The drawing offset and the drawing area. */
    P(0xe5000000 | 100, 0x68ffffff, XY(100, 210), 0xe5000000);
    P(0xe3000000 | 150 | 180 << 10, 0xe4000000 | 169 | 199 << 10, 0x60f80000, XY(140, 170),
      XY(40, 40), 0xe3000000, 0xe4000000 | 319 | 239 << 10);
}

static const struct {
    uint16_t x, y, value;
} expected[] = {
    {315, 235, BACKGROUND},
    /* Flat triangle: row k covers columns 10 to 59 - k. */
    {10, 10, 0x001f},
    {59, 10, 0x001f},
    {60, 10, BACKGROUND},
    {10, 59, 0x001f},
    {11, 59, BACKGROUND},
    /* Gouraud triangle: its top vertex in its own colour. */
    {70, 10, 0x001f},
    /* Semi-transparent quadrilateral, average: each pixel blended once. */
    {150, 20, 0x4e30},
    {185, 55, 0x4e30},
    /* Sprite: texel (u, v) at (200 + u, 10 + v). */
    {200, 10, GREEN},
    {204, 10, WHITE},
    {204, 14, GREEN},
    {215, 25, GREEN},
    {216, 10, BACKGROUND},
    /* Textured triangle modulated by 0x40: every channel halved. */
    {230, 10, 0x01e0},
    {234, 11, 0x3def},
    /* Gouraud textured triangle, colour 0x80 everywhere: texels unchanged. */
    {250, 10, GREEN},
    {254, 10, WHITE},
    /* Line: both end points are drawn. */
    {10, 100, 0x03ff},
    {110, 100, 0x03ff},
    {111, 100, BACKGROUND},
    /* Poly-line: each segment starts in its own first colour. */
    {10, 120, 0x001f},
    {50, 120, 0x7c00},
    /* Rectangles. */
    {10, 180, GREEN},
    {59, 199, GREEN},
    {60, 180, BACKGROUND},
    {77, 187, 0x7c1f},
    {78, 187, BACKGROUND},
    {105, 195, 0x7fe0},
    {120, 180, WHITE},
    {121, 180, BACKGROUND},
    /* Mask bit. */
    {130, 180, 0xffff},
    {128, 178, 0x001f},
    /* Offset and area. */
    {200, 210, WHITE},
    {100, 210, BACKGROUND},
    {150, 180, 0x7c00},
    {169, 199, 0x7c00},
    {149, 180, BACKGROUND},
    {170, 180, BACKGROUND},
};

int main(void) {
    IMASK = 0;
    GP1 = 0x00000000; /* reset */
    GP1 = 0x08000001; /* 320 x 240 */
    GP1 = 0x05000000; /* display from (0, 0) */
    GP1 = 0x06000000 | 0x260 | (0x260 + 320 * 8) << 12;
    GP1 = 0x07000000 | 16 | (16 + 240) << 10;
    GP1 = 0x03000000; /* display on */

    upload();
    build();
    DPCR |= 0x800;
    DMA_MADR(2) = (uint32_t)list & 0xffffff;
    DMA_BCR(2) = 0;
    DMA_CHCR(2) = 0x01000401;
    CHECK_EQ(1, DMA_CHCR(2) & DMA_BUSY, 0);

    for (uint32_t i = 0; i < sizeof expected / sizeof expected[0]; i++)
        CHECK_EQ(100 + i, vram(expected[i].x, expected[i].y), expected[i].value);

    /* Two vertical blanks, so the picture is shown before the verdict. */
    for (int i = 0; i < 2; i++) {
        IREG = ~IRQ_VBLANK;
        wait_bits(&IREG, IRQ_VBLANK);
    }
    return 0;
}
