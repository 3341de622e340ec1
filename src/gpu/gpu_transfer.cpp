// VRAM transfers: loads through the data port and block DMA, stores back to
// them, VRAM to VRAM moves and rectangle fills.
#include "gpu/gpu_busy.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_front.h"
#include "gpu/gpu_prim.h"

#include <algorithm>

uint32_t GP0;
int FrameToWrite;
int FrameToRead;
int x_start, x_end, y_end;
int px, py;
uint16_t *pvram = GPU_FrameBuffer;

namespace {

// Loads and moves obey the mask settings of command 0xE6; fills do not. The
// settings cannot change while a routine runs, so each routine is built for
// each of the four cases and the case is chosen once per call.
enum MaskMode { MASK_NONE = 0, MASK_SET = 1, MASK_CHECK = 2, MASK_BOTH = 3 };

MaskMode maskMode() {
    return MaskMode((PixelMSB ? MASK_SET : 0) | (Masking ? MASK_CHECK : 0));
}

// Writes one pixel: "check" leaves a pixel whose bit 15 is set as it is,
// "set" writes bit 15 with the pixel.
template <MaskMode MODE> inline void putPixel(uint16_t &dst, uint16_t v) {
    if constexpr ((MODE & MASK_CHECK) != 0) {
        if (dst & 0x8000) return;
    }
    dst = (MODE & MASK_SET) != 0 ? uint16_t(v | 0x8000) : v;
}

// The cursor of a transfer, held in locals while a routine runs. `row` is
// the offset of row y in VRAM.
struct Cursor {
    int x, y, row;
    const int xStart, xEnd, yEnd;

    Cursor()
        : x(px), y(py), row(int(pvram - GPU_FrameBuffer)), xStart(x_start), xEnd(x_end),
          yEnd(y_end) {}
    void save() const {
        px = x;
        py = y;
        pvram = GPU_FrameBuffer + row;
    }
    // Moves to the next pixel; true when that completes the rectangle.
    bool advance() {
        if (++x < xEnd) return false;
        x = xStart;
        row += GPU_VRAM_WIDTH;
        return ++y >= yEnd;
    }
    // Loads drop pixels right of column 1023; rows stay below 512 while a
    // transfer is pending.
    template <MaskMode MODE> void store(uint16_t v) const {
        if (x < GPU_VRAM_WIDTH) putPixel<MODE>(GPU_FrameBuffer[row + x], v);
    }
    // Stores read on linearly past column 1023; past the last row they read 0.
    uint32_t load() const {
        const unsigned i = unsigned(row + x);
        return i < unsigned(GPU_VRAM_PIXELS) ? GPU_FrameBuffer[i] : 0;
    }
};

// Stores the pixels of up to `count` words into the pending load; returns
// the number of words taken, fewer when the load completes first.
template <MaskMode MODE> int32_t loadWords(const uint32_t *words, int32_t count) {
    Cursor c;
    int32_t i = 0;
    bool done = false;
    while (i < count && !done) {
        const uint32_t w = words[i++];
        c.store<MODE>(uint16_t(w));
        done = c.advance();
        if (done) break;
        c.store<MODE>(uint16_t(w >> 16));
        done = c.advance();
    }
    c.save();
    if (done) {
        FrameToWrite = 0;
        GPU_GP1 &= ~GPU_STATUS_TRANSFER;
    }
    return i;
}

// The load routine for the mask settings now in force. A block of words may
// hold a command 0xE6 between two loads, so the choice is made again for
// every run of pixel words.
int32_t loadPixels(const uint32_t *words, int32_t count) {
    switch (maskMode()) {
    case MASK_NONE: return loadWords<MASK_NONE>(words, count);
    case MASK_SET: return loadWords<MASK_SET>(words, count);
    case MASK_CHECK: return loadWords<MASK_CHECK>(words, count);
    case MASK_BOTH: break;
    }
    return loadWords<MASK_BOTH>(words, count);
}

// Fills up to `count` words from the pending store, low half first; stops
// after the word in which the store completes. Returns the words filled.
int32_t storeWords(uint32_t *words, int32_t count) {
    Cursor c;
    int32_t i = 0;
    bool done = false;
    while (i < count && !done) {
        const uint32_t low = c.load();
        done = c.advance();
        const uint32_t high = c.load();
        if (!done) done = c.advance();
        words[i++] = high << 16 | low;
    }
    c.save();
    if (i > 0) GP0 = words[i - 1];
    if (done) {
        FrameToRead = 0;
        GPU_GP1 &= ~GPU_STATUS_TRANSFER;
    }
    return i;
}

// Commands 0xA0 and 0xC0: the rectangle of words 1 and 2, cut off at row
// 512. Returns the pixels to move; the other transfer, if any, ends.
int startTransfer() {
    const uint32_t w1 = PacketBuffer[1], w2 = PacketBuffer[2];
    const int x = int(w1 & 0x3FF), y = int((w1 >> 16) & 0x1FF);
    const int width = int(w2 & 0xFFFF);
    const int height = std::min(int(w2 >> 16), GPU_VRAM_HEIGHT - y);
    x_start = px = x;
    x_end = x + width;
    py = y;
    y_end = y + height;
    pvram = GPU_FrameBuffer + y * GPU_VRAM_WIDTH;
    FrameToWrite = FrameToRead = 0;
    // A rectangle of no pixels leaves nothing pending, and so nothing in
    // progress either.
    if (width * height > 0)
        GPU_GP1 |= GPU_STATUS_TRANSFER;
    else
        GPU_GP1 &= ~GPU_STATUS_TRANSFER;
    return width * height;
}

} // namespace

