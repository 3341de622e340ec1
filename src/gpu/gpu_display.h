// Display output: the frame shown at every vertical sync, frame skipping,
// the measured rates and the statistics line, with the options the menu and
// the hot keys change. The frame limiter is in gpu_limiter.h.
#pragma once
#include "gpu/gpu_limiter.h"

#include <cstdint>

// Frame skip: skipCount frames out of every skipRate, the pair chosen by
// skipValue from the two tables.
extern int skipValue;
extern int skipCount, skipRate;
extern const int skipCountTable[9];
extern const int skipRateTable[9];
extern int skCount, skRate; // counters of the current skip cycle
extern int isSkip;          // soft skip: nothing is drawn this frame
extern int isSkipOutput;    // hard skip: the classes chosen below are not drawn
extern uint8_t hardframeskip_line, hardframeskip_sprite, hardframeskip_blit;
extern uint8_t hardframeskip_poly, hardframeskip_image;

extern uint8_t displayFrameInfo;   // draw the statistics line
extern uint8_t displayGpuStats;    // toggled by the menu; read by nobody
extern uint8_t displayVideoMemory; // toggled by the menu; read by nobody
extern int linesInterlace;         // active row mask: row y is drawn when y & mask is 0
extern int linesInterlace_user;    // the row mask chosen in the menu, 0-7

// Measured rates in tenths of a hertz (593 is 59.3 Hz), taken once at least
// a second of gp2x_clock_ns has passed: vertical syncs, frame updates (the
// syncs with the display on) and frames shown; and the counts they are
// measured from.
extern int vsincRate, frameRate, realRate;
extern int vsincRateCounter, frameRateCounter, frameRealCounter;
extern uint64_t rateStart;  // clock at the last measurement
extern uint64_t frameStart; // clock when the previous vertical sync was done with

// One frame update: shows the frame unless the hard skip hides it, draws
// the statistics line (the three rates; the frame skip; the milliseconds
// spent emulating the frame, spent showing it, and waited at the previous
// sync), flips and decides whether the next frame is skipped.
void gpuSkipUpdate();
// Converts the display area of VRAM into the 320x240 screen.
void gpuVideoOutput();
