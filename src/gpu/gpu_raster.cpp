// The pixel and sprite-span families, the lighting table and the span
// inputs shared by setup and rasterizers.
#include "gpu/gpu_raster.h"

#include <algorithm>
#include <utility>

// Holds the span inputs and raster state shared by triangle setup and the span routines, builds
// the pixel and sprite driver tables with one instance per mode number, and fills the lighting and
// dither tables. gpuInnerInit must run before any lit or dithered span reads those tables.
uint16_t *Pixel = GPU_FrameBuffer;
uint16_t *PixelEnd = GPU_FrameBuffer;
uint32_t PixelData;
int32_t r4, g4, b4;
int32_t u4, v4;
int32_t du4, dv4, dr4, dg4, db4;

uint8_t enableAbbeyHack;
uint8_t enableDithering = 1;
uint8_t gpuLitT[1024];
uint8_t gpu_raster::gpuLitTransposed[1024];
// Key -1 matches no mode, so the first 4-bit sprite or triangle rebuilds the cache.
gpu_raster::ClutCache gpu_raster::gpuClutCache = {-1, {}};
uint8_t gpu_raster::gpuDitherTable[16][256];
uint8_t gpu_raster::gpuLit8[256 * 32];
gpu_raster::ShadeStep gpu_raster::gpuShadeSteps[3];
bool gpu_raster::gpuShadeSteep;

GpuRasterFn gpuPolySpanDriver;
GpuRasterFn gpuSpriteSpanDriver;
GpuRasterFn gpuPixelDriver;

// The steps as runs of the 5-bit light, one unit being 2^27 in 8.24.
void gpu_raster::gpuShadeStepsFrom(int32_t dr, int32_t dg, int32_t db) {
    const int32_t steps[3] = {dr, dg, db};
    gpuShadeSteep = false;
    for (int i = 0; i < 3; i++) {
        ShadeStep &s = gpuShadeSteps[i];
        // The size is taken in unsigned arithmetic, so a step of INT32_MIN gives 0x80000000
        // without overflow.
        s.size = steps[i] < 0 ? 0u - uint32_t(steps[i]) : uint32_t(steps[i]);
        s.dir = steps[i] > 0 ? 1 : steps[i] < 0 ? -1 : 0;
        // At one 5-bit unit (2^27) or more per pixel, q, r and recip are left unset; steep spans
        // work the light out at every pixel instead.
        if (s.size >= 0x8000000) {
            gpuShadeSteep = true;
        } else if (s.size != 0) {
            // Example: size 0x3000000 gives q = 2, r = 0x2000000, so the light moves every 2 or 3
            // pixels.
            s.q = 0x8000000 / s.size;
            s.r = 0x8000000 % s.size;
            s.recip = 0xFFFFFFFFu / s.size;
        }
    }
}

namespace {

template <size_t... I> constexpr auto pixelDrivers(std::index_sequence<I...>) {
    // Pixel instance i is mode i * 2, because lines ignore mode bit 0 (light).
    return std::array<GpuRasterFn, sizeof...(I)>{gpuPixelFn<int(I) * 2>...};
}
template <size_t... I> constexpr auto spriteDrivers(std::index_sequence<I...>) {
    return std::array<GpuRasterFn, sizeof...(I)>{gpuSpriteSpanFn_Ex<int(I)>...};
}

} // namespace

const std::array<GpuRasterFn, 16> gpuPixelDrivers = pixelDrivers(std::make_index_sequence<16>());
const std::array<GpuRasterFn, 128> gpuSpriteSpanDrivers =
    spriteDrivers(std::make_index_sequence<128>());

int gpuInnerInit() {
    for (int c = 0; c < 32; c++)
        for (int l = 0; l < 32; l++) {
            // Light 16 is neutral: c = 20, l = 16 gives 20; l = 31 gives 38, clamped to 31.
            const int v = (c * l) >> 4;
            gpuLitT[c * 32 + l] = gpu_raster::gpuLitTransposed[l * 32 + c] =
                uint8_t(v > 31 ? 31 : v);
        }
    static const int matrix[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};
    for (int i = 0; i < 16; i++)
        for (int c = 0; c < 256; c++)
            gpu_raster::gpuDitherTable[i][c] = uint8_t(std::clamp(c + matrix[i], 0, 255) >> 3);
    for (int l = 0; l < 256; l++)
        for (int c = 0; c < 32; c++)
            gpu_raster::gpuLit8[l * 32 + c] = uint8_t(std::min((c * l) >> 4, 255));
    return 1;
}
