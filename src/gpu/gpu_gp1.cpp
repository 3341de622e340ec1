// The status port: reset, abort, display settings, the display mode and the
// information request.
#include "gpu/gpu_busy.h"
#include "gpu/gpu_front.h"
#include "gpu/gpu_prim.h"

GpuDisplayArea DisplayArea;
GpuOtherEnv OtherEnv;
int isPAL;
const int HorizontalResolution[8] = {256, 368, 320, 384, 512, 512, 640, 640};
const int VerticalResolution[4] = {240, 480, 256, 480};

void gpuReset() {
    GPU_GP1 = GPU_STATUS_RESET;
    DisplayArea.width = 256;
    DisplayArea.height = 240;
    DisplayArea.hEnd = 256;
    DisplayArea.vEnd = 240;
    gpuResetDrawingEnvironment();
    gpuBusyReset();
    gpuClutForget();
}

namespace {

// GP1 0x08: bits 0-5 go to status bits 17-22 and bit 6 (the 368-pixel flag)
// to status bit 16.
void displayMode(uint32_t w) {
    GPU_GP1 = (GPU_GP1 & ~0x007F0000u) | (w & 0x3F) << 17 | (w & 0x40) << 10;
    DisplayArea.width = HorizontalResolution[(w & 3) * 2 + ((w >> 6) & 1)];
    DisplayArea.height = VerticalResolution[(w >> 2) & 3];
    isPAL = int((w >> 3) & 1);
    OtherEnv.reverseFlag = int((w >> 7) & 1);
}

// GP1 0x10: the answer goes to the read latch; the sub-code is the whole
// low half of the word.
uint32_t information(uint32_t code) {
    switch (code) {
    case 0:
    case 1:
    case 3: return uint32_t(DrawingArea.x0) | uint32_t(DrawingArea.y0) << 10;
    case 4: return uint32_t(DrawingArea.x1 - 1) | uint32_t(DrawingArea.y1 - 1) << 10;
    case 5:
    case 6: return uint32_t(DrawingOffset.x) | uint32_t(DrawingOffset.y) << 11;
    case 7: return 2;
    default: return 0;
    }
}

} // namespace

void NEWGPU_writeStatus(uint32_t w) {
    switch (w >> 24) {
    case 0x00: gpuReset(); break;
    case 0x01: // the command buffer is cleared: nothing waits any more
        gpuBusyReset();
        gpuClutForget();
        [[fallthrough]];
    case 0x02:
        GPU_GP1 &= ~GPU_STATUS_TRANSFER;
        FrameToWrite = FrameToRead = 0;
        PacketCount = 0;
        break;
    case 0x03: GPU_GP1 = (GPU_GP1 & ~GPU_STATUS_DISPLAY_OFF) | (w & 1) << 23; break;
    case 0x04:
        GPU_GP1 = (GPU_GP1 & ~GPU_STATUS_DMA_DIR) | (w & 3) << 29;
        if (w == 0x04000000) PacketCount = 0;
        break;
    case 0x05:
        DisplayArea.x = int32_t(w & 0x3FF);
        DisplayArea.y = int32_t((w >> 10) & 0x1FF);
        break;
    case 0x06:
        DisplayArea.hStart = int32_t(w & 0xFFF);
        DisplayArea.hEnd = int32_t((w >> 12) & 0xFFF);
        break;
    case 0x07:
        DisplayArea.vStart = int32_t(w & 0x3FF);
        DisplayArea.vEnd = int32_t((w >> 10) & 0x3FF);
        break;
    case 0x08: displayMode(w); break;
    case 0x09: OtherEnv.textureDisable = int32_t(w & 1); break;
    case 0x10: GP0 = information(w & 0xFFFF); break;
    default: break;
    }
}
