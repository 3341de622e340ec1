// The platform layer on the headless implementation: the shared behaviour,
// plus its scripted buttons, its clock and the font table itself.
#include "platform/headless/headless.h"
#include "shell/gp2x.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Every test reruns gp2x_init with 1 as the last argument, which lands in the font's solid flag; a
// new start also blacks the screen and restarts the clock.
struct Gp2xTest : ::testing::Test {
    void SetUp() override { gp2x_init(900, 16, 11025, 16, 1, 60, 1); }
};

static void inject_key(int key, bool down) {
    headless_push_key(key, down);
}
static void inject_quit() {
    headless_push_quit();
}

#include "platform/gp2x_shared_tests.h"

// The seventh argument is 0 here, to show it arriving in the font's solid flag. The cell is 6 by
// 10 and wmask 32 is 0x20, the leftmost of six row bits. The pitch of 640 bytes is 320 pixels of 2
// bytes.
TEST_F(Gp2xTest, StartsWithTheDefaultFontAndABlackScreen) {
    gp2x_init(900, 16, 11025, 16, 1, 60, 0);
    const gp2x_font &f = gp2x_default_font;
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.w, 6);
    EXPECT_EQ(f.wmask, 32);
    EXPECT_EQ(f.h, 10);
    EXPECT_EQ(f.fg, 0xFFFF);
    EXPECT_EQ(f.bg, 0);
    EXPECT_EQ(f.solid, 0); // the seventh argument
    EXPECT_EQ(f.bitmap, gp2x_fontf);
    EXPECT_EQ(gp2x_printfchar, &gp2x_printfchar15);
    EXPECT_EQ(gp2x_sdlwrapper_bpp, 16);
    EXPECT_EQ(gp2x_video_pitch(), 640);
    EXPECT_EQ(gp2x_video_pixels(), frontscreen);
    EXPECT_EQ(gp2x_sdlwrapper_screen_pixels, frontscreen);
    EXPECT_NE(backscreen, frontscreen);
    EXPECT_TRUE(screen_is(Picture(0)));
    EXPECT_EQ(fdbg, nullptr); // no log unless asked for
}

// timer_raw counts milliseconds of the same counter that gp2x_clock_ns reads in nanoseconds:
// delays of 3600000 and 5 give 3600005 ms, read back as 3600005000000 ns, with no real waiting.
TEST_F(Gp2xTest, ClockAdvancesOnlyByDelaysAndNeverSleeps) {
    EXPECT_EQ(gp2x_timer_raw(), 0u);
    gp2x_timer_delay(3600u * 1000u); // an hour, at once
    gp2x_timer_delay(5);
    EXPECT_EQ(gp2x_timer_raw(), 3600005u);
    EXPECT_EQ(gp2x_clock_ns(), 3600005000000ull); // one clock behind both
}

TEST_F(Gp2xTest, SleepsToADeadlineAreRecordedAndWorkIsNot) {
    // Advancing the clock directly stands for time spent working: the clock moves but no wait is
    // recorded.
    headless_advance_clock_ns(1500); // working: the clock moves, nothing is recorded
    EXPECT_EQ(gp2x_clock_ns(), 1500u);
    gp2x_sleep_until_ns(16865436);
    EXPECT_EQ(gp2x_clock_ns(), 16865436u);
    gp2x_sleep_until_ns(16865436); // now: no time passes
    gp2x_sleep_until_ns(1000);     // past: the clock does not go back
    EXPECT_EQ(gp2x_clock_ns(), 16865436u);
    gp2x_sleep_until_ns(5000000000ull); // more than 32 bits of nanoseconds
    EXPECT_EQ(gp2x_clock_ns(), 5000000000ull);
    EXPECT_EQ(gp2x_timer_raw(), 5000u);
    // Each sleep records its length: 16865436 - 1500 = 16863936, then 0 for the deadline already
    // reached and 0 for the passed one. The last is 5000000000 - 16865436 = 4983134564, which
    // needs 64 bits.
    EXPECT_EQ(headless_waits(), (std::vector<uint64_t>{16863936, 0, 0, 4983134564}));
    // Sleeps to a deadline are kept apart from timer delays.
    EXPECT_TRUE(headless_delays().empty());
    headless_clear_record();
    EXPECT_TRUE(headless_waits().empty());
    gp2x_init(900, 16, 11025, 16, 1, 60, 1);
    EXPECT_EQ(gp2x_clock_ns(), 0u) << "a new start starts the clock again";
}

