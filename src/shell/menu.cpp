// The menu: four pages of options and file actions, drawn off-screen and
// driven by the buttons, one pass about every 90 ms.
#include "shell/menu.h"
#include "shell/menu_parts.h"

#include "core/psxcounters.h"
#include "disc/cdrom.h"
#include "gpu/gpu.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_prim.h"
#include "shell/config.h"
#include "shell/filereq.h"
#include "shell/gp2x.h"

#include <cstdlib>

namespace {

// Order matters: MAIN's cursor 0 to 2 plus one gives GRAPHICS, SOUND and FILES, and the value
// indexes lastItem.
enum Page { MAIN, GRAPHICS, SOUND, FILES };
// Highest cursor row per page: four rows on MAIN, seventeen on GRAPHICS, two on SOUND, five on
// FILES.
constexpr int lastItem[] = {3, 16, 1, 4};

// While any of these is held a pass waits 140 ms instead of 90, slowing the repeat.
constexpr uint32_t NAVIGATION =
    BTN_UP | BTN_LEFT | BTN_DOWN | BTN_RIGHT | BTN_L | BTN_R | BTN_A | BTN_B | BTN_X | BTN_Y;

struct Menu {
    Page page = MAIN;
    int cursor = 0;
    uint32_t held = 0;       // this pass's buttons
    uint32_t pressed = 0;    // held now and not at the previous poll
    uint32_t previous = ~0u; // buttons held on entry act only once released

    // LEFT and RIGHT read held buttons, so they act on every pass while held; B reads pressed, so
    // it acts once per press.
    bool left() const { return held & BTN_LEFT; }
    bool right() const { return held & BTN_RIGHT; }
    bool b() const { return pressed & BTN_B; }
    // A page change always starts at its first row.
    void go(Page p) {
        page = p;
        cursor = 0;
    }
};

const char *onOff(int value) {
    return value ? "ON" : "OFF";
}

// Rows are 10 pixels apart from y 50: row 3 is drawn at y 80.
void item(int x, int index, const char *fmt, const char *value) {
    gp2x_printf(nullptr, x, 50 + 10 * index, fmt, value);
}

// A graphics item: its label padded to 25 columns and its value.
void graphicsValue(int index, const char *label, const char *value) {
    // At 6 pixels a column the value starts 150 pixels in, at x 230.
    gp2x_printf(nullptr, 80, 50 + 10 * index, "%-25s%s", label, value);
}

// A graphics switch: ON/OFF.
void graphicsSwitch(int index, const char *label, uint8_t value) {
    graphicsValue(index, label, onOff(value));
}

void toggle(uint8_t &value) {
    value = !value;
}

// index must lie in 0 to 8, the range graphicsAct keeps.
void setFrameSkip(int index) {
    skipValue = index;
    skipCount = skipCountTable[index];
    skipRate = skipRateTable[index];
}

enum Action { NONE, SAVE, LOAD_STATE, LOAD_GAME, LOAD_GAME_HLE, LEAVE };

// ---- acting on this pass's buttons ----

void graphicsAct(Menu &m) {
    // Held LEFT or RIGHT flips a switch on every pass, so holding one makes it alternate; rows 2
    // and 5 take B only.
    const bool step = m.b() || m.left() || m.right();
    switch (m.cursor) {
    case 0:
        if (step) toggle(displayFrameInfo);
        break;
    case 1:
        if (step) toggle(displayGpuStats);
        break;
    case 2:
        if (m.b()) toggle(displayVideoMemory);
        break;
    case 3:
        if (step) toggle(activeNullGPU);
        break;
    case 4:
        // Interlace count stays within 0 to 7, frame skip within 0 to 8 and the cycle multiplier
        // within 1 to 10, the same bounds as its hot keys.
        if (m.left() && linesInterlace_user > 0) linesInterlace_user--;
        if (m.right() && linesInterlace_user < 7) linesInterlace_user++;
        break;
    case 5:
        if (m.b()) toggle(enableFrameLimit);
        break;
    case 6:
        if (m.left() && skipValue > 0) setFrameSkip(skipValue - 1);
        if (m.right() && skipValue < 8) setFrameSkip(skipValue + 1);
        break;
    case 7:
        if (step) toggle(enableAbbeyHack);
        break;
    case 8:
        if (step) toggle(enableDithering);
        break;
    case 9:
        if (m.left() && PsxCycleMult >= 2) PsxCycleMult--;
        if (m.right() && PsxCycleMult < 10) PsxCycleMult++;
        break;
    case 10:
        if (step) toggle(hardframeskip_line);
        break;
    case 11:
        if (step) toggle(hardframeskip_poly);
        break;
    case 12:
        if (step) toggle(hardframeskip_sprite);
        break;
    case 13:
        if (step) toggle(hardframeskip_image);
        break;
    case 14:
        if (step) toggle(hardframeskip_blit);
        break;
    case 15:
        if (step) toggle(use_wall_clock_time);
        break;
    case 16:
        if (m.b()) m.go(MAIN);
        break;
    }
}

Action act(Menu &m, bool game) {
    const bool l = m.pressed & BTN_L;
    switch (m.page) {
    case MAIN:
        if (m.b() && m.cursor < 3) m.go(Page(m.cursor + 1));
        // L leaves only over a game; without one the fourth row is the only way out.
        if ((m.b() && m.cursor == 3) || (game && l)) return LEAVE;
        break;
    case GRAPHICS: graphicsAct(m); break;
    case SOUND:
        // Sound mute flips on a B press or on every pass LEFT or RIGHT is held.
        if (m.cursor == 0 && (m.b() || m.left() || m.right())) iSoundMuted = !iSoundMuted;
        if ((m.cursor == 1 && m.b()) || l) m.go(MAIN);
        break;
    case FILES:
        if ((m.cursor == 4 && m.b()) || l) m.go(MAIN);
        if (!m.b()) break;
        if (m.cursor == 0 && game) return SAVE; // nothing to save without a game
        // Loading a state or a game is offered with or without a running game.
        if (m.cursor == 1) return LOAD_STATE;
        if (m.cursor == 2) return LOAD_GAME;
        if (m.cursor == 3) return LOAD_GAME_HLE;
        break;
    }
    return NONE;
}

// ---- drawing the page ----

void graphicsDraw() {
    graphicsSwitch(0, "Show FPS", displayFrameInfo);
    graphicsSwitch(1, "Show GPU Stats", displayGpuStats);
    graphicsSwitch(2, "Display Video Memory", displayVideoMemory);
    graphicsSwitch(3, "Set NULL GPU", activeNullGPU);
    // Numeric rows are printed directly at the y of their row index: 90 is row 4, 110 row 6, 140
    // row 9.
    gp2x_printf(nullptr, 80, 90, "%-25s%d", "Interlace Count", linesInterlace_user);
    graphicsSwitch(5, "Frame Limit", enableFrameLimit);
    gp2x_printf(nullptr, 80, 110, "%-25s%d/%d", "Frame Skip", skipCount, skipRate);
    graphicsSwitch(7, "Abe's Oddysee Fix", enableAbbeyHack);
    // A switch whose "on" dithers only where the game asks for it.
    graphicsValue(8, "Dithering", enableDithering ? "GAME SETTING" : "OFF");
    gp2x_printf(nullptr, 80, 140, "%-25s%u", "Cycle Multiplier", unsigned(PsxCycleMult));
    graphicsSwitch(10, "Frameskip: Line", hardframeskip_line);
    graphicsSwitch(11, "Frameskip: Poly", hardframeskip_poly);
    graphicsSwitch(12, "Frameskip: Sprite", hardframeskip_sprite);
    graphicsSwitch(13, "Frameskip: Image", hardframeskip_image);
    graphicsSwitch(14, "Frameskip: Blit", hardframeskip_blit);
    graphicsSwitch(15, "Wall Clock Timing", use_wall_clock_time);
    item(80, 16, "%s", "<=  Back");
}

void draw(const Menu &m, bool game) {
    switch (m.page) {
    case MAIN:
        item(100, 0, "%s", "GRAPHICS OPTIONS");
        item(100, 1, "%s", "SOUND OPTIONS");
        item(100, 2, "%s", "FILE OPTIONS");
        // Either label leaves the menu; SelectGame then returns 0.
        item(100, 3, "%s", game ? "RESUME EMULATION" : "QUIT TO EMULATOR");
        break;
    case GRAPHICS: graphicsDraw(); break;
    case SOUND:
        item(100, 0, "SOUND IS %s", iSoundMuted ? "OFF" : "ON");
        item(100, 1, "%s", "<=  Back");
        break;
    case FILES:
        item(100, 0, "%s", "SAVE GAME STATE");
        item(100, 1, "%s", "LOAD GAME STATE");
        item(100, 2, "%s", "LOAD A GAME");
        item(100, 3, "%s", "LOAD A GAME WITHOUT BIOS");
        item(100, 4, "%s", "<=  Back");
        break;
    }
}

} // namespace

