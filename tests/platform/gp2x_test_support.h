// Helpers for the platform-layer tests of both implementations: the key
// table as the handheld maps it, and a reference picture of the screen
// painted from the glyph table's bits.
#pragma once
#include "shell/gp2x.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

struct KeyCase {
    const char *name;
    int key; // SDL 1.2 key number
    uint32_t buttons;
};

inline constexpr KeyCase kKeyCases[] = {
    {"up", 273, 0x000001},        {"left", 276, 0x000004},
    {"down", 274, 0x000010},      {"right", 275, 0x000040},
    {"return", 13, 0x000100},     {"escape", 27, 0x000200},
    {"tab", 9, 0x000400},         {"backspace", 8, 0x000800},
    {"left ctrl", 306, 0x001000}, {"left alt", 308, 0x002000},
    {"space", 32, 0x004000},      {"left shift", 304, 0x008000},
    {"q", 113, 0x400000},         {"r", 114, 0x800000},
    {"m", 109, 0x008200},         {"a", 97, 0},
    {"right shift", 303, 0},      {"right ctrl", 305, 0},
};

// START, SELECT, L and R by their keys.
inline constexpr int kChordKeys[] = {13, 27, 9, 8};
constexpr int kMenuKey = 319;

constexpr int kW = GP2X_SCREEN_W;
constexpr int kH = GP2X_SCREEN_H;

// The screen as it should look.
struct Picture {
    std::vector<uint16_t> px;
    explicit Picture(uint16_t fill) : px(size_t(kW) * kH, fill) {}

    // Paints glyph c with its top-left at (x, y); pixels off the screen are
    // dropped, clear pixels take bg when solid and stay otherwise.
    void glyph(unsigned char c, int x, int y, uint16_t fg, uint16_t bg, bool solid) {
        for (int row = 0; row < 10; ++row)
            for (int col = 0; col < 6; ++col) {
                const int px_x = x + col, px_y = y + row;
                if (px_x < 0 || px_x >= kW || px_y < 0 || px_y >= kH) continue;
                const bool on = gp2x_fontf[c * 10 + row] & (0x20 >> col);
                if (on || solid) px[size_t(px_y) * kW + px_x] = on ? fg : bg;
            }
    }
};

inline void fill_screen(uint16_t value) {
    uint16_t *pixels = gp2x_video_pixels();
    const int stride = gp2x_video_pitch() / 2;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            pixels[y * stride + x] = value;
}

// Compares the surface's current pixels with a picture, naming the first
// wrong pixel.
inline ::testing::AssertionResult screen_is(const Picture &want) {
    const uint16_t *pixels = gp2x_video_pixels();
    const int stride = gp2x_video_pitch() / 2;
    int wrong = 0, first_x = 0, first_y = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (pixels[y * stride + x] != want.px[size_t(y) * kW + x] && wrong++ == 0) {
                first_x = x;
                first_y = y;
            }
    if (!wrong) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << wrong << " pixels differ, first at (" << first_x << ", " << first_y << "): 0x"
           << std::hex << pixels[first_y * stride + first_x] << " instead of 0x"
           << want.px[size_t(first_y) * kW + first_x];
}

// Marks a stretch of a test in which no poll may end the program. Ending
// with status 0 there would pass for a clean run, so the process fails
// instead. Death-test statements must not run inside one.
inline bool must_return = false;

inline void fail_if_ended_early() {
    if (!must_return) return;
    std::fputs("the program ended where a poll had to return\n", stderr);
    std::_Exit(99);
}

struct MustReturn {
    MustReturn() {
        static const int hooked = std::atexit(fail_if_ended_early);
        (void)hooked;
        must_return = true;
    }
    ~MustReturn() { must_return = false; }
    MustReturn(const MustReturn &) = delete;
    MustReturn &operator=(const MustReturn &) = delete;
};
