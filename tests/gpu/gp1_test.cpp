// The status port: reset, display settings, the display mode and the
// information request.
#include "gpu_fixture.h"

namespace {

using Gp1Test = GpuTest;

TEST_F(Gp1Test, ResetSetsTheStatusDisplayAndDrawingDefaults) {
    // A display mode other than the default is set first, so the reset's return to 256 x 240 is
    // visible.
    GPU_writeStatus(0x08000037);
    // Display position (100, 200), which the reset is expected to keep.
    GPU_writeStatus(0x05000000 | 100 | 200 << 10);
    // The drawing area's top-left becomes (5, 6) and a texture window is set, so the reset's
    // restoring of masks 255 and offsets 0 shows.
    gp0({0xE3000000 | 5 | 6 << 10, 0xE2000000 | 0x1A024});
    // Only the header of a 2 x 2 image load, with no pixel words, so the load is still pending
    // when the reset arrives.
    gp0({0xA0000000, 0, 0x00020002});
    GPU_writeStatus(0x00000000);
    EXPECT_EQ(GPU_GP1, 0x14802000u);
    EXPECT_EQ(DisplayArea.width, 256);
    EXPECT_EQ(DisplayArea.height, 240);
    EXPECT_EQ(DisplayArea.hEnd, 256);
    EXPECT_EQ(DisplayArea.vEnd, 240);
    EXPECT_EQ(DrawingArea.x1, 256);
    EXPECT_EQ(DrawingArea.y1, 240);
    EXPECT_EQ(TextureWindow.u, 0);
    EXPECT_EQ(TextureWindow.v, 0);
    EXPECT_EQ(TextureWindow.uMask, 255);
    EXPECT_EQ(TextureWindow.vMask, 255);
    // Not reset: the display position, the drawing area's top-left and the
    // pending load.
    EXPECT_EQ(DisplayArea.x, 100);
    EXPECT_EQ(DisplayArea.y, 200);
    EXPECT_EQ(DrawingArea.x0, 5);
    EXPECT_EQ(DrawingArea.y0, 6);
    EXPECT_GT(FrameToWrite, 0);
}

// The expected status bits follow (mode & 0x3F) << 1 | (mode >> 6 & 1). For example, 0x43 gives
// 0x06 | 0x01 = 0x07. Bit 6 changes only widths 256 and 320 (to 368 and 384), and bits 4-5 change
// no size.
TEST_F(Gp1Test, DisplayModeSelectsWidthHeightAndStatusBits) {
    struct Case {
        uint32_t mode;
        int width, height, pal;
        uint32_t status; // bits 16-22
    } cases[] = {
        {0x00, 256, 240, 0, 0x00}, {0x01, 320, 240, 0, 0x02}, {0x40, 368, 240, 0, 0x01},
        {0x41, 384, 240, 0, 0x03}, {0x42, 512, 240, 0, 0x05}, {0x43, 640, 240, 0, 0x07},
        {0x02, 512, 240, 0, 0x04}, {0x03, 640, 240, 0, 0x06}, {0x04, 256, 480, 0, 0x08},
        {0x08, 256, 256, 1, 0x10}, {0x0C, 256, 480, 1, 0x18}, {0x31, 320, 240, 0, 0x62},
    };
    for (const Case &c : cases) {
        GPU_writeStatus(0x08000000 | c.mode);
        EXPECT_EQ(DisplayArea.width, c.width) << std::hex << c.mode;
        EXPECT_EQ(DisplayArea.height, c.height) << std::hex << c.mode;
        EXPECT_EQ(isPAL, c.pal) << std::hex << c.mode;
        EXPECT_EQ(GPU_GP1 >> 16 & 0x7F, c.status) << std::hex << c.mode;
    }
    // Mode bit 7 sets only the reverse flag; the mask leaves out bits 16-22, which the last mode
    // changed.
    GPU_writeStatus(0x08000080);
    EXPECT_EQ(OtherEnv.reverseFlag, 1);
    EXPECT_EQ(GPU_GP1 & 0xFF80FFFF, 0x14802000u) << "other status bits stay";
}

// The selector is the whole low 16 bits, so 0x107 answers 0 instead of wrapping to 7. Selectors 0,
// 1 and 3 share the top-left answer, and 8 and above answer 0.
TEST_F(Gp1Test, InformationRequestUsesTheWholeLowHalf) {
    gp0({0xE3000000 | 17 | 33 << 10, 0xE4000000 | 319 | 239 << 10});
    // The answer is the 11-bit x offset sign-extended to 32 bits, and that already covers the y
    // bits it is OR-ed with.
    gp0({0xE5000000 | 0x7FE | 0x005 << 11}); // offset (-2, 5)
    struct Case {
        uint32_t word, answer;
    } cases[] = {
        {0x10000000, 17 | 33 << 10},
        {0x10000001, 17 | 33 << 10},
        {0x10000003, 17 | 33 << 10},
        {0x10000002, 0},
        {0x10000004, 319 | 239 << 10},
        {0x10000005, uint32_t(-2) | 5 << 11},
        {0x10000006, uint32_t(-2) | 5 << 11},
        {0x10000007, 2},
        {0x10000008, 0},
        {0x10000107, 0},
        {0x1000FFFF, 0},
    };
    for (const Case &c : cases) {
        GPU_writeStatus(c.word);
        EXPECT_EQ(GPU_readData(), c.answer) << std::hex << c.word;
    }
}

TEST_F(Gp1Test, DisplaySettingsAndDmaDirection) {
    // Bit 19 lies above the 9-bit y field and is dropped, so y reads 511.
    GPU_writeStatus(0x05000000 | 0x3FF | 0x1FF << 10 | 1u << 19);
    EXPECT_EQ(DisplayArea.x, 1023);
    EXPECT_EQ(DisplayArea.y, 511);
    // Start in bits 0-11, end in bits 12-23.
    GPU_writeStatus(0x06000000 | 0x260 | 0xC60 << 12);
    EXPECT_EQ(DisplayArea.hStart, 0x260);
    EXPECT_EQ(DisplayArea.hEnd, 0xC60);
    // Bit 20 lies above the 10-bit end field and leaves vEnd at 256.
    GPU_writeStatus(0x07000000 | 16 | 256 << 10 | 1u << 20);
    EXPECT_EQ(DisplayArea.vStart, 16);
    EXPECT_EQ(DisplayArea.vEnd, 256);
    GPU_writeStatus(0x03000001);
    EXPECT_NE(GPU_GP1 & (1u << 23), 0u);
    GPU_writeStatus(0x03000000);
    EXPECT_EQ(GPU_GP1 & (1u << 23), 0u);
    GPU_writeStatus(0x09000001);
    EXPECT_EQ(OtherEnv.textureDisable, 1);

    // 0x04 drops a half-assembled packet only for the exact word 0x04000000.
    GPU_writeData(0x80000000);
    // Any word other than exactly 0x04000000 only sets the direction in status bits 29-30 and
    // keeps the pending packet.
    GPU_writeStatus(0x04000003);
    EXPECT_EQ(GPU_GP1 >> 29 & 3, 3u);
    EXPECT_EQ(PacketCount, 3);
    GPU_writeStatus(0x04000000);
    EXPECT_EQ(GPU_GP1 >> 29 & 3, 0u);
    EXPECT_EQ(PacketCount, 0);
}

TEST_F(Gp1Test, UnknownCommandsChangeNothing) {
    const uint32_t before = GPU_GP1;
    // Each has all 24 parameter bits set, so any field read by mistake would show.
    for (uint32_t cmd : {0x0Au, 0x0Fu, 0x11u, 0x20u, 0xFFu})
        GPU_writeStatus(cmd << 24 | 0xFFFFFF);
    EXPECT_EQ(GPU_GP1, before);
    // With no information request, the data port still reads 0.
    EXPECT_EQ(GPU_readData(), 0u);
}

} // namespace

