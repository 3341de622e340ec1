// The GPU: a sequence of operations on its ports and on DMA channel 2 as
// the guest reaches them through the I/O page. Packets of every command
// (with raw or small coordinates), poly-lines with their terminators, VRAM
// loads, stores, moves and fills, status-port commands, data-port reads,
// block DMA both ways, linked lists built in RAM (loops, overlapping nodes,
// links anywhere), the display output and the state records.
//
// Beyond host memory (VRAM is a global array, so ASan sees past its ends):
// ROM, zero page and scratchpad stay unchanged; a GPU-to-RAM DMA writes
// nothing outside its block; a load of a rectangle inside VRAM reads back
// as written, under the mask settings; a fill and a non-overlapping move
// leave exactly what they should; the state records of any reachable state
// are accepted back and round-trip.
#include "core/le.h"
#include "core/psxhw.h"
#include "core/psxmem.h"
#include "gpu/gpu.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_front.h"
#include "gpu/gpu_prim.h"
#include "gpu/gpu_state.h"
#include "support/fuzz_support.h"
#include "support/gpu_input.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace gpu_input;

// What a load or a move leaves in a pixel that held old, given v, under the
// mask settings in force.
uint16_t masked(uint16_t old, uint16_t v) {
    return Masking && (old & 0x8000) ? old : static_cast<uint16_t>(v | PixelMSB);
}

constexpr uint32_t RAM_MASK = PSX_RAM_SIZE - 1;
constexpr int MAX_OPS = 64;
constexpr uint32_t GUARD = 0x5a5aa5a5;
constexpr uint32_t DMA2_ENABLE = 0x800;
// RAM blocks of the checked transfers.
constexpr uint32_t LOAD_AT = 0x1c0000;
constexpr uint32_t STORE_AT = 0x1e0000;

FuzzRamWrites ram;
uint32_t run; // runs so far

void markDirty(uint32_t offset, uint32_t bytes) {
    ram.mark(offset, bytes);
}
void ramStore(uint32_t offset, uint32_t w) {
    ram.store32(offset, w);
}

void gp0(uint32_t w) {
    psxHwWrite32(HW_GPU_DATA, w);
}
void gp1(uint32_t w) {
    psxHwWrite32(HW_GPU_STATUS, w);
}
uint32_t gpuRead() {
    return psxHwRead32(HW_GPU_DATA);
}

// Starts channel 2 as the guest does: address, block control, then the
// control word that starts it.
void dma2(uint32_t madr, uint32_t bcr, uint32_t chcr) {
    psxHwWrite32(HW_DMA_MADR(2), madr);
    psxHwWrite32(HW_DMA_BCR(2), bcr);
    psxHwWrite32(HW_DMA_CHCR(2), chcr);
}

// Channel 2 idle and enabled, for the checked transfers.
void dma2Ready() {
    psxHwStore32(HW_DMA_CHCR(2), 0);
    psxHwStore32(HW_DPCR, psxHwLoad32(HW_DPCR) | DMA2_ENABLE);
}

// A word of two small coordinates (or colour / texture bytes).
uint32_t compact(FuzzInput &in) {
    const uint32_t x = in.u8();
    return x | static_cast<uint32_t>(in.u8()) << 16;
}

// One packet of command cmd: its first word and the words its size asks.
void packet(FuzzInput &in, std::vector<uint32_t> &out, bool small) {
    const uint32_t cmd = in.u8();
    const uint32_t first = cmd << 24 | in.u24();
    out.push_back(first);
    for (int i = 0; i < PacketSize[cmd]; i++)
        out.push_back(small ? compact(in) : in.u32());
}

// A poly-line: its command, two or more vertices and a terminator.
void polyLine(FuzzInput &in, std::vector<uint32_t> &out) {
    const uint8_t form = in.u8();
    const bool shaded = form & 0x10;
    const uint32_t cmd = 0x48 | (form & 0x17);
    out.push_back(cmd << 24 | in.u24());
    const int vertices = 2 + in.u8() % 14;
    for (int i = 0; i < vertices; i++) {
        if (shaded && i > 0) out.push_back(in.u32() & 0xffffff);
        out.push_back(compact(in));
    }
    // Any word whose bits 12-15 and 28-31 are all 5 ends the line.
    out.push_back(form & 0x80 ? 0x55555555 : 0x50005000 | (in.u32() & 0x0fff0fff));
}

