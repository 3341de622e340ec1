// The DMA controller and channels 2, 4 and 6. A channel reaches main RAM
// at the low 21 bits of its address (the console's RAM mirrors), word
// aligned, and wraps at the end of RAM; one transfer moves at most one
// RAM's worth of words. Channels 2 and 6 complete at once; channel 4 takes
// DMA_SPU_CYCLES_PER_WORD cycles a word, its data moved at the start, its
// end an event; a GPU list that loops keeps channel 2 busy until the guest
// stops it.
#include "core/psxdma.h"

#include "core/le.h"
#include "core/psxcounters.h"
#include "core/psxhw.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "core/spu.h"
#include "disc/cdrom.h"
#include "disc/mdec.h"
#include "gpu/gpu.h"

#include <algorithm>

namespace {

constexpr uint32_t RAM_MASK = PSX_RAM_SIZE - 1;
constexpr uint32_t RAM_WORDS = PSX_RAM_SIZE / 4;

void (*const channels[7])(uint32_t madr, uint32_t bcr, uint32_t chcr) = {
    psxDma0, psxDma1, psxDma2, psxDma3, psxDma4, nullptr, psxDma6,
};

inline uint32_t syncMode(uint32_t chcr) {
    return (chcr >> 9) & 3;
}

inline bool enabled(uint32_t n) {
    return psxHwLoad32(HW_DPCR) & (8u << (4 * n));
}

// A count field of BCR: 0 stands for 0x10000.
inline uint32_t count16(uint32_t field) {
    return field ? field : 0x10000;
}

// Words a block transfer moves: sync mode 0 takes the low half of BCR
// (0 for 0x10000), mode 1 block size (low half) times block count (high
// half), nothing when either is 0; at most RAM_WORDS.
uint32_t blockWords(uint32_t bcr, uint32_t chcr) {
    uint64_t words = count16(bcr & 0xffff);
    if (syncMode(chcr) == 1) words = uint64_t{bcr & 0xffff} * (bcr >> 16);
    return static_cast<uint32_t>(std::min<uint64_t>(words, RAM_WORDS));
}

// Runs piece(RAM offset, words) over `words` words from madr, in pieces
// that end where RAM wraps.
template <typename Piece> void ramPieces(uint32_t madr, uint32_t words, Piece piece) {
    uint32_t at = madr & RAM_MASK & ~3u;
    while (words) {
        const uint32_t n = std::min(words, (PSX_RAM_SIZE - at) / 4);
        piece(at, n);
        words -= n;
        at = (at + 4 * n) & RAM_MASK;
    }
}

// Sync mode 1 leaves MADR past the last word and a block count of 0.
void blockModeEnd(uint32_t n, uint32_t madr, uint32_t bcr, uint32_t chcr, uint32_t words) {
    if (syncMode(chcr) != 1) return;
    psxHwStore32(HW_DMA_MADR(n), (madr + 4 * words) & DMA_MADR_MASK);
    psxHwStore32(HW_DMA_BCR(n), bcr & 0xffff);
}

// Drops translations of guest code that a transfer overwrote (offset in RAM).
void clearCode(uint32_t offset, uint32_t words) {
    if (psxCpu && psxCpu->Clear) psxCpu->Clear(0x80000000u | offset, words);
}

// A transfer under way that a write must not start again: one whose end is
// a pending event, or a GPU list that loops.
bool inFlight(uint32_t n) {
    const uint32_t chcr = psxHwLoad32(HW_DMA_CHCR(n));
    if (!(chcr & DMA_CHCR_BUSY)) return false;
    switch (n) {
    case 1: return psxRegs->interrupt & EVENT_MDECOUT.bit;
    case 2: return enabled(n) && syncMode(chcr) == 2;
    case 4: return psxRegs->interrupt & EVENT_SPUDMA.bit;
    default: return false;
    }
}

// Starts channel n when it may run.
void tryStart(uint32_t n) {
    const uint32_t chcr = psxHwLoad32(HW_DMA_CHCR(n));
    if (!channels[n] || !(chcr & DMA_CHCR_BUSY) || !enabled(n)) return;
    if (syncMode(chcr) == 0 && !(chcr & DMA_CHCR_TRIGGER)) return;
    psxHwStore32(HW_DMA_CHCR(n), chcr & ~DMA_CHCR_TRIGGER);
    channels[n](psxHwLoad32(HW_DMA_MADR(n)), psxHwLoad32(HW_DMA_BCR(n)), chcr);
}

// A transfer in flight stops where it is, without its interrupt.
void stop(uint32_t n) {
    if (n == 4) {
        psxEventCancel(EVENT_SPUDMA);
        SPU_setDMABusy(false);
    }
}

} // namespace

