// PNG pictures of the handheld screen and of VRAM, for the headless runner.
#pragma once
#include <cstdint>
#include <string>

// Writes width x height pixels of 8-bit red, green, blue (3 bytes a pixel,
// rows top first). Returns false with the reason in `error`.
bool pngWriteRGB(const char *path, int width, int height, const uint8_t *rgb, std::string &error);

// The 320x240 screen of RGB 5-6-5 pixels, widened to 24-bit.
bool pngWriteScreen(const char *path, const uint16_t *screen, std::string &error);

// The 1024x512 VRAM: 15-bit colour (red in bits 0-4) widened to 24-bit, the
// mask bit dropped.
bool pngWriteVram(const char *path, const uint16_t *vram, std::string &error);
