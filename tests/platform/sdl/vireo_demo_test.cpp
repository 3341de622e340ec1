// The demo disc played in vireo under SDL's dummy video driver, the way the
// main command starts it with a display: `vireo vireo-demo.bin`, keys
// injected as SDL events at given polls (the same sequence the headless
// end-to-end test scripts, with fast-forward held), the screen saved at three of them and compared
// with the headless test's baselines, the progress found in the card file
// beside the program, and the quit chord to end.
#include "platform/sdl/gp2x_sdl.h"
#include "platform/sdl/inject_key.h"
#include "runner/png_write.h"
#include "shell/gp2x.h"
#include "shell/gp2x_platform.h"
#include "shell/vireo_main.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef VIREO_DEMO_DISC
namespace {

std::string folder; // the program's folder, with the disc and its card

// What happens at a poll: keys go down (and the ones held before come up),
// or the screen is saved under a name.
struct Event {
    int poll;
    std::vector<int> keys;
    const char *shot = nullptr;
};
std::vector<Event> events;
size_t next;
int polls;
std::vector<int> held;

[[noreturn]] void failDemo(const std::string &why) {
    std::fprintf(stderr, "demo failed at poll %d: %s\n", polls, why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void press(int key, bool down) {
    if (!injectKey(key, down)) failDemo("cannot inject a key");
}

// Runs at every poll, before its events are read: the keys of a poll are
// seen by that poll, as the headless runner's script steps are.
void poll() {
    // VOL_UP stays held throughout: the demo runs as fast as it can, and
    // gets no pad button from the key.
    if (polls == 0) press(SDLK_r, true);
    for (; next < events.size() && events[next].poll == polls; next++) {
        const Event &e = events[next];
        if (e.shot) {
            std::string error;
            const std::string path = folder + "/" + e.shot + ".png";
            if (!pngWriteScreen(path.c_str(), frontscreen, error)) failDemo(error);
            continue;
        }
        for (int key : held)
            press(key, false);
        for (int key : e.keys)
            press(key, true);
        held = e.keys;
    }
    if (next == events.size() && polls > events.back().poll + 60)
        failDemo("the program did not end after the quit chord");
    polls++;
}

[[noreturn]] void playDemo(const std::string &disc) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    gp2x_sdl_poll_hook = poll;
    std::string argv0 = folder + "/vireo";
    std::string image = disc;
    char *argv[] = {argv0.data(), image.data(), nullptr};
    vireoMain(2, argv);
    failDemo("the program returned instead of ending with the quit chord");
}

struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

bool readRgb(const std::string &path, Rgb &p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    p.width = int(image.width);
    p.height = int(image.height);
    p.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr)) return true;
    png_image_free(&image);
    return false;
}

// The share of pixels with a channel off by more than 8 (one step of
// VRAM's 5 bits), or 1 when the pictures cannot be compared.
double differing(const std::string &a, const std::string &b) {
    Rgb x, y;
    if (!readRgb(a, x) || !readRgb(b, y) || x.width != y.width || x.height != y.height) return 1;
    size_t n = 0;
    for (size_t i = 0; i < x.pixels.size(); i += 3)
        for (size_t c = 0; c < 3; c++)
            if (std::abs(x.pixels[i + c] - y.pixels[i + c]) > 8) {
                n++;
                break;
            }
    return double(n) / double(size_t(x.width) * x.height);
}

} // namespace

TEST(VireoDemoDeathTest, PlaysTheDemoDiscWithKeys) {
    folder = VIREO_DEMO_FOLDER;
    std::filesystem::remove_all(folder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);

    // As disc_check.cmake scripts it: SELECT+LEFT hides the statistics
    // line, START leaves the title, LEFT turns scene 1 once round, B zooms,
    // X switches to the fog scene, RIGHT+UP turns it, START pauses (and
    // saves). Keys: Escape SELECT, Return START, left Alt B, Space X.
    const int left = SDLK_LEFT, right = SDLK_RIGHT, up = SDLK_UP, start = SDLK_RETURN,
              select = SDLK_ESCAPE, b = SDLK_LALT, x = SDLK_SPACE;
    events = {
        {0, {select, left}},
        {2, {}},
        {175, {}, "title"},
        {200, {start}},
        {202, {}},
        {210, {left}},
        {350, {b}},
        {372, {}},
        {380, {}, "scene"},
        {390, {x}},
        {392, {right, up}},
        {440, {}},
        {460, {start}},
        {462, {}},
        {470, {}, "paused"},
        {471, {SDLK_TAB, SDLK_BACKSPACE, SDLK_LCTRL, SDLK_LALT, SDLK_SPACE, SDLK_LSHIFT}},
    };
    EXPECT_EXIT(playDemo(VIREO_DEMO_DISC), ::testing::ExitedWithCode(0), "");

    for (const char *shot : {"title", "scene", "paused"}) {
        const std::string baseline = std::string(VIREO_DEMO_BASELINES) + "/demo-" + shot + ".png";
        EXPECT_LE(differing(baseline, folder + "/" + shot + ".png"), 0.005) << shot;
    }

    // The progress saved at the pause: card 1 beside the program holds the
    // demo's file with its record (magic "VDEM", version 1, scene 2, best
    // score 100).
    std::ifstream card(folder + "/mcd001.mcr", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(card)), {});
    ASSERT_EQ(bytes.size(), 131072u);
    EXPECT_EQ(std::string(&bytes[128 + 10], 12), "BIVIREO-DEMO");
    const uint8_t expected[] = {'V', 'D', 'E', 'M', 1, 0, 0, 0, 1, 0, 0, 0, 100, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&bytes[8192], expected, sizeof expected), 0);
}
#endif
