// For the host tools that make and check the guest programs' pictures: an
// RGB picture read from a PNG file.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, rows top first
};

// Reads path into p; false after saying why, the message starting with tool.
inline bool readPng(const char *tool, const char *path, Picture &p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path)) {
        image.format = PNG_FORMAT_RGB;
        p.width = int(image.width);
        p.height = int(image.height);
        p.rgb.resize(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return true;
    }
    std::fprintf(stderr, "%s: cannot read '%s': %s\n", tool, path, image.message);
    png_image_free(&image);
    return false;
}
