// The CD-ROM controller as the hardware registers, DMA and timing see it:
// its four ports, DMA channel 3, its two events and its reset.
#pragma once
#include <cstdint>

// Ports 0-3 at 0x1f801800-0x1f801803.
uint8_t cdrRead0();
uint8_t cdrRead1();
uint8_t cdrRead2();
uint8_t cdrRead3();
void cdrWrite0(uint8_t v);
void cdrWrite1(uint8_t v);
void cdrWrite2(uint8_t v);
void cdrWrite3(uint8_t v);

// DMA channel 3: sector data to RAM.
void psxDma3(uint32_t madr, uint32_t bcr, uint32_t chcr);

// Event handlers: command responses and sector delivery.
void cdrInterrupt();
void cdrReadInterrupt();

void cdrReset();