// Each poll takes the next scripted mask. The space key (BTN_X), queued before the second poll, is
// applied to that poll's mask of 0. The third poll's A|B replaces it, so X does not carry over.
// After the script ends its last mask repeats until headless_set_buttons replaces it.
TEST_F(Gp2xTest, ScriptedButtonsFeedOnePollEach) {
    const uint32_t script[] = {BTN_UP, 0, BTN_A | BTN_B};
    headless_script_buttons(script, 3);
    EXPECT_EQ(gp2x_joystick_read(), uint32_t(BTN_UP));
    headless_push_key(32, true); // keys apply on top of the scripted mask
    EXPECT_EQ(gp2x_joystick_read(), uint32_t(BTN_X));
    EXPECT_EQ(gp2x_joystick_read(), uint32_t(BTN_A | BTN_B));
    EXPECT_EQ(gp2x_joystick_read(), uint32_t(BTN_A | BTN_B)); // the last mask stays held
    headless_set_buttons(BTN_START);
    EXPECT_EQ(gp2x_joystick_read(), uint32_t(BTN_START));
}

// The script holds the chord, then the chord without R, then the chord again. The first poll
// prompts, and the release resets the latch, so the third poll prompts again instead of quitting.
// Each prompt waits 1000 ms and presents the screen once, giving 2000 and 2.
TEST_F(Gp2xTest, ScriptedQuitChordGoesThroughTheSameLatch) {
    const uint32_t chord = BTN_START | BTN_SELECT | BTN_L | BTN_R;
    const uint32_t script[] = {chord, chord & ~BTN_R, chord};
    headless_script_buttons(script, 3);
    EXPECT_EQ(gp2x_joystick_read(), chord);
    EXPECT_EQ(gp2x_joystick_read(), chord & ~BTN_R);
    EXPECT_EQ(gp2x_joystick_read(), chord);
    EXPECT_EQ(gp2x_timer_raw(), 2000u); // two prompts of a second
    EXPECT_EQ(headless_flip_count(), 2u);
}

TEST_F(Gp2xTest, SysPrintfPresentsTheScreen) {
    SysPrintf("x");
    EXPECT_EQ(headless_flip_count(), 1u);
}