// Load of a rectangle inside VRAM (through the port or block DMA), then a
// store of it (the same two ways): the pixels come back as written, with
// the mask settings applied.
void roundTrip(FuzzInput &in) {
    const int x = in.u16() & 1023, y = in.u16() & 511;
    const int w = std::min(1 + in.u8() % 64, 1024 - x), h = std::min(1 + in.u8() % 64, 512 - y);
    const uint8_t how = in.u8();
    FuzzPattern pattern{in.u32() | 1};
    const uint32_t pixels = uint32_t(w * h), words = (pixels + 1) / 2;
    static std::vector<uint16_t> sent;
    sent.resize(pixels + 1);
    for (uint32_t i = 0; i < pixels; i++)
        sent[i] = static_cast<uint16_t>(pattern.next());
    sent[pixels] = 0;
    static std::vector<uint16_t> expected;
    expected.resize(pixels);
    for (uint32_t i = 0; i < pixels; i++)
        expected[i] =
            masked(GPU_FrameBuffer[(y + int(i) / w) * GPU_VRAM_WIDTH + x + int(i) % w], sent[i]);

    gp1(0x01000000);
    gp0(0xA0000000);
    gp0(uint32_t(y) << 16 | uint32_t(x));
    gp0(uint32_t(h) << 16 | uint32_t(w));
    FUZZ_CHECK(GPU_GP1 & GPU_STATUS_TRANSFER);
    if (how & 1) {
        for (uint32_t i = 0; i < words; i++)
            ramStore(LOAD_AT + 4 * i, sent[2 * i] | uint32_t(sent[2 * i + 1]) << 16);
        dma2Ready();
        dma2(0x80000000 | LOAD_AT, 1u << 16 | words, 0x01000201);
    } else {
        for (uint32_t i = 0; i < words; i++)
            gp0(sent[2 * i] | uint32_t(sent[2 * i + 1]) << 16);
    }
    FUZZ_CHECK(FrameToWrite == 0 && !(GPU_GP1 & GPU_STATUS_TRANSFER));

    gp0(0xC0000000);
    gp0(uint32_t(y) << 16 | uint32_t(x));
    gp0(uint32_t(h) << 16 | uint32_t(w));
    FUZZ_CHECK(GPU_GP1 & GPU_STATUS_TRANSFER);
    static std::vector<uint32_t> got;
    got.assign(words, 0);
    if (how & 2) {
        ramStore(STORE_AT - 4, GUARD);
        ramStore(STORE_AT + 4 * words, GUARD);
        markDirty(STORE_AT, 8 * words);
        dma2Ready();
        dma2(0x80000000 | STORE_AT, (how & 4 ? 2u : 1u) << 16 | words, 0x01000200);
        for (uint32_t i = 0; i < words; i++)
            got[i] = le_load32(psxM + STORE_AT + 4 * i);
        FUZZ_CHECK(le_load32(psxM + STORE_AT - 4) == GUARD);
        // A block longer than the store: the words after it stay as they were.
        FUZZ_CHECK(le_load32(psxM + STORE_AT + 4 * words) == GUARD);
    } else {
        for (uint32_t i = 0; i < words; i++)
            got[i] = gpuRead();
    }
    FUZZ_CHECK(FrameToRead == 0 && !(GPU_GP1 & GPU_STATUS_TRANSFER));
    for (uint32_t i = 0; i < pixels; i++)
        FUZZ_CHECK(static_cast<uint16_t>(got[i / 2] >> (16 * (i & 1))) == expected[i]);
}

