// The video beam's lengths and its moves between display modes.
#include "core/beam.h"

#include "core/video_timing.h"

namespace {

// The visible part of a line, in video cycles, whatever the resolution
// (256 x 10, 320 x 8, 512 x 5, 640 x 4; 368 x 7 is 16 more): the rest of the
// line is its horizontal blank.
constexpr uint32_t VISIBLE_VIDEO_CYCLES = 2560;
// Visible lines per frame; the rest of the frame is its vertical blank.
constexpr uint32_t VISIBLE_LINES_NTSC = 240;
constexpr uint32_t VISIBLE_LINES_PAL = 288;

constexpr uint32_t GPUSTAT_PAL = 1u << 20;
constexpr uint32_t GPUSTAT_HRES = 7u << 16; // bit 16: 368 wide; bits 17-18: 256, 320, 512, 640

// Video cycles per dot for the horizontal resolution bits.
uint32_t dotDivider(uint32_t key) {
    if (key & (1u << 16)) return 7; // 368
    static constexpr uint32_t dividers[4] = {10, 8, 5, 4};
    return dividers[(key >> 17) & 3];
}

void setLengths(VideoBeam &b, uint32_t key, uint32_t clockPct) {
    const bool pal = key & GPUSTAT_PAL;
    const uint32_t video = 7 * (clockPct ? clockPct : 1); // units per video cycle
    const uint32_t line = pal ? VIDEO_LINE_PAL : VIDEO_LINE_NTSC;
    b.lineUnits = line * video;
    b.hblankUnits = (line - VISIBLE_VIDEO_CYCLES) * video;
    b.lines = pal ? VIDEO_LINES_PAL : VIDEO_LINES_NTSC;
    b.vblankLines = b.lines - (pal ? VISIBLE_LINES_PAL : VISIBLE_LINES_NTSC);
    b.frameUnits = b.lines * b.lineUnits;
    b.dotUnits = dotDivider(key) * video;
    b.clockPct = clockPct;
    b.displayKey = key;
}

VideoBeam defaultBeam() {
    VideoBeam b{};
    setLengths(b, 0, 100);
    return b;
}

} // namespace

// Lengths from the start, so that nothing divides by zero before a reset.
VideoBeam psxBeam = defaultBeam();

uint32_t beamDisplayKey(uint32_t gpuStatus) {
    return gpuStatus & (GPUSTAT_PAL | GPUSTAT_HRES);
}

void beamReset(uint64_t now, uint32_t displayKey, uint32_t clockPct) {
    setLengths(psxBeam, displayKey, clockPct);
    psxBeam.originTime = now;
    psxBeam.originPos = 0;
}

bool beamRegeometry(uint64_t now, uint32_t displayKey, uint32_t clockPct) {
    VideoBeam &b = psxBeam;
    if (displayKey == b.displayKey && clockPct == b.clockPct) return false;
    const uint64_t inFrame = beamPos(now) % b.frameUnits;
    uint64_t line = inFrame / b.lineUnits;
    const uint64_t offset = inFrame % b.lineUnits;
    const uint32_t oldLine = b.lineUnits;
    setLengths(b, displayKey, clockPct);
    if (line >= b.lines) line = b.lines - 1; // from PAL's longer frame: its last line
    b.originTime = now;
    b.originPos = line * b.lineUnits + offset * b.lineUnits / oldLine;
    return true;
}

void beamStartFrame(uint64_t now) {
    psxBeam.originTime = now;
    psxBeam.originPos = 0;
}

uint64_t beamNextHblankEdge(uint64_t pos) {
    const uint64_t lineStart = pos - pos % psxBeam.lineUnits;
    const uint64_t blank = lineStart + psxBeam.lineUnits - psxBeam.hblankUnits;
    return pos < blank ? blank : lineStart + psxBeam.lineUnits;
}

uint64_t beamNextVblankEdge(uint64_t pos) {
    const uint64_t frameStart = pos - pos % psxBeam.frameUnits;
    const uint64_t visible = frameStart + uint64_t(psxBeam.vblankLines) * psxBeam.lineUnits;
    return pos < visible ? visible : frameStart + psxBeam.frameUnits;
}
