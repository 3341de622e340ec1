// The DMA channels of the GPU (2), the sound unit (4) and the ordering-table
// clear (6), and the completion step every channel ends with. Transfers
// reach guest RAM only and stop at its end; they take no guest time.
#pragma once
#include <cstdint>

// Channel routines, called by the hardware handlers when a write to channel
// n's control register starts it.
void psxDma2(uint32_t madr, uint32_t bcr, uint32_t chcr);
void psxDma4(uint32_t madr, uint32_t bcr, uint32_t chcr);
void psxDma6(uint32_t madr, uint32_t bcr, uint32_t chcr);

// Ends a transfer on channel n: clears its busy bit (channel 2: its whole
// control register) and, when DICR enables the channel's interrupt, sets
// its DICR flag and raises the DMA interrupt.
void psxDmaComplete(uint32_t n);

// The event that ends a deferred GPU transfer.
void gpuDMAInterrupt();