// A move between two rectangles inside VRAM; when they do not overlap the
// destination holds the source afterwards (under the mask settings) and the
// source is unchanged.
void checkedMove(FuzzInput &in) {
    const int sx = in.u16() & 1023, sy = in.u16() & 511;
    const int dx = in.u16() & 1023, dy = in.u16() & 511;
    const int w = 1 + in.u8() % 64, h = 1 + in.u8() % 64;
    const bool inside = sx + w <= 1024 && dx + w <= 1024 && sy + h <= 512 && dy + h <= 512;
    const bool apart = sx + w <= dx || dx + w <= sx || sy + h <= dy || dy + h <= sy;
    const bool wasIdle = PacketCount == 0 && FrameToWrite == 0;
    static std::vector<uint16_t> before, after;
    if (inside && apart) {
        before.resize(size_t(w * h));
        after.resize(size_t(w * h));
        for (int r = 0; r < h; r++) {
            std::memcpy(&before[size_t(r * w)], GPU_FrameBuffer + (sy + r) * GPU_VRAM_WIDTH + sx,
                        size_t(w) * 2);
            for (int c = 0; c < w; c++)
                after[size_t(r * w + c)] = masked(
                    GPU_FrameBuffer[(dy + r) * GPU_VRAM_WIDTH + dx + c], before[size_t(r * w + c)]);
        }
    }
    gp0(0x80000000);
    gp0(uint32_t(sy) << 16 | uint32_t(sx));
    gp0(uint32_t(dy) << 16 | uint32_t(dx));
    gp0(uint32_t(h) << 16 | uint32_t(w));
    if (!(inside && apart) || !wasIdle) return;
    for (int r = 0; r < h; r++) {
        FUZZ_CHECK(std::memcmp(&before[size_t(r * w)],
                               GPU_FrameBuffer + (sy + r) * GPU_VRAM_WIDTH + sx,
                               size_t(w) * 2) == 0);
        FUZZ_CHECK(std::memcmp(&after[size_t(r * w)],
                               GPU_FrameBuffer + (dy + r) * GPU_VRAM_WIDTH + dx,
                               size_t(w) * 2) == 0);
    }
}

// A fill: every pixel of its rectangle, clipped to VRAM, takes its colour.
void checkedFill(FuzzInput &in) {
    const uint32_t colour = in.u32() & 0xffffff;
    const int x = int16_t(in.u16()), y = int16_t(in.u16());
    const int w = int16_t(in.u16()), h = int16_t(in.u16());
    const bool wasIdle = PacketCount == 0 && FrameToWrite == 0;
    gp0(0x02000000 | colour);
    gp0(uint32_t(uint16_t(y)) << 16 | uint16_t(x));
    gp0(uint32_t(uint16_t(h)) << 16 | uint16_t(w));
    if (!wasIdle || isSkip || (isSkipOutput && hardframeskip_image)) return;
    const uint16_t value =
        uint16_t(((colour & 0xF800) >> 6) | ((colour >> 9) & 0x7C00) | ((colour & 0xF8) >> 3));
    const int left = std::max(x, 0), right = std::min(x + w, GPU_VRAM_WIDTH);
    if (left >= right) return;
    static uint16_t row[GPU_VRAM_WIDTH];
    std::fill(row, row + (right - left), value);
    for (int r = std::max(y, 0); r < std::min(y + h, GPU_VRAM_HEIGHT); r++)
        FUZZ_CHECK(std::memcmp(GPU_FrameBuffer + r * GPU_VRAM_WIDTH + left, row,
                               size_t(right - left) * 2) == 0);
}

// Block DMA from RAM to the GPU: words from the input (or a pattern) at
// some RAM offset, started through any address and block control.
void dmaToGpu(FuzzInput &in) {
    const uint32_t offset = in.u32() & RAM_MASK & ~3u;
    const uint8_t form = in.u8();
    const uint32_t n = in.u8();
    FuzzPattern pattern{in.u32() | 1};
    for (uint32_t i = 0; i < n; i++)
        ramStore(offset + 4 * i, form & 1 ? pattern.next() : in.u32());
    // Any block control now and then, up to 4K words unless the form says
    // all of it (the rest of RAM costs milliseconds here).
    uint32_t bcr = 1u << 16 | n;
    if ((form & 6) == 6) {
        bcr = in.u32();
        if (form != 0xff && uint64_t(bcr >> 16) * (bcr & 0xffff) > 0x1000) bcr &= 0x000f00ff;
    }
    dma2(guestAddress(in, offset), bcr, 0x01000201);
}

