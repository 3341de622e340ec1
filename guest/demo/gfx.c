/* The demo's drawing library: ordering tables, primitive buffers, the
   double-buffered display and texture upload (gfx.h). */
#include "gfx.h"

#include "../hw/hw.h"

#define GP0 HW32(0x1f801810)
#define GP1 HW32(0x1f801814)

#define DPCR_GPU 0x00000800u
#define DPCR_OTC 0x08000000u
#define CHCR_OTC 0x11000002u
#define CHCR_BLOCK 0x01000201u
#define CHCR_LIST 0x01000401u

struct gfx_stats gfx_stats;

static uint32_t ot[2][GFX_OT_LEN];
static uint32_t prims[2][GFX_PRIM_WORDS];
static uint32_t used;    /* words of prims[current] taken */
static uint32_t current; /* buffer being built */
static int shown = -1;   /* buffer sent last, shown at the next end; -1 none */
static int display_on;
static uint32_t background;
static int backdrop;         /* frames start with a copy from VRAM */
static uint32_t backdrop_xy; /* its place */
static void (*wait_vblank)(void);

static void wait_channel(int channel) {
    for (uint32_t n = 1000000; n && (DMA_CHCR(channel) & DMA_BUSY); n--)
        ;
}

void gfx_wait_dma(void) {
    wait_channel(2);
}

static void fill(uint32_t rgb, int x, int y, int w, int h) {
    GP0 = 0x02000000u | (rgb & 0xffffff);
    GP0 = GFX_XY(x, y);
    GP0 = GFX_XY(w, h);
}

void gfx_init(void (*vsync)(void)) {
    wait_vblank = vsync;
    GP1 = 0x00000000; /* reset, display off */
    GP1 = 0x01000000; /* command buffer cleared */
    GP1 = 0x08000001; /* 320 x 240, NTSC, 15-bit, not interlaced */
    GP1 = 0x06000000u | 0x260 | (0x260 + GFX_WIDTH * 8) << 12;
    GP1 = 0x07000000u | 16 | (16 + GFX_HEIGHT) << 10;
    GP1 = 0x05000000;
    DPCR |= DPCR_GPU | DPCR_OTC;
    fill(0, 0, 0, GFX_WIDTH, GFX_HEIGHT);
    fill(0, 0, 256, GFX_WIDTH, GFX_HEIGHT);
    current = 0;
    shown = -1;
    display_on = 0;
    gfx_stats.frames = gfx_stats.prims = gfx_stats.dropped = 0;
}

void gfx_set_background(uint32_t rgb) {
    background = rgb & 0xffffff;
    backdrop = 0;
}

void gfx_set_backdrop(int x, int y) {
    backdrop_xy = GFX_XY(x, y);
    backdrop = 1;
}

uint16_t gfx_tpage(int x, int y, int depth, int blend) {
    return (uint16_t)((x >> 6 & 15) | (y >> 8 & 1) << 4 | (blend & 3) << 5 | (depth & 3) << 7);
}

uint16_t gfx_clut(int x, int y) {
    return (uint16_t)((x >> 4 & 0x3f) | (y & 0x1ff) << 6);
}

/* A node of n words at table entry z (not checked). */
static uint32_t *link(uint32_t z, uint32_t n) {
    if (used + n + 1 > GFX_PRIM_WORDS || n > 255) {
        gfx_stats.dropped++;
        return 0;
    }
    uint32_t *node = &prims[current][used];
    used += n + 1;
    uint32_t *entry = &ot[current][z];
    *node = n << 24 | (*entry & 0xffffff);
    *entry = (*entry & 0xff000000) | ((uint32_t)node & 0xffffff);
    return node + 1;
}

uint32_t *gfx_alloc(uint32_t z, uint32_t n) {
    /* The last entry is the frame's set-up, drawn first. */
    return link(z < GFX_OT_LEN - 2 ? z : GFX_OT_LEN - 2, n);
}

