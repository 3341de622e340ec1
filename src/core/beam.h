// The video beam: where the console's video output stands at a given guest
// time — the line, the horizontal and vertical blanks, the dot clock — from
// the display mode (NTSC or PAL, horizontal resolution) and the emulated
// clock. The root counters count its blanks and dots; the frame ends when
// it enters the vertical blank.
//
// Positions are in beam units: a guest cycle is 1100 of them and a video
// cycle 7 x the clock percentage (a video cycle is 7/11 of a system cycle
// at 100 %), so every length is whole. A frame starts with its vertical
// blank; every line ends with its horizontal blank.
#pragma once
#include <cstdint>

constexpr uint64_t BEAM_UNITS_PER_CYCLE = 1100;

struct VideoBeam {
    uint64_t originTime; // guest time (cycles) of originPos
    uint64_t originPos;  // beam position at originTime; frames start at multiples of frameUnits
    uint32_t lineUnits;  // one line
    uint32_t hblankUnits;
    uint32_t lines; // per frame
    uint32_t vblankLines;
    uint32_t frameUnits;
    uint32_t dotUnits;   // one tick of the dot clock
    uint32_t clockPct;   // the clock percentage the lengths were derived with
    uint32_t displayKey; // the display mode bits they were derived from
};
extern VideoBeam psxBeam;

// The beam position at guest time t (t >= originTime).
inline uint64_t beamPos(uint64_t t) {
    return psxBeam.originPos + (t - psxBeam.originTime) * BEAM_UNITS_PER_CYCLE;
}
// The first guest time at which the beam has reached pos.
inline uint64_t beamTime(uint64_t pos) {
    if (pos <= psxBeam.originPos) return psxBeam.originTime;
    return psxBeam.originTime +
           (pos - psxBeam.originPos + BEAM_UNITS_PER_CYCLE - 1) / BEAM_UNITS_PER_CYCLE;
}

// The display mode bits of a GPU status word that set the beam's lengths:
// PAL (bit 20), the horizontal resolution (bits 16-18).
uint32_t beamDisplayKey(uint32_t gpuStatus);

// Starts the beam at the beginning of a frame at guest time now, with the
// lengths of the display key and the clock percentage.
void beamReset(uint64_t now, uint32_t displayKey, uint32_t clockPct);
// Takes new lengths from the display key and the clock percentage at guest
// time now, keeping the beam's line and its place in the line. True when
// anything changed.
bool beamRegeometry(uint64_t now, uint32_t displayKey, uint32_t clockPct);
// Moves the frame's start to guest time now (the host's clock ended the
// frame).
void beamStartFrame(uint64_t now);

// Where the beam stands in its line and frame.
inline bool beamInHblank(uint64_t pos) {
    return pos % psxBeam.lineUnits >= psxBeam.lineUnits - psxBeam.hblankUnits;
}
inline bool beamInVblank(uint64_t pos) {
    return pos % psxBeam.frameUnits < uint64_t(psxBeam.vblankLines) * psxBeam.lineUnits;
}
// The next start of a frame after pos.
inline uint64_t beamNextFrame(uint64_t pos) {
    return (pos / psxBeam.frameUnits + 1) * psxBeam.frameUnits;
}
// The next edge of a horizontal (vertical) blank after pos: its start or its
// end, whichever comes first.
uint64_t beamNextHblankEdge(uint64_t pos);
uint64_t beamNextVblankEdge(uint64_t pos);

// Ticks of the beam's clocks from its origin up to pos: dots, and the
// horizontal blanks begun.
inline uint64_t beamDots(uint64_t pos) {
    return pos / psxBeam.dotUnits;
}
inline uint64_t beamHblanks(uint64_t pos) {
    return (pos + psxBeam.hblankUnits) / psxBeam.lineUnits;
}
// The first position at which the count reaches n.
inline uint64_t beamDotsAt(uint64_t n) {
    return n * psxBeam.dotUnits;
}
inline uint64_t beamHblanksAt(uint64_t n) {
    const uint64_t at = n * psxBeam.lineUnits;
    return at > psxBeam.hblankUnits ? at - psxBeam.hblankUnits : 0;
}
