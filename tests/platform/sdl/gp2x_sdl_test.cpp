// The platform layer on SDL 1.2, under SDL's dummy video and audio drivers,
// run in a fresh temporary directory so that debug.txt lands there.
#include "platform/gp2x_test_support.h"
#include "platform/sdl/gp2x_sdl.h"
#include "platform/sdl/inject_key.h"
#include "shell/gp2x.h"
#include "shell/gp2x_platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Dummy drivers and a fresh temporary working directory are set before any test starts SDL, so the
// debug.txt that start-up opens relative to the working directory lands there. TearDown removes
// it, then the start-up failure test's folder and log, then the directory.
struct SdlEnvironment : ::testing::Environment {
    std::string dir;
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        char tmpl[] = "/tmp/vireo-sdl-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        std::remove("init-failure/debug.txt");
        rmdir("init-failure");
        std::remove("debug.txt");
        rmdir(dir.c_str());
    }
};

// Registering at namespace scope makes the environment exist before any test runs; googletest owns
// the object.
[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new SdlEnvironment);

// A missing file reads as an empty string.
std::string read_file(const char *path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// SDL starts once per process. Each later test drains queued SDL events and resets the buttons and
// the font (solid). It then points drawing at the front buffer and paints it black, the clean
// state the shared tests expect.
struct Gp2xTest : ::testing::Test {
    void SetUp() override {
        static bool up = false;
        if (!up) gp2x_init(900, 16, 11025, 16, 1, 60, 1);
        up = true;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        gp2x_buttons_reset();
        gp2x_font_reset(1);
        gp2x_video_set_pixels(frontscreen);
        fill_screen(0);
    }
};

static void inject_key(int key, bool down) {
    ASSERT_TRUE(injectKey(key, down));
}

static void inject_quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

#include "platform/gp2x_shared_tests.h"

TEST_F(Gp2xTest, StartUpOpensTheScreenTheLogAndTheBuffers) {
    SDL_Surface *screen = gp2x_sdlwrapper_screen;
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 320);
    EXPECT_EQ(screen->h, 240);
    EXPECT_EQ(screen->format->BitsPerPixel, 16);
    EXPECT_EQ(gp2x_video_pitch(), screen->pitch);
    EXPECT_EQ(gp2x_sdlwrapper_bpp, 16);
    EXPECT_EQ(frontscreen, screen->pixels);
    EXPECT_EQ(gp2x_sdlwrapper_screen_pixels, frontscreen);
    EXPECT_NE(backscreen, nullptr);
    EXPECT_NE(backscreen, frontscreen);
    char *title = nullptr, *icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "vireo - SDL Version");
    EXPECT_STREQ(icon, "vireo");
    EXPECT_EQ(gp2x_printfchar, &gp2x_printfchar15);
    EXPECT_EQ(gp2x_default_font.solid, 1);
    EXPECT_NE(fdbg, nullptr);
    EXPECT_EQ(access("debug.txt", F_OK), 0);
}

// The file is read while the log is still open, so each entry must already be flushed.
TEST_F(Gp2xTest, DebugLogWritesDebugTxtAtOnce) {
    const int line = __LINE__ + 1;
    DEBUG_LOG("probe %d\n", 5);
    char want[512];
    std::snprintf(want, sizeof want, "%s, line %4d: probe 5\n", __FILE__, line);
    EXPECT_TRUE(read_file("debug.txt").ends_with(want));
}

// The second call, and the one at exit, must do no harm: the child still exits with status 0.
TEST_F(Gp2xDeathTest, DeinitRunsAtMostOnce) {
    EXPECT_EXIT(
        {
            gp2x_deinit();
            gp2x_deinit(); // and once more from atexit
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// In the child, start-up runs inside init-failure with an unknown video driver, and a status of -1
// is seen as 255. The log written there must name the failing call after the file and line prefix
// and end with "\n\n".
TEST(Gp2xSdlDeathTest, StartUpFailureIsLoggedAndEndsWithStatusMinusOne) {
    ASSERT_EQ(mkdir("init-failure", 0700), 0);
    EXPECT_EXIT(
        {
            if (chdir("init-failure") != 0) std::abort();
            gp2x_deinit(); // in case this process had the platform up already
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            gp2x_init(900, 16, 11025, 16, 1, 60, 1);
        },
        ::testing::ExitedWithCode(255), "");
    const std::string log = read_file("init-failure/debug.txt");
    EXPECT_NE(log.find("gp2x_sdl.cpp, line "), std::string::npos) << log;
    EXPECT_NE(log.find(": SDL_Init failed: "), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\n\n")) << log;
}
