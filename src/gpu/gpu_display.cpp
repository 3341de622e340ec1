// Display output: at every vertical sync the display area of VRAM becomes
// the 320x240 RGB 5-6-5 screen, scaled to 320 columns and centred; frame
// skipping, the measured rates and the statistics line live here too, and
// every sync goes through the frame limiter.
#include "gpu/gpu_busy.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_front.h"
#include "shell/gp2x.h"

#include <array>
#include <cstring>

int skipValue;
int skipCount = 0, skipRate = 1;
const int skipCountTable[9] = {0, 1, 3, 2, 4, 7, 10, 15, 17};
const int skipRateTable[9] = {1, 2, 5, 3, 5, 8, 11, 16, 18};
int skCount, skRate;
int isSkip;
int isSkipOutput;
uint8_t hardframeskip_line = 1, hardframeskip_sprite = 1, hardframeskip_blit = 1;
uint8_t hardframeskip_poly = 0, hardframeskip_image = 0;

uint8_t displayFrameInfo = 1;
uint8_t displayGpuStats;
uint8_t displayVideoMemory;
int linesInterlace;
int linesInterlace_user;

int vsincRate = 600, frameRate = 600, realRate = 600;
int vsincRateCounter, frameRateCounter, frameRealCounter;
uint64_t rateStart;
uint64_t frameStart;

