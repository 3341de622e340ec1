// What a state file carries of the GPU beyond its status word and VRAM: the
// display and drawing environment, the packet being assembled and the VRAM
// transfer in progress, as one little-endian record.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t GPU_ENV_SIZE = 184;

// Fills the record from the GPU.
void gpuEnvSave(uint8_t *record);
// Whether every value of a record lies in the range the GPU's own commands
// produce, so that no later drawing or transfer leaves VRAM or its buffers.
bool gpuEnvCheck(const uint8_t *record);
// Applies a checked record; the texture page state follows from it and from
// GPU_GP1, which must be restored first.
void gpuEnvLoad(const uint8_t *record);
// The display size and the PAL flag from the display-mode bits of GPU_GP1.
void gpuDisplayFromStatus();