// Block DMA from the GPU to RAM: it writes the words of the pending store
// that fit its block, from the low 21 bits of its address and wrapping at
// the end of RAM, and nothing else.
void dmaFromGpu(FuzzInput &in) {
    const uint32_t madr = guestAddress(in, in.u32());
    const uint8_t form = in.u8();
    const uint32_t bcr = (form & 3) == 3 ? in.u32() : 1u << 16 | in.u8();
    const uint32_t offset = madr & (PSX_RAM_SIZE - 4);
    const uint64_t asked = uint64_t(bcr & 0xffff) * (bcr >> 16);
    uint32_t words = uint32_t(std::min<uint64_t>(asked, PSX_RAM_SIZE / 4));
    // The store's words still to come: its pixels from the cursor on.
    const bool dmaRuns =
        !(psxHwLoad32(HW_DMA_CHCR(2)) & 0x01000000) && (psxHwLoad32(HW_DPCR) & DMA2_ENABLE);
    if (FrameToRead == 0 || !dmaRuns) {
        words = 0;
    } else {
        const int64_t pixels = int64_t(y_end - py) * (x_end - x_start) - (px - x_start);
        words = uint32_t(std::min<int64_t>(words, (pixels + 1) / 2));
    }
    // Guards on both sides, where the words leave room for them.
    const bool guarded = 4 * uint64_t{words} + 8 <= PSX_RAM_SIZE;
    const uint32_t below = (offset - 4) & (PSX_RAM_SIZE - 1),
                   above = (offset + 4 * words) & (PSX_RAM_SIZE - 1);
    if (guarded) {
        ramStore(below, GUARD);
        ramStore(above, GUARD);
    }
    markDirty(offset, 4 * words);
    dma2(madr, bcr, 0x01000200);
    if (guarded) {
        FUZZ_CHECK(le_load32(psxM + below) == GUARD);
        FUZZ_CHECK(le_load32(psxM + above) == GUARD);
    }
}

// A linked list of up to 16 nodes anywhere in RAM, then channel 2 in list
// mode on its first node.
void dmaList(FuzzInput &in) {
    const int count = 1 + in.u8() % 16;
    uint32_t at[16];
    for (int i = 0; i < count; i++)
        at[i] = in.u24() & RAM_MASK & ~3u;
    static std::vector<uint32_t> words;
    for (int i = 0; i < count; i++) {
        const uint8_t form = in.u8();
        uint32_t next;
        switch (form & 7) {
        case 2: next = 0xffffff; break;
        case 3: next = at[i]; break;
        case 4: next = at[in.u8() % (i + 1)]; break;
        case 5: next = in.u24(); break;
        case 6: next = (i + 1 < count ? at[i + 1] : at[0]) | 0x200000u << (in.u8() % 3); break;
        default: next = i + 1 < count ? at[i + 1] : 0xffffff; break;
        }
        words.clear();
        switch ((form >> 3) & 3) {
        case 1: packet(in, words, true); break;
        case 2: packet(in, words, false); break;
        case 3: {
            FuzzPattern pattern{in.u32() | 1};
            for (uint32_t n = in.u8(); n > 0; n--)
                words.push_back(pattern.next());
            break;
        }
        default: break;
        }
        // The count may differ from the words stored: the walk then reads
        // whatever RAM holds.
        const uint32_t n = form & 0x20 ? in.u8() : uint32_t(words.size() & 0xff);
        ramStore(at[i], n << 24 | (next & 0xffffff));
        for (size_t k = 0; k < words.size(); k++)
            ramStore(at[i] + 4 * uint32_t(k + 1), words[k]);
    }
    const uint32_t madr = guestAddress(in, at[0]);
    // The walk leaves the DMA direction as GP1(04h) set it.
    const uint32_t direction = GPU_GP1 & GPU_STATUS_DMA_DIR;
    dma2(madr, in.u32(), 0x01000401);
    FUZZ_CHECK((GPU_GP1 & GPU_STATUS_DMA_DIR) == direction);
}

// The state file's records: any reachable state is accepted back and
// survives a save, load and save unchanged.
void stateRecords(bool withVram) {
    static uint8_t env[GPU_ENV_SIZE], again[GPU_ENV_SIZE];
    gpuEnvSave(env);
    FUZZ_CHECK(gpuEnvCheck(env));
    gpuEnvLoad(env);
    gpuEnvSave(again);
    FUZZ_CHECK(std::memcmp(env, again, GPU_ENV_SIZE) == 0);
    // The VRAM copies cost a millisecond: once a run.
    static uint32_t lastRun;
    if (!withVram || lastRun == run) return;
    lastRun = run;
    static GPUFreeze record;
    record.version = 1;
    const uint32_t status = GPU_GP1;
    FUZZ_CHECK(GPU_freeze(true, &record) == 1);
    FUZZ_CHECK(GPU_freeze(false, &record) == 1);
    FUZZ_CHECK(GPU_GP1 == status);
    FUZZ_CHECK(std::memcmp(record.vram, GPU_FrameBuffer, sizeof record.vram) == 0);
}

