// Vertical sync: frame skipping, the frame limiter, the measured rates and
// the statistics line. The headless clock only moves when told to.
#include "gpu_fixture.h"
#include "platform/headless/headless.h"

#include <string>
#include <vector>

namespace {

class VsyncTest : public GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        GPU_writeStatus(0x03000000); // display on
        GPU_writeStatus(0x08000001); // 320 x 240
        GPU_writeStatus(0x07000000 | 240 << 10);
    }
    // Runs n vertical syncs spread over exactly one second of the clock,
    // the last of which measures the rates.
    static void secondOf(int n) {
        for (int i = 0; i < n - 1; i++)
            GPU_vSinc();
        const uint32_t sleep = curDelay > 0 ? uint32_t(curDelay) : 0;
        gp2x_timer_delay(systime + 1000 - sleep - gp2x_timer_raw());
        GPU_vSinc();
    }
};

TEST_F(VsyncTest, SkipPatterns) {
    struct Case {
        int count, rate;
        const char *shown; // decisions of successive frame updates: s show, - skip
    } cases[] = {
        {0, 1, "ssssss"}, {1, 2, "s-s-s-"},     {3, 5, "-s-s--s-s-"},
        {2, 3, "-s--s-"}, {4, 5, "---s----s-"},
    };
    for (const Case &c : cases) {
        skipCount = c.count;
        skipRate = c.rate;
        skCount = skRate = 0;
        std::string decisions;
        for (size_t i = 0; c.shown[i]; i++) {
            gpuSkipUpdate();
            decisions += isSkip ? '-' : 's';
            EXPECT_EQ(isSkip, isSkipOutput);
        }
        EXPECT_EQ(decisions, c.shown) << c.count << "/" << c.rate;
    }
}

TEST_F(VsyncTest, HardSkipHidesTheFrameOnlyWithTheBlitOption) {
    for (int blit : {1, 0}) {
        hardframeskip_blit = uint8_t(blit);
        skipCount = 1;
        skipRate = 2;
        skCount = skRate = 0;
        isSkip = isSkipOutput = 0;
        const uint32_t flips = headless_flip_count();
        const int shown = frameRealCounter;
        for (int i = 0; i < 4; i++)
            GPU_vSinc(); // decisions show, skip, show, skip: frame 3 is skipped
        EXPECT_EQ(headless_flip_count() - flips, blit ? 3u : 4u);
        EXPECT_EQ(frameRealCounter - shown, blit ? 3 : 4);
    }
    EXPECT_EQ(frameRateCounter, 8) << "every update counts as a frame";
}

TEST_F(VsyncTest, DisabledDisplayOrPendingTransferSuppressesTheFrame) {
    for (bool disabled : {true, false}) {
        if (disabled)
            GPU_writeStatus(0x03000001);
        else
            gp0({0xA0000000, 0, 0x00010001});
        const uint32_t flips = headless_flip_count();
        const uint32_t odd = GPU_GP1 >> 31;
        GPU_vSinc();
        EXPECT_NE(GPU_GP1 >> 31, odd) << "bit 31 toggles at every sync";
        GPU_vSinc();
        EXPECT_EQ(GPU_GP1 >> 31, odd);
        EXPECT_EQ(headless_flip_count(), flips);
        EXPECT_EQ(vsincRateCounter, 0);
        EXPECT_EQ(frameRateCounter, 0);
        GPU_writeStatus(0x03000000);
        GPU_writeStatus(0x01000000);
    }
}

TEST_F(VsyncTest, RatesAreMeasuredOncePerSecond) {
    skipCount = 1;
    skipRate = 2;
    hardframeskip_blit = 1;
    secondOf(60); // frame 1 and every second one after it are shown
    EXPECT_EQ(vsincRate, 6000);
    EXPECT_EQ(frameRate, 6000);
    EXPECT_EQ(realRate, 3100);
    EXPECT_EQ(vsincRateCounter, 0);
    EXPECT_EQ(systime, gp2x_timer_raw());
    GPU_vSinc();
    EXPECT_EQ(vsincRate, 6000) << "not measured again before a second has passed";
    EXPECT_EQ(vsincRateCounter, 1);
}

TEST_F(VsyncTest, LimiterSteps) {
    enableFrameLimit = 1;
    struct Step {
        int pal, syncs, delay, inc;
    } steps[] = {
        {0, 65, 2, 2},  {0, 65, 5, 3},  {0, 65, 9, 4},   // too fast: growing steps
        {0, 60, 9, 4},                                   // in range: no change
        {0, 50, 5, -4}, {0, 50, 0, -5}, {0, 50, -6, -6}, // too slow: reverse, then grow
        {0, 64, 0, 6},                                   // too fast again: undo the last step
        {1, 53, 7, 7},  {1, 48, 7, 7},  {1, 47, 0, -7},  // PAL bounds 4750..5250
    };
    for (const Step &s : steps) {
        isPAL = s.pal;
        secondOf(s.syncs);
        EXPECT_EQ(vsincRate, s.syncs * 100);
        EXPECT_EQ(curDelay, s.delay) << s.syncs;
        EXPECT_EQ(curDelay_inc, s.inc) << s.syncs;
    }
    // Switched off, the last delay stays and is still slept.
    enableFrameLimit = 0;
    secondOf(65);
    EXPECT_EQ(curDelay, 0);
    curDelay = 3;
    const uint32_t before = gp2x_timer_raw();
    GPU_vSinc();
    EXPECT_EQ(gp2x_timer_raw() - before, 3u);
}

TEST_F(VsyncTest, StatisticsLine) {
    const char expected[] = "VS:6000 fps:  60 real:  60 fs(1/2) ( 17, 0, 7)ms";
    gp2x_video_RGB_clearscreen16();
    gp2x_printf(nullptr, 0, 0, "%s", expected);
    const std::vector<uint16_t> reference(gp2x_sdlwrapper_screen_pixels,
                                          gp2x_sdlwrapper_screen_pixels + 10 * GP2X_SCREEN_W);

    displayFrameInfo = 1;
    vsincRate = 6000;
    skipCount = 1;
    skipRate = 2;
    curDelay = 7;
    s_LastFrame = gp2x_timer_raw() - 17;
    gp2x_video_RGB_clearscreen16();
    gpuSkipUpdate(); // black VRAM under the text
    const std::vector<uint16_t> shown(gp2x_sdlwrapper_screen_pixels,
                                      gp2x_sdlwrapper_screen_pixels + 10 * GP2X_SCREEN_W);
    EXPECT_TRUE(shown == reference);
    EXPECT_EQ(s_LastFrame, gp2x_timer_raw());
}

TEST_F(VsyncTest, RowMaskFromTheMenuOrTheInterlacedHeight) {
    for (int i = 0; i < GPU_VRAM_PIXELS; i++)
        GPU_FrameBuffer[i] = 0x7FFF;
    linesInterlace_user = 3;
    gpuSkipUpdate(); // takes the user's mask and clears the screen
    EXPECT_EQ(linesInterlace, 3);
    EXPECT_EQ(gp2x_sdlwrapper_screen_pixels[0], 0);
    gpuSkipUpdate();
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(gp2x_sdlwrapper_screen_pixels[k * GP2X_SCREEN_W + 5], k % 4 ? 0 : 0xFFDF) << k;

    GPU_writeStatus(0x08000005); // 480 lines
    gpuSkipUpdate();
    EXPECT_EQ(linesInterlace, 1);
    GPU_writeStatus(0x08000001);
    gpuSkipUpdate();
    EXPECT_EQ(linesInterlace, 3);
}

} // namespace
