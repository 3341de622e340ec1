// The console's video timing, shared by the root counters (horizontal and
// vertical blanks, the dot clock) and the frame limiter (a frame's length
// in host time). The video clock runs at 11/7 of the 33.8688 MHz system
// clock; a line is a fixed number of video cycles, a frame a fixed number
// of lines.
#pragma once
#include <cstdint>

constexpr uint32_t PSX_BASE_CLOCK = 33868800; // system clock cycles per second at 100 %

constexpr uint32_t VIDEO_LINES_NTSC = 263;
constexpr uint32_t VIDEO_LINES_PAL = 314;
constexpr uint32_t VIDEO_LINE_NTSC = 3413; // video cycles per line
constexpr uint32_t VIDEO_LINE_PAL = 3406;

// One frame in system clock cycles times 11 (exact: a video cycle is 7/11
// of a system cycle).
constexpr uint64_t videoFrameCycles11(bool pal) {
    return pal ? uint64_t(VIDEO_LINES_PAL) * VIDEO_LINE_PAL * 7
               : uint64_t(VIDEO_LINES_NTSC) * VIDEO_LINE_NTSC * 7;
}

// One frame in nanoseconds of host time (16,865,436 for NTSC, about
// 59.29 Hz; 20,094,621 for PAL, about 49.76 Hz), rounded down.
constexpr uint64_t videoFrameNanoseconds(bool pal) {
    return videoFrameCycles11(pal) * 1000000000ull / (11ull * PSX_BASE_CLOCK);
}
