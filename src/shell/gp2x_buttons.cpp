// Buttons as one mask: key events set and clear bits; holding START, SELECT,
// L and R across two polls at least a second apart ends the program.
#include "shell/gp2x.h"
#include "shell/gp2x_platform.h"

#include <cstdlib>
#include <cstring>

namespace {

struct KeyButtons {
    int key;
    uint32_t buttons;
};

constexpr KeyButtons kKeys[] = {
    {GP2X_KEY_UP, BTN_UP},       {GP2X_KEY_LEFT, BTN_LEFT},    {GP2X_KEY_DOWN, BTN_DOWN},
    {GP2X_KEY_RIGHT, BTN_RIGHT}, {GP2X_KEY_RETURN, BTN_START}, {GP2X_KEY_ESCAPE, BTN_SELECT},
    {GP2X_KEY_TAB, BTN_L},       {GP2X_KEY_BACKSPACE, BTN_R},  {GP2X_KEY_LCTRL, BTN_A},
    {GP2X_KEY_LALT, BTN_B},      {GP2X_KEY_SPACE, BTN_X},      {GP2X_KEY_LSHIFT, BTN_Y},
    {GP2X_KEY_Q, BTN_VOL_DOWN},  {GP2X_KEY_R, BTN_VOL_UP},     {GP2X_KEY_M, BTN_SELECT | BTN_Y},
};

constexpr uint32_t kQuitChord = BTN_START | BTN_SELECT | BTN_L | BTN_R;

uint32_t keystate; // held buttons, kept between polls
uint8_t quit;      // "Hold to quit" is showing and the chord is still held

// Shows the quit prompt through the back buffer.
void show_quit_prompt() {
    const size_t bytes = size_t(gp2x_video_pitch()) * GP2X_SCREEN_H;
    gp2x_video_set_pixels(backscreen);
    gp2x_video_RGB_clearscreen16();
    gp2x_printf(nullptr, 120, 120, "Hold to quit");
    std::memcpy(frontscreen, backscreen, bytes);
    gp2x_video_set_pixels(frontscreen);
    gp2x_video_flip();
}

} // namespace

uint32_t gp2x_key_buttons(int key) {
    for (const KeyButtons &k : kKeys)
        if (k.key == key) return k.buttons;
    return 0;
}

void gp2x_key_event(int key, bool down) {
    if (key == GP2X_KEY_MENU) {
        if (down) std::exit(0);
        return;
    }
    const uint32_t buttons = gp2x_key_buttons(key);
    keystate = down ? keystate | buttons : keystate & ~buttons;
}

void gp2x_buttons_set(uint32_t mask) {
    keystate = mask;
}

uint32_t gp2x_buttons_settle() {
    if ((keystate & kQuitChord) != kQuitChord) {
        quit = 0;
        return keystate;
    }
    if (quit) std::exit(0);
    show_quit_prompt();
    gp2x_timer_delay(1000);
    quit = 1;
    return keystate;
}

void gp2x_buttons_reset() {
    keystate = 0;
    quit = 0;
}
