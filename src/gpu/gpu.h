// The GPU's entry points: bound by GPU_SelectPluggin, null until then.
#pragma once
#include <cstdint>

struct GPUFreeze;

extern int (*GPU_init)();
extern void (*GPU_done)();
extern int (*GPU_freeze)(bool save, GPUFreeze *record);
extern void (*GPU_vSinc)();
extern void (*GPU_dmaChain)(uint32_t *ram, uint32_t address);
extern void (*GPU_writeDataMem)(uint32_t *words, int32_t count);
extern void (*GPU_readDataMem)(uint32_t *words, int32_t count);
extern void (*GPU_writeData)(uint32_t word);
extern void (*GPU_writeStatus)(uint32_t word);
extern uint32_t (*GPU_readData)();
extern uint32_t GPU_GP1;
