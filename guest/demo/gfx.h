/* The demo's drawing library: a double-buffered 320 x 240 display, an
   ordering table cleared by DMA channel 6, primitives built into a buffer of
   the frame and linked into the table by depth, and the table sent to the
   GPU by DMA channel 2 as a linked list.

   Frame k is built between gfx_begin_frame and gfx_end_frame; gfx_end_frame
   waits for the GPU to finish frame k - 1 and for the vertical blank, shows
   frame k - 1 and starts drawing frame k, so the CPU builds the next frame
   while the GPU draws. Buffer 0 is VRAM (0, 0) - (319, 239), buffer 1
   (0, 256) - (319, 495); the drawing offset puts (0, 0) at the buffer's
   top-left corner, so primitives use screen coordinates. */
#ifndef VIREO_DEMO_GFX_H
#define VIREO_DEMO_GFX_H

#include <stdint.h>

#define GFX_WIDTH 320
#define GFX_HEIGHT 240
/* Entries of the ordering table: depth 0 is drawn last (nearest),
   GFX_OT_LEN - 2 first; the last entry holds the frame's set-up. */
#define GFX_OT_LEN 512
/* Words of primitives a frame can hold; a primitive that does not fit is
   dropped and counted. */
#define GFX_PRIM_WORDS 8192

/* Polygon flags, the bits of the GPU's polygon command. */
#define GFX_RAW 0x01      /* texels as they are, not modulated by the colour */
#define GFX_SEMI 0x02     /* semi-transparent */
#define GFX_TEXTURED 0x04 /* uv, clut and tpage are used */
#define GFX_QUAD 0x08     /* four vertices: 0, 1, 2 and 3, 1, 2 */
#define GFX_GOURAUD 0x10  /* one colour per vertex, else rgb[0] for all */

/* Semi-transparency formulas (texture page bits 5-6). */
#define GFX_BLEND_HALF 0    /* back / 2 + front / 2 */
#define GFX_BLEND_ADD 1     /* back + front */
#define GFX_BLEND_SUB 2     /* back - front */
#define GFX_BLEND_QUARTER 3 /* back + front / 4 */

/* Texture depths (texture page bits 7-8). */
#define GFX_TEX4 0
#define GFX_TEX8 1
#define GFX_TEX15 2

/* A vertex position: x in bits 0-15, y in bits 16-31, both signed; the
   form the GTE's screen registers hold. */
#define GFX_XY(x, y) (((uint32_t)(y) << 16) | ((uint32_t)(x)&0xffff))
/* A texture coordinate: u in bits 0-7, v in bits 8-15. */
#define GFX_UV(u, v) ((uint16_t)((u) | (v) << 8))
/* A colour: red in bits 0-7, green 8-15, blue 16-23. */
#define GFX_RGB(r, g, b) ((uint32_t)(r) | (uint32_t)(g) << 8 | (uint32_t)(b) << 16)

struct gfx_poly {
    uint32_t xy[4];
    uint32_t rgb[4];
    uint16_t uv[4];
    uint16_t tpage; /* gfx_tpage(); for untextured semi-transparent polygons its blend */
    uint16_t clut;  /* gfx_clut() */
};

/* What the library did: frames sent, primitives added and dropped in the
   frame being built. */
struct gfx_stats {
    uint32_t frames;
    uint32_t prims;
    uint32_t dropped;
};
extern struct gfx_stats gfx_stats;

/* Resets the GPU, sets up a 320 x 240 display and both buffers, clears
   VRAM's two buffers to black. vsync is called to wait for the next
   vertical blank (the BIOS's event, or the caller's own flag). */
void gfx_init(void (*vsync)(void));
/* Colour the buffer is cleared to at the start of every frame (and no
   backdrop). */
void gfx_set_background(uint32_t rgb);
/* Starts every frame with a copy of the 320 x 240 picture at VRAM (x, y)
   instead of the clear, until the next gfx_set_background. */
void gfx_set_backdrop(int x, int y);

/* Clears the table by DMA channel 6 and the primitive buffer; puts the
   buffer's set-up (drawing area, offset, texture window, clear) first. */
void gfx_begin_frame(void);
/* Waits for the previous frame's drawing and the vertical blank, shows the
   previous frame and sends this frame's table by DMA channel 2. */
void gfx_end_frame(void);
/* Waits for the last frame's drawing and the vertical blank and shows it:
   the picture of the last gfx_end_frame. */
void gfx_flush(void);

/* Space for a node of n command words, linked into the table at depth z
   (at most GFX_OT_LEN - 2); NULL when the frame's buffer is full. The words
   follow the node's link word: returns a pointer to the first of them. */
uint32_t *gfx_alloc(uint32_t z, uint32_t n);
/* A triangle or quadrilateral of the family the flags name. */
void gfx_add_poly(uint32_t z, uint32_t flags, const struct gfx_poly *p);
/* A w x h sprite at (x, y) from texel uv of the page and colour table;
   rgb modulates the texels (0x808080 leaves them as they are). */
void gfx_add_sprite(uint32_t z, int x, int y, int w, int h, uint16_t uv, uint16_t tpage,
                    uint16_t clut, uint32_t rgb, int semi);

/* The texture page word for VRAM (x, y) (x a multiple of 64, y 0 or 256),
   a depth and a semi-transparency formula. */
uint16_t gfx_tpage(int x, int y, int depth, int blend);
/* The colour table word for VRAM (x, y), x a multiple of 16. */
uint16_t gfx_clut(int x, int y);
/* Copies w x h pixels (16 bits each, w x h even) from RAM to VRAM (x, y) by
   DMA channel 2 in blocks; data must be word-aligned. */
void gfx_load_image(int x, int y, int w, int h, const uint16_t *data);

/* The font: 8 x 8 glyphs of the characters ' ' to '_' (lower case is drawn
   as upper case), uploaded as a 4-bit texture at VRAM (x, y) (x a multiple
   of 64; 32 pixels wide, 32 rows) with its colour table at (clut_x,
   clut_y). Each glyph has a dark shadow one pixel down and right. */
void gfx_font_load(int x, int y, int clut_x, int clut_y);
/* Draws s from (x, y) as one sprite per character, 8 pixels apart; '\n'
   starts a new line. rgb modulates the white glyphs. Returns the x after
   the last character. */
int gfx_text(uint32_t z, int x, int y, const char *s, uint32_t rgb);

/* Text for gfx_text: copies t, or writes n in decimal, at s (and a 0
   after it); returns the end, where the next piece goes. */
char *gfx_append(char *s, const char *t);
char *gfx_decimal(char *s, uint32_t n);

/* Waits for channel 2 to finish a transfer (at most about a frame of
   polling; the emulator completes it at once). */
void gfx_wait_dma(void);

#endif
