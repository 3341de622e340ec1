// The menu's drawing: header lines and the off-screen steps.
#include "shell/menu_parts.h"

#include "shell/gp2x.h"

#include <cstring>

void MenuDrawHeader() {
    gp2x_printf(nullptr, 0, 10, "VIREO 0.1 - PLAYSTATION EMULATOR");
    gp2x_printf(nullptr, 0, 20, "BY THE VIREO DEVELOPERS");
    gp2x_printf(nullptr, 0, 30, "FOR SDL HANDHELDS AND THE DESKTOP");
}

void MenuPresent() {
    // The copy runs only when both buffers exist, and it copies gp2x_video_pitch() times
    // GP2X_SCREEN_H bytes; without either buffer the front is still made current and shown as it
    // stands.
    if (backscreen && frontscreen)
        std::memcpy(frontscreen, backscreen, size_t(gp2x_video_pitch()) * GP2X_SCREEN_H);
    gp2x_video_set_pixels(frontscreen);
    gp2x_video_flip();
}

void MenuShow(int x, int y, const char *text) {
    gp2x_video_set_pixels(frontscreen);
    gp2x_printf(nullptr, x, y, "%s", text);
    gp2x_video_flip();
}

void MenuClearScreen() {
    gp2x_video_set_pixels(frontscreen);
    gp2x_video_RGB_clearscreen16();
    gp2x_video_flip();
}

std::string MenuShortPath(const std::string &path) {
    // The width keeps a path to one line at six pixels per character; for a width of 53, a
    // 60-character path becomes "..." and its last 50 characters, 53 in all.
    constexpr size_t width = GP2X_SCREEN_W / 6;
    if (path.size() <= width) return path;
    return "..." + path.substr(path.size() - (width - 3));
}

void MenuWaitForRelease() {
    // Polls every 20 ms until gp2x_joystick_read reports no button at all.
    while (gp2x_joystick_read() != 0)
        gp2x_timer_delay(20);
}
