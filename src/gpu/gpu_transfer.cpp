// VRAM transfers: loads through the data port and block DMA, stores back to
// them, VRAM to VRAM moves and rectangle fills.
#include "gpu/gpu_display.h"
#include "gpu/gpu_front.h"

#include <algorithm>

uint32_t GP0;
int FrameToWrite;
int FrameToRead;
int x_start, x_end, y_end;
int px, py;
uint16_t *pvram = GPU_FrameBuffer;

namespace {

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
    void store(uint16_t v) const {
        if (x < GPU_VRAM_WIDTH) GPU_FrameBuffer[row + x] = v;
    }
    // Stores read on linearly past column 1023; past the last row they read 0.
    uint32_t load() const {
        const unsigned i = unsigned(row + x);
        return i < unsigned(GPU_VRAM_PIXELS) ? GPU_FrameBuffer[i] : 0;
    }
};

// Stores the pixels of up to `count` words into the pending load; returns
// the number of words taken, fewer when the load completes first.
int32_t loadWords(const uint32_t *words, int32_t count) {
    Cursor c;
    int32_t i = 0;
    bool done = false;
    while (i < count && !done) {
        const uint32_t w = words[i++];
        c.store(uint16_t(w));
        done = c.advance();
        if (done) break;
        c.store(uint16_t(w >> 16));
        done = c.advance();
    }
    c.save();
    if (done) {
        FrameToWrite = 0;
        GPU_GP1 &= ~GPU_STATUS_TRANSFER;
    }
    return i;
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
        loadWords(&word, 1);
    else
        gpuPacketWord(word);
    GPU_GP1 |= GPU_STATUS_READY;
}

void NEWGPU_writeDataMem(uint32_t *words, int32_t count) {
    GPU_GP1 &= ~GPU_STATUS_READY;
    for (int32_t i = 0; i < count;) {
        if (FrameToWrite > 0)
            i += loadWords(words + i, count - i);
        else
            gpuPacketWord(words[i++]);
    }
    GPU_GP1 = (GPU_GP1 & ~GPU_STATUS_DMA_DIR) | GPU_STATUS_READY;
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
    GPU_GP1 = (GPU_GP1 & ~GPU_STATUS_DMA_DIR) | GPU_STATUS_READY;
}

// Command 0x80. Rows are addressed linearly (a row that passes column 1023
// goes on in the next row) and wrap from the end of VRAM to its start.
// Pixels move one at a time, so a move that overlaps its own source to the
// right or down repeats pixels.
void gpuMoveImage() {
    const uint32_t w1 = PacketBuffer[1], w2 = PacketBuffer[2], w3 = PacketBuffer[3];
    const int sx = int(w1 & 0x3FF), sy = int((w1 >> 16) & 0x1FF);
    const int dx = int(w2 & 0x3FF), dy = int((w2 >> 16) & 0x1FF);
    const int width = int(w3 & 0xFFFF), height = int(w3 >> 16);
    if ((sx == dx && sy == dy) || sy + height > GPU_VRAM_HEIGHT || dy + height > GPU_VRAM_HEIGHT ||
        height == 0)
        return;
    constexpr int wrap = GPU_VRAM_PIXELS - 1;
    uint16_t *const vram = GPU_FrameBuffer;
    for (int row = 0; row < height; row++) {
        const int s = (sy + row) * GPU_VRAM_WIDTH + sx;
        const int d = (dy + row) * GPU_VRAM_WIDTH + dx;
        if (std::max(s, d) + width <= GPU_VRAM_PIXELS) {
            const uint16_t *src = vram + s;
            uint16_t *dst = vram + d;
            for (int i = 0; i < width; i++)
                dst[i] = src[i];
        } else {
            for (int i = 0; i < width; i++)
                vram[(d + i) & wrap] = vram[(s + i) & wrap];
        }
    }
}

// Command 0x02: fills with the packet's colour, clipped to VRAM only.
void gpuClearImage() {
    if (isSkip || (isSkipOutput && hardframeskip_image)) return;
    const uint32_t c = PacketBuffer[0], w1 = PacketBuffer[1], w2 = PacketBuffer[2];
    const int x = int16_t(w1), y = int16_t(w1 >> 16);
    const int width = int16_t(w2), height = int16_t(w2 >> 16);
    const int left = std::max(x, 0), right = std::min(x + width, GPU_VRAM_WIDTH);
    const int top = std::max(y, 0), bottom = std::min(y + height, GPU_VRAM_HEIGHT);
    if (left >= right || top >= bottom) return;
    const uint16_t value = uint16_t(((c & 0xF800) >> 6) | ((c >> 9) & 0x7C00) | ((c & 0xF8) >> 3));
    for (int row = top; row < bottom; row++) {
        uint16_t *p = GPU_FrameBuffer + row * GPU_VRAM_WIDTH;
        std::fill(p + left, p + right, value);
    }
}
