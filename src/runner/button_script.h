// Scripted buttons for headless runs: a list of FRAME:BUTTONS steps such as
// "120:START,180:,200:UP+B". From poll FRAME on, the named handheld buttons
// are held (none for an empty list) until the next step. Polls are counted
// from 0: one per emulated frame while a game runs, one per pass while the
// menu or the browser is up.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The highest frame a step may name: the script is expanded to one mask per
// poll, so this bounds its size (about 4.6 hours at 60 frames a second).
constexpr uint32_t BUTTON_SCRIPT_MAX_FRAME = 1000000;

// The handheld button (BTN_*) of a name as the README's table gives it: UP,
// DOWN, LEFT, RIGHT, START, SELECT, L, R, A, B, X, Y, VOL_DOWN, VOL_UP, in
// any case; 0 for an unknown name.
uint32_t buttonByName(std::string_view name);

// Parses script into the mask of every poll from 0 up to the last step's
// frame (0 before the first step). Steps are separated by commas, each a
// decimal frame, a colon, and button names joined by '+'; frames strictly
// increase. Returns false with error naming the bad step and why, leaving
// masks empty.
bool buttonScriptParse(std::string_view script, std::vector<uint32_t> &masks, std::string &error);
