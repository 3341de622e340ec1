// Display output benchmark: converts the 320x240 picture of one display
// width a given number of times, for instruction counting under qemu.
// bench/gpu/gpu.sh runs it.
// Usage: bench-gpu_display WIDTH FRAMES [24]   (WIDTH: 256, 320, 368, 384,
// 512 or 640; 24 selects 24-bit colour)
#include "gpu/gpu.h"
#include "gpu/gpu_display.h"
#include "shell/gp2x.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// GP1 0x08 width bits by display width.
int modeBits(int width) {
    switch (width) {
    case 256: return 0x00;
    case 320: return 0x01;
    case 368: return 0x40;
    case 384: return 0x41;
    case 512: return 0x02;
    case 640: return 0x03;
    default: return -1;
    }
}

} // namespace

int main(int argc, char **argv) {
    const int mode = argc >= 3 ? modeBits(std::atoi(argv[1])) : -1;
    const long frames = argc >= 3 ? std::atol(argv[2]) : 0;
    const bool depth24 = argc >= 4 && !std::strcmp(argv[3], "24");
    if (mode < 0 || frames < 0) {
        std::fprintf(stderr, "usage: bench-gpu_display WIDTH FRAMES [24]\n");
        return 2;
    }
    gp2x_init(900, 16, 11025, 16, 1, 60, 1);
    GPU_SelectPluggin(0);
    GPU_init();
    for (int i = 0; i < GPU_VRAM_PIXELS; i++)
        GPU_FrameBuffer[i] = uint16_t(i * 2654435761u >> 17);
    GPU_writeStatus(0x03000000);
    GPU_writeStatus(0x08000000 | uint32_t(mode) | (depth24 ? 0x10 : 0));
    GPU_writeStatus(0x05000000 | 0 | 16 << 10);
    GPU_writeStatus(0x07000000 | 240 << 10);
    for (long i = 0; i < frames; i++)
        gpuVideoOutput();
    // Keeps the picture observable, so the work is not dropped.
    unsigned sum = 0;
    for (int i = 0; i < GP2X_SCREEN_W * GP2X_SCREEN_H; i++)
        sum += gp2x_sdlwrapper_screen_pixels[i];
    std::printf("%u\n", sum);
    return 0;
}
