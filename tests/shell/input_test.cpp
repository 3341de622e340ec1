/*
 * Tests how held console buttons and keys become the emulated pad word and the hot-key actions:
 * clock and cycle multipliers, frame skip, frame information, fast-forward, the menu chord and the
 * quit chord. Each check sets buttons on the headless platform, runs UpdateInputKeys and reads
 * keystate. It also reads the messages, flips and delays that the platform records. The fixture
 * resets the shared globals before and after each test, because the input code keeps them between
 * calls and remembers a chord held across polls.
 */
#include "shell/input.h"

#include "core/pad.h"
#include "core/psxcounters.h"
#include "core/r3000a.h"
#include "gpu/gpu_display.h"
#include "platform/headless/headless.h"
#include "shell/config.h"
#include "shell/gp2x.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Key code given to headless_push_key by TheMKeyLowersTheClock.
constexpr int SDL_KEY_M = 109;

// Runs the input mapping on held buttons from a known start: clock 100 %,
// cycle multiplier 10, frame skip 0/1, frame information on, no game.
class InputTest : public testing::Test {
  protected:
    void SetUp() override {
        PsxClockMult = 100;
        // Recomputes the derived clocks from PsxClockMult; setting the multiplier alone would
        // leave PsxClock and the region clocks at stale values.
        psxClockUpdate();
        PsxCycleMult = 10;
        skipValue = 0;
        skipCount = 0;
        skipRate = 1;
        displayFrameInfo = 1;
        vireo_emulating = 0;
        poll(0); // forgets a chord held by an earlier test
        vireo_menu_request = 0;
        psxExecuteStop = 0;
        headless_clear_record();
    }
    void TearDown() override {
        headless_set_buttons(0);
        vireo_emulating = 0;
        vireo_menu_request = 0;
        psxExecuteStop = 0;
        PsxClockMult = 100;
        psxClockUpdate();
        PsxCycleMult = 10;
    }

    // The pad word is active-low: 0xffff means nothing is pressed, and each pressed button clears
    // one bit, e.g. UP gives 0xffef.
    static uint32_t poll(uint32_t buttons) {
        headless_set_buttons(buttons);
        UpdateInputKeys();
        return keystate;
    }

    // The texts drawn since the last call, then forgets them.
    static std::vector<std::string> shown() {
        // Every hot-key message is expected at (0, 8); a text drawn anywhere else fails the test
        // here.
        std::vector<std::string> out;
        for (const HeadlessText &t : headless_texts()) {
            EXPECT_EQ(t.x, 0);
            EXPECT_EQ(t.y, 8);
            out.push_back(t.text);
        }
        headless_clear_record();
        return out;
    }
};

TEST_F(InputTest, ButtonsGiveThePadWord) {
    struct Case {
        const char *name;
        uint32_t buttons;
        uint32_t pad;
    } cases[] = {
        {"nothing", 0, 0xffff},
        {"UP", BTN_UP, 0xffef},
        {"DOWN", BTN_DOWN, 0xffbf},
        {"LEFT", BTN_LEFT, 0xff7f},
        {"RIGHT", BTN_RIGHT, 0xffdf},
        {"START", BTN_START, 0xfff7},
        {"SELECT alone presses nothing", BTN_SELECT, 0xffff},
        {"L is L1", BTN_L, 0xfbff},
        {"R is R1", BTN_R, 0xf7ff},
        {"A is Circle", BTN_A, 0xdfff},
        {"B is Cross", BTN_B, 0xbfff},
        {"X is Triangle", BTN_X, 0xefff},
        {"Y is Square", BTN_Y, 0x7fff},
        {"VOL_UP (fast-forward) presses nothing", BTN_VOL_UP, 0xffff},
        {"VOL_UP with B", BTN_VOL_UP | BTN_B, 0xbfff},
        {"VOL_UP with SELECT+LEFT", BTN_VOL_UP | BTN_SELECT | BTN_LEFT, 0xffff},
        {"d-pad together", BTN_UP | BTN_DOWN | BTN_LEFT | BTN_RIGHT, 0xff0f},
        {"SELECT+L is L2", BTN_SELECT | BTN_L, 0xfeff},
        {"SELECT+R is R2", BTN_SELECT | BTN_R, 0xfdff},
        {"SELECT+LEFT presses nothing", BTN_SELECT | BTN_LEFT, 0xffff},
        {"SELECT+RIGHT presses nothing", BTN_SELECT | BTN_RIGHT, 0xffff},
        {"SELECT+UP", BTN_SELECT | BTN_UP, 0xffef},
        {"START+SELECT is Select", BTN_START | BTN_SELECT, 0xfffe},
        {"menu chord drops Square", BTN_START | BTN_SELECT | BTN_Y, 0xfffe},
        {"VOL_DOWN drops Square", BTN_VOL_DOWN | BTN_Y, 0xffff},
        {"SELECT+Y keeps Square", BTN_SELECT | BTN_Y, 0x7fff},
        {"SELECT+B keeps Cross", BTN_SELECT | BTN_B, 0xbfff},
        {"SELECT+A keeps Circle", BTN_SELECT | BTN_A, 0xdfff},
        {"SELECT+X keeps Triangle", BTN_SELECT | BTN_X, 0xefff},
        {"R+START+UP", BTN_R | BTN_START | BTN_UP, 0xf7e7},
    };
    // SetUp runs again for each case so a chord held by the previous case, or a changed
    // multiplier, cannot affect the next one.
    for (const Case &c : cases) {
        SetUp();
        EXPECT_EQ(poll(c.buttons), c.pad) << c.name;
        EXPECT_EQ(vireo_menu_request, 0) << c.name << ": no game is loaded";
        // Fast-forward follows VOL_UP at every poll, whatever else is held.
        EXPECT_EQ(gpuFastForward, (c.buttons & BTN_VOL_UP) != 0) << c.name;
    }
}

