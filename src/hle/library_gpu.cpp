// The GPU calls: image uploads through the data port or DMA channel 2,
// command words and packet lists.
#include "core/le.h"
#include "core/psxhw.h"
#include "gpu/gpu.h"
#include "hle/library.h"

#include <algorithm>

namespace {

constexpr uint32_t DPCR = 0x1f8010f0, DICR = 0x1f8010f4;
constexpr uint32_t MADR2 = 0x1f8010a0, BCR2 = 0x1f8010a4, CHCR2 = 0x1f8010a8;
constexpr uint32_t DPCR_GPU_ENABLE = 0x800;
constexpr uint32_t GP1_DMA_TO_GPU = 0x04000002;
// No upload has more words than VRAM holds pixels in pairs; a larger count
// from the guest is cut there.
constexpr uint32_t MAX_WORDS = GPU_VRAM_PIXELS / 2;

void writeData(uint32_t word) {
    if (GPU_writeData) GPU_writeData(word);
}
void writeStatus(uint32_t word) {
    if (GPU_writeStatus) GPU_writeStatus(word);
}

// Sends n guest words from address on (word-aligned) through the data port.
void sendWords(uint32_t address, uint32_t n) {
    address &= ~3u;
    uint8_t chunk[256];
    while (n) {
        const uint32_t k = std::min<uint32_t>(n, sizeof chunk / 4);
        hleCopyFrom(chunk, address, 4 * k);
        for (uint32_t i = 0; i < k; i++)
            writeData(le_load32(chunk + 4 * i));
        address += 4 * k;
        n -= k;
    }
}

struct Upload {
    uint32_t data, words;
};

// The header of a CPU-to-VRAM copy of a w x h rectangle at (x, y), from the
// arguments; the data address is the fifth argument.
Upload uploadHeader() {
    const uint32_t x = hleArg(0), y = hleArg(1), w = hleArg(2) & 0xffff, h = hleArg(3) & 0xffff;
    writeData(0xa0000000);
    writeData((x & 0xffff) | y << 16);
    writeData(w | h << 16);
    return {hleArg(4), std::min<uint32_t>((w * h + 1) >> 1, MAX_WORDS)};
}

// Starts DMA channel 2 from madr with the given block control and mode.
void startDma2(uint32_t madr, uint32_t bcr, uint32_t chcr) {
    psxHwWrite32(DICR, 0);
    psxHwWrite32(DPCR, psxHwRead32(DPCR) | DPCR_GPU_ENABLE);
    psxHwWrite32(MADR2, madr);
    psxHwWrite32(BCR2, bcr);
    psxHwWrite32(CHCR2, chcr);
}

} // namespace

// GPU_dw(x, y, w, h, data): the rectangle's pixels through the data port.
void psxBios_GPU_dw() {
    const Upload u = uploadHeader();
    sendWords(u.data, u.words);
    hleReturn();
}

// mem2vram(x, y, w, h, data): the same by DMA in blocks of 16 words; the
// words of a last partial block follow through the data port.
void psxBios_mem2vram() {
    const Upload u = uploadHeader();
    writeStatus(GP1_DMA_TO_GPU);
    const uint32_t blocks = u.words / 16;
    startDma2(u.data, blocks << 16 | 16, 0x01000201);
    sendWords(u.data + 64 * blocks, u.words % 16);
    hleReturn();
}

// SendGPU(word): a GP1 command.
void psxBios_SendGPU() {
    writeStatus(hleReg(R_A0));
    hleReturn();
}

// GPU_cw(word): a GP0 word.
void psxBios_GPU_cw() {
    writeData(hleReg(R_A0));
    hleReturn();
}

// GPU_cwb(words, count): count GP0 words from guest memory.
void psxBios_GPU_cwb() {
    sendWords(hleReg(R_A0), std::min(hleLength(hleReg(R_A1)), MAX_WORDS));
    hleReturn();
}

// GPU_SendPackets(list): the linked list at list by DMA.
void psxBios_GPU_SendPackets() {
    writeStatus(GP1_DMA_TO_GPU);
    startDma2(hleReg(R_A0), 0, 0x01000401);
    hleReturn();
}

// Stops channel 2 and sends the three GP0 words the BIOS sends there.
void psxBios_sys_a0_4c() {
    psxHwWrite32(CHCR2, 0x401);
    writeData(0x00400000);
    writeData(0x00200000);
    writeData(0x00100000);
    hleReturn();
}

// GPU_GetGPUStatus(): the GP1 status word, as a read of the status port
// gives it.
void psxBios_GPU_GetGPUStatus() {
    hleReg(R_V0) = gpuReadStatus();
    hleReturn();
}
