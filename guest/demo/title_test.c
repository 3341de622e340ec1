/* The title picture: refused arguments leave the machine alone; the
   picture decodes into VRAM at (320, 256), then again at (0, 0), where it
   is shown. The host compares both copies with the source picture (the
   screen and a VRAM dump), allowing for quantisation and 15-bit colour. */
#include "result.h"
#include "title.h"

#define MDEC_CONTROL (*(volatile uint32_t *)0x1f801824)
#define DMA_CHCR(n) (*(volatile uint32_t *)(0x1f801088 + 0x10 * (n)))

extern const uint32_t title_stream[], title_stream_end[], title_tables[];

int main(void) {
    const uint32_t words = (uint32_t)(title_stream_end - title_stream);
    const uint8_t *odd = (const uint8_t *)title_stream + 2;

    static const struct {
        const uint32_t *stream;
        uint32_t words;
        const void *tables;
        uint32_t x, y;
    } bad[] = {
        {0, 100, title_tables, 0, 0},                      /* no stream */
        {title_stream, 100, 0, 0, 0},                      /* no tables */
        {title_stream, 0, title_tables, 0, 0},             /* nothing to decode */
        {title_stream, 0x10000, title_tables, 0, 0},       /* too long for one command */
        {title_stream, 100, title_tables, 705, 0},         /* past VRAM's right edge */
        {title_stream, 100, title_tables, 0, 273},         /* past its bottom */
        {title_stream, 100, title_tables, 0xfffffff0u, 0}, /* wraps around */
    };
    for (uint32_t i = 0; i < sizeof bad / sizeof bad[0]; i++)
        CHECK_EQ(1 + i,
                 title_decode(bad[i].stream, bad[i].words, bad[i].tables, bad[i].x, bad[i].y), -1);
    CHECK_EQ(10, title_decode((const uint32_t *)odd, 100, title_tables, 0, 0), -1);
    CHECK_EQ(11, title_show(0, words, title_tables), -1);
    CHECK_EQ(12, MDEC_CONTROL, 0x80040000); /* untouched: output empty, Cr next */

    /* The picture decodes twice over, ending with the decoder and its
       channels idle. */
    CHECK_EQ(20, title_decode(title_stream, words, title_tables, 320, 256), 0);
    CHECK_EQ(21, title_show(title_stream, words, title_tables), 0);
    CHECK_EQ(22, MDEC_CONTROL & (1u << 29), 0);
    for (uint32_t c = 0; c < 3; c++)
        CHECK_EQ(23 + c, DMA_CHCR(c) & 0x01000000, 0);
    return 0;
}
