// The environment commands 0xE1-0xE6.
#include "draw_fixture.h"

namespace {

using EnvTest = DrawTest;

TEST_F(EnvTest, TextureWindowWord) {
    struct Case {
        uint32_t word;
        int uMask, vMask, u, v;
    } cases[] = {
        {0x1A024, 31, 7, 64, 24},  // mask codes 4 and 1, offset codes 8 and 3
        {0xF9C06, 15, 255, 48, 0}, // offsets lose the bits the masks cover
        {0x00000, 255, 255, 0, 0},
        {0x00210, 127, 127, 0, 0}, // code 16: lowest set bit 16
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        isSkip = 1;
        send({0xE2000000 | c.word});
        EXPECT_EQ(TextureWindow.uMask, c.uMask);
        EXPECT_EQ(TextureWindow.vMask, c.vMask);
        EXPECT_EQ(TextureWindow.u, c.u);
        EXPECT_EQ(TextureWindow.v, c.v);
        EXPECT_EQ(MaskU, c.uMask);
        EXPECT_EQ(MaskV, c.vMask);
        EXPECT_EQ(isSkip, 0);
    }
}

TEST_F(EnvTest, TexturePageWord) {
    // Window offsets u 64, v 24 (in texels) first.
    send({0xE2000000 | 0x1A024});
    struct Case {
        uint32_t word;
        int blend, textMode, column, row;
    } cases[] = {
        {0x000, 0, 32, 0 + 64 / 4, 24},         // 4-bit: four texels per pixel
        {0x09F, 0, 64, 960 + 64 / 2, 256 + 24}, // 8-bit, page 15 of the lower half
        {0x125, 8, 96, 320 + 64, 24},           // 15-bit, add
        {0x1C3, 16, 128, 192, 24},              // reserved depth: no column offset
        {0x060, 24, 32, 16, 24},                // add a quarter
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        GPU_GP1 = 0x14802000;
        isSkip = 1;
        send({0xE1000000 | c.word | 0xF800}); // bits 11-15 stay out of the status word
        EXPECT_EQ(BLEND_MODE, c.blend);
        EXPECT_EQ(TEXT_MODE, c.textMode);
        EXPECT_EQ(TBA - GPU_FrameBuffer, c.row * 1024 + c.column);
        EXPECT_EQ(GPU_GP1, 0x14802000u | c.word);
        EXPECT_EQ(isSkip, 1); // the page does not end a soft skip
    }
    // 0xE2 recomputes the page from the status word with its new window.
    send({0xE1000125, 0xE2000000});
    EXPECT_EQ(TBA - GPU_FrameBuffer, 320);
    EXPECT_EQ(BLEND_MODE, 8);
}

TEST_F(EnvTest, DrawingAreaOffsetAndMask) {
    isSkip = 1;
    send({0xE3000000 | 5 | 300 << 10});
    EXPECT_EQ(DrawingArea.x0, 5);
    EXPECT_EQ(DrawingArea.y0, 300);
    EXPECT_EQ(isSkip, 0);
    isSkip = 1;
    send({0xE4000000 | 0x3FFFF}); // y keeps bits 10-19
    EXPECT_EQ(DrawingArea.x1, 1024);
    EXPECT_EQ(DrawingArea.y1, 256);
    EXPECT_EQ(isSkip, 0);
    send({0xE4000000 | 0xFFFFF});
    EXPECT_EQ(DrawingArea.y1, 1024);

    isSkip = 1;
    send({0xE5000000 | 0x7FF | 0x400 << 11});
    EXPECT_EQ(DrawingOffset.x, -1);
    EXPECT_EQ(DrawingOffset.y, -1024);
    EXPECT_EQ(isSkip, 0);
    send({0xE5000000 | 0x3FF | 0x3FF << 11});
    EXPECT_EQ(DrawingOffset.x, 1023);
    EXPECT_EQ(DrawingOffset.y, 1023);

    send({0xE6000001});
    EXPECT_EQ(PixelMSB, 0x8000);
    EXPECT_EQ(Masking, 0);
    send({0xE6000002});
    EXPECT_EQ(PixelMSB, 0);
    EXPECT_EQ(Masking, 4);
}

TEST_F(EnvTest, ResetKeepsTopLeftAndOffset) {
    send({0xE3000000 | 7 | 9 << 10, 0xE4000000 | 99 | 99 << 10, 0xE5000000 | 3,
          0xE2000000 | 0x1A024});
    gpuResetDrawingEnvironment();
    EXPECT_EQ(DrawingArea.x0, 7);
    EXPECT_EQ(DrawingArea.y0, 9);
    EXPECT_EQ(DrawingArea.x1, 256);
    EXPECT_EQ(DrawingArea.y1, 240);
    EXPECT_EQ(DrawingOffset.x, 3);
    EXPECT_EQ(TextureWindow.u, 0);
    EXPECT_EQ(TextureWindow.v, 0);
    EXPECT_EQ(TextureWindow.uMask, 255);
    EXPECT_EQ(TextureWindow.vMask, 255);
}

} // namespace