// GP1 0x09 decides whether page bit 11 (texture disable) is written; it
// reads back as status bit 15. Textured polygons write page bits 0-8 and,
// when allowed, bit 11; never bits 9 and 10. Reset leaves GP1 0x09 alone.
TEST_F(Gp1Test, TextureDisableBitFollowsGp1Allow) {
    // Worked case: allow 1 and E1 0xFFF set bits 0-10 and 15. A polygon with page 0 then clears
    // bits 0-8 and 11 but keeps bits 9-10, giving 0x0600.
    struct Case {
        uint32_t allow, e1;
        int polygonPage; // -1: no polygon drawn
        uint32_t status; // bits 0-10 and 15
    } cases[] = {
        {0, 0x000, -1, 0x0000},     {0, 0xFFF, -1, 0x07FF},     {1, 0xFFF, -1, 0x87FF},
        {0, 0x000, 0xFFFF, 0x01FF}, {1, 0x000, 0xFFFF, 0x81FF}, {1, 0xFFF, 0x0000, 0x0600},
        {0, 0x800, -1, 0x0000},     {1, 0x800, -1, 0x8000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.allow << " " << std::hex << c.e1 << " " << c.polygonPage);
        GPU_writeStatus(0x09000000 | c.allow);
        gp0({0xE1000000 | c.e1});
        // The page sits in the upper half of the second texture-coordinate word, so it reaches
        // only the page bits the polygon may write.
        if (c.polygonPage >= 0) // a flat textured quadrilateral at (0, 0)
            gp0({0x2C808080, 0, 0, 32, uint32_t(c.polygonPage) << 16 | 0xFF, 32 << 16, 0xFF00,
                 32 | 32 << 16, 0xFFFF});
        EXPECT_EQ(GPU_GP1 & 0x87FF, c.status);
    }
    // Disallowing keeps the bit; the next write clears it.
    GPU_writeStatus(0x09000001);
    gp0({0xE1000800});
    GPU_writeStatus(0x09000000);
    EXPECT_EQ(GPU_GP1 & 0x8000, 0x8000u);
    gp0({0xE1000800});
    EXPECT_EQ(GPU_GP1 & 0x8000, 0u);
    // Reset clears the bit but not the permission.
    GPU_writeStatus(0x09000001);
    GPU_writeStatus(0x00000000);
    EXPECT_EQ(GPU_GP1 & 0x8000, 0u);
    gp0({0xE1000800});
    EXPECT_EQ(GPU_GP1 & 0x8000, 0x8000u);
}
