// The frame limiter: every vertical sync is due one frame of the console's
// video timing after the one before it, on the host's monotonic clock, and
// waits for that instant. A host that falls behind runs on without waiting
// until it has caught up; one that falls far behind starts counting again
// from the present instead of racing through the frames it missed.
#pragma once
#include <cstdint>

extern uint8_t enableFrameLimit; // the menu's Frame Limit: off, frames never wait
extern uint8_t gpuFastForward;   // VOL_UP held (set at every poll): frames never wait

// Behind by more than this many frames (84 ms NTSC, 100 ms PAL), the
// limiter re-bases: a shorter hitch is made up unnoticed, a longer one (a
// hot-key message, a disc spin-up, the host busy elsewhere) would play back
// as a burst.
constexpr uint32_t GPU_LIMITER_MAX_LAG_FRAMES = 5;

// The wait of the last vertical sync, in nanoseconds (0 when it did not
// wait).
extern uint64_t gpuLimiterLastWait;

// Makes the present the due time of the last frame, so the next one is due
// a frame from now: called where emulation starts or resumes after the
// host has been busy elsewhere (a boot, the menu, a state load).
void gpuLimiterRebase();

// One vertical sync, of a PAL or an NTSC frame: waits until it is due.
// Unlimited (Frame Limit off, or fast-forward held) it never waits and
// re-bases, so the first limited frame after it is due a frame later.
void gpuLimiterFrame(bool pal);
