// State files beside their disc image: IMAGE-NNNN.svs, numbered from 1, a
// new save taking the first number with no file.
#include "shell/menu_parts.h"

#include "disc/cdr.h"
#include "disc/savestate.h"
#include "shell/gp2x.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

bool EndsWithNoCase(const std::string &s, const char *end) {
    const size_t n = std::strlen(end);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, end) == 0;
}

bool PathTooLong(const std::string &path) {
    if (path.size() >= PATH_MAX) return true;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash - start > NAME_MAX) return true;
        start = slash + 1;
    }
    return false;
}

std::string StateSlotName(const std::string &image, unsigned n) {
    char number[16];
    std::snprintf(number, sizeof number, "-%04u.svs", n);
    return image + number;
}

bool StateImageOf(const std::string &state, std::string &image) {
    const size_t dash = state.rfind('-');
    if (dash == std::string::npos || dash == 0 || state[dash - 1] == '/') return false;
    const std::string rest = state.substr(dash + 1);
    if (rest.size() <= 4 || !EndsWithNoCase(rest, ".svs")) return false;
    for (size_t i = 0; i + 4 < rest.size(); i++)
        if (rest[i] < '0' || rest[i] > '9') return false;
    image = state.substr(0, dash);
    return true;
}

int FindFreeSlot(const std::string &image, std::string &name) {
    // Numbers past four digits widen the name; the bound only keeps a
    // folder of millions of states from looping for ever.
    constexpr unsigned lastSlot = 999999;
    for (unsigned n = 1; n <= lastSlot; n++) {
        name = StateSlotName(image, n);
        if (PathTooLong(name)) {
            SysPrintf("State name too long:\n%s", MenuShortPath(name).c_str());
            return -1;
        }
        struct stat st;
        if (stat(name.c_str(), &st) == 0) continue;
        if (errno == ENOENT) return 0;
        // Anything else (no permission, a damaged folder) says nothing about
        // whether the slot is in use: never risk writing over a state.
        SysPrintf("Cannot check %s:\n%s", MenuShortPath(name).c_str(), std::strerror(errno));
        return -1;
    }
    SysPrintf("No free state slot for\n%s", MenuShortPath(image).c_str());
    return -1;
}

int MenuSaveState() {
    gp2x_printf(nullptr, 100, 130, "Saving...");
    MenuPresent();
    std::string name;
    const int result =
        packfile && FindFreeSlot(packfile, name) == 0 && SaveState(name.c_str()) == 0 ? 0 : -1;
    MenuShow(100, 140, result == 0 ? "Saved!" : "Error Saving!");
    gp2x_timer_delay(900);
    return result;
}
