#include "gpu.h"

int (*GPU_init)();
void (*GPU_done)();
int (*GPU_freeze)(bool, GPUFreeze *);
void (*GPU_vSinc)();
void (*GPU_dmaChain)(uint32_t *, uint32_t);
void (*GPU_writeDataMem)(uint32_t *, int32_t);
void (*GPU_readDataMem)(uint32_t *, int32_t);
void (*GPU_writeData)(uint32_t);
void (*GPU_writeStatus)(uint32_t);
uint32_t (*GPU_readData)();
uint32_t GPU_GP1;