void gpuLoadImage() {
    FrameToWrite = startTransfer();
}

void gpuStoreImage() {
    FrameToRead = startTransfer();
}

void NEWGPU_writeData(uint32_t word) {
    GPU_GP1 &= ~GPU_STATUS_READY;
    if (FrameToWrite > 0)
        loadPixels(&word, 1);
    else
        gpuPacketWord(word);
    GPU_GP1 |= GPU_STATUS_READY;
}

void NEWGPU_writeDataMem(uint32_t *words, int32_t count) {
    GPU_GP1 &= ~GPU_STATUS_READY;
    for (int32_t i = 0; i < count;) {
        if (FrameToWrite > 0)
            i += loadPixels(words + i, count - i);
        else
            gpuPacketWord(words[i++]);
    }
    GPU_GP1 |= GPU_STATUS_READY; // the DMA direction stays as GP1 0x04 set it
}

uint32_t NEWGPU_readData() {
    GPU_GP1 &= ~GPU_STATUS_READY;
    if (FrameToRead) storeWords(&GP0, 1);
    GPU_GP1 |= GPU_STATUS_READY;
    return GP0;
}

void NEWGPU_readDataMem(uint32_t *words, int32_t count) {
    GPU_GP1 &= ~GPU_STATUS_READY;
    if (FrameToRead && count > 0) storeWords(words, count);
    GPU_GP1 |= GPU_STATUS_READY; // the DMA direction stays as GP1 0x04 set it
}

namespace {

// The rows of a move, pixel by pixel in ascending order.
template <MaskMode MODE> void moveRows(int sx, int sy, int dx, int dy, int width, int height) {
    constexpr int wrap = GPU_VRAM_PIXELS - 1;
    uint16_t *const vram = GPU_FrameBuffer;
    for (int row = 0; row < height; row++) {
        const int s = (sy + row) * GPU_VRAM_WIDTH + sx;
        const int d = (dy + row) * GPU_VRAM_WIDTH + dx;
        if (std::max(s, d) + width <= GPU_VRAM_PIXELS) {
            const uint16_t *src = vram + s;
            uint16_t *dst = vram + d;
            for (int i = 0; i < width; i++)
                putPixel<MODE>(dst[i], src[i]);
        } else {
            for (int i = 0; i < width; i++)
                putPixel<MODE>(vram[(d + i) & wrap], vram[(s + i) & wrap]);
        }
    }
}

} // namespace

// Command 0x80. Rows are addressed linearly (a row that passes column 1023
// goes on in the next row) and wrap from the end of VRAM to its start.
// Pixels move one at a time, so a move that overlaps its own source to the
// right or down repeats pixels. The mask settings apply as for loads: a move
// onto itself changes nothing unless it sets bit 15.
void gpuMoveImage() {
    const uint32_t w1 = PacketBuffer[1], w2 = PacketBuffer[2], w3 = PacketBuffer[3];
    const int sx = int(w1 & 0x3FF), sy = int((w1 >> 16) & 0x1FF);
    const int dx = int(w2 & 0x3FF), dy = int((w2 >> 16) & 0x1FF);
    const int width = int(w3 & 0xFFFF), height = int(w3 >> 16);
    if ((sx == dx && sy == dy && !PixelMSB) || sy + height > GPU_VRAM_HEIGHT ||
        dy + height > GPU_VRAM_HEIGHT || height == 0)
        return;
    switch (maskMode()) {
    case MASK_NONE: moveRows<MASK_NONE>(sx, sy, dx, dy, width, height); break;
    case MASK_SET: moveRows<MASK_SET>(sx, sy, dx, dy, width, height); break;
    case MASK_CHECK: moveRows<MASK_CHECK>(sx, sy, dx, dy, width, height); break;
    case MASK_BOTH: moveRows<MASK_BOTH>(sx, sy, dx, dy, width, height); break;
    }
}

// Command 0x02: fills with the packet's colour, clipped to VRAM only; the
// mask settings do not apply.
void gpuClearImage() {
    if (isSkip || (isSkipOutput && hardframeskip_image)) return;
    const uint32_t c = PacketBuffer[0], w1 = PacketBuffer[1], w2 = PacketBuffer[2];
    const int x = int16_t(w1), y = int16_t(w1 >> 16);
    const int width = int16_t(w2), height = int16_t(w2 >> 16);
    const int left = std::max(x, 0), right = std::min(x + width, GPU_VRAM_WIDTH);
    const int top = std::max(y, 0), bottom = std::min(y + height, GPU_VRAM_HEIGHT);
    if (left >= right || top >= bottom) return;
    const uint16_t value = uint16_t(((c & 0xF800) >> 6) | ((c >> 9) & 0x7C00) | ((c & 0xF8) >> 3));
    gpuBusyDraw(uint32_t((right - left) * (bottom - top)));
    for (int row = top; row < bottom; row++) {
        uint16_t *p = GPU_FrameBuffer + row * GPU_VRAM_WIDTH;
        std::fill(p + left, p + right, value);
    }
}