void gfx_begin_frame(void) {
    /* The table of the buffer about to be built is not in use: the GPU
       draws the other one. */
    uint32_t *table = ot[current];
    wait_channel(6);
    DMA_MADR(6) = (uint32_t)&table[GFX_OT_LEN - 1];
    DMA_BCR(6) = GFX_OT_LEN;
    DMA_CHCR(6) = CHCR_OTC;
    wait_channel(6);
    used = 0;
    gfx_stats.prims = 0;
    gfx_stats.dropped = 0;

    const int y0 = (int)current * 256;
    uint32_t *w = link(GFX_OT_LEN - 1, backdrop ? 10 : 9);
    w[0] = 0xe1000000u | gfx_tpage(0, 0, GFX_TEX4, GFX_BLEND_HALF);
    w[1] = 0xe2000000u;
    w[2] = 0xe3000000u | (uint32_t)y0 << 10;
    w[3] = 0xe4000000u | (GFX_WIDTH - 1) | (uint32_t)(y0 + GFX_HEIGHT - 1) << 10;
    w[4] = 0xe5000000u | (uint32_t)y0 << 11;
    w[5] = 0xe6000000u;
    if (backdrop) {
        w[6] = 0x80000000u; /* VRAM to VRAM */
        w[7] = backdrop_xy;
        w[8] = GFX_XY(0, y0);
        w[9] = GFX_XY(GFX_WIDTH, GFX_HEIGHT);
    } else {
        w[6] = 0x02000000u | background;
        w[7] = GFX_XY(0, y0);
        w[8] = GFX_XY(GFX_WIDTH, GFX_HEIGHT);
    }
}

static void show(int buffer) {
    GP1 = 0x05000000u | (uint32_t)buffer * 256 << 10;
    if (!display_on) {
        GP1 = 0x03000000; /* display on once there is a picture */
        display_on = 1;
    }
}

void gfx_end_frame(void) {
    gfx_wait_dma();
    if (wait_vblank) wait_vblank();
    if (shown >= 0) show(shown);
    GP1 = 0x04000002; /* DMA towards the GPU */
    DMA_MADR(2) = (uint32_t)&ot[current][GFX_OT_LEN - 1] & 0xffffff;
    DMA_BCR(2) = 0;
    DMA_CHCR(2) = CHCR_LIST;
    shown = (int)current;
    current ^= 1;
    gfx_stats.frames++;
}

void gfx_flush(void) {
    gfx_wait_dma();
    if (wait_vblank) wait_vblank();
    if (shown >= 0) show(shown);
}

void gfx_add_poly(uint32_t z, uint32_t flags, const struct gfx_poly *p) {
    const uint32_t textured = flags & GFX_TEXTURED, gouraud = flags & GFX_GOURAUD;
    const uint32_t vertices = flags & GFX_QUAD ? 4 : 3;
    /* Untextured semi-transparent polygons blend by the page in the status
       word: a page command ahead of them picks their formula. */
    const uint32_t page = (flags & GFX_SEMI) && !textured;
    const uint32_t n =
        page + 1 + vertices * (1 + (textured ? 1 : 0)) + (gouraud ? vertices - 1 : 0);
    uint32_t *w = gfx_alloc(z, n);
    if (!w) return;
    gfx_stats.prims++;
    if (page) *w++ = 0xe1000000u | (p->tpage & 0x1ff);
    const uint32_t command = 0x20 | (flags & (textured ? 0x1f : 0x1e));
    *w++ = command << 24 | (p->rgb[0] & 0xffffff);
    for (uint32_t v = 0; v < vertices; v++) {
        if (gouraud && v) *w++ = p->rgb[v] & 0xffffff;
        *w++ = p->xy[v];
        if (textured) {
            uint32_t high = v == 0 ? p->clut : v == 1 ? p->tpage : 0;
            *w++ = p->uv[v] | high << 16;
        }
    }
}

void gfx_add_sprite(uint32_t z, int x, int y, int w, int h, uint16_t uv, uint16_t tpage,
                    uint16_t clut, uint32_t rgb, int semi) {
    /* A sprite takes its page from the status word: set it first. */
    uint32_t *p = gfx_alloc(z, 5);
    if (!p) return;
    gfx_stats.prims++;
    p[0] = 0xe1000000u | (tpage & 0x1ff);
    p[1] = (0x64u | (semi ? 2 : 0)) << 24 | (rgb & 0xffffff);
    p[2] = GFX_XY(x, y);
    p[3] = uv | (uint32_t)clut << 16;
    p[4] = GFX_XY(w, h);
}

void gfx_load_image(int x, int y, int w, int h, const uint16_t *data) {
    uint32_t words = (uint32_t)(w * h + 1) / 2;
    if (!words) return;
    uint32_t block = 16;
    while (words % block)
        block >>= 1;
    gfx_wait_dma();
    GP1 = 0x04000002;
    GP0 = 0xa0000000u;
    GP0 = GFX_XY(x, y);
    GP0 = GFX_XY(w, h);
    DMA_MADR(2) = (uint32_t)data & 0xffffff;
    DMA_BCR(2) = (words / block) << 16 | block;
    DMA_CHCR(2) = CHCR_BLOCK;
    gfx_wait_dma();
}
