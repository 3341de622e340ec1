// The time the GPU would spend drawing. Drawing itself is instant; only the
// status bits that tell whether the GPU takes commands follow this clock:
// bit 26 (ready for a command word) is clear until the last drawing ends,
// bit 28 (ready for a DMA block) while a command waits behind another one,
// and bit 25 (DMA request) follows the DMA direction of bits 29-30.
#pragma once
#include <cstdint>

// Charges a drawing of `pixels` pixels, starting when the drawing before it
// ends.
void gpuBusyDraw(uint32_t pixels);
// Forgets the drawings under way (GP1 0x00 and 0x01, a state load).
void gpuBusyReset();
// Keeps the clock's stamps near the CPU's clock; once per frame.
void gpuBusyFrame();

// The longest backlog of drawing the GPU keeps, in system clock cycles.
constexpr uint32_t GPU_BUSY_MAX = 1u << 20;
