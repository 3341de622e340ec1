// Drawing environment and primitive handlers: the E1-E6 environment
// commands, the drawing commands 0x20-0x7F, the span inputs that setup hands
// to the rasterizers, and the rasterizer driver tables.
//
// For the command front:
//  - the packet handler of command N calls gpuPrimCommand<N>() when
//    gpuIsPrimCommand(N) holds (0x20-0x7F drawing, 0xE1-0xE6 environment);
//    every handler reads PacketBuffer and takes no arguments;
//  - GP1 0x00 and GPU_init call gpuResetDrawingEnvironment();
//  - GPU_init calls xInit() (reciprocal table), the plug-in registration
//    calls gpuInnerInit() (lighting table; returns 1);
//  - poly-line handlers set PacketCount/PacketIndex again to wait for their
//    next vertex.
#pragma once
#include "gpu/gpu.h"
#include "gpu/gpu_display.h" // frame-skip flags, linesInterlace
#include "gpu/gpu_front.h"   // PacketBuffer, PacketCount, PacketIndex

#include <array>
#include <cstdint>

// Menu option: textured sprites draw their transparent texels as black.
extern uint8_t enableAbbeyHack;
// Menu option "Dithering": 1 dithers as the game asks (E1 bit 9), 0 never.
extern uint8_t enableDithering;

struct GpuDrawingArea {
    int x0, y0; // inclusive
    int x1, y1; // exclusive
};
struct GpuDrawingOffset {
    int x, y;
};
struct GpuTextureWindow {
    int u, v;         // window offsets in texels
    int uMask, vMask; // coordinate masks
};

extern GpuDrawingArea DrawingArea;
extern GpuDrawingOffset DrawingOffset;
extern GpuTextureWindow TextureWindow;
extern int MaskU, MaskV;
extern uint16_t *TBA; // texture page base plus window offset
extern uint16_t *CBA; // colour table of the current textured primitive: gpuClut
// The colour table cache: the entries of the last table read and its key,
// the table's position (bits 0-14) and 0x8000 for an 8-bit one;
// GPU_CLUT_NONE when nothing is cached.
extern uint16_t gpuClut[256];
extern uint32_t gpuClutKey;
constexpr uint32_t GPU_CLUT_NONE = 0xFFFFFFFF;
extern int TEXT_MODE;     // 0, 32 (4-bit), 64 (8-bit), 96 (15-bit), 128 (reserved depth)
extern int BLEND_MODE;    // semi-transparency formula * 8
extern uint8_t Masking;   // 4: leave pixels with bit 15 set alone
extern uint16_t PixelMSB; // 0x8000: drawn pixels get bit 15 set
// E1 bits 12 and 13: sprites and rectangles mirror their texture in x, y
// (0 or 1 each). Kept here only: the status word does not report them.
extern int TextureFlipX, TextureFlipY;
extern const uint8_t TextureMask[32];

// Span inputs: written by setup, read by the rasterizers. Triangles give
// u, v and Gouraud colours at the span start in 8.24 (integer part in bits
// 24-31) with their per-pixel steps du4 ... db4; flat colours are plain
// 8-bit values in r4, g4, b4. Sprites give plain texel numbers u4, v4 and
// du4 = 1, or -1 when the texture is mirrored.
extern uint16_t *Pixel;
extern uint16_t *PixelEnd;
extern uint32_t PixelData;
extern int32_t r4, g4, b4;
extern int32_t u4, v4;
extern int32_t du4, dv4, dr4, dg4, db4;

// Rasterizer instances by mode number, and the instance chosen for the
// primitive being drawn.
using GpuRasterFn = void (*)();
extern const std::array<GpuRasterFn, 512> gpuPolySpanDrivers;
extern const std::array<GpuRasterFn, 128> gpuSpriteSpanDrivers;
extern const std::array<GpuRasterFn, 16> gpuPixelDrivers;
extern GpuRasterFn gpuPolySpanDriver;
extern GpuRasterFn gpuSpriteSpanDriver;
extern GpuRasterFn gpuPixelDriver;

// Lighting table: entry c * 32 + l = min((c * l) >> 4, 31).
extern uint8_t gpuLitT[1024];
int gpuInnerInit();

// Builds the reciprocal table of triangle setup (gpu_fixed.h).
void xInit();

// Resets the environment as GP1 0x00 does: texture window 0,0 with masks
// 255, drawing area right/bottom 256/240. Everything else keeps its value.
void gpuResetDrawingEnvironment();

// Triangle setup for the four vertex formats; the caller has chosen
// gpuPolySpanDriver and, for textured ones, TBA, CBA, MaskU, MaskV.
void gpuDrawF3();
void gpuDrawFT3();
void gpuDrawG3();
void gpuDrawGT3();
// Rectangle, sprite, flat line and shaded line setup.
void gpuDrawT();
void gpuDrawS();
void gpuDrawLF();
void gpuDrawLG();

// Environment commands 0xE1-0xE6.
void gpuCmdTexturePage();
void gpuCmdTextureWindow();
void gpuCmdDrawingAreaTopLeft();
void gpuCmdDrawingAreaBottomRight();
void gpuCmdDrawingOffset();
void gpuCmdMaskSettings();

// Texture state of a textured primitive: the window masks into MaskU/MaskV
// (clearing the masked bits out of the window offsets), then BLEND_MODE,
// TEXT_MODE and TBA from the page bits, and CBA from the colour table word.
// (gpuSetClut comes last: it reads the depth.)
void gpuSetTextureWindow();
void gpuSetTexturePage(uint32_t page);
// Takes the colour table word of a textured primitive after its page:
// the cache is filled from VRAM when the word names another table or
// depth than the one cached.
void gpuSetClut(uint32_t clut);
// Empties the cache (GP0 0x01, GP1 0x00 and 0x01).
void gpuClutForget();
// Copies the page bits `bits` of a page word (0xE1 or a textured polygon's)
// into the status word, and its texture-disable bit 11 into status bit 15
// when GP1 0x09 allows it, 0 there otherwise.
void gpuStatusTexturePage(uint32_t page, uint32_t bits);

constexpr bool gpuIsPrimCommand(int cmd) {
    return (cmd >= 0x20 && cmd <= 0x7F && !(cmd >= 0x44 && cmd <= 0x47) &&
            !(cmd >= 0x54 && cmd <= 0x57)) ||
           (cmd >= 0xE1 && cmd <= 0xE6);
}

// Handler of command CMD; instantiated for every CMD with gpuIsPrimCommand.
template <int CMD> void gpuPrimCommand();
