// The MDEC decoder as the hardware registers, DMA and timing see it: its two
// ports, DMA channels 0 (input) and 1 (output), its event and its reset.
#pragma once
#include <cstddef>
#include <cstdint>

void mdecInit();
// 0x1f801820 (command/data) and 0x1f801824 (control/status).
void mdecWrite0(uint32_t w);
void mdecWrite1(uint32_t w);
uint32_t mdecRead0();
uint32_t mdecRead1();

void psxDma0(uint32_t madr, uint32_t bcr, uint32_t chcr);
void psxDma1(uint32_t madr, uint32_t bcr, uint32_t chcr);

// Event handler: the end of an output transfer.
void mdec1DMAInterrupt();

// The MDEC's block of a state file: its 16-byte state, the two 256-byte
// quantisation tables, then 4096 zero bytes.
constexpr size_t MDEC_FREEZE_SIZE = 4624;
// mode 1 writes the block from the decoder; mode 2 only checks a block;
// mode 0 checks it and, when sound, loads it. 0, or -1 for a block that
// cannot be loaded (the decoder is left as it was).
int mdecFreeze(uint8_t *block, int mode);
