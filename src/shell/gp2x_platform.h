// What the two platform implementations (SDL and headless) share behind the
// gp2x interface: key codes, the key-to-button table with the quit chord, and
// the default font's start-up values.
#pragma once
#include <cstdint>

// Keys by their SDL 1.2 numbers, kept as plain ints so that the headless
// platform needs no SDL headers.
constexpr int GP2X_KEY_BACKSPACE = 8;
constexpr int GP2X_KEY_TAB = 9;
constexpr int GP2X_KEY_RETURN = 13;
constexpr int GP2X_KEY_ESCAPE = 27;
constexpr int GP2X_KEY_SPACE = 32;
constexpr int GP2X_KEY_M = 109;
constexpr int GP2X_KEY_Q = 113;
constexpr int GP2X_KEY_R = 114;
constexpr int GP2X_KEY_UP = 273;
constexpr int GP2X_KEY_DOWN = 274;
constexpr int GP2X_KEY_RIGHT = 275;
constexpr int GP2X_KEY_LEFT = 276;
constexpr int GP2X_KEY_LSHIFT = 304;
constexpr int GP2X_KEY_LCTRL = 306;
constexpr int GP2X_KEY_LALT = 308;
constexpr int GP2X_KEY_MENU = 319;

// Buttons a key sets while held (0 for keys without a button).
uint32_t gp2x_key_buttons(int key);

// Applies one key event to the held mask. The menu key going down ends the
// process with status 0.
void gp2x_key_event(int key, bool down);

// Replaces the held mask.
void gp2x_buttons_set(uint32_t mask);

// Ends a poll after its events: handles the quit chord and returns the mask.
uint32_t gp2x_buttons_settle();

// Clears the held mask and the quit latch.
void gp2x_buttons_reset();

// Fills gp2x_default_font with its start-up values.
void gp2x_font_reset(int solid);

// Called with every text gp2x_printf or SysPrintf draws (its start point and
// the formatted text) when set; the headless platform records them.
extern void (*gp2x_text_hook)(int x, int y, const char *text);
