/*
 * Expands a button script into one button mask per poll. buttonScriptParse cuts the script at
 * commas, reads each step's frame with parseFrame, and reads its '+'-joined names with
 * parseButtons, which looks up each name in kButtons through buttonByName and sameName. Polls
 * between two steps repeat the earlier step's mask. The result reaches the caller's vector only
 * after every step has parsed.
 */
#include "runner/button_script.h"

#include "shell/gp2x.h"

#include <cctype>

namespace {

struct ButtonName {
    const char *name;
    uint32_t button;
};

// The names are upper case because sameName upper-cases only the text it is given.
constexpr ButtonName kButtons[] = {
    {"UP", BTN_UP},
    {"DOWN", BTN_DOWN},
    {"LEFT", BTN_LEFT},
    {"RIGHT", BTN_RIGHT},
    {"START", BTN_START},
    {"SELECT", BTN_SELECT},
    {"L", BTN_L},
    {"R", BTN_R},
    {"A", BTN_A},
    {"B", BTN_B},
    {"X", BTN_X},
    {"Y", BTN_Y},
    {"VOL_DOWN", BTN_VOL_DOWN},
    {"VOL_UP", BTN_VOL_UP},
};

// True when a equals b, ignoring a's case; a prefix fails, so "L" against "LEFT" stops with b[1]
// not NUL.
bool sameName(std::string_view a, const char *b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; i++)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return i == a.size() && !b[i];
}

// A decimal frame number no greater than the limit.
bool parseFrame(std::string_view text, uint32_t &frame) {
    // Without this check an empty frame would read as 0.
    if (text.empty()) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint32_t(c - '0');
        // Checked after each digit, so the value never grows beyond one digit past the limit:
        // "1000001" fails on its last digit. Leading zeros pass, so "007" is 7.
        if (value > BUTTON_SCRIPT_MAX_FRAME) return false;
    }
    frame = static_cast<uint32_t>(value);
    return true;
}

// Parses "NAME+NAME..." (or nothing) into a mask; on failure names the
// culprit in why.
bool parseButtons(std::string_view text, uint32_t &mask, std::string &why) {
    mask = 0;
    // An empty list releases every button.
    if (text.empty()) return true;
    for (;;) {
        const size_t plus = text.find('+');
        const std::string_view name = text.substr(0, plus);
        // Catches "A+", "+B" and "A++B".
        if (name.empty()) {
            why = "empty button name";
            return false;
        }
        const uint32_t button = buttonByName(name);
        if (!button) {
            why = "unknown button '" + std::string(name) + "'";
            return false;
        }
        mask |= button;
        if (plus == std::string_view::npos) return true;
        text.remove_prefix(plus + 1);
    }
}

} // namespace

uint32_t buttonByName(std::string_view name) {
    for (const ButtonName &b : kButtons)
        if (sameName(name, b.name)) return b.button;
    return 0;
}

bool buttonScriptParse(std::string_view script, std::vector<uint32_t> &masks, std::string &error) {
    masks.clear();
    std::vector<uint32_t> out;
    uint32_t mask = 0; // held from the previous step on
    size_t number = 0;
    for (;;) {
        number++;
        const size_t comma = script.find(',');
        const std::string_view step = script.substr(0, comma);
        auto bad = [&](const std::string &why) {
            error = "bad button step " + std::to_string(number) + " '" + std::string(step) +
                    "': " + why;
            return false;
        };
        // Also rejects an empty script and a trailing comma.
        if (step.empty()) return bad("empty step");
        const size_t colon = step.find(':');
        if (colon == std::string_view::npos) return bad("no ':' between frame and buttons");
        uint32_t frame;
        if (!parseFrame(step.substr(0, colon), frame))
            return bad("frame is not a number from 0 to " +
                       std::to_string(BUTTON_SCRIPT_MAX_FRAME));
        // out.size() is one past the previous step's frame: after "120:START" it is 121, so a next
        // frame of 120 fails.
        if (!out.empty() && frame < out.size())
            return bad("frame " + std::to_string(frame) + " does not come after frame " +
                       std::to_string(out.size() - 1));
        uint32_t buttons;
        std::string why;
        if (!parseButtons(step.substr(colon + 1), buttons, why)) return bad(why);
        // Fills the gap with the previous mask. For "120:START,180:", the first step gives 120
        // zeros and then START; the second fills polls 121 to 179 with START and puts 0 at 180.
        out.resize(frame, mask);
        out.push_back(buttons);
        mask = buttons;
        if (comma == std::string_view::npos) break;
        script.remove_prefix(comma + 1);
    }
    // masks was cleared on entry, so an earlier failure return leaves it empty.
    masks = std::move(out);
    return true;
}
