// The runner's pictures: a frame drawn through the data port and shown at
// vertical sync, written as PNG and read back.
#include "gpu/gpu_fixture.h"
#include "runner/png_write.h"

#include <cstdio>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class PngWriteTest : public GpuTest {
  protected:
    // Unique per test and process: tests of several builds run at once.
    std::string path = testing::TempDir() + "vireo-" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                       std::to_string(getpid()) + ".png";
    void TearDown() override { std::remove(path.c_str()); }

    // Reads an 8-bit RGB picture back; empty when it cannot.
    std::vector<uint8_t> readBack(int width, int height) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
        if (int(image.width) != width || int(image.height) != height) {
            png_image_free(&image);
            return {};
        }
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
        return rgb;
    }
};

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &) const = default;
};
Rgb at(const std::vector<uint8_t> &rgb, int width, int x, int y) {
    const uint8_t *p = &rgb[size_t(y * width + x) * 3];
    return {p[0], p[1], p[2]};
}

TEST_F(PngWriteTest, ScreenAsPresentedAtVerticalSync) {
    GPU_writeStatus(0x03000000); // display on, 320 x 240 at (0, 0)
    GPU_writeStatus(0x08000001);
    GPU_writeStatus(0x07000000 | 240 << 10);
    gp0({0x020000FF, 0x00000000, 0x00F000A0}); // red, left half
    gp0({0x02FF8000, 0x000000A0, 0x00F000A0}); // blue with half green, right half
    GPU_vSinc();
    std::string error;
    ASSERT_TRUE(pngWriteScreen(path.c_str(), gp2x_sdlwrapper_screen_pixels, error)) << error;
    const std::vector<uint8_t> rgb = readBack(320, 240);
    ASSERT_FALSE(rgb.empty());
    EXPECT_EQ(at(rgb, 320, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(at(rgb, 320, 159, 239), (Rgb{255, 0, 0}));
    // Green 0x80 keeps its top five bits: 16 of 31, shown as 6-bit 32 of 63.
    EXPECT_EQ(at(rgb, 320, 160, 0), (Rgb{0, 130, 255}));
    EXPECT_EQ(at(rgb, 320, 319, 239), (Rgb{0, 130, 255}));
}

TEST_F(PngWriteTest, VramWidenedToTwentyFourBits) {
    vram(0, 0) = 0x001F;
    vram(1023, 0) = 0x03E0 | 0x8000;
    vram(0, 511) = 0x7C00;
    vram(1023, 511) = 0x4210; // 16 in every channel
    std::string error;
    ASSERT_TRUE(pngWriteVram(path.c_str(), GPU_FrameBuffer, error)) << error;
    const std::vector<uint8_t> rgb = readBack(1024, 512);
    ASSERT_FALSE(rgb.empty());
    EXPECT_EQ(at(rgb, 1024, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(at(rgb, 1024, 1023, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(at(rgb, 1024, 0, 511), (Rgb{0, 0, 255}));
    EXPECT_EQ(at(rgb, 1024, 1023, 511), (Rgb{132, 132, 132}));
    EXPECT_EQ(at(rgb, 1024, 5, 5), (Rgb{0, 0, 0}));
}

TEST_F(PngWriteTest, UnwritablePathIsReported) {
    std::string error;
    EXPECT_FALSE(pngWriteVram("/nonexistent-dir/vram.png", GPU_FrameBuffer, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
