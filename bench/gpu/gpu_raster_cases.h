// Drawing benchmark cases shared by bench-gpu_raster (throughput) and
// bench-gpu_raster_count (instruction counts): whole primitives of 256 x 256
// pixels sent as packets, each one exercising one rasterizer family.
#pragma once
#include "gpu/gpu.h"
#include "gpu/gpu_front.h"
#include "gpu/gpu_prim.h"

#include <cstring>
#include <initializer_list>

namespace gpu_bench {

struct Case {
    const char *name;
    void (*draw)();
};

inline void send(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words)
        gpuPacketWord(w);
}
constexpr uint32_t xy(int x, int y) {
    return uint32_t(x & 0xFFFF) | uint32_t(y & 0xFFFF) << 16;
}

// Texture pages: 4-bit at column 512, 8-bit at 640, 15-bit at 768, all in
// the upper half; colour tables in row 500 (entries with bit 15 set, so
// that semi-transparent primitives blend every pixel).
constexpr uint32_t PAGE4 = 8, PAGE8 = 10 | 1 << 7, PAGE15 = 12 | 2 << 7;
constexpr uint32_t CLUT = uint32_t(500 << 6) << 16;

inline void setUp() {
    GPU_SelectPluggin(0);
    GPU_init();
    for (int y = 0; y < 256; y++)
        for (int x = 512; x < 1024; x++)
            GPU_FrameBuffer[y * 1024 + x] = uint16_t(0x8000 | ((x * 7 + y * 13) * 0x1111));
    for (int i = 0; i < 256; i++)
        GPU_FrameBuffer[500 * 1024 + i] = uint16_t(0x8000 | (i * 0x0421 + 0x1234));
    send({0xE3000000, 0xE4000000 | 1023 | 511 << 10, 0xE5000000});
}

// A quadrilateral over (0, 0)-(256, 256) with texture coordinates over the
// whole page; colours per vertex for the Gouraud ones.
inline void texturedQuad(uint32_t cmd, uint32_t page) {
    send({cmd | 0x6080A0, xy(0, 0), 0 | CLUT, xy(256, 0), 255 | page << 16, xy(0, 256), 255 << 8,
          xy(256, 256), 255 | 255 << 8});
}
inline void gouraudTexturedQuad(uint32_t cmd, uint32_t page) {
    send({cmd | 0x6080A0, xy(0, 0), 0 | CLUT, 0xA08060, xy(256, 0), 255 | page << 16, 0x40C0FF,
          xy(0, 256), 255 << 8, 0xFFFFFF, xy(256, 256), 255 | 255 << 8});
}

// The same with dithering on (E1 bit 9, left off again afterwards).
inline void dithered(void (*draw)()) {
    send({0xE1000200});
    draw();
    send({0xE1000000});
}

inline const Case cases[] = {
    {"fill",
     [] {
         send({0x60336699, xy(0, 0), xy(256, 256)});
     }},
    {"fill-semi",
     [] {
         send({0x62336699, xy(0, 0), xy(256, 256)});
     }},
    {"gouraud",
     [] {
         send({0x38336699, xy(0, 0), 0x996633, xy(256, 0), 0x00FF00, xy(0, 256), 0xFF00FF,
               xy(256, 256)});
     }},
    {"sprite-4bit-modulated",
     [] {
         send({0xE1000000 | PAGE4, 0x646080A0, xy(0, 0), CLUT, xy(256, 256)});
     }},
    {"sprite-15bit",
     [] {
         send({0xE1000000 | PAGE15, 0x65000000, xy(0, 0), 0, xy(256, 256)});
     }},
    {"poly-4bit-modulated", [] { texturedQuad(0x2C000000, PAGE4); }},
    {"poly-4bit-raw", [] { texturedQuad(0x2D000000, PAGE4); }},
    {"poly-8bit-modulated", [] { texturedQuad(0x2C000000, PAGE8); }},
    {"poly-15bit-modulated", [] { texturedQuad(0x2C000000, PAGE15); }},
    {"poly-gouraud-4bit-semi", [] { gouraudTexturedQuad(0x3E000000, PAGE4); }},
    {"poly-gouraud-15bit-semi", [] { gouraudTexturedQuad(0x3E000000, PAGE15); }},
    {"gouraud-dithered",
     [] {
         dithered([] {
             send({0x38336699, xy(0, 0), 0x996633, xy(256, 0), 0x00FF00, xy(0, 256), 0xFF00FF,
                   xy(256, 256)});
         });
     }},
    {"poly-4bit-modulated-dithered", [] { dithered([] { texturedQuad(0x2C000000, PAGE4); }); }},
    {"poly-gouraud-4bit-semi-dithered",
     [] { dithered([] { gouraudTexturedQuad(0x3E000000, PAGE4); }); }},
    {"poly-gouraud-15bit-semi-dithered",
     [] { dithered([] { gouraudTexturedQuad(0x3E000000, PAGE15); }); }},
    {"line",
     [] {
         for (int i = 0; i < 256; i++)
             send({0x40336699, xy(0, i), xy(256, i)});
     }},
};

} // namespace gpu_bench
