// The frame limiter. Due times are kept exactly: whole nanoseconds plus a
// remainder in units of 1 / (11 x 33.8688 MHz) ns, so a frame's length of
// 16,865,436.36 ns (NTSC) adds up without drift however long the run.
#include "gpu/gpu_limiter.h"

#include "core/video_timing.h"
#include "shell/gp2x.h"

uint8_t enableFrameLimit;
uint8_t gpuFastForward;
uint64_t gpuLimiterLastWait;

namespace {

constexpr uint64_t kDivisor = 11ull * PSX_BASE_CLOCK;

bool based;         // due holds a due time
uint64_t due;       // when the last frame was due, in ns of gp2x_clock_ns
uint64_t remainder; // and the fraction of a nanosecond, over kDivisor

} // namespace

void gpuLimiterRebase() {
    based = true;
    due = gp2x_clock_ns();
    remainder = 0;
}

void gpuLimiterFrame(bool pal) {
    gpuLimiterLastWait = 0;
    if (!enableFrameLimit || gpuFastForward || !based) {
        gpuLimiterRebase();
        return;
    }
    const uint64_t length = videoFrameCycles11(pal) * 1000000000ull;
    due += length / kDivisor;
    remainder += length % kDivisor;
    if (remainder >= kDivisor) {
        remainder -= kDivisor;
        due++;
    }
    const uint64_t frame = length / kDivisor;
    const uint64_t now = gp2x_clock_ns();
    if (now >= due) {
        // Behind: no wait, so the next frames catch up, unless that would
        // mean a burst of more than a few frames.
        if (now - due > GPU_LIMITER_MAX_LAG_FRAMES * frame) gpuLimiterRebase();
    } else if (due - now <= 2 * frame) {
        gp2x_sleep_until_ns(due);
        gpuLimiterLastWait = due - now;
    } else {
        // A frame is never due more than a frame from now, unless the clock
        // was started again under the limiter.
        gpuLimiterRebase();
    }
}
