// Shared set-up for the tests of the GPU's command front and display output:
// the software GPU selected and initialised, VRAM cleared, the transfer and
// packet state idle, no mask settings and the display options at their start
// values.
#pragma once
#include "gpu/gpu.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_front.h"
#include "gpu/gpu_prim.h"
#include "shell/gp2x.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>

class GpuTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(GPU_SelectPluggin(0), 0);
        DisplayArea = {};
        OtherEnv = {};
        DrawingArea = {};
        DrawingOffset = {};
        Masking = 0;
        PixelMSB = 0;
        isPAL = 0;
        ASSERT_EQ(GPU_init(), 0);
        std::fill(std::begin(GPU_FrameBuffer), std::end(GPU_FrameBuffer), 0);
        PacketCount = PacketIndex = 0;
        FrameToWrite = FrameToRead = 0;
        GP0 = 0;

        skipValue = skipCount = 0;
        skipRate = 1;
        skCount = skRate = 0;
        isSkip = isSkipOutput = 0;
        hardframeskip_line = hardframeskip_sprite = hardframeskip_blit = 1;
        hardframeskip_poly = hardframeskip_image = 0;
        enableFrameLimit = 0;
        gpuFastForward = 0;
        gpuLimiterRebase();
        displayFrameInfo = 0;
        linesInterlace = linesInterlace_user = 0;
        vsincRate = frameRate = realRate = 600;
        vsincRateCounter = frameRateCounter = frameRealCounter = 0;
        rateStart = frameStart = gp2x_clock_ns();
    }

    // Words through the data port.
    static void gp0(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words)
            GPU_writeData(w);
    }
    static uint16_t &vram(int x, int y) { return GPU_FrameBuffer[y * GPU_VRAM_WIDTH + x]; }
    static bool transferBit() { return (GPU_GP1 & (1u << 27)) != 0; }
};
