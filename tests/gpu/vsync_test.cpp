// Vertical sync: frame skipping, the measured rates and the statistics
// line (the frame limiter has its own tests). The headless clock only moves
// when told to.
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
    // Runs n vertical syncs spread over `ns` of the clock (at least a
    // second), the last of which measures the rates.
    static void syncsOver(int n, uint64_t ns) {
        for (int i = 0; i < n - 1; i++)
            GPU_vSinc();
        headless_advance_clock_ns(rateStart + ns - gp2x_clock_ns());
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
        EXPECT_EQ(vsincRateCounter, 2) << "the syncs count all the same";
        EXPECT_EQ(frameRateCounter, 0);
        vsincRateCounter = 0;
        GPU_writeStatus(0x03000000);
        GPU_writeStatus(0x01000000);
    }
}

TEST_F(VsyncTest, RatesAreMeasuredOncePerSecondInTenthsOfAHertz) {
    skipCount = 1;
    skipRate = 2;
    hardframeskip_blit = 1;
    syncsOver(60, 1000000000); // frame 1 and every second one after it are shown
    EXPECT_EQ(vsincRate, 600);
    EXPECT_EQ(frameRate, 600);
    EXPECT_EQ(realRate, 310);
    EXPECT_EQ(vsincRateCounter, 0);
    EXPECT_EQ(rateStart, gp2x_clock_ns());
    headless_advance_clock_ns(999999999);
    GPU_vSinc();
    EXPECT_EQ(vsincRate, 600) << "not measured again before a second has passed";
    EXPECT_EQ(vsincRateCounter, 1);

    struct Case {
        int syncs;
        uint64_t ns;
        int tenths;
    } cases[] = {
        {60, 1011926181, 593},     // 60 NTSC frames at the console's pace: 59.29 Hz
        {50, 1004731091, 498},     // 50 PAL frames: 49.76 Hz
        {1, 1500000000, 7},        // 0.67 Hz
        {5000, 1000000000, 50000}, // fast-forward
    };
    for (const Case &c : cases) {
        vsincRateCounter = 0;
        rateStart = gp2x_clock_ns();
        syncsOver(c.syncs, c.ns);
        EXPECT_EQ(vsincRate, c.tenths) << c.syncs;
    }
}

TEST_F(VsyncTest, StatisticsLine) {
    // Rates with one decimal; then the milliseconds emulating this frame
    // (since the previous sync was done), showing it, and waited at the
    // previous sync.
    struct Case {
        int vs, fps, real;
        uint64_t emulated, waited;
        const char *line;
    } cases[] = {
        {593, 600, 300, 17400000, 7600000, "VS:59.3 fps:60.0 real:30.0 fs(1/2) ( 17, 0, 8)ms"},
        {4127, 4127, 2064, 2000000, 0, "VS:412.7 fps:412.7 real:206.4 fs(1/2) (  2, 0, 0)ms"},
        {5, 0, 0, 0, 0, "VS: 0.5 fps: 0.0 real: 0.0 fs(1/2) (  0, 0, 0)ms"},
    };
    displayFrameInfo = 1;
    skipCount = 1;
    skipRate = 2;
    for (const Case &c : cases) {
        vsincRate = c.vs;
        frameRate = c.fps;
        realRate = c.real;
        gpuLimiterLastWait = c.waited;
        headless_advance_clock_ns(c.emulated);
        frameStart = gp2x_clock_ns() - c.emulated;
        skCount = skRate = 0; // shown
        headless_clear_record();
        gpuSkipUpdate();
        ASSERT_EQ(headless_texts().size(), 1u);
        EXPECT_EQ(headless_texts()[0].x, 0);
        EXPECT_EQ(headless_texts()[0].y, 0);
        EXPECT_EQ(headless_texts()[0].text, c.line);
    }
    // Not drawn when the frame is hidden, nor when switched off.
    headless_clear_record();
    isSkipOutput = 1;
    gpuSkipUpdate();
    isSkipOutput = 0;
    displayFrameInfo = 0;
    gpuSkipUpdate();
    EXPECT_TRUE(headless_texts().empty());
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
