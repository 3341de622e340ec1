// The menu's pages: texts, positions, limits and which buttons act.
#include "shell/menu_support.h"

#include "core/psxcounters.h"
#include "disc/cdrom.h"
#include "gpu/gpu.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_prim.h"

#include <algorithm>

using namespace menutest;

namespace {

TEST_F(MenuTest, MainPageAtStartQuits) {
    // DOWN stops at the last item; L does nothing without a game.
    EXPECT_EQ(runMenu(Keys().idle().tap(BTN_L).tap(BTN_DOWN, 5).tap(BTN_B)), 0);
    EXPECT_EQ(lastTextAt(0, 10), "VIREO 0.1 - PLAYSTATION EMULATOR");
    EXPECT_FALSE(lastTextAt(0, 20).empty());
    EXPECT_FALSE(lastTextAt(0, 30).empty());
    const char *items[] = {"GRAPHICS OPTIONS", "SOUND OPTIONS", "FILE OPTIONS", "QUIT TO EMULATOR"};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(lastTextAt(100, 50 + 10 * i), items[i]) << i;
    EXPECT_FALSE(shown("RESUME"));
    // The mark shows the cursor of the pass before: it reached the last row.
    EXPECT_EQ(lastTextAt(10, 80), "====> ");
    EXPECT_EQ(textsAt(10, 50).size(), 4u); // the first passes, before DOWN
}

TEST_F(MenuTest, PassTiming) {
    // 90 ms a pass, 50 more while a navigation button is held; START and
    // SELECT are not navigation.
    runMenu(Keys().idle().hold(BTN_UP).hold(BTN_START).hold(BTN_R).idle().leave());
    const std::vector<uint32_t> start(headless_delays().begin(), headless_delays().begin() + 6);
    EXPECT_EQ(start, (std::vector<uint32_t>{90, 90, 50, 90, 90, 50}));
}

// Each graphics item at its row, with LEFT pressed once: switches that take
// LEFT flip, the others do not; B then flips every switch.
TEST_F(MenuTest, GraphicsSwitches) {
    struct Row {
        int cursor;
        const char *label; // padded to 25 columns
        uint8_t *value;
        bool takesLeftRight;
    } rows[] = {
        {0, "Show FPS                 ", &displayFrameInfo, true},
        {1, "Show GPU Stats           ", &displayGpuStats, true},
        {2, "Display Video Memory     ", &displayVideoMemory, false},
        {3, "Set NULL GPU             ", &activeNullGPU, true},
        {5, "Frame Limit              ", &enableFrameLimit, false},
        {7, "Abe's Oddysee Fix        ", &enableAbbeyHack, true},
        {10, "Frameskip: Line          ", &hardframeskip_line, true},
        {11, "Frameskip: Poly          ", &hardframeskip_poly, true},
        {12, "Frameskip: Sprite        ", &hardframeskip_sprite, true},
        {13, "Frameskip: Image         ", &hardframeskip_image, true},
        {14, "Frameskip: Blit          ", &hardframeskip_blit, true},
        {15, "Wall Clock Timing        ", &use_wall_clock_time, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        *r.value = 0;
        Keys k;
        k.idle().tap(BTN_B).tap(BTN_DOWN, r.cursor).tap(BTN_LEFT);
        ASSERT_EQ(runMenu(Keys(k).tap(BTN_DOWN, 16).tap(BTN_B).leave()), 0);
        const int y = 50 + 10 * r.cursor;
        EXPECT_EQ(*r.value, r.takesLeftRight ? 1 : 0);
        EXPECT_EQ(lastTextAt(80, y), std::string(r.label) + (r.takesLeftRight ? "ON" : "OFF"));

        *r.value = 0;
        Keys b;
        b.idle().tap(BTN_B).tap(BTN_DOWN, r.cursor).tap(BTN_B);
        ASSERT_EQ(runMenu(b.tap(BTN_DOWN, 16).tap(BTN_B).leave()), 0);
        EXPECT_EQ(*r.value, 1);
        EXPECT_EQ(lastTextAt(80, y), std::string(r.label) + "ON");
        *r.value = 0;
    }
    displayFrameInfo = 1;
}

// Dithering shows whether the game's setting is followed; B, LEFT and RIGHT
// each flip it.
TEST_F(MenuTest, GraphicsDithering) {
    const int y = 50 + 10 * 8;
    const std::string label = "Dithering                ";
    enableDithering = 1;
    Keys k;
    k.idle().tap(BTN_B).tap(BTN_DOWN, 8).tap(BTN_LEFT);
    ASSERT_EQ(runMenu(Keys(k).tap(BTN_DOWN, 16).tap(BTN_B).leave()), 0);
    EXPECT_EQ(enableDithering, 0);
    EXPECT_EQ(lastTextAt(80, y), label + "OFF");
    const auto texts = textsAt(80, y);
    EXPECT_EQ(texts.front(), label + "GAME SETTING");

    for (uint32_t button : {BTN_B, BTN_RIGHT}) {
        SCOPED_TRACE(button);
        Keys b;
        b.idle().tap(BTN_B).tap(BTN_DOWN, 8).tap(button);
        ASSERT_EQ(runMenu(b.tap(BTN_DOWN, 16).tap(BTN_B).leave()), 0);
        EXPECT_EQ(enableDithering, 1);
        EXPECT_EQ(lastTextAt(80, y), label + "GAME SETTING");
        enableDithering = 0;
    }
    enableDithering = 1;
}

// Every text of the graphics page lies inside the 320 x 240 screen (glyphs
// 6 x 10).
TEST_F(MenuTest, GraphicsPageFitsTheScreen) {
    enableDithering = 1;
    ASSERT_EQ(runMenu(Keys().idle().tap(BTN_B).tap(BTN_DOWN, 16).tap(BTN_B).leave()), 0);
    int rows = 0;
    for (const HeadlessText &t : headless_texts()) {
        if (t.x != 80) continue;
        rows++;
        EXPECT_LE(t.x + 6 * int(t.text.size()), 320) << t.text;
        EXPECT_LE(t.y + 10, 240) << t.text;
    }
    EXPECT_GE(rows, 17);
}

// Numbers step by held directions (which repeat) and stop at their limits.
TEST_F(MenuTest, GraphicsNumbersStopAtTheirLimits) {
    struct Row {
        int cursor;
        uint32_t direction;
        int passes;
        const char *text;
    } rows[] = {
        {4, BTN_LEFT, 3, "Interlace Count          0"},
        {4, BTN_RIGHT, 12, "Interlace Count          7"},
        {6, BTN_LEFT, 3, "Frame Skip               0/1"},
        {6, BTN_RIGHT, 12, "Frame Skip               17/18"},
        {9, BTN_LEFT, 14, "Cycle Multiplier         1"},
        {9, BTN_RIGHT, 14, "Cycle Multiplier         10"},
    };
    linesInterlace_user = 2;
    skipValue = 2;
    PsxCycleMult = 5;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Keys k;
        k.idle().tap(BTN_B).tap(BTN_DOWN, r.cursor).hold(r.direction, r.passes).idle();
        ASSERT_EQ(runMenu(k.tap(BTN_DOWN, 16).tap(BTN_B).leave()), 0);
        EXPECT_EQ(lastTextAt(80, 50 + 10 * r.cursor), r.text);
    }
    EXPECT_EQ(linesInterlace_user, 7);
    EXPECT_EQ(skipValue, 8);
    EXPECT_EQ(skipCount, 17);
    EXPECT_EQ(skipRate, 18);
    EXPECT_EQ(PsxCycleMult, 10u);

    // One step from index 1 takes the pair of index 2 from the tables.
    skipValue = 1;
    Keys k;
    k.idle().tap(BTN_B).tap(BTN_DOWN, 6).tap(BTN_RIGHT);
    ASSERT_EQ(runMenu(k.tap(BTN_DOWN, 16).tap(BTN_B).leave()), 0);
    EXPECT_EQ(skipValue, 2);
    EXPECT_EQ(lastTextAt(80, 110), "Frame Skip               3/5");
    EXPECT_EQ(lastTextAt(80, 210), "<=  Back");
    linesInterlace_user = 0;
    skipValue = skipCount = 0;
    skipRate = 1;
}

TEST_F(MenuTest, HeldButtonsActOnce) {
    // B held over many passes flips Frame Limit once; buttons held when the
    // menu opens (the chord) do nothing until released.
    enableFrameLimit = 0;
    Keys k;
    k.hold(BTN_START | BTN_SELECT | BTN_B, 3).idle().tap(BTN_B).tap(BTN_DOWN, 5).hold(BTN_B, 6);
    ASSERT_EQ(runMenu(k.idle().tap(BTN_DOWN, 16).tap(BTN_B).leave()), 0);
    EXPECT_EQ(enableFrameLimit, 1);
    enableFrameLimit = 1;
}

TEST_F(MenuTest, SoundPage) {
    iSoundMuted = 1;
    Keys k;
    k.idle().tap(BTN_DOWN).tap(BTN_B).tap(BTN_RIGHT); // sound on
    // DOWN stops at Back, and B there goes back to the main page with the
    // cursor at 0: B there opens the graphics page.
    k.tap(BTN_DOWN, 3).tap(BTN_B).tap(BTN_B);
    ASSERT_EQ(runMenu(k.tap(BTN_DOWN, 16).tap(BTN_B).leave()), 0);
    EXPECT_EQ(iSoundMuted, 0);
    const auto row0 = textsAt(100, 50), row1 = textsAt(100, 60);
    const auto off = std::find(row0.begin(), row0.end(), "SOUND IS OFF");
    EXPECT_NE(std::find(off, row0.end(), "SOUND IS ON"), row0.end());
    EXPECT_NE(std::find(row1.begin(), row1.end(), "<=  Back"), row1.end());
    EXPECT_TRUE(shown("Show FPS"));

    // L leaves the sound page too.
    ASSERT_EQ(runMenu(Keys().idle().tap(BTN_DOWN).tap(BTN_B).tap(BTN_LEFT).tap(BTN_L).leave()), 0);
    EXPECT_EQ(iSoundMuted, 1);
}

TEST_F(MenuTest, FilePageWithoutAGame) {
    // SAVE does nothing without a game; leaving the browser without a choice
    // keeps the BIOS mode, whichever load item opened it.
    for (int32_t mode : {0, 1}) {
        Config.hleBios = mode;
        Keys k;
        k.idle().tap(BTN_DOWN, 2).tap(BTN_B).tap(BTN_B); // file page, SAVE
        // Each load item opens the browser, which L leaves; L then leaves
        // the file page.
        k.tap(BTN_DOWN, 2).tap(BTN_B).tap(BTN_L).tap(BTN_DOWN).tap(BTN_B).tap(BTN_L).tap(BTN_L);
        ASSERT_EQ(runMenu(k.leave()), 0);
        EXPECT_EQ(Config.hleBios, mode);
        EXPECT_FALSE(shown("Saving"));
        const char *items[] = {"SAVE GAME STATE", "LOAD GAME STATE", "LOAD A GAME",
                               "LOAD A GAME WITHOUT BIOS", "<=  Back"};
        for (int i = 0; i < 5; i++)
            EXPECT_FALSE(textsAt(100, 50 + 10 * i).empty()) << i;
        for (int i = 0; i < 5; i++)
            EXPECT_TRUE(shown(items[i])) << items[i];
        int waits = 0;
        for (uint32_t d : headless_delays())
            waits += d == 500;
        EXPECT_EQ(waits, 2); // before each browser
    }
}

} // namespace
