/* The demo's title picture: a 320 x 240 picture coded for the MDEC (by
   vireo-mdec, macroblocks column by column), decoded through DMA channels
   0 and 1 into RAM one column of macroblocks at a time, and copied into
   VRAM by DMA channel 2. */
#ifndef VIREO_DEMO_TITLE_H
#define VIREO_DEMO_TITLE_H

#include <stdint.h>

#define TITLE_WIDTH 320
#define TITLE_HEIGHT 240

/* Decodes the picture into VRAM with its top left corner at (x, y).
   stream is the run-length stream (words 32-bit words, word aligned),
   tables the 128 bytes of quantisation tables it was coded with (word
   aligned). Returns 0, or -1 for bad arguments (no stream, more words than
   one decode command can carry, a picture that leaves VRAM) or when the
   MDEC or a DMA channel does not finish in time. */
int title_decode(const uint32_t *stream, uint32_t words, const void *tables, uint32_t x,
                 uint32_t y);

/* Decodes the picture at (0, 0) and shows it: a 320 x 240 display of VRAM
   from (0, 0). Returns as title_decode does; on -1 the display is left as
   it was. */
int title_show(const uint32_t *stream, uint32_t words, const void *tables);

#endif