TEST_F(Gp2xDeathTest, DeinitClosesTheLogOnceAndExitRunsItAgainHarmlessly) {
    char path[] = "/tmp/vireo-log-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    headless_open_log(path);
    // __LINE__ + 1 is the line of the DEBUG_LOG call below, whose number the log prefix must show.
    const int line = __LINE__ + 1;
    DEBUG_LOG("started\n");
    // In the death-test child, two gp2x_deinit calls plus the run at exit must still end with
    // status 0.
    EXPECT_EXIT(
        {
            gp2x_deinit();
            gp2x_deinit();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The child ran in a separate process, so here the log is still open; this call closes it and
    // leaves fdbg null.
    gp2x_deinit();
    EXPECT_EQ(fdbg, nullptr);
    FILE *f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::remove(path);
    const std::string text(buf, n);
    char want[32];
    std::snprintf(want, sizeof want, ", line %4d: started\n", line);
    // The prefix starts with the caller's file path, so only the tail is compared.
    EXPECT_TRUE(text.ends_with(want)) << text;
}

// ---- the glyph table ----

static bool blank(int c) {
    for (int row = 0; row < 10; ++row)
        if (gp2x_fontf[c * 10 + row]) return false;
    return true;
}

// 256 codes of 10 rows make 2560 bytes, and a 6-pixel row uses bits 0x20 down to 0x01, so 0xC0
// must stay clear. Only space and codes 127 to 160 may be blank.
TEST(Gp2xFont, RowsUseSixBitsAndBlankCodesAreBlank) {
    for (int i = 0; i < 2560; ++i)
        EXPECT_EQ(gp2x_fontf[i] & 0xC0, 0) << "byte " << i;
    EXPECT_TRUE(blank(32));
    for (int c = 127; c <= 160; ++c)
        EXPECT_TRUE(blank(c)) << "code " << c;
    for (int c = 0; c < 256; ++c)
        if (c != 32 && (c < 127 || c > 160)) {
            EXPECT_FALSE(blank(c)) << "code " << c;
        }
}

// A blank code is skipped as the first of a pair because blank codes all equal each other; every
// non-blank glyph is compared with each later code.
TEST(Gp2xFont, GlyphsDifferFromEachOther) {
    for (int a = 0; a < 256; ++a) {
        if (blank(a)) continue;
        for (int b = a + 1; b < 256; ++b) {
            EXPECT_NE(std::string(reinterpret_cast<const char *>(gp2x_fontf + a * 10), 10),
                      std::string(reinterpret_cast<const char *>(gp2x_fontf + b * 10), 10))
                << "codes " << a << " and " << b;
        }
    }
}

// Digits, Latin letters and codes from 0xC0 (except 0xD7 and 0xF7) must leave bit 1, the rightmost
// column, empty in every row, keeping a gap to the next cell. Rows 8 and 9 form the descender, and
// only the codes listed in descenders may use them.
TEST(Gp2xFont, LettersAndDigitsKeepTheGapColumnAndDescendOnlyWhenTheyShould) {
    const std::string descenders = "gjpqy\xC7\xE7\xFD\xFE\xFF";
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                            (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
        if (!letter) continue;
        SCOPED_TRACE(::testing::Message() << "code " << c);
        for (int row = 0; row < 10; ++row)
            EXPECT_EQ(gp2x_fontf[c * 10 + row] & 1, 0) << "row " << row;
        const bool descends = gp2x_fontf[c * 10 + 8] | gp2x_fontf[c * 10 + 9];
        EXPECT_EQ(descends, descenders.find(char(c)) != std::string::npos);
    }
}

// Line pieces: arms run from the centre (column 2, row 4) to the cell edges.
enum Arm { Up = 1, Down = 2, Left = 4, Right = 8 };

// The centre column 2 is bit 0x20 >> 2 = 0x08. Up marks rows 0 to 4 and Down rows 4 to 9; on row
// 4, Left adds columns 0 to 2 (0x38) and Right columns 2 to 5 (0x0F). Every arm therefore touches
// the centre, and Left | Right fills row 4 with 0x3F.
static std::string piece(int arms) {
    std::string rows(10, '\0');
    for (int row = 0; row < 10; ++row) {
        if (((arms & Up) && row <= 4) || ((arms & Down) && row >= 4)) rows[row] |= 0x08;
        if (row == 4) {
            if (arms & Left) rows[row] |= 0x38;
            if (arms & Right) rows[row] |= 0x0F;
        }
    }
    return rows;
}

// One full-width row (all six bits) is set at the given row, and every other row stays empty.
static std::string line_at(int line) {
    std::string rows(10, '\0');
    rows[line] = 0x3F;
    return rows;
}

TEST(Gp2xFont, LinePiecesJoinTheirNeighbours) {
    const struct {
        int code;
        std::string rows;
    } cases[] = {
        {8, piece(Up | Left)},
        {9, piece(Down | Left)},
        {10, piece(Down | Right)},
        {11, piece(Up | Right)},
        {12, piece(Up | Down | Left | Right)},
        {15, piece(Left | Right)},
        {18, piece(Up | Down | Right)},
        {19, piece(Up | Down | Left)},
        {20, piece(Up | Left | Right)},
        {21, piece(Down | Left | Right)},
        {22, piece(Up | Down)},
        {13, line_at(0)},
        {14, line_at(2)},
        {16, line_at(7)},
        {17, line_at(9)},
        {3, std::string(10, '\x3F')},
        {1, std::string("\x2A\x15\x2A\x15\x2A\x15\x2A\x15\x2A\x15", 10)},
    };
    // Each code's ten row bytes must match exactly; comparing them as strings makes a mismatch
    // print both.
    for (const auto &pc : cases)
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(gp2x_fontf + pc.code * 10), 10),
                  pc.rows)
            << "code " << pc.code;
}
