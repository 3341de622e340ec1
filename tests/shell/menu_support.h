// Driving the menu through the headless platform: button scripts of one mask
// per pass, the texts the menu drew, and a guard that turns a menu that never
// returns into a test failure.
#pragma once
#include "platform/headless/headless.h"
#include "shell/config.h"
#include "shell/gp2x.h"
#include "shell/menu.h"
#include "shell/menu_parts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace menutest {

// Thrown from the flip hook when the menu runs far longer than any script.
struct MenuStuck {};

inline uint32_t flipsLeft;
inline void guardFlip(const uint16_t *) {
    if (flipsLeft == 0) throw MenuStuck{};
    --flipsLeft;
}

// One mask per poll; taps are a press and a release.
struct Keys {
    std::vector<uint32_t> masks;
    Keys &hold(uint32_t mask, int passes = 1) {
        masks.insert(masks.end(), passes, mask);
        return *this;
    }
    Keys &tap(uint32_t mask, int times = 1) {
        for (int i = 0; i < times; i++)
            hold(mask).hold(0);
        return *this;
    }
    Keys &idle(int passes = 1) { return hold(0, passes); }
    // From the main page, cursor at `from`: down to the last item and B.
    Keys &leave(int from = 0) { return tap(BTN_DOWN, 3 - from).tap(BTN_B); }
};

// Runs SelectGame on the script; fails the test (and returns -1) when it
// does not return within a generous number of passes.
inline int runMenu(const Keys &keys) {
    headless_clear_record();
    headless_script_buttons(keys.masks.data(), keys.masks.size());
    flipsLeft = static_cast<uint32_t>(keys.masks.size()) * 4 + 64;
    headless_on_flip(guardFlip);
    int result = -1;
    try {
        result = SelectGame();
    } catch (const MenuStuck &) {
        ADD_FAILURE() << "the menu did not return";
    }
    headless_on_flip(nullptr);
    return result;
}

// Texts drawn at (x, y), in order.
inline std::vector<std::string> textsAt(int x, int y) {
    std::vector<std::string> out;
    for (const HeadlessText &t : headless_texts())
        if (t.x == x && t.y == y) out.push_back(t.text);
    return out;
}
inline std::string lastTextAt(int x, int y) {
    const auto all = textsAt(x, y);
    return all.empty() ? "" : all.back();
}
// Whether any text drawn contains part.
inline bool shown(const std::string &part) {
    for (const HeadlessText &t : headless_texts())
        if (t.text.find(part) != std::string::npos) return true;
    return false;
}

// A fresh platform and configuration with no game loaded.
class MenuTest : public testing::Test {
  protected:
    void SetUp() override {
        gp2x_init(900, 16, 11025, 16, 1, 60, 1);
        ConfigDefaults();
        vireo_emulating = 0;
    }
    void TearDown() override {
        MenuShutDownMachine();
        headless_script_buttons(nullptr, 0);
    }
};

} // namespace menutest
