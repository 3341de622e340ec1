// The GPU's drawing time, as far as the status word shows it: a drawing of
// n pixels (rectangles, sprites, fills) keeps the GPU busy for n / 4 system
// clock cycles, less than the console takes, queued behind the drawings
// before it. Polygons, lines and VRAM transfers take no time here. Stamps
// are guest clock values (low 32 bits) at most GPU_BUSY_MAX ahead of the
// clock; idle stamps follow the clock at every frame, so they never wrap
// round to look ahead again.
#include "gpu/gpu_busy.h"

#include "core/psxcounters.h"
#include "gpu/gpu.h"
#include "gpu/gpu_front.h"

namespace {

uint32_t idleAt;  // when the last drawing ends
uint32_t queueAt; // when the last queued command starts: the FIFO is empty

inline uint32_t now() {
    return uint32_t(psxTimeNow());
}
// Whether stamp lies after t, by at most the longest backlog: a stamp from
// before a jump of the clock (a state loaded) never holds the GPU up.
inline bool before(uint32_t stamp, uint32_t t) {
    return stamp - t - 1 < GPU_BUSY_MAX;
}

} // namespace

void gpuBusyDraw(uint32_t pixels) {
    const uint32_t t = now();
    uint32_t start = t;
    if (before(idleAt, t)) {
        start = idleAt; // the command waits in the FIFO until then
        queueAt = start;
    }
    uint32_t backlog = start - t + pixels / 4;
    if (backlog > GPU_BUSY_MAX) backlog = GPU_BUSY_MAX;
    idleAt = t + backlog;
}

void gpuBusyReset() {
    idleAt = queueAt = now();
}

void gpuBusyFrame() {
    const uint32_t t = now();
    if (!before(idleAt, t)) idleAt = t;
    if (!before(queueAt, t)) queueAt = t;
}

uint32_t gpuReadStatus() {
    const uint32_t t = now();
    uint32_t s = GPU_GP1;
    if (before(idleAt, t)) s &= ~(1u << 26);
    if (before(queueAt, t)) s &= ~(1u << 28);
    // DMA request: off, FIFO not full (it never fills here), ready for a
    // DMA block, ready to send VRAM.
    uint32_t request = 0;
    switch ((s >> 29) & 3) {
    case 0: request = 0; break;
    case 1: request = 1; break;
    case 2: request = (s >> 28) & 1; break;
    default: request = (s >> 27) & 1; break;
    }
    return (s & ~(1u << 25)) | request << 25;
}
