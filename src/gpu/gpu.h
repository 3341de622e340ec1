// The GPU as the rest of the emulator sees it: VRAM, the status word, the
// ten entry points (bound by GPU_SelectPluggin, null until then) and the
// save-state record.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int GPU_VRAM_WIDTH = 1024;
constexpr int GPU_VRAM_HEIGHT = 512;
constexpr int GPU_VRAM_PIXELS = GPU_VRAM_WIDTH * GPU_VRAM_HEIGHT;

// VRAM: row-major, 1024 pixels per row. A pixel is 15-bit BGR (red bits 0-4,
// green 5-9, blue 10-14) plus the mask bit 15.
extern uint16_t GPU_FrameBuffer[GPU_VRAM_PIXELS];

// The status word. A read of the status port returns gpuReadStatus(): this
// word with the ready bits 26 and 28 cleared while the GPU would still be
// drawing, and the DMA request bit 25 as the DMA direction selects it.
extern uint32_t GPU_GP1;
uint32_t gpuReadStatus();

// The GPU's block of a state file. Its layout is the file's byte layout
// (little-endian on every host this builds for).
struct GPUFreeze {
    uint32_t version;      // must be 1
    uint32_t status;       // GPU_GP1
    uint32_t control[256]; // neither written nor read by this GPU
    uint16_t vram[GPU_VRAM_PIXELS];
};
static_assert(offsetof(GPUFreeze, status) == 4);
static_assert(offsetof(GPUFreeze, control) == 8);
static_assert(offsetof(GPUFreeze, vram) == 1032);
static_assert(sizeof(GPUFreeze) == 1049608);

extern int (*GPU_init)();
extern void (*GPU_done)();
extern int (*GPU_freeze)(bool save, GPUFreeze *record);
extern void (*GPU_vSinc)();
extern bool (*GPU_dmaChain)(uint32_t *ram, uint32_t address);
extern void (*GPU_writeDataMem)(uint32_t *words, int32_t count);
extern void (*GPU_readDataMem)(uint32_t *words, int32_t count);
extern void (*GPU_writeData)(uint32_t word);
extern void (*GPU_writeStatus)(uint32_t word);
extern uint32_t (*GPU_readData)();

// Binds the ten pointers to GPU number `index` (0 is the software GPU; 1-4
// register nothing). Returns non-zero on success; otherwise every pointer is
// null and the result is 0.
int GPU_SelectPluggin(int index);

extern uint8_t GPU_IsInit;    // consulted by GPU_SelectPluggin; never set
extern uint8_t activeNullGPU; // toggled by the menu; read by nobody