// Every run starts from the same GPU: reset, nothing pending, VRAM clear.
void resetGpu(FuzzInput &in) {
    std::memset(GPU_FrameBuffer, 0, sizeof GPU_FrameBuffer);
    gpuReset();
    NEWGPU_writeStatus(0x01000000);
    DisplayArea.x = DisplayArea.y = DisplayArea.hStart = DisplayArea.vStart = 0;
    OtherEnv = {};
    isPAL = 0;
    DrawingArea.x0 = DrawingArea.y0 = 0;
    DrawingOffset = {};
    Masking = 0;
    PixelMSB = 0;
    GP0 = 0;
    PacketIndex = 0;
    std::memset(PacketBuffer, 0, sizeof PacketBuffer);
    x_start = x_end = y_end = px = py = 0;
    pvram = GPU_FrameBuffer;
    gpuSetTextureWindow();
    gpuSetTexturePage(0);
    gpuSetClut(0);
    // Options of the menu and of frame skipping, from the input.
    const uint8_t options = in.u8();
    linesInterlace = options & 7;
    enableAbbeyHack = (options >> 3) & 1;
    isSkip = (options >> 4) & 1;
    isSkipOutput = (options >> 5) & 1;
    const uint8_t classes = in.u8();
    hardframeskip_line = classes & 1;
    hardframeskip_sprite = (classes >> 1) & 1;
    hardframeskip_blit = (classes >> 2) & 1;
    hardframeskip_poly = (classes >> 3) & 1;
    hardframeskip_image = (classes >> 4) & 1;

    psxHwStore32(HW_DMA_CHCR(2), 0);
    psxHwStore32(HW_DMA_MADR(2), 0);
    psxHwStore32(HW_DMA_BCR(2), 0);
    psxHwStore32(HW_DPCR, 0x07654321 | DMA2_ENABLE);
    psxHwStore32(HW_DICR, 0);
    psxHwStore32(HW_IREG, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = [] {
        fuzzStartMachine(false);
        fuzzGuardMemory();
        enableFrameLimit = 0;
        displayFrameInfo = 0;
        return true;
    }();
    (void)started;
    FuzzInput in{data, size};
    run++;
    resetGpu(in);
    static std::vector<uint32_t> words;
    for (int op = 0; op < MAX_OPS && !in.empty(); op++) {
        words.clear();
        switch (in.u8() % 16) {
        case 0: gp0(in.u32()); break;
        case 1: packet(in, words, false); break;
        case 2: packet(in, words, true); break;
        case 3: polyLine(in, words); break;
        case 4: {
            static const uint8_t commands[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10, 0x11};
            const uint8_t c = in.u8();
            const uint32_t low = in.u24();
            gp1(uint32_t(c < 0xf0 ? commands[c % 12] : c) << 24 | low);
            break;
        }
        case 5:
            for (int n = in.u8(); n > 0; n--)
                gpuRead();
            (void)psxHwRead32(HW_GPU_STATUS);
            break;
        case 6: roundTrip(in); break;
        case 7: checkedMove(in); break;
        case 8: checkedFill(in); break;
        case 9: dmaToGpu(in); break;
        case 10: dmaFromGpu(in); break;
        case 11:
        case 12: dmaList(in); break;
        case 13: gpuVideoOutput(); break;
        case 14: {
            // Channel 2's registers written directly: any mode, any enable.
            const uint8_t which = in.u8();
            const uint32_t v = in.u32();
            const uint32_t reg[4] = {HW_DMA_MADR(2), HW_DMA_BCR(2), HW_DMA_CHCR(2), HW_DPCR};
            psxHwWrite32(reg[which & 3], v);
            break;
        }
        default: stateRecords(true); break;
        }
        for (uint32_t w : words)
            gp0(w);
    }
    stateRecords(false);
    fuzzCheckMemory();
    for (int i = 0; i < 0x400; i++)
        FUZZ_CHECK(psxH[i] == 0);
    ram.clear();
    fuzzForgetMessages();
    return 0;
}
