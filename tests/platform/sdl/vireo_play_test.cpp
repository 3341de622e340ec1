// The whole program as a player uses it, under SDL's dummy video driver:
// vireo starts on the menu, the player browses to a disc, boots it without
// a BIOS, presses buttons that the game reports, opens the menu, saves a
// state, loads it and quits with the chord. Keys are injected as SDL events
// at each poll; the screen is saved as a picture at every step, in
// vireo-play/shots/ of the test folder.
#include "core/psxmem.h"
#include "platform/sdl/gp2x_sdl.h"
#include "platform/sdl/inject_key.h"
#include "runner/png_write.h"
#include "shell/gp2x.h"
#include "shell/gp2x_platform.h"
#include "shell/vireo_main.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Keys by their SDL numbers (the handheld buttons they give).
constexpr int kDown = SDLK_DOWN, kB = SDLK_LALT, kStart = SDLK_RETURN, kSelect = SDLK_ESCAPE,
              kX = SDLK_SPACE;
const std::vector<int> kQuitChord = {SDLK_TAB,  SDLK_BACKSPACE, SDLK_LCTRL,
                                     SDLK_LALT, SDLK_SPACE,     SDLK_LSHIFT};

// The pad viewer keeps the word it read and its frame count here.
constexpr uint32_t kPadSeen = 0x1fe000;

struct Step {
    const char *name;           // the picture's name, and what failed
    const char *waitText;       // wait until this text has been drawn (or null)
    int waitPad;                // or until the game has read this word (or below)
    std::vector<int> keys;      // then press these together
    const char *file = nullptr; // and check that this file exists (under the folder)
    int hold = 1;               // polls to hold the keys at most
};

std::string folder;             // the program's folder: games/ holds the disc
std::vector<std::string> drawn; // texts drawn since the last press
std::vector<Step> steps;
size_t current;        // the step whose condition is awaited
bool met;              // its condition has been seen
int waited;            // polls spent on it
std::vector<int> held; // keys down now
int heldFor, holdFor;  // polls they have been down, and at most
uint32_t savedFrames;  // the game's frame count when the state was saved

[[noreturn]] void failPlay(const std::string &why) {
    std::fprintf(stderr, "play failed at step %zu (%s): %s\n", current,
                 current < steps.size() ? steps[current].name : "end", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void recordText(int, int, const char *text) {
    drawn.emplace_back(text);
}

void press(int key, bool down) {
    if (!injectKey(key, down)) failPlay("cannot inject a key");
}

uint32_t ram32(uint32_t a) {
    uint32_t v = 0;
    if (psxM) std::memcpy(&v, psxM + a, 4);
    return v;
}

bool conditionMet(const Step &s) {
    if (s.waitText) {
        for (const std::string &t : drawn)
            if (t.find(s.waitText) != std::string::npos) return true;
        return false;
    }
    if (s.waitPad >= 0) return ram32(kPadSeen) == uint32_t(s.waitPad);
    // -1: the state is loaded (a fresh boot would count from 0): the game's
    // frame count is where it was saved; -2: it has gone on from there.
    const uint32_t frames = ram32(kPadSeen + 4);
    return savedFrames && frames >= savedFrames + (s.waitPad == -2 ? 10 : 0);
}

// Runs at every poll of the program, before its events are read. Keys go
// down for a step once its condition has been met, stay down until the next
// step's condition is met or their time is up, and every press is followed
// by a poll with nothing held, so each one is a fresh press.
void poll() {
    if (current >= steps.size()) failPlay("the program did not end after the quit chord");
    met = met || conditionMet(steps[current]);
    if (!held.empty()) {
        if (++heldFor >= holdFor || met) {
            for (int key : held)
                press(key, false);
            held.clear();
        }
        return;
    }
    if (!met) {
        if (++waited > 600) failPlay("waited too long");
        return;
    }
    const Step &s = steps[current];
    std::string error;
    const std::string shot = folder + "/shots/" + s.name + ".png";
    if (!pngWriteScreen(shot.c_str(), frontscreen, error)) failPlay(error);
    if (s.file && access((folder + "/" + s.file).c_str(), F_OK) != 0)
        failPlay(std::string("no file ") + s.file);
    if (!std::strcmp(s.name, "08-saved")) savedFrames = ram32(kPadSeen + 4);
    for (int key : s.keys)
        press(key, true);
    held = s.keys;
    heldFor = 0;
    holdFor = s.hold;
    drawn.clear();
    met = false;
    waited = 0;
    current++;
}

// Starts vireo from the folder, as a player would, with the keys above.
[[noreturn]] void playThrough() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    gp2x_text_hook = recordText;
    gp2x_sdl_poll_hook = poll;
    std::string argv0 = folder + "/vireo";
    char *argv[] = {argv0.data(), nullptr};
    vireoMain(1, argv);
    failPlay("the program returned instead of ending with the quit chord");
}

} // namespace

