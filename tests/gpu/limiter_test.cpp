// The frame limiter, on the headless clock: it moves only when the limiter
// waits (each wait is recorded) or when a test says time went by working.
#include "gpu_fixture.h"

#include "core/pad.h"
#include "platform/headless/headless.h"
#include "shell/input.h"

#include <vector>

namespace {

constexpr uint64_t MS = 1000000;
constexpr uint64_t NTSC_FRAME = 16865436; // ns, rounded down (16,865,436.36)
constexpr uint64_t PAL_FRAME = 20094621;  // (20,094,621.81)

class LimiterTest : public GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        // The display off: every sync is paced, none draws.
        GPU_writeStatus(0x03000001);
        enableFrameLimit = 1;
        headless_clear_record();
        gpuLimiterRebase();
        start = gp2x_clock_ns();
    }
    void TearDown() override {
        enableFrameLimit = 0;
        gpuFastForward = 0;
        headless_set_buttons(0);
    }

    // n frames, each taking `work` ns of host time before its sync.
    static void frames(int n, uint64_t work = 0) {
        for (int i = 0; i < n; i++) {
            headless_advance_clock_ns(work);
            GPU_vSinc();
        }
    }
    uint64_t elapsed() const { return gp2x_clock_ns() - start; }
    static const std::vector<uint64_t> &waits() { return headless_waits(); }

    uint64_t start = 0;
};

// |a - b| <= tolerance.
::testing::AssertionResult near(uint64_t a, uint64_t b, uint64_t tolerance) {
    const uint64_t d = a > b ? a - b : b - a;
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " and " << b << " are " << d << " ns apart";
}

TEST_F(LimiterTest, FramesTakeTheConsolesFrameTime) {
    struct Case {
        int pal;
        uint64_t work;  // host time per frame
        double seconds; // of 600 frames
    } cases[] = {
        {0, 0, 600.0 * 571212 / 33868800},      // 263 lines of 3413 video cycles
        {0, 9 * MS, 600.0 * 571212 / 33868800}, // the work is part of the frame
        {1, 0, 600.0 * 680580.73 / 33868800},   // 314 lines of 3406
        {1, 19 * MS, 600.0 * 680580.73 / 33868800},
    };
    for (const Case &c : cases) {
        SetUp();
        isPAL = c.pal;
        frames(600, c.work);
        EXPECT_TRUE(near(elapsed(), uint64_t(c.seconds * 1e9), MS)) << c.pal << " " << c.work;
        // Every frame waited out the rest of its own length.
        const uint64_t frame = c.pal ? PAL_FRAME : NTSC_FRAME;
        ASSERT_EQ(waits().size(), 600u);
        for (uint64_t w : waits())
            ASSERT_TRUE(near(w, frame - c.work, 1));
    }
}

TEST_F(LimiterTest, DueTimesAddUpWithoutRounding) {
    // A million NTSC frames are 16,865,436,357,623.9 ns; a whole nanosecond
    // per frame would lose 0.36 ms.
    frames(1000000);
    EXPECT_TRUE(near(elapsed(), 16865436357624ull, 1000));
}

TEST_F(LimiterTest, OverrunsAreCaughtUpAndLongStallsRebase) {
    // After 10 paced frames, one frame takes `stall` frames' worth of host
    // time (and a microsecond). Up to the limit the frames after it do not
    // wait until the lost time is made up, and the pace is kept; beyond it
    // the limiter starts again from the stall, the next frame waiting a
    // whole frame.
    struct Case {
        uint64_t stall;
        bool rebased;
    } cases[] = {{1, false}, {3, false}, {5, false}, {6, true}, {60, true}, {600, true}};
    for (const Case &c : cases) {
        SetUp();
        frames(10);
        headless_advance_clock_ns(c.stall * NTSC_FRAME + 1000);
        const uint64_t stalled = gp2x_clock_ns();
        const size_t before = waits().size();
        int unpaced = 0; // frames run without waiting, the stalled one included
        while (waits().size() == before && unpaced < 1000) {
            GPU_vSinc();
            unpaced += waits().size() == before;
        }
        if (c.rebased) {
            EXPECT_EQ(unpaced, 1) << c.stall;
            EXPECT_TRUE(near(waits().back(), NTSC_FRAME, 1)) << c.stall;
            EXPECT_TRUE(near(gp2x_clock_ns(), stalled + NTSC_FRAME, 1)) << c.stall;
        } else {
            EXPECT_EQ(unpaced, int(c.stall)) << c.stall;
            // The rest of its frame (the fractions of a nanosecond of the
            // frames caught up add up to stall / 3 ns).
            EXPECT_TRUE(near(waits().back(), NTSC_FRAME - 1000, c.stall)) << c.stall;
            EXPECT_TRUE(near(elapsed(), (11 + c.stall) * 16865436357ull / 1000, 1)) << c.stall;
        }
    }
}

TEST_F(LimiterTest, FrameLimitOffNeverWaits) {
    enableFrameLimit = 0;
    frames(200, MS);
    frames(200);
    EXPECT_TRUE(waits().empty());
    EXPECT_EQ(elapsed(), 200 * MS);
    // Switched on again, the first frame is due a frame after the last one.
    enableFrameLimit = 1;
    frames(1, 2 * MS);
    ASSERT_EQ(waits().size(), 1u);
    EXPECT_TRUE(near(waits()[0], NTSC_FRAME - 2 * MS, 1));
}

TEST_F(LimiterTest, FastForwardKeyLiftsTheWaitOnlyWhileHeld) {
    // As at the end of every frame: the buttons are polled, then the sync.
    const auto frame = [](uint32_t buttons) {
        headless_set_buttons(buttons);
        UpdateInputKeys();
        headless_advance_clock_ns(3 * MS);
        GPU_vSinc();
    };
    frame(0);
    EXPECT_EQ(waits().size(), 1u);
    for (int i = 0; i < 100; i++)
        frame(BTN_VOL_UP);
    frame(BTN_VOL_UP | BTN_B); // other buttons change nothing
    EXPECT_EQ(waits().size(), 1u);
    EXPECT_EQ(keystate, 0xbfffu) << "VOL_UP presses no pad button";
    // Released: paced again from the last fast frame, not from before.
    frame(0);
    frame(0);
    ASSERT_EQ(waits().size(), 3u);
    EXPECT_TRUE(near(waits()[1], NTSC_FRAME - 3 * MS, 1));
    EXPECT_TRUE(near(waits()[2], NTSC_FRAME - 3 * MS, 1));
}

TEST_F(LimiterTest, RebaseMakesTheNextFrameDueAFrameFromNow) {
    // After the menu or a load, the first frame is paced from its end.
    frames(5);
    headless_advance_clock_ns(10000 * MS);
    gpuLimiterRebase();
    frames(1, MS);
    ASSERT_EQ(waits().size(), 6u);
    EXPECT_TRUE(near(waits().back(), NTSC_FRAME - MS, 1));
}

TEST_F(LimiterTest, AClockStartedAgainDoesNotHangTheLimiter) {
    frames(5);
    gp2x_init(900, 16, 11025, 16, 1, 60, 1); // the headless clock goes back to 0
    frames(3);
    // The first frame finds itself far ahead of the clock and re-bases; the
    // others wait a frame each.
    ASSERT_EQ(waits().size(), 2u);
    EXPECT_TRUE(near(gp2x_clock_ns(), 2 * NTSC_FRAME, 2));
}

} // namespace
