// The handheld platform interface: one 320x240 RGB 5-6-5 screen, a 6x10 text
// renderer, buttons as one bit mask, a millisecond clock, a monotonic
// nanosecond clock with a sleep to a deadline on it, and the debug log.
// Two implementations exist: src/platform/sdl (SDL 1.2) and src/platform/headless (in memory).
#pragma once
#include <cstdint>
#include <cstdio>

enum : uint32_t {
    BTN_UP = 1u << 0,
    BTN_LEFT = 1u << 2,
    BTN_DOWN = 1u << 4,
    BTN_RIGHT = 1u << 6,
    BTN_START = 1u << 8,
    BTN_SELECT = 1u << 9,
    BTN_L = 1u << 10,
    BTN_R = 1u << 11,
    BTN_A = 1u << 12,
    BTN_B = 1u << 13,
    BTN_X = 1u << 14,
    BTN_Y = 1u << 15,
    BTN_VOL_DOWN = 1u << 22,
    BTN_VOL_UP = 1u << 23,
};

constexpr int GP2X_SCREEN_W = 320;
constexpr int GP2X_SCREEN_H = 240;

struct gp2x_font {
    int32_t x, y;   // pen position in pixels
    int32_t w;      // advance per character
    int32_t wmask;  // bit of the leftmost glyph pixel (used as 16 bits)
    int32_t h;      // glyph height and line advance (used as 16 bits)
    int32_t fg, bg; // pixel values
    int32_t solid;  // non-zero: clear glyph pixels are painted with bg
    const uint8_t *bitmap;
};

extern gp2x_font gp2x_default_font;
extern const uint8_t gp2x_fontf[2560]; // 256 glyphs x 10 rows, bit 5 leftmost
extern void (*gp2x_printfchar)(gp2x_font *font, unsigned char c);

extern uint16_t *frontscreen; // the surface's own pixels
extern uint16_t *backscreen;  // off-screen buffer of pitch x height bytes
extern uint16_t *gp2x_sdlwrapper_screen_pixels;
extern int gp2x_sdlwrapper_bpp;
constexpr int gp2x_ticks_per_second = 1000;
extern FILE *fdbg;

void gp2x_init(int, int bpp, int, int, int, int, int solid);
void gp2x_deinit();
void gp2x_video_flip();
void gp2x_video_RGB_clearscreen16();
void gp2x_change_res(int w, int h);
uint32_t gp2x_timer_raw();
void gp2x_timer_delay(uint32_t ms);
// A monotonic clock in nanoseconds from an arbitrary origin, and a sleep
// until that clock reaches `deadline` (no sleep when it has already). The
// frame limiter paces the emulation with these two.
uint64_t gp2x_clock_ns();
void gp2x_sleep_until_ns(uint64_t deadline);
int gp2x_printf(gp2x_font *font, int x, int y, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
void gp2x_printfchar15(gp2x_font *font, unsigned char c);
uint32_t gp2x_joystick_read();

// The surface's current pixel memory (front or back buffer) and its pitch in
// bytes. Off-screen drawing points the surface at backscreen, draws, copies
// to frontscreen and points it back.
uint16_t *gp2x_video_pixels();
void gp2x_video_set_pixels(uint16_t *pixels);
int gp2x_video_pitch();

void SysPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void SysMessage(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void DebugLog(const char *file, int line, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
#define DEBUG_LOG(...) DebugLog(__FILE__, __LINE__, __VA_ARGS__)
