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
// The texture flip bits of command 0xE1, kept in a record of their own (two
// words, x then y, each 0 or 1) so that files without it still load.
constexpr size_t GPU_FLIPS_SIZE = 8;
void gpuFlipsSave(uint8_t *record);
bool gpuFlipsCheck(const uint8_t *record);
// Applies a checked record; null (a file without one) clears both flips.
void gpuFlipsLoad(const uint8_t *record);

// The colour table cache, in a record of its own: its key (gpuClutKey) and
// its 256 entries, each little-endian; files without it load with the cache
// empty.
constexpr size_t GPU_CLUT_SIZE = 4 + 256 * 2;
void gpuClutSave(uint8_t *record);
bool gpuClutCheck(const uint8_t *record);
// Applies a checked record; null empties the cache.
void gpuClutLoad(const uint8_t *record);

// The display size and the PAL flag from the display-mode bits of GPU_GP1.
void gpuDisplayFromStatus();