#ifdef VIREO_PLAY_PAD_DISC
TEST(VireoPlayDeathTest, BrowseBootPlaySaveLoadQuit) {
    // The program's folder, kept in the test folder so that the pictures
    // can be looked at afterwards; made anew each run.
    folder = VIREO_PLAY_FOLDER;
    std::filesystem::remove_all(folder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/games").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/shots").c_str(), 0755), 0);
    {
        std::ifstream in(VIREO_PLAY_PAD_DISC, std::ios::binary);
        std::ofstream out(folder + "/games/PAD.BIN", std::ios::binary);
        out << in.rdbuf();
        ASSERT_TRUE(in && out);
    }

    // Menu rows: main (GRAPHICS, SOUND, FILE, QUIT/RESUME); file (SAVE,
    // LOAD STATE, LOAD A GAME, LOAD A GAME WITHOUT BIOS, Back). Browser rows:
    // "..", then folders, then files.
    steps = {
        {"01-menu", "QUIT TO EMULATOR", -1, {kDown}},
        {"01b", "====> ", -1, {kDown}},
        {"01c", "====> ", -1, {kB}},
        {"02-file-page", "LOAD A GAME WITHOUT BIOS", -1, {kDown}},
        {"02b", "====> ", -1, {kDown}},
        {"02c", "====> ", -1, {kDown}},
        {"02d", "====> ", -1, {kB}},
        {"03-browser", "CHOOSE A GAME OR PRESS L TO EXIT", -1, {kDown}},
        {"03b", "games", -1, {kB}},
        {"04-games-folder", "PAD.BIN", -1, {kDown}},
        {"04b", "PAD.BIN", -1, {kB}},
        {"05-confirm", "ARE YOU SURE YOU WANT TO SELECT...", -1, {kStart}},
        {"06-game", nullptr, 0xffff, {kX}, nullptr, 30},
        {"07-triangle", nullptr, 0xefff, {kStart, kSelect}},
        {"08-menu-over-game", "RESUME EMULATION", -1, {kDown}},
        {"08b", "====> ", -1, {kDown}},
        {"08c", "====> ", -1, {kB}},
        {"08d", "SAVE GAME STATE", -1, {kB}},
        {"08-saved", "Saved!", -1, {kDown}, "games/PAD.BIN-0001.svs"},
        {"09a", "LOAD GAME STATE", -1, {kB}},
        {"09-state-browser", "PAD.BIN-0001.svs", -1, {kB}},
        {"09-confirm", "ARE YOU SURE YOU WANT TO SELECT...", -1, {kStart}},
        {"10-state-loaded", nullptr, -1, {}},
        {"11-game-goes-on", nullptr, -2, kQuitChord},
    };

    EXPECT_EXIT(playThrough(), ::testing::ExitedWithCode(0), "");

    // The pictures a player would have seen, one per step.
    for (const char *shot :
         {"01-menu", "03-browser", "05-confirm", "06-game", "07-triangle", "08-menu-over-game",
          "08-saved", "10-state-loaded", "11-game-goes-on"}) {
        const std::string path = folder + "/shots/" + shot + ".png";
        EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
    }
    EXPECT_EQ(access((folder + "/games/PAD.BIN-0001.svs").c_str(), F_OK), 0);
}
#endif
