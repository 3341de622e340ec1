#include "shell/input.h"

#include "core/pad.h"
#include "core/psxcounters.h"
#include "core/r3000a.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_limiter.h"
#include "shell/components.h"
#include "shell/config.h"
#include "shell/gp2x.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

uint8_t vireo_menu_request;

namespace {

constexpr uint32_t kQuitChord = BTN_L | BTN_R | BTN_A | BTN_B | BTN_X | BTN_Y;
constexpr uint32_t kMenuChord = BTN_START | BTN_SELECT;
constexpr uint32_t kShoulders = BTN_L | BTN_R;

// Pad bits (active-low in keystate).
enum : uint32_t {
    PAD_SELECT = 1u << 0,
    PAD_START = 1u << 3,
    PAD_UP = 1u << 4,
    PAD_RIGHT = 1u << 5,
    PAD_DOWN = 1u << 6,
    PAD_LEFT = 1u << 7,
    PAD_L2 = 1u << 8,
    PAD_R2 = 1u << 9,
    PAD_L1 = 1u << 10,
    PAD_R1 = 1u << 11,
    PAD_TRIANGLE = 1u << 12,
    PAD_CIRCLE = 1u << 13,
    PAD_CROSS = 1u << 14,
    PAD_SQUARE = 1u << 15,
};

// The menu chord as it stood at the previous poll: the menu opens on the
// press, so a chord still held when the game resumes cannot reopen it.
bool menuChordBefore;

bool held(uint32_t b, uint32_t buttons) {
    return (b & buttons) == buttons;
}

// START+SELECT (unless L and R make it the platform's quit chord) or
// VOL_DOWN.
bool menuChord(uint32_t b) {
    return (held(b, kMenuChord) && !held(b, kShoulders)) || (b & BTN_VOL_DOWN);
}

// A hot key's message at the top of the screen, shown for a quarter of a
// second; the wait also paces repeats while the keys stay held.
void hotKeyMessage(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void hotKeyMessage(const char *fmt, ...) {
    char text[64];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    gp2x_printf(nullptr, 0, 8, "%s", text);
    gp2x_video_flip();
    gp2x_timer_delay(250);
}

void clockMessage() {
    psxClockUpdate();
    hotKeyMessage("PSX CLOCK %u %%            ", PsxClockMult);
}

// Moves the frame-skip index one step within the tables; at either end
// nothing happens and nothing is shown.
void frameSkipStep(int step) {
    const int next = skipValue + step;
    if (next < 0 || next > 8) return;
    skipValue = next;
    skipCount = skipCountTable[skipValue];
    skipRate = skipRateTable[skipValue];
    hotKeyMessage("Frameskip %d/%d           ", skipCount, skipRate);
}

} // namespace

void UpdateInputKeys() {
    const uint32_t b = gp2x_joystick_read();
    // VOL_UP held runs the game unlimited; it presses no pad button.
    gpuFastForward = (b & BTN_VOL_UP) != 0;

    if (held(b, kQuitChord)) {
        psxShutdown();
        CloseComponents();
        std::exit(0);
    }

    // The menu opens over the game once Execute has returned; the pad word
    // of this frame is still worked out from the same buttons.
    uint32_t pad = 0xffff;
    const bool chord = menuChord(b);
    if (chord) {
        if (!menuChordBefore && vireo_emulating) {
            vireo_menu_request = 1;
            psxExecuteStop = 1;
        }
    } else if (b & BTN_Y) {
        pad &= ~PAD_SQUARE;
    }
    menuChordBefore = chord;

    const bool select = b & BTN_SELECT;
    if (select && (b & BTN_X)) {
        if (PsxClockMult < 400) PsxClockMult += 10;
        clockMessage();
    }
    if (select && (b & BTN_Y)) {
        // Steps of 10 down to 0; a value below 10 stops at 0 instead of
        // wrapping round.
        if (PsxClockMult >= 3) PsxClockMult = PsxClockMult >= 10 ? PsxClockMult - 10 : 0;
        clockMessage();
    }
    if (select && (b & BTN_DOWN)) {
        if (PsxCycleMult >= 2) PsxCycleMult--;
        hotKeyMessage("PSX CYCLE %u               ", PsxCycleMult);
    }
    if (held(b, BTN_R | BTN_START | BTN_UP)) {
        if (PsxCycleMult < 10) PsxCycleMult++;
        hotKeyMessage("PSX CYCLE %u               ", PsxCycleMult);
    }
    if (select && (b & BTN_B)) frameSkipStep(-1);
    if (select && (b & BTN_A)) frameSkipStep(1);

    if (b & BTN_B) pad &= ~PAD_CROSS;
    if (b & BTN_A) pad &= ~PAD_CIRCLE;
    if (b & BTN_LEFT) {
        if (select)
            displayFrameInfo = 0;
        else
            pad &= ~PAD_LEFT;
    }
    if (b & BTN_RIGHT) {
        if (select)
            displayFrameInfo = 1;
        else
            pad &= ~PAD_RIGHT;
    }
    if (b & BTN_L) pad &= ~(select ? PAD_L2 : PAD_L1);
    if (b & BTN_R) pad &= ~(select ? PAD_R2 : PAD_R1);
    if (b & BTN_UP) pad &= ~PAD_UP;
    if (b & BTN_DOWN) pad &= ~PAD_DOWN;
    if (b & BTN_START) pad &= ~(select ? PAD_SELECT : PAD_START);
    if (b & BTN_X) pad &= ~PAD_TRIANGLE;

    keystate = pad;
}
