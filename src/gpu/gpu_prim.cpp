// The drawing commands: each command byte picks its rasterizer instance and
// texture state, then hands the packet to setup. Rectangles, sprites and
// lines are set up here; triangles in gpu_triangle.cpp.
#include "gpu/gpu_prim.h"
#include "gpu/gpu_busy.h"
#include "gpu/gpu_raster.h"

#include <utility>

namespace {

// Nothing is drawn in a soft-skipped frame, nor in a hard-skipped one when
// the user skips this class of primitive.
inline bool skipped(uint8_t classOption) {
    return isSkip != 0 || (isSkipOutput != 0 && classOption != 0);
}

// The drawing area, its bottom edge kept inside VRAM.
struct Clip {
    int x0, y0, x1, y1;
};
inline Clip clip() {
    const GpuDrawingArea &a = DrawingArea;
    return {a.x0, a.y0, a.x1 < GPU_VRAM_WIDTH ? a.x1 : GPU_VRAM_WIDTH,
            a.y1 < GPU_VRAM_HEIGHT ? a.y1 : GPU_VRAM_HEIGHT};
}

inline uint32_t reduceColour(uint32_t c) {
    return ((c & 0xF800) >> 6) | ((c >> 9) & 0x7C00) | ((c & 0xF8) >> 3);
}

inline int sext11(uint32_t v) {
    return int32_t(v << 21) >> 21;
}

inline int maxi(int a, int b) {
    return a > b ? a : b;
}
inline int mini(int a, int b) {
    return a < b ? a : b;
}

// Position (word pos: x, y as signed 11-bit values) and size (word size:
// signed 16-bit halves) of a rectangle or sprite, offset and tested against
// the drawing area. False when it lies outside.
struct Rect {
    int x, y, x2, y2;
};
inline bool rectPlace(uint32_t pos, uint32_t size, Rect &r) {
    r.x = sext11(pos) + DrawingOffset.x;
    r.y = sext11(pos >> 16) + DrawingOffset.y;
    r.x2 = r.x + int16_t(size);
    r.y2 = r.y + int16_t(size >> 16);
    const GpuDrawingArea &a = DrawingArea;
    return maxi(mini(r.x, r.x2), a.x0) < mini(maxi(r.x, r.x2), a.x1) &&
           maxi(mini(r.y, r.y2), a.y0) < mini(maxi(r.y, r.y2), a.y1);
}

// A line between two points, both drawn, clipped pixel by pixel to the
// drawing area; SHADED steps the colour from ca to cb (24-bit colours)
// along it, DITHER dithers every pixel's colour. The ends are ordered along
// the major axis, the minor coordinate steps in 16.16 from the start's
// pixel centre: rounded up for lines wider than tall, down for the others,
// as the console steps. Colours start at the first end's value plus one
// half and step by the truncated quotient.
template <bool SHADED, bool DITHER>
void drawLine(int xa, int ya, int xb, int yb, uint32_t ca, uint32_t cb) {
    const Clip c = clip();
    const GpuRasterFn plot = gpuPixelDriver;
    const int interlace = linesInterlace;
    uint16_t *const vram = GPU_FrameBuffer;
    int dx = xb - xa, dy = yb - ya;
    const bool xMajor = (dy < 0 ? -dy : dy) < (dx < 0 ? -dx : dx);
    if (xMajor ? xb < xa : yb < ya) {
        std::swap(xa, xb);
        std::swap(ya, yb);
        std::swap(ca, cb);
        dx = -dx;
        dy = -dy;
    }
    const int n = xMajor ? dx : dy; // >= 0; 0 for a single point
    int32_t minor, step = 0;
    if (xMajor) {
        const int32_t num = dy * 65536;
        step = num >= 0 ? (num + n - 1) / n : num / n;
        minor = ya * 65536 + 0x8000;
    } else {
        if (n > 0) step = dx * 65536 / n;
        minor = xa * 65536 + 0x7FFF;
    }
    const int lo = xMajor ? c.x0 : c.y0, hi = xMajor ? c.x1 : c.y1;
    int start = xMajor ? xa : ya;
    const int count = mini((xMajor ? xb : yb) + 1, hi) - maxi(start, lo);
    if (count <= 0) return;
    [[maybe_unused]] int32_t r = 0, g = 0, b = 0, dr = 0, dg = 0, db = 0;
    if constexpr (SHADED) {
        r = int32_t(ca & 0xFF) << 16 | 0x8000;
        g = int32_t((ca >> 8) & 0xFF) << 16 | 0x8000;
        b = int32_t((ca >> 16) & 0xFF) << 16 | 0x8000;
        if (n > 0) {
            dr = (int32_t(cb & 0xFF) - int32_t(ca & 0xFF)) * 65536 / n;
            dg = (int32_t((cb >> 8) & 0xFF) - int32_t((ca >> 8) & 0xFF)) * 65536 / n;
            db = (int32_t((cb >> 16) & 0xFF) - int32_t((ca >> 16) & 0xFF)) * 65536 / n;
        }
    } else if constexpr (DITHER) {
        r = int32_t(ca & 0xFF) << 16;
        g = int32_t((ca >> 8) & 0xFF) << 16;
        b = int32_t((ca >> 16) & 0xFF) << 16;
    }
    if (start < lo) {
        const int k = lo - start;
        minor += step * k;
        if constexpr (SHADED) {
            r += dr * k;
            g += dg * k;
            b += db * k;
        }
        start = lo;
    }
    const int mlo = xMajor ? c.y0 : c.x0, mhi = xMajor ? c.y1 : c.x1;
    for (int i = 0, major = start; i < count; i++, major++) {
        const int m = minor >> 16;
        minor += step;
        const int x = xMajor ? major : m, y = xMajor ? m : major;
        if (m >= mlo && m < mhi && !(y & interlace)) {
            if constexpr (DITHER) {
                const uint8_t *const t = gpu_raster::gpuDitherTable[((y & 3) << 2) | (x & 3)];
                PixelData = t[r >> 16] | uint32_t(t[g >> 16]) << 5 | uint32_t(t[b >> 16]) << 10;
            } else if constexpr (SHADED) {
                PixelData =
                    uint32_t(((b >> 9) & 0x7C00) | ((g >> 14) & 0x3E0) | ((r >> 19) & 0x1F));
            }
            Pixel = vram + y * GPU_VRAM_WIDTH + x;
            plot();
        }
        if constexpr (SHADED) {
            r += dr;
            g += dg;
            b += db;
        }
    }
}

// Whether lines and polygons dither now: the game asks for it (status bit
// 9) and the player allows it.
inline bool dithering() {
    return (GPU_GP1 & 0x200) && enableDithering;
}

// Reads a line end point: signed 16-bit halves plus the drawing offset.
// False when it lies outside -1024..1023.
inline bool lineVertex(uint32_t w, int &x, int &y) {
    x = int16_t(w) + DrawingOffset.x;
    y = int16_t(w >> 16) + DrawingOffset.y;
    return x >= -1024 && x <= 1023 && y >= -1024 && y <= 1023;
}

inline bool isPolyLineEnd(uint32_t w) {
    return (w & 0xF000F000) == 0x50005000;
}

// Rasterizer index bits of a command: semi-transparency and, for textured
// commands, light unless the command asks for raw texels.
template <int CMD> constexpr int semiBit = CMD & 2;
template <int CMD> constexpr int texturedBits = (CMD & 1 ? 0 : 1) | (CMD & 2);

// The dither bit of the polygon index.
inline int ditherBit() {
    return dithering() ? 256 : 0;
}

// Texture state of a textured polygon from its page and colour table words.
// The page word's bits 9 and 10 are not used by polygons: dithering and
// drawing to the display area stay as the last 0xE1 set them. Its bit 11
// (texture disable) is taken as 0xE1 takes it.
inline void texturedPolygon(uint32_t page, uint32_t clut) {
    gpuStatusTexturePage(page, 0x1FF);
    gpuSetTextureWindow();
    gpuSetTexturePage(page);
    gpuSetClut(clut);
}

} // namespace

