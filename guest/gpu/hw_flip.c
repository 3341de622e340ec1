/* Textured sprites and quads under E1's flip bits, as in
   gpu/hardware/texture-flip.png: a 256 x 256 15-bit texture at (640, 0)
   whose texel (x, y) is the 16-bit value y * 256 + x (texel (0, 0) is 0,
   transparent; (255, 255) is 0xffff, white), uploaded by DMA; sprites of
   256 x 256 with no flip, x flip, y flip and both; two 64 x 64 sprites
   without and with both flips; two 64 x 64 quads likewise, which the flip
   bits do not touch. */
#include "hw_scene.h"

#define PAGE 0x10a /* x 640, y 0, 15-bit */
#define FLIP_X (1u << 12)
#define FLIP_Y (1u << 13)
#define TEXTURE_WORDS (256 * 256 / 2)

static uint32_t texture[TEXTURE_WORDS];

static void upload(void) {
    for (uint32_t k = 0; k < TEXTURE_WORDS; k++)
        texture[k] = 2 * k | (2 * k + 1) << 16;
    gpu_wait(STAT_CMD_READY | STAT_DMA_READY);
    GP1 = 0x04000002; /* DMA: CPU to GPU */
    SEND(0xa0000000, XY(640, 0), XY(256, 256));
    DPCR |= 0x800;
    DMA_MADR(2) = (uint32_t)texture & 0xffffff;
    DMA_BCR(2) = (TEXTURE_WORDS / 16) << 16 | 16;
    DMA_CHCR(2) = 0x01000201;
    for (uint32_t n = 1000000; n && (DMA_CHCR(2) & DMA_BUSY); n--)
        ;
    GP1 = 0x04000000;
}

static void sprite(uint32_t flip, int x, int y, int size) {
    SEND(DRAW_MODE(PAGE | flip), 0x64808080, XY(x, y), 0, XY(size, size));
}

static void quad(uint32_t flip, int x, int y) {
    SEND(DRAW_MODE(PAGE | flip), 0x2c808080, XY(x, y), 0, XY(x + 64, y), PAGE << 16 | 64,
         XY(x, y + 64), 64 << 8, XY(x + 64, y + 64), 64 << 8 | 64);
}

int main(void) {
    scene_begin();
    upload();
    sprite(0, 0, 0, 256);
    sprite(FLIP_X, 260, 0, 256);
    sprite(FLIP_Y, 0, 260, 256);
    sprite(FLIP_X | FLIP_Y, 260, 260, 256);
    sprite(0, 640, 260, 64);
    sprite(FLIP_X | FLIP_Y, 714, 260, 64);
    quad(0, 640, 334);
    quad(FLIP_X | FLIP_Y, 714, 334);
    scene_end();
    return 0;
}
