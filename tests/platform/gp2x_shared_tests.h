// Platform-layer tests that hold for both implementations. The including
// file defines, before including this one:
//   struct Gp2xTest : ::testing::Test  -- SetUp starts from a clean platform:
//       black screen, default font (solid), no buttons held, no events queued;
//   void inject_key(int key, bool down);  -- queues a key event
//   void inject_quit();                    -- queues the window-close event
#pragma once
#include "platform/gp2x_test_support.h"
#include "shell/config.h"
#include "shell/gp2x.h"

#include <cstdio>
#include <string>
#include <vector>

// Only the suite name differs from Gp2xTest, so these tests get the same clean-platform SetUp,
// while googletest runs suites named *DeathTest ahead of the others.
struct Gp2xDeathTest : Gp2xTest {};

// ---- buttons ----

TEST_F(Gp2xTest, EachKeySetsItsButtonsWhileHeld) {
    // While the guard lives, a poll that ends the program, for example on a key wrongly treated as
    // quit, makes the process fail with status 99 instead of passing.
    const MustReturn guard;
    // Each key is pressed and released in turn: "m" must set two bits at once (0x008200), while
    // "a" and both right-hand modifiers must leave the mask at 0.
    for (const KeyCase &k : kKeyCases) {
        SCOPED_TRACE(k.name);
        inject_key(k.key, true);
        // The read right after queuing the press already reports it, so a poll applies the events
        // queued before it.
        EXPECT_EQ(gp2x_joystick_read(), k.buttons);
        inject_key(k.key, false);
        EXPECT_EQ(gp2x_joystick_read(), 0u);
    }
}

TEST_F(Gp2xTest, MaskCarriesOverPollsAndTakesAllEventsOfAPoll) {
    const MustReturn guard;
    // Up goes down and comes up again before the same poll, so only A (key 306, 0x1000 in the key
    // table) may remain: events are applied in order and only the final state is reported.
    inject_key(273, true); // up
    inject_key(306, true); // A
    inject_key(273, false);
    EXPECT_EQ(gp2x_joystick_read(), uint32_t(BTN_A));
    // With no new events the second read repeats the mask, because held buttons are state rather
    // than edges.
    EXPECT_EQ(gp2x_joystick_read(), uint32_t(BTN_A));
    // This runs inside the guard, so a menu-key release that ended the program would fail the
    // test.
    inject_key(kMenuKey, false); // the menu key's release does nothing
    inject_key(306, false);
    EXPECT_EQ(gp2x_joystick_read(), 0u);
}

