// The DMA controller: its channel registers, the master enables of DPCR,
// and the channels of the GPU (2), the sound unit (4) and the
// ordering-table clear (6), with the completion step every channel ends
// with. Channels 0, 1 and 3 live with their devices (MDEC, CD-ROM).
#pragma once
#include <cstdint>

// CHCR bits.
constexpr uint32_t DMA_CHCR_BUSY = 0x01000000;    // start/busy
constexpr uint32_t DMA_CHCR_TRIGGER = 0x10000000; // manual start, for sync mode 0
// What a control write stores: channel 6 keeps bits 24, 28 and 30 and
// reads bit 1 (backward) as 1; the others keep their 13 used bits.
constexpr uint32_t DMA_CHCR_MASK = 0x71770703;
constexpr uint32_t DMA_CHCR_MASK_OTC = 0x51000000;
constexpr uint32_t DMA_CHCR_OTC_FIXED = 0x00000002;
constexpr uint32_t DMA_MADR_MASK = 0x00ffffff;

// Clock cycles channel 4 takes for each word it moves: 16 words a tick of
// the sound unit (sound.md §11.6, §13).
constexpr uint32_t DMA_SPU_CYCLES_PER_WORD = 64;

// Writes from the hardware handlers. A control write stores the channel's
// bits; clearing the start bit stops a transfer in flight. A channel runs
// when its start bit is set, DPCR enables it and, in sync mode 0, the
// trigger bit is set too (it clears as the transfer begins); a write to
// CHCR or DPCR that makes this true starts it.
void psxDmaControlWrite(uint32_t n, uint32_t v);
void psxDmaEnableWrite(uint32_t dpcr);

// Channel routines, called when channel n starts, with its stored control
// word (the trigger bit as written).
void psxDma2(uint32_t madr, uint32_t bcr, uint32_t chcr);
void psxDma4(uint32_t madr, uint32_t bcr, uint32_t chcr);
void psxDma6(uint32_t madr, uint32_t bcr, uint32_t chcr);

// Ends a transfer on channel n: clears its busy bit (channel 2: its whole
// control register) and, when DICR enables the channel's interrupt, sets
// its DICR flag and raises the DMA interrupt.
void psxDmaComplete(uint32_t n);

// The events that end a deferred GPU transfer and a sound-unit transfer.
void gpuDMAInterrupt();
void spuDMAInterrupt();
