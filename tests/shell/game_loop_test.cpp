// The game loop paces the first frame after a boot and after the menu from
// where the game starts or resumes, on the headless clock.
#include "shell/menu_support.h"

#include "core/r3000a.h"
#include "gpu/gpu_limiter.h"
#include "shell/game_loop.h"
#include "shell/input.h"

#include <vector>

using namespace menutest;

namespace {

constexpr uint64_t MS = 1000000;
constexpr uint64_t NTSC_FRAME = 16865436;

std::vector<uint64_t> firstWaits; // the wait of each run's first frame
int runs;

// A back-end whose run is one frame of 2 ms; the first run asks for the
// menu at its end.
void oneFrame() {
    headless_advance_clock_ns(2 * MS);
    gpuLimiterFrame(false);
    firstWaits.push_back(gpuLimiterLastWait);
    if (runs++ == 0) {
        vireo_menu_request = 1;
        psxExecuteStop = 1;
    }
}

TEST_F(MenuTest, FirstFramesArePacedFromTheBootAndTheMenu) {
    CpuBackend fake{};
    fake.Execute = oneFrame;
    CpuBackend *saved = psxCpu;
    psxCpu = &fake;
    enableFrameLimit = 1;
    gpuLimiterRebase();
    headless_advance_clock_ns(3000 * MS); // the boot
    firstWaits.clear();
    runs = 0;
    vireo_emulating = 1;
    Keys k;
    k.idle().tap(BTN_L); // L resumes the game
    headless_script_buttons(k.masks.data(), k.masks.size());
    flipsLeft = 200;
    headless_on_flip(guardFlip);
    EXPECT_NO_THROW(RunGames());
    headless_on_flip(nullptr);
    psxCpu = saved;
    enableFrameLimit = 0;
    vireo_emulating = 0;

    ASSERT_EQ(runs, 2);
    for (uint64_t wait : firstWaits)
        EXPECT_EQ(wait / 1000, (NTSC_FRAME - 2 * MS) / 1000);
}

} // namespace