void gpuDrawT() {
    const uint32_t *pb = PacketBuffer;
    Rect r;
    if (!rectPlace(pb[1], pb[2], r)) return;
    if (skipped(hardframeskip_sprite)) return;
    PixelData = reduceColour(pb[0]);
    const Clip c = clip();
    const int x = maxi(r.x, c.x0);
    const int len = mini(r.x2, c.x1) - x;
    const int yEnd = mini(r.y2, c.y1);
    if (len <= 0) return;
    if (yEnd > maxi(r.y, c.y0)) gpuBusyDraw(uint32_t(len * (yEnd - maxi(r.y, c.y0))));
    const GpuRasterFn span = gpuSpriteSpanDriver;
    const int interlace = linesInterlace;
    for (int y = maxi(r.y, c.y0); y < yEnd; y++) {
        if (y & interlace) continue;
        Pixel = GPU_FrameBuffer + y * GPU_VRAM_WIDTH + x;
        PixelEnd = Pixel + len;
        span();
    }
}

void gpuDrawS() {
    const uint32_t *pb = PacketBuffer;
    Rect r;
    if (!rectPlace(pb[1], pb[3], r)) return;
    if (skipped(hardframeskip_sprite)) return;
    r4 = int32_t(pb[0] & 0xFF);
    g4 = int32_t((pb[0] >> 8) & 0xFF);
    b4 = int32_t((pb[0] >> 16) & 0xFF);
    // Mirrored textures (E1 bits 12, 13) step back through the page; the
    // console starts a row mirrored in x one texel right of u: columns
    // show u + 1, u, u - 1, ...
    const int du = TextureFlipX ? -1 : 1, dv = TextureFlipY ? -1 : 1;
    int u = int(pb[2] & 0xFF) + (TextureFlipX ? 1 : 0), v = int((pb[2] >> 8) & 0xFF);
    const Clip c = clip();
    int x = r.x, y = r.y;
    if (y < c.y0) {
        v += (c.y0 - y) * dv;
        y = c.y0;
    }
    if (x < c.x0) {
        u += (c.x0 - x) * du;
        x = c.x0;
    }
    const int yEnd = mini(r.y2, c.y1);
    const int len = mini(r.x2, c.x1) - x;
    if (len <= 0) return;
    if (yEnd > y) gpuBusyDraw(uint32_t(len * (yEnd - y)));
    const GpuRasterFn span = gpuSpriteSpanDriver;
    const int interlace = linesInterlace;
    const int maskV = MaskV;
    v4 = v & maskV;
    du4 = du;
    for (; y < yEnd; y++) {
        if (!(y & interlace)) {
            Pixel = GPU_FrameBuffer + y * GPU_VRAM_WIDTH + x;
            PixelEnd = Pixel + len;
            u4 = u & 0xFF;
            span();
        }
        v4 = (v4 + dv) & maskV;
    }
}