TEST_F(InputTest, TheMKeyLowersTheClock) {
    headless_push_key(SDL_KEY_M, true);
    UpdateInputKeys();
    // The key also clears the Square bit, which gives the same 0x7fff as holding Y.
    EXPECT_EQ(keystate, 0x7fffu);
    EXPECT_EQ(PsxClockMult, 90u);
    EXPECT_EQ(shown(), std::vector<std::string>{"PSX CLOCK 90 %            "});
    headless_push_key(SDL_KEY_M, false);
    // After the key is released, the pad word is back to idle.
    EXPECT_EQ(poll(0) & 0xffff, 0xffffu);
}

TEST_F(InputTest, ClockHotKeys) {
    const uint32_t raise = BTN_SELECT | BTN_X, lower = BTN_SELECT | BTN_Y;
    const uint32_t flips = headless_flip_count();
    poll(raise);
    EXPECT_EQ(PsxClockMult, 110u);
    EXPECT_EQ(PsxClock, 37255680u);
    EXPECT_EQ(PsxPALClock, 748638u);  // 314 x 3406 x 7/11 x 110 %
    EXPECT_EQ(PsxNTSCClock, 628333u); // 263 x 3413 x 7/11 x 110 %
    EXPECT_EQ(PsxCDClock, 37255680u / 75);
    EXPECT_EQ(shown(), std::vector<std::string>{"PSX CLOCK 110 %            "});
    // Showing a message costs exactly one flip.
    EXPECT_EQ(headless_flip_count(), flips + 1);

    // Held, the keys act at every poll, each followed by a quarter second.
    poll(raise);
    poll(raise);
    EXPECT_EQ(PsxClockMult, 130u);
    // Each of the two extra held polls adds 250 ms, giving 110 → 130.
    EXPECT_EQ(headless_delays(), (std::vector<uint32_t>{250, 250}));

    PsxClockMult = 100;
    // Ten lowers in steps of ten take 100 to 0; PsxClock follows to 0 through the same update.
    for (int i = 0; i < 10; i++)
        poll(lower);
    EXPECT_EQ(PsxClockMult, 0u);
    EXPECT_EQ(PsxClock, 0u);
    EXPECT_EQ(shown().back(), "PSX CLOCK 0 %            ");
    poll(lower); // stays at 0 and still says so
    EXPECT_EQ(PsxClockMult, 0u);
    EXPECT_EQ(shown(), std::vector<std::string>{"PSX CLOCK 0 %            "});

    PsxClockMult = 400;
    // 400 is the ceiling: a raise there keeps the value but still shows the message.
    poll(raise);
    EXPECT_EQ(PsxClockMult, 400u);
    EXPECT_EQ(shown(), std::vector<std::string>{"PSX CLOCK 400 %            "});

    // A value off the steps of ten stops at 0 rather than wrapping round.
    PsxClockMult = 5;
    poll(lower);
    EXPECT_EQ(PsxClockMult, 0u);
}

TEST_F(InputTest, CycleHotKeysStayWithinOneToTen) {
    // The raise chord also reaches the pad (R1, START and UP bits, 0xf7e7). The first raise at 10
    // changes nothing but is still announced.
    const uint32_t raise = BTN_R | BTN_START | BTN_UP, lower = BTN_SELECT | BTN_DOWN;
    poll(raise);
    EXPECT_EQ(PsxCycleMult, 10u);
    EXPECT_EQ(shown(), std::vector<std::string>{"PSX CYCLE 10               "});
    // Nine lowers take 10 down to the floor of 1.
    for (int i = 0; i < 9; i++)
        poll(lower);
    EXPECT_EQ(PsxCycleMult, 1u);
    EXPECT_EQ(shown().back(), "PSX CYCLE 1               ");
    poll(lower);
    EXPECT_EQ(PsxCycleMult, 1u);
    EXPECT_EQ(shown(), std::vector<std::string>{"PSX CYCLE 1               "});
    poll(raise);
    EXPECT_EQ(PsxCycleMult, 2u);
    // All three buttons are needed for a raise; R+START alone leaves the multiplier as it was.
    poll(BTN_R | BTN_START); // without UP: nothing
    EXPECT_EQ(PsxCycleMult, 2u);
    EXPECT_EQ(shown(), std::vector<std::string>{"PSX CYCLE 2               "});
}