void psxDmaControlWrite(uint32_t n, uint32_t v) {
    if (n > 6) return;
    const bool wasInFlight = inFlight(n);
    const uint32_t old = psxHwLoad32(HW_DMA_CHCR(n));
    const uint32_t stored =
        n == 6 ? (v & DMA_CHCR_MASK_OTC) | DMA_CHCR_OTC_FIXED : v & DMA_CHCR_MASK;
    psxHwStore32(HW_DMA_CHCR(n), stored);
    if ((old & DMA_CHCR_BUSY) && !(stored & DMA_CHCR_BUSY))
        stop(n);
    else if (!wasInFlight)
        tryStart(n);
}

void psxDmaEnableWrite(uint32_t dpcr) {
    bool wasInFlight[7];
    for (uint32_t n = 0; n < 7; n++)
        wasInFlight[n] = inFlight(n);
    psxHwStore32(HW_DPCR, dpcr);
    // Channels that may run now start by priority: the lower DPCR's field,
    // the sooner; on a tie the higher channel first.
    uint32_t order[7] = {6, 5, 4, 3, 2, 1, 0};
    std::stable_sort(order, order + 7, [dpcr](uint32_t a, uint32_t b) {
        return ((dpcr >> (4 * a)) & 7) < ((dpcr >> (4 * b)) & 7);
    });
    for (uint32_t n : order)
        if (!wasInFlight[n]) tryStart(n);
}

void psxDmaComplete(uint32_t n) {
    const uint32_t chcr = HW_DMA_CHCR(n);
    psxHwStore32(chcr, n == 2 ? 0 : psxHwLoad32(chcr) & ~DMA_CHCR_BUSY);
    const uint32_t dicr = psxHwLoad32(HW_DICR);
    if (dicr & (1u << (16 + n))) {
        psxHwStore32(HW_DICR, dicr | 1u << (24 + n));
        psxIrqRaise(IRQ_DMA);
    }
}

void gpuDMAInterrupt() {
    psxDmaComplete(2);
}

void spuDMAInterrupt() {
    SPU_setDMABusy(false);
    psxDmaComplete(4);
}

void psxDma2(uint32_t madr, uint32_t bcr, uint32_t chcr) {
    uint32_t *ram = reinterpret_cast<uint32_t *>(psxM);
    switch (chcr & ~DMA_CHCR_TRIGGER) {
    case 0x01000201: // RAM to GPU
        if (GPU_writeDataMem)
            ramPieces(madr, blockWords(bcr, chcr), [&](uint32_t at, uint32_t n) {
                GPU_writeDataMem(ram + at / 4, static_cast<int32_t>(n));
            });
        break;
    case 0x01000401: // linked list: the GPU walks it within RAM
        // A list that loops never ends: the channel stays busy and raises
        // no interrupt (the walk itself is bounded).
        if (GPU_dmaChain && !GPU_dmaChain(ram, madr & RAM_MASK)) return;
        break;
    case 0x01000200: // GPU to RAM
        if (GPU_readDataMem)
            ramPieces(madr, blockWords(bcr, chcr), [&](uint32_t at, uint32_t n) {
                GPU_readDataMem(ram + at / 4, static_cast<int32_t>(n));
                clearCode(at, n);
            });
        break;
    default: break; // nothing to transfer
    }
    psxDmaComplete(2);
}

void psxDma4(uint32_t madr, uint32_t bcr, uint32_t chcr) {
    // Linked lists are the GPU's alone: nothing to transfer.
    const uint32_t words = syncMode(chcr) < 2 ? blockWords(bcr, chcr) : 0;
    if (words == 0) {
        psxDmaComplete(4);
        return;
    }
    // Two halfwords per word.
    ramPieces(madr, words, [&](uint32_t at, uint32_t n) {
        uint16_t *halfwords = reinterpret_cast<uint16_t *>(psxM + at);
        if (chcr & 1) {
            SPU_writeDMAMem(halfwords, static_cast<int32_t>(2 * n));
        } else {
            SPU_readDMAMem(halfwords, static_cast<int32_t>(2 * n));
            clearCode(at, n);
        }
    });
    blockModeEnd(4, madr, bcr, chcr, words);
    SPU_setDMABusy(true);
    psxEventSchedule(EVENT_SPUDMA, words * DMA_SPU_CYCLES_PER_WORD);
}

void psxDma6(uint32_t madr, uint32_t bcr, uint32_t) {
    // A table of BCR's low half of words running down from madr, each
    // linking to the one below it; the lowest ends the list. Its control
    // register allows nothing else.
    const uint32_t words = count16(bcr & 0xffff);
    uint32_t at = madr & RAM_MASK & ~3u;
    const uint32_t top = at;
    for (uint32_t k = 1; k <= words; k++) {
        const uint32_t next = (at - 4) & RAM_MASK;
        le_store32(psxM + at, k == words ? 0xffffff : next);
        at = next;
    }
    clearCode((top - 4 * (words - 1)) & RAM_MASK, words);
    psxDmaComplete(6);
}