namespace {

using Word = uint32_t __attribute__((may_alias));
constexpr int SCREEN_W = GP2X_SCREEN_W;
constexpr int SCREEN_H = GP2X_SCREEN_H;

// Two VRAM pixels (one 32-bit word) to two screen pixels: red from bits 0-4
// to 11-15, green from 5-9 to 6-10, blue from 10-14 to 0-4; the mask bit is
// dropped.
inline uint32_t rgb(uint32_t w) {
    return ((w & 0x001F001F) << 11) | ((w & 0x03E003E0) << 1) | ((w >> 10) & 0x001F001F);
}
// The two pixels that straddle words a and b: the high one of a, the low one
// of b.
inline uint32_t funnel(uint32_t a, uint32_t b) {
    return a >> 16 | b << 16;
}
inline uint32_t lows(uint32_t a, uint32_t b) {
    return (a & 0xFFFF) | b << 16;
}

// One screen row from a source row, two pixels per word. Both rows start on
// a word; the source row holds at least the pixels the width reads.
template <int W> void convertRow(const Word *s, Word *d);

// 256: in each group of 4 source pixels a, b, c, d the screen gets a, b, b,
// c, d; two groups (4 words) give five words.
template <> void convertRow<256>(const Word *s, Word *d) {
    for (int i = 0; i < SCREEN_W / 10; i++, s += 4, d += 5) {
        const uint32_t a = rgb(s[0]), b = rgb(s[1]), c = rgb(s[2]);
        d[0] = a;
        d[1] = funnel(a, b);
        d[2] = funnel(b, c);
        d[3] = (c >> 16) | (c & 0xFFFF0000);
        d[4] = rgb(s[3]);
    }
}

template <> void convertRow<320>(const Word *s, Word *d) {
    for (int i = 0; i < SCREEN_W / 2; i += 4) {
        d[i] = rgb(s[i]);
        d[i + 1] = rgb(s[i + 1]);
        d[i + 2] = rgb(s[i + 2]);
        d[i + 3] = rgb(s[i + 3]);
    }
}

// 368: from column 4, the first 8 of every 9 columns; two groups (18
// columns, the second one starting on an odd column) give eight words.
template <> void convertRow<368>(const Word *s, Word *d) {
    s += 2;
    for (int i = 0; i < SCREEN_W / 16; i++, s += 9, d += 8) {
        d[0] = rgb(s[0]);
        d[1] = rgb(s[1]);
        d[2] = rgb(s[2]);
        d[3] = rgb(s[3]);
        d[4] = rgb(funnel(s[4], s[5]));
        d[5] = rgb(funnel(s[5], s[6]));
        d[6] = rgb(funnel(s[6], s[7]));
        d[7] = rgb(funnel(s[7], s[8]));
    }
}

// 384: the first 5 of every 6 columns; 12 columns give five words.
template <> void convertRow<384>(const Word *s, Word *d) {
    for (int i = 0; i < SCREEN_W / 10; i++, s += 6, d += 5) {
        d[0] = rgb(s[0]);
        d[1] = rgb(s[1]);
        d[2] = rgb(lows(s[2], s[3]));
        d[3] = rgb(funnel(s[3], s[4]));
        d[4] = rgb(funnel(s[4], s[5]));
    }
}

// 512: columns 0, 1, 3, 4 and 6 of every 8; 16 columns give five words.
template <> void convertRow<512>(const Word *s, Word *d) {
    for (int i = 0; i < SCREEN_W / 10; i++, s += 8, d += 5) {
        d[0] = rgb(s[0]);
        d[1] = rgb(funnel(s[1], s[2]));
        d[2] = rgb(lows(s[3], s[4]));
        d[3] = rgb((s[4] >> 16) | (s[5] & 0xFFFF0000));
        d[4] = rgb(lows(s[6], s[7]));
    }
}

// 640: every second column.
template <> void convertRow<640>(const Word *s, Word *d) {
    for (int i = 0; i < SCREEN_W / 2; i += 2) {
        d[i] = rgb(lows(s[2 * i], s[2 * i + 1]));
        d[i + 1] = rgb(lows(s[2 * i + 2], s[2 * i + 3]));
    }
}

// Source column of screen column k, by width; -1 for other widths.
constexpr int sourceColumn(int width, int k) {
    constexpr int of256[5] = {0, 1, 1, 2, 3};
    constexpr int of512[5] = {0, 1, 3, 4, 6};
    switch (width) {
    case 256: return 4 * (k / 5) + of256[k % 5];
    case 320: return k;
    case 368: return 4 + 9 * (k / 8) + k % 8;
    case 384: return 6 * (k / 5) + k % 5;
    case 512: return 8 * (k / 5) + of512[k % 5];
    case 640: return 2 * k;
    default: return -1;
    }
}

// 24-bit rows: a pixel is three bytes red, green, blue; the same column
// choice applies to these pixels. The byte offset of every screen column
// comes from a table per width; 320 and 640 read whole words instead.
constexpr int widths[6] = {256, 320, 368, 384, 512, 640};
using Offsets24 = std::array<uint16_t, SCREEN_W>;
constexpr std::array<Offsets24, 6> offsets24 = [] {
    std::array<Offsets24, 6> t{};
    for (int w = 0; w < 6; w++)
        for (int k = 0; k < SCREEN_W; k++)
            t[size_t(w)][size_t(k)] = uint16_t(3 * sourceColumn(widths[w], k));
    return t;
}();

// The generic 24-bit row: three byte loads per screen pixel.
template <int W> void convertRow24(const Word *src, Word *dst) {
    constexpr int slot = W == 256   ? 0
                         : W == 320 ? 1
                         : W == 368 ? 2
                         : W == 384 ? 3
                         : W == 512 ? 4
                                    : 5;
    const uint16_t *offset = offsets24[slot].data();
    const uint8_t *s = reinterpret_cast<const uint8_t *>(src);
    uint16_t *d = reinterpret_cast<uint16_t *>(dst);
    for (int k = 0; k < SCREEN_W; k++) {
        const uint8_t *p = s + offset[k];
        d[k] = uint16_t(((p[0] & 0xF8) << 8) | ((p[1] & 0xFC) << 3) | (p[2] >> 3));
    }
}

// Four 24-bit pixels in three words, as bytes R0 G0 B0 R1 | G1 B1 R2 G2 |
// B2 R3 G3 B3: the screen pixels of the first two, then of the last two.
inline uint32_t rgb24First(uint32_t w0, uint32_t w1) {
    const uint32_t p0 = ((w0 & 0xF8) << 8) | ((w0 >> 5) & 0x7E0) | ((w0 >> 19) & 0x1F);
    const uint32_t p1 = ((w0 >> 16) & 0xF800) | ((w1 & 0xFC) << 3) | ((w1 >> 11) & 0x1F);
    return p0 | p1 << 16;
}
inline uint32_t rgb24Second(uint32_t w1, uint32_t w2) {
    const uint32_t p2 = ((w1 >> 8) & 0xF800) | ((w1 >> 21) & 0x7E0) | ((w2 >> 3) & 0x1F);
    const uint32_t p3 = (w2 & 0xF800) | ((w2 >> 13) & 0x7E0) | (w2 >> 27);
    return p2 | p3 << 16;
}
// The first and third of the four.
inline uint32_t rgb24Alternate(uint32_t w0, uint32_t w1, uint32_t w2) {
    const uint32_t p0 = ((w0 & 0xF8) << 8) | ((w0 >> 5) & 0x7E0) | ((w0 >> 19) & 0x1F);
    const uint32_t p2 = ((w1 >> 8) & 0xF800) | ((w1 >> 21) & 0x7E0) | ((w2 >> 3) & 0x1F);
    return p0 | p2 << 16;
}

template <> void convertRow24<320>(const Word *s, Word *d) {
    for (int i = 0; i < SCREEN_W / 4; i++, s += 3, d += 2) {
        const uint32_t w1 = s[1];
        d[0] = rgb24First(s[0], w1);
        d[1] = rgb24Second(w1, s[2]);
    }
}

template <> void convertRow24<640>(const Word *s, Word *d) {
    for (int i = 0; i < SCREEN_W / 2; i++, s += 3, d++)
        d[0] = rgb24Alternate(s[0], s[1], s[2]);
}

// VRAM pixels from the start of a row that a width reads, in whole words.
int rowSpan(int width, bool depth24) {
    const int pixels = sourceColumn(width, SCREEN_W - 1) + 1;
    return ((depth24 ? (pixels * 3 + 1) / 2 : pixels) + 1) & ~1;
}

using RowFn = void (*)(const Word *, Word *);
struct RowFunctions {
    RowFn row15, row24;
};
RowFunctions rowFunctions(int width) {
    switch (width) {
    case 256: return {convertRow<256>, convertRow24<256>};
    case 320: return {convertRow<320>, convertRow24<320>};
    case 368: return {convertRow<368>, convertRow24<368>};
    case 384: return {convertRow<384>, convertRow24<384>};
    case 512: return {convertRow<512>, convertRow24<512>};
    case 640: return {convertRow<640>, convertRow24<640>};
    default: return {nullptr, nullptr};
    }
}

// The display format last shown.
uint16_t oldWidth, oldLines, old24;

} // namespace