TEST_F(Gp2xDeathTest, MenuKeyEndsTheProgram) {
    inject_key(kMenuKey, true);
    EXPECT_EXIT(gp2x_joystick_read(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Gp2xDeathTest, WindowCloseEndsTheProgram) {
    inject_quit();
    EXPECT_EXIT(gp2x_joystick_read(), ::testing::ExitedWithCode(0), "");
}

static void press_chord(bool down) {
    for (int key : kChordKeys)
        inject_key(key, down);
}

// "Hold to quit" in white on black at (120, 120), nothing else.
static Picture quit_prompt() {
    // Each character is 6 pixels wide, so the 12 characters cover x 120 to 191 on rows 120 to 129,
    // solid white on black.
    Picture want(0);
    const char text[] = "Hold to quit";
    for (int i = 0; text[i]; ++i)
        want.glyph(text[i], 120 + 6 * i, 120, 0xFFFF, 0, true);
    return want;
}

TEST_F(Gp2xDeathTest, QuitChordHeldOverTwoPollsEndsTheProgram) {
    // The two buffers get different fills: if the prompt left either one uncleared, 0x5555 or
    // 0x1234 would still show around the text on the screen checked below.
    gp2x_video_set_pixels(backscreen);
    fill_screen(0x5555); // the prompt clears the back buffer it draws on
    gp2x_video_set_pixels(frontscreen);
    fill_screen(0x1234);
    press_chord(true);
    // Up (0x001) on top of the chord (0xF00) gives the 0xF01 that the poll must return.
    inject_key(273, true); // other buttons may be held too
    // The first poll with the chord held returns instead of quitting, shows the prompt and waits
    // at least 1000 timer ticks.
    const uint32_t before = gp2x_timer_raw();
    EXPECT_EQ(gp2x_joystick_read(), 0xF01u);
    EXPECT_GE(gp2x_timer_raw() - before, 1000u);
    // After the prompt, drawing must point at the front buffer again.
    EXPECT_EQ(gp2x_video_pixels(), frontscreen);
    EXPECT_TRUE(screen_is(quit_prompt()));
    EXPECT_EXIT(gp2x_joystick_read(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Gp2xDeathTest, ReleasingAChordButtonCancelsTheQuit) {
    {
        const MustReturn guard;
        press_chord(true);
        EXPECT_EQ(gp2x_joystick_read(), 0xF00u);
        // Releasing L (key 9, 0x400) drops the mask to 0xF00 & ~0x400 = 0xB00 and must reset the
        // quit latch.
        inject_key(9, false); // L
        uint32_t before = gp2x_timer_raw();
        EXPECT_EQ(gp2x_joystick_read(), 0xB00u);
        EXPECT_LT(gp2x_timer_raw() - before, 1000u); // no prompt this time
        inject_key(9, true);
        before = gp2x_timer_raw();
        // Because the latch was reset, pressing L again starts over: a second prompt and wait
        // rather than an exit.
        EXPECT_EQ(gp2x_joystick_read(), 0xF00u); // prompts again rather than quitting
        EXPECT_GE(gp2x_timer_raw() - before, 1000u);
    }
    // The guard's scope has closed, so the expected exit here counts as a pass.
    EXPECT_EXIT(gp2x_joystick_read(), ::testing::ExitedWithCode(0), "");
}

// ---- the monotonic clock ----

TEST_F(Gp2xTest, SleepUntilReturnsAtOrAfterItsDeadline) {
    const uint64_t start = gp2x_clock_ns();
    // The deadlines lie 2 ms, 1 ns and 0 ns ahead; the last is already reached when the call
    // starts.
    for (uint64_t ahead : {2000000ull, 1ull, 0ull}) {
        const uint64_t deadline = gp2x_clock_ns() + ahead;
        gp2x_sleep_until_ns(deadline);
        EXPECT_GE(gp2x_clock_ns(), deadline) << ahead;
    }
    const uint64_t later = gp2x_clock_ns();
    // A deadline in the past must return without the clock appearing to run backwards.
    gp2x_sleep_until_ns(start); // passed: returns
    EXPECT_GE(gp2x_clock_ns(), later);
}

// ---- text ----

TEST_F(Gp2xTest, GlyphPaintsClearPixelsOnlyWhenSolid) {
    for (int solid : {1, 0}) {
        SCOPED_TRACE(solid ? "solid" : "clear");
        // A white background lets solid mode visibly paint clear glyph pixels black, while clear
        // mode leaves them white.
        fill_screen(0xFFFF);
        // The glyph routine gets a copy of the default font with its own pen; x still being 10
        // afterwards shows that drawing one character does not advance it.
        gp2x_font font = gp2x_default_font;
        font.x = 10;
        font.y = 20;
        font.fg = 0xF800;
        font.solid = solid;
        gp2x_printfchar15(&font, 'A');
        Picture want(0xFFFF);
        want.glyph('A', 10, 20, 0xF800, 0, solid);
        EXPECT_TRUE(screen_is(want));
        EXPECT_EQ(font.x, 10); // the pen does not move
    }
}

struct Placed {
    unsigned char c;
    int x, y;
};

struct PenCase {
    const char *name;
    int x, y;
    const char *text;
    std::vector<Placed> drawn; // in drawing order, after "XY" at (88, 200)
    int end_x, end_y;
};

TEST_F(Gp2xTest, PenRules) {
    // Each glyph advances x by 6 and a newline adds 10 to y. A negative coordinate keeps that part
    // of the pen, which "XY" left at (100, 200). Newline and carriage return go back to the
    // starting x (100 for a kept pen). Byte 8 goes back to the starting x and y, so 'X' overdraws
    // 'a' at (10, 20) and the pen ends at (16, 20).
    const PenCase cases[] = {
        {"fixed start", 10, 20, "ab", {{'a', 10, 20}, {'b', 16, 20}}, 22, 20},
        {"negative x and y continue", -1, -1, "ab", {{'a', 100, 200}, {'b', 106, 200}}, 112, 200},
        {"negative x only", -7, 30, "a", {{'a', 100, 30}}, 106, 30},
        {"negative y only", 40, -1, "a", {{'a', 40, 200}}, 46, 200},
        {"newline",
         10,
         20,
         "ab\ncd",
         {{'a', 10, 20}, {'b', 16, 20}, {'c', 10, 30}, {'d', 16, 30}},
         22,
         30},
        {"newline from a kept pen", -1, -1, "a\nb", {{'a', 100, 200}, {'b', 100, 210}}, 106, 210},
        {"carriage return", 10, 20, "ab\rc", {{'a', 10, 20}, {'b', 16, 20}, {'c', 10, 20}}, 16, 20},
        {"byte 8 returns to the start",
         10,
         20,
         "ab\ncd\bX",
         {{'a', 10, 20}, {'b', 16, 20}, {'c', 10, 30}, {'d', 16, 30}, {'X', 10, 20}},
         16,
         20},
    };
    for (const PenCase &pc : cases) {
        SCOPED_TRACE(pc.name);
        fill_screen(0x1234);
        // A null font selects gp2x_default_font, whose pen the later checks read.
        gp2x_printf(nullptr, 88, 200, "XY");
        EXPECT_EQ(gp2x_printf(nullptr, pc.x, pc.y, "%s", pc.text), 0);
        Picture want(0x1234);
        want.glyph('X', 88, 200, 0xFFFF, 0, true);
        want.glyph('Y', 94, 200, 0xFFFF, 0, true);
        for (const Placed &p : pc.drawn)
            want.glyph(p.c, p.x, p.y, 0xFFFF, 0, true);
        EXPECT_TRUE(screen_is(want));
        EXPECT_EQ(gp2x_default_font.x, pc.end_x);
        EXPECT_EQ(gp2x_default_font.y, pc.end_y);
    }
}

TEST_F(Gp2xTest, GlyphCellsAreClippedAtTheScreenEdges) {
    // On the 320 by 240 screen with 6 by 10 cells, x 317 keeps 3 columns and -4 keeps 2. The y
    // values 236 and -7 keep 4 and 3 rows, the corners clip both ways, and (400, 100) and (100,
    // 300) draw nothing.
    const Placed cases[] = {
        {'M', 317, 100}, {'M', -4, 100}, {'M', 100, 236}, {'M', 100, -7},
        {'M', 318, 238}, {'M', -3, -8},  {'M', 400, 100}, {'M', 100, 300},
    };
    for (const Placed &p : cases) {
        SCOPED_TRACE(::testing::Message() << "at (" << p.x << ", " << p.y << ")");
        fill_screen(0x1234);
        gp2x_font font = gp2x_default_font;
        font.x = p.x;
        font.y = p.y;
        gp2x_printfchar15(&font, p.c);
        Picture want(0x1234);
        want.glyph(p.c, p.x, p.y, 0xFFFF, 0, true);
        EXPECT_TRUE(screen_is(want));
    }
}

// 60 cells of 6 pixels end at 360; cells from x 324 on fall wholly off the 320-pixel row, yet the
// pen still advances past the edge.
TEST_F(Gp2xTest, LongTextRunsOffTheRightEdgeAndIsCutAt4095Bytes) {
    fill_screen(0x1234);
    const std::string line(60, 'M');
    gp2x_printf(nullptr, 0, 50, "%s", line.c_str());
    Picture want(0x1234);
    for (int i = 0; i < 60; ++i)
        want.glyph('M', 6 * i, 50, 0xFFFF, 0, true);
    EXPECT_TRUE(screen_is(want));
    EXPECT_EQ(gp2x_default_font.x, 360);

    // A 5000-byte string is cut to 4095 bytes, so the pen stops at 4095 * 6 = 24570.
    const std::string huge(5000, 'x');
    gp2x_printf(nullptr, 0, 60, "%s", huge.c_str());
    EXPECT_EQ(gp2x_default_font.x, 4095 * 6);
}

// The %d and %s inside the argument must be drawn and echoed as written, not expanded a second
// time; the text starts at x 0, y 90.
TEST_F(Gp2xTest, SysPrintfDrawsItsTextLiterallyAt0x90) {
    fill_screen(0x1234);
    // The pen moves to (200, 10) without drawing, so the expected picture shows that SysPrintf
    // places its text itself.
    gp2x_printf(nullptr, 200, 10, "%s", ""); // the pen is elsewhere
    Config.consoleOutput = 1;
    ::testing::internal::CaptureStdout();
    SysPrintf("cannot open %s", "a%d%s.bin");
    const std::string echoed = ::testing::internal::GetCapturedStdout();
    Config.consoleOutput = 0;
    EXPECT_EQ(echoed, "cannot open a%d%s.bin");
    Picture want(0x1234);
    const char text[] = "cannot open a%d%s.bin";
    for (int i = 0; text[i]; ++i)
        want.glyph(text[i], 6 * i, 90, 0xFFFF, 0, true);
    EXPECT_TRUE(screen_is(want));
}

// 1500 characters are cut to 1023 both on stdout and on screen, leaving the pen at 1023 * 6 =
// 6138.
TEST_F(Gp2xTest, SysPrintfCutsAt1023Characters) {
    const std::string huge(1500, 'z');
    Config.consoleOutput = 1;
    ::testing::internal::CaptureStdout();
    SysPrintf("%s", huge.c_str());
    const std::string echoed = ::testing::internal::GetCapturedStdout();
    Config.consoleOutput = 0;
    EXPECT_EQ(echoed, huge.substr(0, 1023));
    EXPECT_EQ(gp2x_default_font.x, 1023 * 6);
}

TEST_F(Gp2xTest, QuietSysPrintfWritesNothingToStdout) {
    ::testing::internal::CaptureStdout();
    SysPrintf("quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// ---- debug log ----

TEST_F(Gp2xTest, DebugLogPrefixesFileAndLine) {
    // fdbg is the platform's global log; it is saved here and restored after the temporary file is
    // closed.
    FILE *saved = fdbg;
    fdbg = nullptr;
    DebugLog("nowhere.cpp", 1, "dropped\n"); // no log: nothing happens
    fdbg = std::tmpfile();
    ASSERT_NE(fdbg, nullptr);
    // The line number is right-aligned in four columns ("   7"), and a wider one (12345) is
    // printed whole; the message keeps its arguments expanded and both newlines.
    DebugLog("src/cdr/cdr_image.cpp", 7, "read %d sectors\n\n", 3);
    // Passing "100%" as an argument keeps its percent sign out of the format.
    DebugLog("src/psxmem.cpp", 12345, "%s\n", "100%");
    std::rewind(fdbg);
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, fdbg);
    std::fclose(fdbg);
    fdbg = saved;
    EXPECT_EQ(std::string(buf, n), "src/cdr/cdr_image.cpp, line    7: read 3 sectors\n\n"
                                   "src/psxmem.cpp, line 12345: 100%\n");
}
