// The drawing environment: its state, the commands 0xE1-0xE6 that set it,
// and the texture page and colour table taken from textured primitives.
#include "gpu/gpu_prim.h"
#include "gpu/gpu_raster.h"

GpuDrawingArea DrawingArea;
GpuDrawingOffset DrawingOffset;
GpuTextureWindow TextureWindow;
int MaskU, MaskV;
uint16_t *TBA = GPU_FrameBuffer;
uint16_t gpuClut[256];
uint32_t gpuClutKey = GPU_CLUT_NONE;
uint16_t *CBA = gpuClut;
int TEXT_MODE;
int BLEND_MODE;
uint8_t Masking;
uint16_t PixelMSB;
int TextureFlipX, TextureFlipY;

const uint8_t TextureMask[32] = {255, 7, 15, 7, 31, 7, 15, 7, 63, 7, 15, 7, 31, 7, 15, 7,
                                 127, 7, 15, 7, 31, 7, 15, 7, 63, 7, 15, 7, 31, 7, 15, 7};

void gpuResetDrawingEnvironment() {
    TextureWindow = {0, 0, 255, 255};
    DrawingArea.x1 = 256;
    DrawingArea.y1 = 240;
}

void gpuSetTexturePage(uint32_t page) {
    const uint32_t depth = (page >> 7) & 3;
    BLEND_MODE = int((page >> 2) & 0x18);
    TEXT_MODE = int(depth + 1) * 32;
    // Window offsets are in texels: 4, 2 or 1 per VRAM pixel. The reserved
    // depth 3 shifts by 31, which leaves no column offset.
    const int column = int(page & 15) * 64 + (TextureWindow.u >> ((2 - depth) & 31));
    const int row = int(page & 16) * 16 + TextureWindow.v;
    TBA = GPU_FrameBuffer + row * GPU_VRAM_WIDTH + column;
}

void gpuSetTextureWindow() {
    MaskU = TextureWindow.uMask;
    MaskV = TextureWindow.vMask;
    TextureWindow.u &= ~TextureWindow.uMask;
    TextureWindow.v &= ~TextureWindow.vMask;
}

// The cache holds the last table read, by position and depth; it is read
// again from VRAM only when a primitive names another one. 15-bit pages
// read no table and leave it as it is.
void gpuSetClut(uint32_t clut) {
    CBA = gpuClut;
    gpu_raster::gpuClutCache.key = -1; // a new primitive: its table and colour
    if (TEXT_MODE != 32 && TEXT_MODE != 64) return;
    const uint32_t key = (clut & 0x7FFF) | (TEXT_MODE == 64 ? 0x8000 : 0);
    if (key == gpuClutKey) return;
    const uint32_t at = (clut & 0x7FFF) * 16;
    const uint32_t n = TEXT_MODE == 64 ? 256 : 16;
    for (uint32_t i = 0; i < n; i++)
        gpuClut[i] = GPU_FrameBuffer[(at + i) & (GPU_VRAM_PIXELS - 1)];
    gpuClutKey = key;
}

void gpuClutForget() {
    gpuClutKey = GPU_CLUT_NONE;
}

void gpuStatusTexturePage(uint32_t page, uint32_t bits) {
    // Bit 11 (texture disable) reaches status bit 15 only while GP1 0x09
    // allows it; otherwise it is written as 0.
    const uint32_t disable = OtherEnv.textureDisable ? (page & 0x800) << 4 : 0;
    GPU_GP1 = (GPU_GP1 & ~(bits | 0x8000u)) | (page & bits) | disable;
}

void gpuCmdTexturePage() {
    const uint32_t w = PacketBuffer[0];
    gpuStatusTexturePage(w, 0x7FF);
    TextureFlipX = int((w >> 12) & 1);
    TextureFlipY = int((w >> 13) & 1);
    gpuSetTextureWindow();
    gpuSetTexturePage(w);
}

void gpuCmdTextureWindow() {
    const uint32_t w = PacketBuffer[0];
    TextureWindow.uMask = MaskU = TextureMask[w & 0x1F];
    TextureWindow.vMask = MaskV = TextureMask[(w >> 5) & 0x1F];
    TextureWindow.u = int((w >> 10) & 0x1F) * 8 & ~TextureWindow.uMask;
    TextureWindow.v = int((w >> 15) & 0x1F) * 8 & ~TextureWindow.vMask;
    gpuSetTexturePage(GPU_GP1);
    isSkip = 0;
}

void gpuCmdDrawingAreaTopLeft() {
    const uint32_t w = PacketBuffer[0];
    DrawingArea.x0 = int(w & 0x3FF);
    DrawingArea.y0 = int((w >> 10) & 0x3FF);
    isSkip = 0;
}

// The corner is stored exclusive.
void gpuCmdDrawingAreaBottomRight() {
    const uint32_t w = PacketBuffer[0];
    DrawingArea.x1 = int(w & 0x3FF) + 1;
    DrawingArea.y1 = int((w >> 10) & 0x3FF) + 1;
    isSkip = 0;
}

// Two signed 11-bit values.
void gpuCmdDrawingOffset() {
    const uint32_t w = PacketBuffer[0];
    DrawingOffset.x = int32_t(w << 21) >> 21;
    DrawingOffset.y = int32_t(w << 10) >> 21;
    isSkip = 0;
}

void gpuCmdMaskSettings() {
    const uint32_t w = PacketBuffer[0];
    Masking = uint8_t((w & 2) << 1);
    PixelMSB = uint16_t((w & 1) << 15);
}