void gpuVideoOutput() {
    const int width = int16_t(DisplayArea.width);
    const int height = int16_t(DisplayArea.height);
    int lines = int16_t(DisplayArea.vEnd) - int16_t(DisplayArea.vStart);
    if (height == 480) lines = lines * 2 > 480 ? 480 : lines * 2;
    const bool depth24 = (GPU_GP1 & GPU_STATUS_24BIT) != 0;

    if (uint16_t(width) != oldWidth || uint16_t(lines) != oldLines || depth24 != old24) {
        oldWidth = uint16_t(width);
        oldLines = uint16_t(lines);
        old24 = depth24;
        gp2x_video_RGB_clearscreen16();
    }

    const int nominal = height == 480 ? 480 : 240;
    const int shift = height == 480 ? 2 : 1;
    const int step = height == 480 ? 2 : 1;
    int sourceY = int16_t(DisplayArea.y);
    int screenY = 0;
    if (lines > nominal) {
        sourceY += (lines - nominal) >> shift;
        lines = nominal;
    } else if (lines < nominal) {
        screenY = (nominal - lines) >> shift;
    }
    if (lines <= 0) return;
    const RowFunctions convert = rowFunctions(width);
    if (!convert.row15) return;

    const int sourceX = int16_t(DisplayArea.x);
    const int span = rowSpan(width, depth24);
    uint16_t *screen = gp2x_sdlwrapper_screen_pixels;
    if (!screen) return;
    const bool screenAligned = (reinterpret_cast<uintptr_t>(screen) & 3) == 0;
    alignas(4) uint16_t row[GPU_VRAM_WIDTH]; // a source row that wraps or is unaligned
    alignas(4) uint16_t screenRow[SCREEN_W]; // an unaligned screen row
    for (int y = sourceY; y < sourceY + lines && screenY < SCREEN_H; y += step, screenY++) {
        if (y & linesInterlace) continue;
        // Rows wrap at the bottom of VRAM and run on linearly past column
        // 1023; a row that leaves VRAM, or starts on an odd column, is read
        // through a copy.
        const int start = (y & (GPU_VRAM_HEIGHT - 1)) * GPU_VRAM_WIDTH + sourceX;
        const uint16_t *src = GPU_FrameBuffer + start;
        if (start + span > GPU_VRAM_PIXELS || (start & 1)) {
            for (int i = 0; i < span; i++)
                row[i] = GPU_FrameBuffer[(start + i) & (GPU_VRAM_PIXELS - 1)];
            src = row;
        }
        uint16_t *dst = screen + screenY * SCREEN_W;
        uint16_t *out = screenAligned ? dst : screenRow;
        (depth24 ? convert.row24 : convert.row15)(reinterpret_cast<const Word *>(src),
                                                  reinterpret_cast<Word *>(out));
        if (out != dst) std::memcpy(dst, out, sizeof screenRow);
    }
}

