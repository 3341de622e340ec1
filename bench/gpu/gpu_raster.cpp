// Drawing throughput on the desktop: pixels per second of each case of
// gpu_raster_cases.h. bench/gpu/gpu.sh reports them as ratios against "fill".
#include "gpu_raster_cases.h"
#include "shell/gp2x.h"

#include <benchmark/benchmark.h>

namespace {

void drawCase(benchmark::State &state, const gpu_bench::Case *c) {
    gpu_bench::setUp();
    for (auto _ : state) {
        c->draw();
        benchmark::DoNotOptimize(GPU_FrameBuffer[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 256);
}

const int registered = [] {
    for (const gpu_bench::Case &c : gpu_bench::cases)
        benchmark::RegisterBenchmark(c.name, drawCase, &c);
    return 0;
}();

} // namespace

int main(int argc, char **argv) {
    gp2x_init(900, 16, 11025, 16, 1, 60, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return registered;
}
