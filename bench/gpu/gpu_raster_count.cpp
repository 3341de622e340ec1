// Drawing benchmark for instruction counting under qemu: draws one case of
// gpu_raster_cases.h a given number of times (65536 pixels each).
// bench/gpu/gpu.sh runs it. Usage: bench-gpu_raster_count CASE TIMES
#include "gpu_raster_cases.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    const gpu_bench::Case *c = nullptr;
    for (const gpu_bench::Case &k : gpu_bench::cases)
        if (argc >= 3 && !std::strcmp(argv[1], k.name)) c = &k;
    const long times = argc >= 3 ? std::atol(argv[2]) : -1;
    if (!c || times < 0) {
        std::fprintf(stderr, "usage: bench-gpu_raster_count CASE TIMES\ncases:");
        for (const gpu_bench::Case &k : gpu_bench::cases)
            std::fprintf(stderr, " %s", k.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    gpu_bench::setUp();
    for (long i = 0; i < times; i++)
        c->draw();
    // Keeps the picture observable, so the work is not dropped.
    unsigned sum = 0;
    for (int i = 0; i < 256 * 1024; i += 97)
        sum += GPU_FrameBuffer[i];
    std::printf("%u\n", sum);
    return 0;
}