namespace {

// Nanoseconds from a to b in whole milliseconds, rounded; 0 if b is before a.
int millisecondsBetween(uint64_t a, uint64_t b) {
    return b > a ? int((b - a + 500000) / 1000000) : 0;
}

// count events over elapsed nanoseconds, in tenths of a hertz, rounded.
int tenthsOfHertz(int count, uint64_t elapsed) {
    return int((uint64_t(uint32_t(count)) * 10000000000ull + elapsed / 2) / elapsed);
}

} // namespace

void gpuSkipUpdate() {
    frameRateCounter++;
    const uint64_t t0 = gp2x_clock_ns();
    const bool shown = !(isSkipOutput && hardframeskip_blit);
    if (shown) {
        frameRealCounter++;
        gpuVideoOutput();
        if (DisplayArea.height == 480) {
            linesInterlace = 1;
        } else if (linesInterlace != linesInterlace_user) {
            linesInterlace = linesInterlace_user;
            gp2x_video_RGB_clearscreen16();
        }
    }
    const uint64_t t1 = gp2x_clock_ns();
    if (displayFrameInfo && shown)
        gp2x_printf(nullptr, 0, 0, "VS:%2d.%d fps:%2d.%d real:%2d.%d fs(%d/%d) (%3d,%2d,%2d)ms",
                    vsincRate / 10, vsincRate % 10, frameRate / 10, frameRate % 10, realRate / 10,
                    realRate % 10, skipCount, skipRate, millisecondsBetween(frameStart, t0),
                    millisecondsBetween(t0, t1), millisecondsBetween(0, gpuLimiterLastWait));
    if (shown) gp2x_video_flip();

    if (skCount == 0 && skRate == 0) {
        skCount = skipCount;
        skRate = skipRate - skipCount;
    }
    if (skRate < skCount) {
        isSkip = isSkipOutput = 1;
        skCount--;
    } else {
        isSkip = isSkipOutput = 0;
        skRate--;
    }
}

void NEWGPU_vSinc() {
    GPU_GP1 ^= GPU_STATUS_ODD;
    gpuBusyFrame();
    vsincRateCounter++;
    // Nothing is shown while the display is off or a transfer is under way;
    // the sync is paced all the same.
    if (!(GPU_GP1 & (GPU_STATUS_DISPLAY_OFF | GPU_STATUS_TRANSFER))) gpuSkipUpdate();
    gpuLimiterFrame(isPAL != 0);

    const uint64_t now = gp2x_clock_ns();
    frameStart = now;
    if (now < rateStart) rateStart = now; // the clock was started again
    if (now - rateStart < 1000000000u) return;
    const uint64_t elapsed = now - rateStart;
    vsincRate = tenthsOfHertz(vsincRateCounter, elapsed);
    frameRate = tenthsOfHertz(frameRateCounter, elapsed);
    realRate = tenthsOfHertz(frameRealCounter, elapsed);
    vsincRateCounter = frameRateCounter = frameRealCounter = 0;
    rateStart = now;
}
