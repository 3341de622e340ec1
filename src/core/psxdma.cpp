// DMA channels 2, 4 and 6. A channel's guest address is taken through the
// read table; only RAM takes part in transfers, so an address elsewhere
// (an unmapped page, the scratchpad, the ROM) transfers nothing, and a
// transfer that would run past the end of RAM stops there. Every channel
// completes at once.
#include "core/psxdma.h"

#include "core/le.h"
#include "core/psxcounters.h"
#include "core/psxhw.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "core/spu.h"
#include "gpu/gpu.h"

#include <algorithm>

// Guest RAM behind madr (aligned down to a word) and the bytes from there to
// the end of RAM; null when madr does not address RAM.
static uint8_t *dmaRam(uint32_t madr, uint32_t &room) {
    const uintptr_t page = reinterpret_cast<uintptr_t>(psxMemRLUT[madr >> 16]);
    const uintptr_t ram = reinterpret_cast<uintptr_t>(psxM);
    if (page < ram || page >= ram + PSX_RAM_SIZE) return nullptr;
    const uint32_t offset = static_cast<uint32_t>(page - ram) + (madr & 0xfffc);
    room = PSX_RAM_SIZE - offset;
    return psxM + offset;
}

// Block size (low half of BCR) times block count (high half), in words,
// limited to what fits in `room` bytes.
static int32_t blockWords(uint32_t bcr, uint32_t room) {
    const uint64_t words = static_cast<uint64_t>(bcr & 0xffff) * (bcr >> 16);
    return static_cast<int32_t>(std::min<uint64_t>(words, room / 4));
}

// Drops translations of guest code that a transfer overwrote.
static void clearCode(uint32_t madr, uint32_t words) {
    if (psxCpu && psxCpu->Clear) psxCpu->Clear(madr & ~3u, words);
}

void psxDmaComplete(uint32_t n) {
    const uint32_t chcr = HW_DMA_CHCR(n);
    psxHwStore32(chcr, n == 2 ? 0 : psxHwLoad32(chcr) & ~0x01000000u);
    const uint32_t dicr = psxHwLoad32(HW_DICR);
    if (dicr & (1u << (16 + n))) {
        psxHwStore32(HW_DICR, dicr | 1u << (24 + n));
        psxIrqRaise(IRQ_DMA);
    }
}

void gpuDMAInterrupt() {
    psxDmaComplete(2);
}

void psxDma2(uint32_t madr, uint32_t bcr, uint32_t chcr) {
    uint32_t room;
    uint8_t *ram = dmaRam(madr, room);
    if (ram) {
        uint32_t *words = reinterpret_cast<uint32_t *>(ram);
        switch (chcr) {
        case 0x01000201: // RAM to GPU
            if (GPU_writeDataMem) GPU_writeDataMem(words, blockWords(bcr, room));
            break;
        case 0x01000401: // linked list: the GPU walks it within RAM
            if (GPU_dmaChain) GPU_dmaChain(reinterpret_cast<uint32_t *>(psxM), madr & 0x1fffff);
            break;
        case 0x01000200: // GPU to RAM
            if (GPU_readDataMem) {
                const int32_t n = blockWords(bcr, room);
                GPU_readDataMem(words, n);
                clearCode(madr, static_cast<uint32_t>(n));
            }
            break;
        default: break; // nothing to transfer
        }
    }
    psxDmaComplete(2);
}

void psxDma4(uint32_t madr, uint32_t bcr, uint32_t chcr) {
    uint32_t room;
    uint8_t *ram = dmaRam(madr, room);
    if (ram) {
        // Two halfwords per word.
        const int32_t count = blockWords(bcr, room) * 2;
        uint16_t *halfwords = reinterpret_cast<uint16_t *>(ram);
        if (chcr == 0x01000201) {
            SPU_writeDMAMem(halfwords, count);
        } else if (chcr == 0x01000200) {
            SPU_readDMAMem(halfwords, count);
            clearCode(madr, static_cast<uint32_t>(count / 2));
        }
    }
    psxDmaComplete(4);
}

void psxDma6(uint32_t madr, uint32_t bcr, uint32_t chcr) {
    uint32_t room;
    uint8_t *ram = chcr == 0x11000002 ? dmaRam(madr, room) : nullptr;
    if (ram) {
        // A table of bcr words running down from madr, each linking to the
        // one below it; the lowest ends the list. It stops at the start of
        // RAM.
        const uint32_t top = static_cast<uint32_t>(ram - psxM);
        const uint32_t n = std::min(bcr, top / 4 + 1);
        const uint32_t address = madr & ~3u;
        for (uint32_t k = 0; k < n; k++)
            le_store32(psxM + top - 4 * k,
                       k == bcr - 1 ? 0xffffff : (address - 4 * (k + 1)) & 0xffffff);
    }
    psxDmaComplete(6);
}
