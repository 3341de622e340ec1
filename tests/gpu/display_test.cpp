// Display output: the conversion of every display width, centring, the row
// mask, 24-bit rows, and reads that leave VRAM.
#include "gpu_fixture.h"

#include <vector>

namespace {

constexpr int W = GP2X_SCREEN_W, H = GP2X_SCREEN_H;

// Converts a 15-bit VRAM pixel (red in bits 0-4, blue in 10-14) to RGB565. Green gains a zero low
// bit and bit 15 is dropped. Example: 0x0421 gives 0x0800 | 0x0040 | 0x0001 = 0x0841.
uint16_t rgb565(uint16_t p) {
    return uint16_t(((p & 0x1F) << 11) | ((p & 0x3E0) << 1) | ((p & 0x7C00) >> 10));
}

uint16_t *screen() {
    return gp2x_sdlwrapper_screen_pixels;
}

class DisplayTest : public GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        // The start x sits in bits 0-9 and y in bits 10-19; the vertical range packs start and end
        // the same way.
        GPU_writeStatus(0x03000000); // display on
    }
    // Display mode (GP1 0x08 bits), position and vertical range.
    static void display(uint32_t mode, int x, int y, int vStart, int vEnd) {
        GPU_writeStatus(0x08000000 | mode);
        GPU_writeStatus(0x05000000 | uint32_t(x) | uint32_t(y) << 10);
        GPU_writeStatus(0x07000000 | uint32_t(vStart) | uint32_t(vEnd) << 10);
    }
    // Converts after a change of format, so the screen is cleared first.
    static void freshOutput() {
        // A width of 1 matches no mode, so the first conversion counts as a format change and
        // clears the screen. The second then draws with the real width restored.
        const int width = DisplayArea.width;
        DisplayArea.width = 1;
        gpuVideoOutput();
        DisplayArea.width = width;
        gpuVideoOutput();
    }
    // Every VRAM pixel holds its own index (its low 15 bits).
    static void numberVram() {
        // Bit 15 stays clear, and the values repeat every 32768 pixels (32 rows), so the expected
        // value is always the index masked the same way.
        for (int i = 0; i < GPU_VRAM_PIXELS; i++)
            GPU_FrameBuffer[i] = uint16_t(i & 0x7FFF);
    }
    // Every VRAM pixel holds its row number with bit 14 set.
    static void rowVram() {
        // Bit 14 makes even row 0 convert to a non-zero pixel, so it can be told apart from a
        // cleared screen.
        for (int i = 0; i < GPU_VRAM_PIXELS; i++)
            GPU_FrameBuffer[i] = uint16_t(0x4000 | i / GPU_VRAM_WIDTH);
    }
    static uint16_t rowPixel(int row) { return rgb565(uint16_t(0x4000 | row)); }
};

TEST_F(DisplayTest, PixelConversion) {
    struct Case {
        uint16_t vram, screen;
    } cases[] = {{0x001F, 0xF800}, {0x03E0, 0x07C0}, {0x7C00, 0x001F},
                 {0x8000, 0x0000}, {0xFFFF, 0xFFDF}, {0x0421, 0x0841}};
    display(0x01, 0, 0, 0, 240);
    for (const Case &c : cases) {
        vram(0, 0) = c.vram;
        vram(1, 0) = c.vram;
        gpuVideoOutput();
        EXPECT_EQ(screen()[0], c.screen) << std::hex << c.vram;
        EXPECT_EQ(screen()[1], c.screen) << std::hex << c.vram;
    }
}

// Source column of screen column k, by width, as the display table gives it.
int sourceColumn(int width, int k) {
    // Each width maps 320 screen columns onto its source row. For 256, columns 1 and 2 of each
    // group of five read the same source. For 368, four are skipped, then 8 of every 9 are shown,
    // so k = 8 gives 4 + 9 = 13 and sources 12 and 21 never appear. For 512, k = 319 gives g5 63,
    // r5 4, 504 + 6 = 510.
    const int g5 = k / 5, r5 = k % 5;
    switch (width) {
    case 256: return 4 * g5 + (r5 == 0 ? 0 : r5 - (r5 >= 2)); // a, b, b, c, d
    case 320: return k;
    case 368: return 4 + 9 * (k / 8) + k % 8;
    case 384: return 6 * g5 + r5;
    case 512: return 8 * g5 + (r5 < 2 ? r5 : r5 < 4 ? r5 + 1 : 6); // 0, 1, 3, 4, 6
    case 640: return 2 * k;
    }
    // Any other width has no table, and a case using it fails.
    return -1;
}

