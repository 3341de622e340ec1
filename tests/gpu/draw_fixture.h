// Drawing tests: a cleared VRAM, the whole drawing area, no offset, no skip.
// Packets go through the packet assembler, as the guest sends them.
#pragma once
#include "gpu/gpu_fixed.h"
#include "gpu/gpu_prim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

struct DrawTest : testing::Test {
    void SetUp() override {
        xInit();
        gpuInnerInit();
        std::memset(GPU_FrameBuffer, 0, sizeof GPU_FrameBuffer);
        GPU_GP1 = 0;
        PacketCount = 0;
        gpuResetDrawingEnvironment();
        gpuClutForget();
        DrawingArea = {0, 0, 1024, 512};
        DrawingOffset = {0, 0};
        MaskU = MaskV = 255;
        Masking = 0;
        PixelMSB = 0;
        isSkip = isSkipOutput = 0;
        linesInterlace = 0;
        enableAbbeyHack = 0;
        enableDithering = 1;
        send({0xE1000000}); // page 0, 4-bit, average, no dithering, no flips
    }
    void TearDown() override {
        linesInterlace = 0;
        enableAbbeyHack = 0;
        enableDithering = 1;
    }

    static void send(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words)
            gpuPacketWord(w);
    }
    static uint16_t &vram(int x, int y) { return GPU_FrameBuffer[y * 1024 + x]; }
    // Fills a w x h block with value.
    static void fill(int x, int y, int w, int h, uint16_t value) {
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++)
                vram(x + i, y + j) = value;
    }
    static uint32_t xy(int x, int y) { return uint32_t(x & 0xFFFF) | uint32_t(y & 0xFFFF) << 16; }
    // The 24-bit colour word whose top five bits per channel give c.
    static uint32_t colour(uint16_t c) {
        return (c & 0x1F) << 3 | ((c >> 5) & 0x1F) << 11 | ((c >> 10) & 0x1F) << 19;
    }
    // Pixels of the top-left 64 x 64 corner that are not zero, as "x,y" pairs.
    static std::vector<std::pair<int, int>> painted(int size = 64) {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                if (vram(x, y)) out.emplace_back(x, y);
        return out;
    }
    // The pixels of rows y0..y1-1, each covering columns [from, to).
    struct Row {
        int y, from, to;
    };
    static std::vector<std::pair<int, int>> rows(std::initializer_list<Row> list) {
        std::vector<std::pair<int, int>> out;
        for (const Row &r : list)
            for (int x = r.from; x < r.to; x++)
                out.emplace_back(x, r.y);
        std::sort(out.begin(), out.end(), [](auto a, auto b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        return out;
    }
};
