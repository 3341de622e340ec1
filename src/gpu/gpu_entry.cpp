// The entry points, the GPU selection and registration, init and the
// save-state record.
#include "gpu/gpu.h"
#include "gpu/gpu_busy.h"
#include "gpu/gpu_front.h"
#include "gpu/gpu_prim.h"
#include "gpu/gpu_state.h"

#include <cstring>

// Holds VRAM, the status word and the function pointers through which the emulator calls whichever
// GPU is selected. GPU_SelectPluggin shuts down the current GPU, runs the register function of the
// chosen slot and, when GPU_IsInit is set, initialises the new GPU at once. Only register_NEWGPU
// binds the pointers.
alignas(64) uint16_t GPU_FrameBuffer[GPU_VRAM_PIXELS];
uint32_t GPU_GP1;

int (*GPU_init)();
void (*GPU_done)();
int (*GPU_freeze)(bool, GPUFreeze *);
void (*GPU_vSinc)();
bool (*GPU_dmaChain)(uint32_t *, uint32_t);
void (*GPU_writeDataMem)(uint32_t *, int32_t);
void (*GPU_readDataMem)(uint32_t *, int32_t);
void (*GPU_writeData)(uint32_t);
void (*GPU_writeStatus)(uint32_t);
uint32_t (*GPU_readData)();

uint8_t GPU_IsInit;
uint8_t activeNullGPU;

int NEWGPU_init() {
    gpuReset();
    xInit();
    return 0;
}

void NEWGPU_done() {}

// Returns 0 for a null record or a version other than 1. On load, status and VRAM are restored
// before gpuDisplayFromStatus and gpuBusyReset run, so both see the loaded state.
int NEWGPU_freeze(bool save, GPUFreeze *record) {
    if (!record || record->version != 1) return 0;
    if (save) {
        record->status = GPU_GP1;
        std::memcpy(record->vram, GPU_FrameBuffer, sizeof record->vram);
    } else {
        GPU_GP1 = record->status;
        std::memcpy(GPU_FrameBuffer, record->vram, sizeof record->vram);
        gpuDisplayFromStatus();
        gpuBusyReset();
    }
    return 1;
}

int register_NEWGPU() {
    GPU_init = NEWGPU_init;
    GPU_done = NEWGPU_done;
    GPU_freeze = NEWGPU_freeze;
    GPU_vSinc = NEWGPU_vSinc;
    GPU_dmaChain = NEWGPU_dmaChain;
    GPU_writeDataMem = NEWGPU_writeDataMem;
    GPU_readDataMem = NEWGPU_readDataMem;
    GPU_writeData = NEWGPU_writeData;
    GPU_writeStatus = NEWGPU_writeStatus;
    GPU_readData = NEWGPU_readData;
    // Its result becomes GPU_SelectPluggin's result while GPU_IsInit is clear.
    return gpuInnerInit();
}

// The other slots of the table are GPUs this build does not have.
int register_GLGPU() {
    return 1;
}
int register_PSPGPU() {
    return 1;
}
int register_SpareGPU() {
    return 1;
}
int register_DUMMYGPU() {
    return 1;
}

static int (*const s_gpuRegisters[5])() = {register_NEWGPU, register_GLGPU, register_PSPGPU,
                                           register_SpareGPU, register_DUMMYGPU};

int GPU_SelectPluggin(int index) {
    // Runs before registering, so the old GPU is shut down through its own pointer.
    if (GPU_IsInit && GPU_done) GPU_done();
    if (index >= 0 && index < 5) {
        if (int result = s_gpuRegisters[index]()) {
            // Already initialised: the new GPU's init result is returned instead, or 0 with no
            // init.
            if (GPU_IsInit) return GPU_init ? GPU_init() : 0;
            return result;
        }
    }
    // Reached for an index outside 0-4 or a register function returning 0.
    GPU_init = nullptr;
    GPU_done = nullptr;
    GPU_freeze = nullptr;
    GPU_vSinc = nullptr;
    GPU_dmaChain = nullptr;
    GPU_writeDataMem = nullptr;
    GPU_readDataMem = nullptr;
    GPU_writeData = nullptr;
    GPU_writeStatus = nullptr;
    GPU_readData = nullptr;
    return 0;
}
