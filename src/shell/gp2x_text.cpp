// The text renderer and the user messages: 6x10 glyphs written straight into
// the surface's current pixels, clipped to the 320x240 screen.
#include "shell/config.h"
#include "shell/gp2x.h"
#include "shell/gp2x_platform.h"

#include <cstdarg>

// wmask 32 is bit 5, so each glyph row is six pixels wide, matching the advance of 6; solid is 1,
// so clear pixels are painted with bg 0.
gp2x_font gp2x_default_font = {0, 0, 6, 32, 10, 0xFFFF, 0, 1, gp2x_fontf};
void (*gp2x_printfchar)(gp2x_font *font, unsigned char c) = gp2x_printfchar15;
void (*gp2x_text_hook)(int x, int y, const char *text);

void gp2x_font_reset(int solid) {
    // Same values as the initializer except that solid is the caller's.
    gp2x_default_font = {0, 0, 6, 32, 10, 0xFFFF, 0, solid, gp2x_fontf};
}

void gp2x_printfchar15(gp2x_font *font, unsigned char c) {
    uint16_t *pixels = gp2x_video_pixels();
    if (!pixels) return;
    const int stride = gp2x_video_pitch() / 2;
    // Glyphs are 10 bytes apart whatever font->h says; c up to 255 stays inside the 2560-byte
    // table.
    const uint8_t *glyph = font->bitmap + c * 10;
    const uint16_t fg = uint16_t(font->fg);
    const uint16_t bg = uint16_t(font->bg);
    const unsigned wmask = uint16_t(font->wmask);
    const int rows = uint16_t(font->h);
    // Pixels off the screen are skipped one by one: a cell may hang over an
    // edge (long names in the browser run past the right one).
    for (int row = 0; row < rows; ++row) {
        const int y = font->y + row;
        if (y < 0) continue;
        // Rows only move down, so once one falls below the screen the rest do too.
        if (y >= GP2X_SCREEN_H) break;
        uint16_t *line = pixels + y * stride;
        const unsigned bits = glyph[row];
        int x = font->x;
        // m walks from wmask down to bit 0: with 32 that is six columns, x running left to right.
        for (unsigned m = wmask; m; m >>= 1, ++x) {
            if (x < 0 || x >= GP2X_SCREEN_W) continue;
            if (bits & m)
                line[x] = fg;
            else if (font->solid)
                line[x] = bg;
        }
    }
}

static void draw_text(gp2x_font *font, int x, int y, const char *text) {
    if (!font) font = &gp2x_default_font;
    // A negative coordinate means carry on from the pen: -1, -1 continues where the last text
    // stopped.
    if (x < 0)
        x = font->x;
    else
        font->x = x;
    if (y < 0)
        y = font->y;
    else
        font->y = y;
    if (gp2x_text_hook) gp2x_text_hook(x, y, text);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        switch (*p) {
        case '\n':
            font->y += uint16_t(font->h);
            font->x = x;
            break;
        case '\r': font->x = x; break;
        // Code 8 brings the pen back to this call's start point.
        case 8:
            font->x = x;
            font->y = y;
            break;
        default:
            gp2x_printfchar(font, *p);
            font->x += font->w;
            break;
        }
    }
}

int gp2x_printf(gp2x_font *font, int x, int y, const char *fmt, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    // Text beyond 4095 characters is cut off; the result is always 0.
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    draw_text(font, x, y, text);
    return 0;
}

void SysPrintf(const char *fmt, ...) {
    static char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    // Console output is optional; the text is always drawn at (0, 90) with the default font and
    // flipped at once.
    if (Config.consoleOutput) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
    draw_text(nullptr, 0, 90, text);
    gp2x_video_flip();
}

void SysMessage(const char *, ...) {}