void gpuDrawLF() {
    const uint32_t *pb = PacketBuffer;
    int xa, ya, xb, yb;
    if (!lineVertex(pb[1], xa, ya) || !lineVertex(pb[2], xb, yb)) return;
    if (skipped(hardframeskip_line)) return;
    PixelData = reduceColour(pb[0]);
    if (dithering())
        drawLine<false, true>(xa, ya, xb, yb, pb[0], pb[0]);
    else
        drawLine<false, false>(xa, ya, xb, yb, pb[0], pb[0]);
}

void gpuDrawLG() {
    const uint32_t *pb = PacketBuffer;
    int xa, ya, xb, yb;
    if (!lineVertex(pb[1], xa, ya) || !lineVertex(pb[3], xb, yb)) return;
    if (skipped(hardframeskip_line)) return;
    if (dithering())
        drawLine<true, true>(xa, ya, xb, yb, pb[0], pb[2]);
    else
        drawLine<true, false>(xa, ya, xb, yb, pb[0], pb[2]);
}

template <int CMD> void gpuPrimCommand() {
    uint32_t *const pb = PacketBuffer;
    if constexpr (CMD == 0xE1)
        gpuCmdTexturePage();
    else if constexpr (CMD == 0xE2)
        gpuCmdTextureWindow();
    else if constexpr (CMD == 0xE3)
        gpuCmdDrawingAreaTopLeft();
    else if constexpr (CMD == 0xE4)
        gpuCmdDrawingAreaBottomRight();
    else if constexpr (CMD == 0xE5)
        gpuCmdDrawingOffset();
    else if constexpr (CMD == 0xE6)
        gpuCmdMaskSettings();
    else if constexpr (CMD < 0x40) {
        // Polygons: bit 2 textured, bit 3 quadrilateral, bit 4 Gouraud.
        constexpr bool textured = CMD & 4, quad = CMD & 8, gouraud = CMD & 0x10;
        if constexpr (textured) {
            texturedPolygon(pb[gouraud ? 5 : 4] >> 16, pb[2] >> 16);
            gpuPolySpanDriver = gpuPolySpanDrivers[(gouraud ? 0x80 : 0) | texturedBits<CMD> |
                                                   BLEND_MODE | TEXT_MODE | Masking | ditherBit()];
        } else {
            gpuPolySpanDriver = gpuPolySpanDrivers[(gouraud ? 0x81 : 0) | semiBit<CMD> |
                                                   BLEND_MODE | Masking | ditherBit()];
        }
        void (*const draw)() =
            textured ? (gouraud ? gpuDrawGT3 : gpuDrawFT3) : (gouraud ? gpuDrawG3 : gpuDrawF3);
        draw();
        if constexpr (quad) {
            // The second triangle is vertices 4, 2, 3: vertex 4's words
            // replace vertex 1's.
            if constexpr (!textured && !gouraud)
                pb[1] = pb[4];
            else if constexpr (textured && !gouraud)
                pb[1] = pb[7], pb[2] = pb[8];
            else if constexpr (!textured && gouraud)
                pb[0] = pb[6], pb[1] = pb[7];
            else
                pb[0] = pb[9], pb[1] = pb[10], pb[2] = pb[11];
            draw();
        }
    } else if constexpr (CMD < 0x60) {
        constexpr bool shaded = CMD & 0x10, poly = CMD & 8;
        gpuPixelDriver = gpuPixelDrivers[(Masking | BLEND_MODE | semiBit<CMD>) >> 1];
        if constexpr (!shaded) {
            gpuDrawLF();
            if constexpr (poly) {
                if (isPolyLineEnd(pb[3])) return;
                pb[1] = pb[2];
                pb[2] = pb[3];
                PacketIndex = 3;
                PacketCount = 1;
            }
        } else {
            gpuDrawLG();
            if constexpr (poly) {
                if (isPolyLineEnd(pb[4])) return;
                pb[0] = (pb[2] & 0xFFFFFF) | (uint32_t(CMD) << 24);
                pb[1] = pb[3];
                pb[2] = pb[4];
                PacketIndex = 3;
                PacketCount = 2;
            }
        }
    } else {
        // Rectangles and sprites: bit 2 textured, bits 3-4 the fixed size.
        constexpr bool textured = CMD & 4;
        constexpr int sizeCode = (CMD >> 3) & 3;
        constexpr uint32_t size = sizeCode == 1   ? 0x00010001
                                  : sizeCode == 2 ? 0x00080008
                                                  : 0x00100010;
        if constexpr (textured) {
            gpuSetTextureWindow();
            gpuSetTexturePage(GPU_GP1);
            gpuSetClut(pb[2] >> 16);
            // The reserved depth draws as 15-bit direct.
            const int tex = TEXT_MODE > 96 ? 96 : TEXT_MODE;
            gpuSpriteSpanDriver =
                gpuSpriteSpanDrivers[texturedBits<CMD> | BLEND_MODE | tex | Masking];
            if constexpr (sizeCode != 0) pb[3] = size;
            gpuDrawS();
        } else {
            gpuSpriteSpanDriver = gpuSpriteSpanDrivers[semiBit<CMD> | BLEND_MODE | Masking];
            if constexpr (sizeCode != 0) pb[2] = size;
            gpuDrawT();
        }
    }
}

// Every command with a handler, instantiated here for the packet table.
#define GPU_PRIM4(n)                                                                               \
    template void gpuPrimCommand<(n)>();                                                           \
    template void gpuPrimCommand<(n) + 1>();                                                       \
    template void gpuPrimCommand<(n) + 2>();                                                       \
    template void gpuPrimCommand<(n) + 3>();
#define GPU_PRIM16(n) GPU_PRIM4(n) GPU_PRIM4((n) + 4) GPU_PRIM4((n) + 8) GPU_PRIM4((n) + 12)
GPU_PRIM16(0x20)
GPU_PRIM16(0x30)
GPU_PRIM4(0x40)
GPU_PRIM4(0x48)
GPU_PRIM4(0x4C)
GPU_PRIM4(0x50)
GPU_PRIM4(0x58)
GPU_PRIM4(0x5C)
GPU_PRIM16(0x60)
GPU_PRIM16(0x70)
GPU_PRIM4(0xE1)
template void gpuPrimCommand<0xE5>();
template void gpuPrimCommand<0xE6>();