// Runs until the menu is left (0) or a file is booted (1); a browser left without a choice, or a
// failed boot, returns to the page it came from.
int SelectGame() {
    Menu m;
    for (;;) {
        gp2x_video_set_pixels(backscreen);
        gp2x_video_RGB_clearscreen16();
        MenuDrawHeader();
        m.held = gp2x_joystick_read();
        // An edge detector: previous starts as all ones, so a button held on entry gives no press
        // until released and pressed again.
        m.pressed = m.held & ~m.previous;
        m.previous = m.held;
        // The arrow is drawn before this pass's UP or DOWN step, at the row the cursor had coming
        // in.
        gp2x_printf(nullptr, 10, 50 + 10 * m.cursor, "====> ");

        // UP and DOWN repeat every pass while held, clamped to 0 and the page's last row.
        if ((m.held & BTN_UP) && m.cursor > 0) m.cursor--;
        if ((m.held & BTN_DOWN) && m.cursor < lastItem[m.page]) m.cursor++;

        // The page is drawn as the buttons left it; saving writes over it,
        // the browser replaces it.
        const bool game = vireo_emulating;
        const Action action = act(m, game);
        draw(m, game);

        if (action == LEAVE) {
            MenuClearScreen();
            // Only over a game is the release awaited before it resumes.
            if (game) MenuWaitForRelease();
            return 0;
        }
        if (action == SAVE) MenuSaveState();
        if (action == LOAD_STATE || action == LOAD_GAME || action == LOAD_GAME_HLE) {
            gp2x_timer_delay(500);
            // A state is picked among .svs files only, and that browser cannot change folder;
            // games use the full listing.
            char *path = FileReq(nullptr, action == LOAD_STATE ? ".svs" : nullptr);
            // The BIOS mode is the chosen file's: nothing changes when the
            // browser is left without a choice.
            const int booted = path && BootGameAs(path, action == LOAD_GAME_HLE ? 1
                                                        : action == LOAD_GAME   ? 0
                                                                                : Config.hleBios);
            std::free(path);
            if (booted) return 1;
            // Buttons still held from the browser or the boot act only once
            // released.
            m.previous = ~0u;
            // Skips the present and the delay: the next pass redraws from scratch.
            continue;
        }

        MenuPresent();
        gp2x_timer_delay(90);
        if (m.held & NAVIGATION) gp2x_timer_delay(50);
    }
}
