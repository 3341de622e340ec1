// The GPU's command front: packet assembly and dispatch, VRAM transfers,
// the status-port commands and the display settings they write.
#pragma once
#include "gpu/gpu.h"

#include <array>
#include <cstdint>

// Packet being assembled: word 0 carries the command byte in bits 24-31.
extern uint32_t PacketBuffer[16];
extern int PacketCount; // words still missing; 0 between packets
extern int PacketIndex; // where the next word goes
// Words that follow the first word of a packet, by command byte.
extern const std::array<uint8_t, 256> PacketSize;
using GpuPacketFn = void (*)();
extern const std::array<GpuPacketFn, 256> gpuSendPackedDriver;

// The read latch of the data port: the last word of a VRAM store or the
// answer to GP1 0x10.
extern uint32_t GP0;

// Pending VRAM load (data port to VRAM) or store (VRAM to data port); the
// start of either ends the other, as they share one cursor. The cursor
// (px, py) runs over the columns x_start..x_end-1 (x_end may pass 1024) and
// the rows up to y_end (at most 512); pvram is the start of row py.
extern int FrameToWrite;
extern int FrameToRead;
extern int x_start, x_end, y_end;
extern int px, py;
extern uint16_t *pvram;

struct GpuDisplayArea {
    int32_t x, y;          // top-left of the displayed VRAM area
    int32_t width, height; // display resolution in pixels
    int32_t hStart, vStart, hEnd, vEnd;
};
struct GpuOtherEnv {
    int32_t reverseFlag;
    int32_t textureDisable;
};
extern GpuDisplayArea DisplayArea;
extern GpuOtherEnv OtherEnv;
extern int isPAL;
extern const int HorizontalResolution[8];
extern const int VerticalResolution[4];

// Status word bits.
enum : uint32_t {
    GPU_STATUS_RESET = 0x14802000,
    GPU_STATUS_DISPLAY_OFF = 1u << 23,
    GPU_STATUS_READY = (1u << 26) | (1u << 28), // command word and DMA block
    GPU_STATUS_TRANSFER = 1u << 27,
    GPU_STATUS_DMA_DIR = 3u << 29,
    GPU_STATUS_ODD = 1u << 31,
    GPU_STATUS_24BIT = 1u << 21,
};

// Feeds one command word to the packet assembler.
void gpuPacketWord(uint32_t w);

// Command handlers of the front.
void gpuClearImage();
void gpuMoveImage();
void gpuLoadImage();
void gpuStoreImage();

// GP1 0x00: the status word and the display and drawing settings it resets.
void gpuReset();

// The entry points GPU_SelectPluggin binds.
int NEWGPU_init();
void NEWGPU_done();
int NEWGPU_freeze(bool save, GPUFreeze *record);
void NEWGPU_vSinc();
bool NEWGPU_dmaChain(uint32_t *ram, uint32_t address);
void NEWGPU_writeDataMem(uint32_t *words, int32_t count);
void NEWGPU_readDataMem(uint32_t *words, int32_t count);
void NEWGPU_writeData(uint32_t word);
void NEWGPU_writeStatus(uint32_t word);
uint32_t NEWGPU_readData();
int register_NEWGPU();
int register_GLGPU();
int register_PSPGPU();
int register_SpareGPU();
int register_DUMMYGPU();

// The longest linked list the DMA chain walk follows: one node per word of
// RAM. A list that revisits a node ends sooner (NEWGPU_dmaChain).
constexpr uint32_t GPU_DMA_CHAIN_MAX_NODES = 0x200000 / 4;
