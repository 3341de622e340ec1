/*
 * Turns 16-bit pixel buffers into 24-bit RGB and writes them as PNG through libpng's simplified
 * png_image interface. pngWriteScreen and pngWriteVram each unpack their own bit layout with widen
 * into a temporary byte buffer, then hand that buffer to pngWriteRGB.
 */
#include "runner/png_write.h"

#include "gpu/gpu.h"
#include "shell/gp2x.h"

#include <png.h>
#include <vector>

namespace {

// A channel of `bits` bits widened to 8, its top bits repeated below so
// that full scale stays full scale.
uint8_t widen(unsigned v, int bits) {
    // For example, widen(31, 5) gives 31<<3 = 248, then 248 | 7 = 255; widen(63, 6) gives 252 | 3
    // = 255; zero stays 0.
    v <<= 8 - bits;
    return uint8_t(v | v >> bits);
}

} // namespace

bool pngWriteRGB(const char *path, int width, int height, const uint8_t *rgb, std::string &error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 means rows packed at width*3 bytes; on failure image.message holds
    // libpng's reason.
    if (png_image_write_to_file(&image, path, 0, rgb, 0, nullptr)) return true;
    error = image.message;
    png_image_free(&image);
    return false;
}

bool pngWriteScreen(const char *path, const uint16_t *screen, std::string &error) {
    std::vector<uint8_t> rgb(size_t(GP2X_SCREEN_W) * GP2X_SCREEN_H * 3);
    for (size_t i = 0; i < size_t(GP2X_SCREEN_W) * GP2X_SCREEN_H; i++) {
        const unsigned p = screen[i];
        // RGB 5-6-5 puts red in the top 5 bits, green in the middle 6 and blue in the low 5.
        rgb[3 * i] = widen(p >> 11, 5);
        rgb[3 * i + 1] = widen((p >> 5) & 0x3F, 6);
        rgb[3 * i + 2] = widen(p & 0x1F, 5);
    }
    return pngWriteRGB(path, GP2X_SCREEN_W, GP2X_SCREEN_H, rgb.data(), error);
}

bool pngWriteVram(const char *path, const uint16_t *vram, std::string &error) {
    std::vector<uint8_t> rgb(size_t(GPU_VRAM_PIXELS) * 3);
    for (size_t i = 0; i < size_t(GPU_VRAM_PIXELS); i++) {
        const unsigned p = vram[i];
        // The VRAM order is reversed: red is in the low bits, and bit 15 is never read.
        rgb[3 * i] = widen(p & 0x1F, 5);
        rgb[3 * i + 1] = widen((p >> 5) & 0x1F, 5);
        rgb[3 * i + 2] = widen((p >> 10) & 0x1F, 5);
    }
    return pngWriteRGB(path, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT, rgb.data(), error);
}