// Pins the helper to hand-worked columns, so the wider tests below check the GPU against values
// known to be right.
TEST_F(DisplayTest, SpotColumnsOfEveryWidth) {
    struct Case {
        int width, screenColumn, sourceColumn;
    } cases[] = {
        {256, 0, 0},     {256, 1, 1},     {256, 2, 1}, {256, 3, 2},     {256, 4, 3},
        {256, 5, 4},     {256, 319, 255}, {368, 0, 4}, {368, 7, 11},    {368, 8, 13},
        {368, 16, 22},   {368, 319, 362}, {384, 4, 4}, {384, 5, 6},     {384, 319, 382},
        {512, 2, 3},     {512, 4, 6},     {512, 5, 8}, {512, 319, 510}, {640, 1, 2},
        {640, 319, 638}, {320, 319, 319},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sourceColumn(c.width, c.screenColumn), c.sourceColumn)
            << c.width << " " << c.screenColumn;
}

TEST_F(DisplayTest, EveryWidthAtAlignedOddAndWrappingPositions) {
    struct Mode {
        int width;
        uint32_t bits;
    } modes[] = {{256, 0x00}, {320, 0x01}, {368, 0x40}, {384, 0x41}, {512, 0x02}, {640, 0x03}};
    struct Place {
        int x, y;
    } places[] = {{0, 0}, {1, 10}, {700, 300}, {1000, 500}, {1023, 511}};
    numberVram();
    for (const Mode &m : modes) {
        for (const Place &p : places) {
            display(m.bits, p.x, p.y, 0, 240);
            gpuVideoOutput();
            int wrong = 0;
            // At most three failures are reported per mode and place, so a wrong mapping does not
            // flood the output.
            for (int k = 0; k < H && wrong < 3; k++) {
                // Rows wrap at the bottom; columns run on into the next row
                // and from the last pixel to the first.
                const int start = ((p.y + k) & 511) * 1024 + p.x;
                for (int c = 0; c < W && wrong < 3; c++) {
                    // The mask works because VRAM holds 2^19 pixels. Example: width 640 at
                    // 1023,511, column 1: 524287 + 2 = 524289, masked to 1.
                    const int i = (start + sourceColumn(m.width, c)) & (GPU_VRAM_PIXELS - 1);
                    const uint16_t expected = rgb565(uint16_t(i & 0x7FFF));
                    if (screen()[k * W + c] != expected) {
                        ADD_FAILURE() << "width " << m.width << " at " << p.x << "," << p.y
                                      << ": screen " << c << "," << k;
                        wrong++;
                    }
                }
            }
        }
    }
    // 368 never shows columns 12 and 21.
    display(0x40, 0, 0, 0, 240);
    // Row 0 at position 0,0 holds values equal to the column index, so values 12 and 21 could only
    // come from those skipped sources.
    gpuVideoOutput();
    for (int c = 0; c < W; c++) {
        EXPECT_NE(screen()[c], rgb565(12));
        EXPECT_NE(screen()[c], rgb565(21));
    }
}

TEST_F(DisplayTest, OtherWidthsLeaveTheRowsAlone) {
    display(0x01, 0, 0, 0, 240);
    numberVram();
    freshOutput();
    std::fill(screen(), screen() + W * H, 0x1234);
    // 300 is not one of the six widths; the screen, pre-filled with 0x1234, must come back all
    // zero.
    DisplayArea.width = 300;
    gpuVideoOutput();
    EXPECT_EQ(std::count(screen(), screen() + W * H, 0), W * H) << "cleared for the new format";
}