TEST_F(InputTest, FrameSkipHotKeys) {
    const uint32_t up = BTN_SELECT | BTN_A, down = BTN_SELECT | BTN_B;
    poll(down); // at 0: nothing happens, nothing is shown
    EXPECT_EQ(skipValue, 0);
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(headless_delays().empty());

    skipValue = 1;
    // Two raises from 1 give 3. The messages show the derived count/rate: value 2 shows 3/5, value
    // 3 shows 2/3 (skipCount 2, skipRate 3).
    poll(up);
    poll(up);
    EXPECT_EQ(skipValue, 3);
    EXPECT_EQ(skipCount, 2);
    EXPECT_EQ(skipRate, 3);
    EXPECT_EQ(shown(),
              (std::vector<std::string>{"Frameskip 3/5           ", "Frameskip 2/3           "}));
    // Lowering from 3 to 2 shows 3/5 again, so the message depends only on the value.
    poll(down);
    EXPECT_EQ(shown(), std::vector<std::string>{"Frameskip 3/5           "});

    // 8 is the top: a raise there changes nothing and shows nothing, just as a lower does at 0.
    skipValue = 8;
    poll(up);
    EXPECT_EQ(skipValue, 8);
    EXPECT_TRUE(shown().empty());
}

TEST_F(InputTest, SelectWithLeftOrRightSwitchesFrameInfo) {
    // Neither chord reaches the pad word, and toggling frame information shows no message.
    EXPECT_EQ(poll(BTN_SELECT | BTN_LEFT), 0xffffu);
    EXPECT_EQ(displayFrameInfo, 0);
    EXPECT_EQ(poll(BTN_SELECT | BTN_RIGHT), 0xffffu);
    EXPECT_EQ(displayFrameInfo, 1);
    EXPECT_TRUE(shown().empty());
}

TEST_F(InputTest, MenuChordAsksForTheMenuOnlyOverAGame) {
    struct Case {
        const char *name;
        uint32_t buttons;
        int32_t emulating;
        bool opens;
        uint32_t pad;
    } cases[] = {
        {"START+SELECT", BTN_START | BTN_SELECT, 1, true, 0xfffe},
        {"VOL_DOWN", BTN_VOL_DOWN, 1, true, 0xffff},
        {"VOL_DOWN with L and R", BTN_VOL_DOWN | BTN_L | BTN_R, 1, true, 0xf3ff},
        {"no game, or a boot under way", BTN_START | BTN_SELECT, 0, false, 0xfffe},
        {"with L and R it is the quit chord", BTN_START | BTN_SELECT | BTN_L | BTN_R, 1, false,
         0xfcfe},
    };
    for (const Case &c : cases) {
        SetUp();
        vireo_emulating = c.emulating;
        EXPECT_EQ(poll(c.buttons), c.pad) << c.name;
        EXPECT_EQ(vireo_menu_request, c.opens) << c.name;
        EXPECT_EQ(psxExecuteStop, c.opens) << c.name;
        poll(0); // lets go before the platform's quit prompt repeats
    }
}

// A request is raised only on a fresh press. A chord that is still held after the menu returns
// must be released before it counts again.
TEST_F(InputTest, MenuChordOpensOnThePressOnly) {
    vireo_emulating = 1;
    poll(BTN_START | BTN_SELECT);
    ASSERT_EQ(vireo_menu_request, 1);
    // The menu has run and the game resumes with the chord still held.
    vireo_menu_request = 0;
    psxExecuteStop = 0;
    poll(BTN_START | BTN_SELECT);
    // Switching from the chord to VOL_DOWN with no release in between is not a new press.
    poll(BTN_VOL_DOWN);
    EXPECT_EQ(vireo_menu_request, 0);
    EXPECT_EQ(psxExecuteStop, 0);
    poll(0);
    // After one poll with nothing held, VOL_DOWN opens the menu again.
    poll(BTN_VOL_DOWN);
    EXPECT_EQ(vireo_menu_request, 1);
}

TEST_F(InputTest, QuitChordEndsTheProgram) {
    headless_set_buttons(BTN_L | BTN_R | BTN_A | BTN_B | BTN_X | BTN_Y);
    // L, R and all four face buttons together end the process with code 0; EXPECT_EXIT runs this
    // in a child process so the test binary keeps going.
    EXPECT_EXIT(UpdateInputKeys(), testing::ExitedWithCode(0), "");
}

} // namespace
