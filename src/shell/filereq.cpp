// The game browser's screen and buttons. Each pass polls the buttons, acts,
// and draws the listing off-screen. Directions repeat while held; B, L,
// START and SELECT act only when pressed (not held at the previous poll), so
// a button held over from the menu or the list does nothing by itself.
#include "shell/filereq.h"

#include "disc/disc_boot.h"
#include "shell/config.h"
#include "shell/filereq_list.h"
#include "shell/gp2x.h"
#include "shell/menu_parts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 12;           // rows of the listing on screen
constexpr size_t kDirChars = 38;    // characters of the folder line (x 90 to 318)
constexpr size_t kPathChars = 51;   // characters of the path in the question
constexpr uint32_t kPassMs = 75;    // one pass of the list
constexpr uint32_t kHeldMs = 50;    // added while a navigation button is held
constexpr uint32_t kAskMs = 90;     // one poll of the question
constexpr uint32_t kLeaveMs = 90;   // pause on leaving with L
constexpr uint32_t kErrorMs = 1000; // "Error opening directory" stays this long

constexpr uint32_t kHeldButtons =
    BTN_UP | BTN_LEFT | BTN_DOWN | BTN_RIGHT | BTN_L | BTN_R | BTN_A | BTN_B | BTN_X | BTN_Y;

// The folder last shown; empty until the first call.
std::string cwd;

std::string startDirectory() {
    return FileReqNormalise(gamepath[0] ? gamepath : ".");
}

// Text as it can be drawn: control bytes would move the pen, so they show
// as '?'.
std::string printable(const std::string &s) {
    std::string out = s;
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

std::string tail(const std::string &s, size_t chars) {
    return s.size() > chars ? s.substr(s.size() - chars) : s;
}

void beginFrame() {
    gp2x_video_set_pixels(backscreen);
    gp2x_video_RGB_clearscreen16();
}

// The menu's header lines, and the browser's own.
void drawHeader() {
    MenuDrawHeader();
    gp2x_printf(nullptr, 0, 40, "CHOOSE A GAME OR PRESS L TO EXIT");
}

void present() {
    MenuPresent();
}

void showOpenError(const std::string &dir) {
    beginFrame();
    drawHeader();
    gp2x_printf(nullptr, 0, 60, "Error opening directory");
    gp2x_printf(nullptr, 0, 70, "%s", printable(tail(dir, 53)).c_str());
    present();
    gp2x_timer_delay(kErrorMs);
}

// The listing being shown and the place in it.
struct Browser {
    std::vector<DirItem> items;
    int cursor = 0;
    int first = 0;

    int count() const { return static_cast<int>(items.size()); }

    // Shows dir when it opens; else says so and keeps the current folder.
    bool open(const std::string &dir, const char *ext) {
        std::vector<DirItem> listing;
        if (!FileReqList(dir, ext, listing)) {
            DEBUG_LOG("cannot open directory %s\n", dir.c_str());
            showOpenError(dir);
            return false;
        }
        items = std::move(listing);
        cursor = first = 0;
        cwd = dir;
        return true;
    }

    void down() {
        if (cursor >= count() - 1) return;
        if (++cursor - first >= kRows) ++first;
    }
    void up() {
        if (cursor <= 0) return;
        if (--cursor < first) --first;
    }
    void pageUp() {
        cursor = cursor < 10 ? 0 : cursor - 10;
        if (cursor < first) first = cursor;
    }
    void pageDown() {
        if (items.empty()) return;
        cursor = cursor < count() - 11 ? cursor + 10 : count() - 1;
        if (cursor - first >= kRows) first = cursor - (kRows - 1);
    }

    void draw() const {
        gp2x_printf(nullptr, 90, 90, "%s", printable(tail(cwd, kDirChars)).c_str());
        if (items.empty()) {
            gp2x_printf(nullptr, 150, 100, "NO FILES HERE");
            return;
        }
        for (int row = 0; row < kRows && first + row < count(); ++row) {
            const DirItem &item = items[size_t(first + row)];
            const int y = 100 + 10 * row;
            if (first + row == cursor) gp2x_printf(nullptr, 90, y, "======>");
            if (item.type == 0) gp2x_printf(nullptr, 90, y, "DIR ");
            // Whole names: the renderer drops the pixels past the right edge.
            gp2x_printf(nullptr, 150, y, "%s", printable(item.name).c_str());
        }
    }
};

// Asks whether to take path. START (pressed after the question appears)
// answers yes, SELECT no. held is the mask of the pass that asked.
bool confirm(const std::string &path, uint32_t held) {
    beginFrame();
    gp2x_printf(nullptr, 10, 120, "ARE YOU SURE YOU WANT TO SELECT...");
    gp2x_printf(nullptr, 10, 130, "%s", printable(tail(path, kPathChars)).c_str());
    gp2x_printf(nullptr, 10, 140, "PRESS START FOR YES OR SELECT FOR NO");
    present();
    for (;;) {
        const uint32_t b = gp2x_joystick_read();
        const uint32_t pressed = b & ~held;
        held = b;
        if (pressed & BTN_SELECT) return false;
        if (pressed & BTN_START) return true;
        gp2x_timer_delay(kAskMs);
    }
}

char *choose(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::snprintf(CdromLabel, sizeof CdromLabel, "%10.10s", name.c_str());
    char *out = static_cast<char *>(std::malloc(path.size() + 1));
    if (out) std::memcpy(out, path.c_str(), path.size() + 1);
    return out;
}

} // namespace

char *FileReq(const char *dir, const char *ext) {
    if (cwd.empty()) cwd = startDirectory();
    Browser browser;
    if (!browser.open(dir ? FileReqNormalise(dir) : cwd, ext)) {
        // A remembered folder that has gone away is forgotten, so that the
        // next call starts in the program's folder instead of failing again.
        if (!dir) cwd = startDirectory();
        return nullptr;
    }

    bool first = true;
    uint32_t held = 0;
    for (;;) {
        beginFrame();
        const uint32_t b = gp2x_joystick_read();
        const uint32_t pressed = first ? 0 : b & ~held;
        held = b;
        first = false;
        drawHeader();

        if (pressed & BTN_L) {
            gp2x_video_set_pixels(frontscreen);
            gp2x_timer_delay(kLeaveMs);
            return nullptr;
        }
        if ((pressed & BTN_B) && !browser.items.empty()) {
            // B is taken before the directions so that a press made while a
            // direction is held is not lost.
            const DirItem &item = browser.items[size_t(browser.cursor)];
            if (item.type != 0) {
                const std::string path = FileReqJoin(cwd, item.name);
                if (!confirm(path, b)) return nullptr;
                return choose(path);
            }
            if (!browser.open(FileReqNormalise(FileReqJoin(cwd, item.name)), ext)) {
                // The error screen took the back buffer: draw this pass again.
                beginFrame();
                drawHeader();
            }
        } else if (b & BTN_DOWN) {
            browser.down();
        } else if (b & BTN_UP) {
            browser.up();
        } else if (b & BTN_LEFT) {
            browser.pageUp();
        } else if (b & BTN_RIGHT) {
            browser.pageDown();
        }

        browser.draw();
        present();
        gp2x_timer_delay(kPassMs);
        if (b & kHeldButtons) gp2x_timer_delay(kHeldMs);
    }
}