TEST_F(DisplayTest, TwentyFourBitRows) {
    auto *bytes = reinterpret_cast<uint8_t *>(GPU_FrameBuffer);
    for (int i = 0; i < GPU_VRAM_PIXELS * 2; i++)
        bytes[i] = uint8_t(i * 7 + i / 256);
    for (int mode : {0x11, 0x13, 0x10, 0x50, 0x51, 0x12}) { // 320, 640, 256, 368, 384, 512
        display(uint32_t(mode), 2, 3, 0, 240);
        gpuVideoOutput();
        const int width = DisplayArea.width;
        for (int k : {0, 1, 239}) {
            for (int c = 0; c < W; c++) {
                // A 24-bit pixel is three bytes from the row start at byte (row * 1024 + x) * 2,
                // so source column s begins 3 * s bytes in. Red keeps five bits, green six and
                // blue five.
                const uint8_t *p = bytes + ((3 + k) * 1024 + 2) * 2 + 3 * sourceColumn(width, c);
                const uint16_t expected =
                    uint16_t(((p[0] & 0xF8) << 8) | ((p[1] & 0xFC) << 3) | (p[2] >> 3));
                EXPECT_EQ(screen()[k * W + c], expected) << width << ": " << c << "," << k;
            }
        }
    }
}

TEST_F(DisplayTest, CentringRules) {
    struct Case {
        uint32_t mode; // width 320 with height 240, 480 or 256
        int vStart, vEnd;
        // Example: 200 lines in a 240-row screen start at row (240 - 200) / 2 = 20. 256 lines skip
        // (256 - 240) / 2 = 8 source rows. PAL 20-244 gives 224 lines starting at row 8.
        int firstScreenRow, rows, sourceRowStep, firstSourceRow; // relative to DisplayArea.y
    } cases[] = {
        {0x01, 16, 216, 20, 200, 1, 0},                                // 200 lines centred
        {0x01, 0, 256, 0, 240, 1, 8},                                  // 256 lines: the middle 240
        {0x01, 0, 240, 0, 240, 1, 0},   {0x05, 16, 256, 0, 240, 2, 0}, // 480: every second row
        {0x05, 16, 216, 20, 200, 2, 0},                                // 400 lines of 480
        {0x05, 0, 300, 0, 240, 2, 0},                                  // at most 480
        {0x09, 0, 256, 0, 240, 1, 8},                                  // PAL 256: as 240
        {0x09, 20, 244, 8, 224, 1, 0},  {0x01, 100, 100, 0, 0, 1, 0},  // no lines: nothing drawn
        {0x01, 200, 100, 0, 0, 1, 0},
    };
    rowVram();
    for (const Case &c : cases) {
        // The display starts at source row 40, so the expected source row wraps at 512 only when
        // the offset plus the steps passes it.
        display(c.mode, 0, 40, c.vStart, c.vEnd);
        freshOutput();
        for (int k = 0; k < H; k++) {
            const int row = k - c.firstScreenRow;
            const uint16_t expected =
                row >= 0 && row < c.rows
                    ? rowPixel((40 + c.firstSourceRow + row * c.sourceRowStep) & 511) // rows wrap
                    : 0;
            // ASSERT stops at the first wrong row of a case instead of reporting up to 240.
            ASSERT_EQ(screen()[k * W + 7], expected)
                << "mode " << c.mode << " " << c.vStart << "-" << c.vEnd << ": screen row " << k;
        }
    }
}

TEST_F(DisplayTest, RowMaskKeepsTheOtherRows) {
    display(0x01, 0, 0, 0, 240);
    rowVram();
    freshOutput();
    std::fill(screen(), screen() + W * H, 0x1234);
    // With this value, only screen rows whose number is a multiple of four are redrawn; the rest
    // keep the fill.
    linesInterlace = 3;
    gpuVideoOutput();
    for (int k = 0; k < H; k++)
        EXPECT_EQ(screen()[k * W + 100], k % 4 ? 0x1234 : rowPixel(k)) << k;
}

TEST_F(DisplayTest, FormatChangeClearsTheScreen) {
    struct Change {
        uint32_t mode;
        int vEnd;
        bool clears;
    } changes[] = {{0x01, 238, false}, {0x00, 238, true},  {0x00, 237, true},
                   {0x10, 237, true},  {0x10, 237, false}, {0x18, 237, false}};
    display(0x01, 0, 0, 0, 238);
    gpuVideoOutput();
    for (const Change &c : changes) {
        display(c.mode, 0, 0, 0, c.vEnd);
        // With at most 238 lines starting at row 1, row 239 is never drawn, so only a clear can
        // change this pixel.
        screen()[W * H - 1] = 0x1234; // below every picture here
        gpuVideoOutput();
        EXPECT_EQ(screen()[W * H - 1], c.clears ? 0 : 0x1234) << c.mode << " " << c.vEnd;
    }
}

} // namespace
