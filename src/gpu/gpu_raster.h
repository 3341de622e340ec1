// The rasterizer families: one routine per mode number, so that every
// combination of texturing, lighting, semi-transparency and the mask test
// has its own loop with no mode tests inside.
//
// Mode bits: 0 light (modulate by the primitive's colour), 1 semi-transparent,
// 2 mask test, 3-4 blend formula, 5-6 texture depth (0 none, 1 4-bit, 2 8-bit,
// 3 15-bit), 7 Gouraud (polygon spans only), 8 dithered (polygon spans
// that dither: Gouraud-shaded ones and modulated textured ones).
#pragma once
#include "gpu/gpu_prim.h"

#include <algorithm>
#include <bit>
#include <cstdint>

// Texel reads take 4- and 8-bit texels as the bytes of VRAM in memory order.
static_assert(std::endian::native == std::endian::little);

namespace gpu_raster {

constexpr uint32_t VRAM_MASK = GPU_VRAM_PIXELS - 1;

template <int N> struct Mode {
    static constexpr bool light = (N & 1) != 0;
    static constexpr bool semi = (N & 2) != 0;
    static constexpr bool mask = (N & 4) != 0;
    static constexpr int formula = (N >> 3) & 3;
    static constexpr int tex = (N >> 5) & 3;
    static constexpr bool gouraud = (N & 128) != 0 && light;
    // Dithering applies to shaded colours and modulated texels only.
    static constexpr bool dither = (N & 256) != 0 && light && (tex != 0 || (N & 128) != 0);
};

// An instance number whose dither bit has no effect is drawn by the plain
// instance.
constexpr int polyInstance(int n) {
    const bool light = n & 1, textured = (n >> 5) & 3, gouraud = n & 128;
    return (n & 256) && !(light && (textured || gouraud)) ? n & 255 : n;
}

// Runs pixel(q) for every q in [p, end) (p < end), two pixels per turn.
template <class F> inline void spanLoop(uint16_t *p, uint16_t *const end, F &&pixel) {
    if ((end - p) & 1) pixel(p++);
    while (p != end) {
        pixel(p);
        pixel(p + 1);
        p += 2;
    }
}

// Saturating per-channel sum of two 15-bit colours.
inline uint32_t addSat(uint32_t s, uint32_t d) {
    const uint32_t sum = s + d;
    const uint32_t carry = (sum ^ s ^ d) & 0x8420; // carries out of each channel
    return (sum - carry) | (carry - (carry >> 5));
}

// Semi-transparency: source s (15-bit) over destination d (bit 15 ignored).
template <int F> inline uint32_t blend(uint32_t s, uint32_t d) {
    if constexpr (F == 0) {
        // (s + d) / 2 per channel on the whole 5-bit values: the common bits
        // plus half of the differing ones.
        return (s & d) + (((s ^ d) & 0x7BDE) >> 1);
    }
    d &= 0x7FFF;
    if constexpr (F == 1) {
        return addSat(s, d);
    } else if constexpr (F == 2) {
        // Red and blue with a guard bit above each, green on its own; a
        // channel whose guard bit was borrowed went below zero.
        const uint32_t rb = ((d & 0x7C1F) | 0x8020) - (s & 0x7C1F);
        const uint32_t rbKeep = rb & 0x8020;
        const uint32_t g = ((d & 0x03E0) | 0x0400) - (s & 0x03E0);
        const uint32_t gKeep = g & 0x0400;
        return (rb & (rbKeep - (rbKeep >> 5))) | (g & (gKeep - (gKeep >> 5)));
    } else {
        return addSat((s >> 2) & 0x1CE7, d);
    }
}

// Modulation: each 5-bit texel channel c becomes lit(c, l) for its light l,
// read from one table row per channel. Red and blue use the transposed
// table (row l * 32, indexed by the channel), green the lighting table (row
// l, indexed by the channel * 32), so that every index is one mask of the
// texel.
extern uint8_t gpuLitTransposed[1024];
struct Light {
    const uint8_t *r, *g, *b;
};
inline Light lightRows(uint32_t r, uint32_t g, uint32_t b) {
    return {gpuLitTransposed + r * 32, gpuLitT + g, gpuLitTransposed + b * 32};
}
// The light of a flat-coloured primitive (r4, g4, b4 plain 8-bit values).
inline Light flatLight() {
    return lightRows((r4 >> 3) & 31, (g4 >> 3) & 31, (b4 >> 3) & 31);
}
inline uint32_t modulate(uint32_t t, const Light &l) {
    return l.r[t & 31] | (l.g[t & 0x3E0] << 5) | (l.b[(t >> 10) & 31] << 10);
}
inline uint32_t flatColour() {
    return ((r4 >> 3) & 31) | (((g4 >> 3) & 31) << 5) | (((b4 >> 3) & 31) << 10);
}

// Texel reads. A texel (u, v) of the page lies at byte offset v * 2048 plus
// u / 2 (4-bit), u (8-bit) or u * 2 (15-bit) from TBA. When the whole page
// reachable from TBA lies inside VRAM the reads go straight from TBA;
// otherwise (WRAP) each read wraps inside VRAM.
struct TexelSource {
    const uint8_t *bytes; // TBA, or VRAM when wrapping
    uint32_t base;        // byte offset of TBA in VRAM when wrapping, else 0
    const uint16_t *clut; // CBA: the colour table cache, never VRAM itself
};

constexpr uint32_t VRAM_BYTES_MASK = GPU_VRAM_PIXELS * 2 - 1;

// True when no texel read of depth TEX from TBA can leave VRAM.
template <int TEX> inline bool texturesInside() {
    constexpr uint32_t lastRow = 255 * 2048;
    constexpr uint32_t lastColumn = TEX == 1 ? 127 : TEX == 2 ? 255 : 511;
    const uint32_t tba = uint32_t(TBA - GPU_FrameBuffer) * 2;
    return tba + lastRow + lastColumn <= VRAM_BYTES_MASK;
}

template <bool WRAP> inline TexelSource texelSource() {
    const uint16_t *const vram = GPU_FrameBuffer;
    const uint32_t tba = uint32_t(TBA - vram) * 2;
    return {WRAP ? reinterpret_cast<const uint8_t *>(vram) : reinterpret_cast<const uint8_t *>(TBA),
            WRAP ? tba : 0, CBA};
}

template <bool WRAP> inline uint32_t texByte(const TexelSource &src, uint32_t off) {
    return WRAP ? src.bytes[(src.base + off) & VRAM_BYTES_MASK] : src.bytes[off];
}

// The 15-bit texel at byte offset off, sign-extended as texColour gives it.
template <bool WRAP> inline uint32_t texelAt(const TexelSource &src, uint32_t off) {
    if constexpr (WRAP)
        return uint32_t(
            int32_t(int16_t(GPU_FrameBuffer[((src.base + off) & VRAM_BYTES_MASK) >> 1])));
    else
        return uint32_t(int32_t(*reinterpret_cast<const int16_t *>(src.bytes + off)));
}

// The colour table index (4- and 8-bit) or the texel itself (15-bit) at
// row byte offset row (v * 2048) and column u.
template <int TEX, bool WRAP>
inline uint32_t texIndex(const TexelSource &src, uint32_t row, uint32_t u) {
    if constexpr (TEX == 1) {
        return (texByte<WRAP>(src, row + (u >> 1)) >> ((u & 1) << 2)) & 15;
    } else if constexpr (TEX == 2) {
        return texByte<WRAP>(src, row + u);
    } else {
        return texelAt<WRAP>(src, row + (u << 1));
    }
}

// The 16-bit texel for an index of texIndex, sign-extended: bit 15 (the
// texel's semi-transparency) is then the sign, tested without a mask.
template <int TEX, bool WRAP> inline uint32_t texColour(const TexelSource &src, uint32_t index) {
    int16_t t;
    if constexpr (TEX == 3)
        t = int16_t(index);
    else
        t = reinterpret_cast<const int16_t *>(src.clut)[index];
    return uint32_t(int32_t(t));
}

// 4-bit colour tables of flat-coloured primitives, converted once per
// primitive: each entry is the finished pixel for one index, or for
// semi-transparent modes its colour with CLUT_CACHE_TRANSLUCENT for texels
// that blend; CLUT_CACHE_SKIP marks a transparent texel. The table comes
// from the GPU's colour table cache, which drawing does not change.
struct ClutCache {
    int key; // mode and options the entries were made for; -1 when stale
    uint32_t entry[16];
};
extern ClutCache gpuClutCache;

constexpr uint32_t CLUT_CACHE_SKIP = 0x80000000;
constexpr uint32_t CLUT_CACHE_TRANSLUCENT = 0x40000000;

template <int N, bool ABBEY> inline const uint32_t *clutCache(uint32_t msb) {
    using M = Mode<N>;
    constexpr int key = N | (ABBEY ? 0x100 : 0);
    if (gpuClutCache.key != key) {
        [[maybe_unused]] Light l{};
        if constexpr (M::light) l = flatLight();
        for (int i = 0; i < 16; i++) {
            const uint32_t t = CBA[i];
            uint32_t c = t & 0x7FFF;
            if constexpr (M::light) c = modulate(t, l);
            uint32_t e =
                M::semi && (t & 0x8000) ? c | CLUT_CACHE_TRANSLUCENT : c | (t & 0x8000) | msb;
            if (!ABBEY && t == 0) e = CLUT_CACHE_SKIP;
            gpuClutCache.entry[i] = e;
        }
        gpuClutCache.key = key;
    }
    return gpuClutCache.entry;
}

// Writes an untextured colour s (15 bits) at p over the destination d
// already read, blended in semi-transparent modes.
template <int N> inline void put(uint16_t *p, uint32_t s, uint32_t d, uint32_t msb) {
    using M = Mode<N>;
    if constexpr (M::semi) s = blend<M::formula>(s, d);
    *p = uint16_t(s | msb);
}

// Writes a texel's colour s at p (15 bits; opaque modes may pass the texel
// itself): the texel t's bit 15 makes it blend in semi-transparent modes
// and is kept in the written pixel, beside the forced mask bit.
template <int N>
inline void putTexel(uint16_t *p, uint32_t s, uint32_t t, uint32_t d, uint32_t msb) {
    using M = Mode<N>;
    if constexpr (M::semi) {
        if (t & 0x8000)
            *p = uint16_t(blend<M::formula>(s, d) ^ 0x8000); // bit 15 is clear
        else
            *p = uint16_t(s | msb);
    } else {
        *p = uint16_t(s | (t & 0x8000) | msb);
    }
}

// A span of one colour s (15 bits).
template <int N> inline void flatSpan(uint16_t *p, uint16_t *end, uint32_t s) {
    using M = Mode<N>;
    const uint32_t msb = PixelMSB;
    if constexpr (!M::semi && !M::mask) {
        const uint16_t c = uint16_t(s | msb);
        do
            *p = c;
        while (++p != end);
    } else {
        spanLoop(p, end, [&](uint16_t *q) {
            const uint32_t d = *q;
            if (M::mask && (d & 0x8000)) return;
            put<N>(q, s, d, msb);
        });
    }
}

// Finishes a pixel from a colour-table cache entry.
template <int N> inline void putCached(uint16_t *p, uint32_t e, uint32_t d) {
    using M = Mode<N>;
    if constexpr (M::semi) {
        if (e & CLUT_CACHE_TRANSLUCENT) {
            *p = uint16_t(blend<M::formula>(e & 0x7FFF, d) ^ 0x8000); // bit 15 is clear
            return;
        }
    }
    *p = uint16_t(e);
}

// Dithering: the 4 x 4 ordered matrix added to 8-bit colours before they
// are cut to 5 bits. gpuDitherTable[(y & 3) * 4 + (x & 3)][c] is the 5-bit
// result for the 8-bit colour c at pixel (x, y).
extern uint8_t gpuDitherTable[16][256];
// Modulation in 8 bits for dithered texels: gpuLit8[l * 32 + c] =
// min(c * l >> 4, 255) for a 5-bit texel channel c and an 8-bit light l.
extern uint8_t gpuLit8[256 * 32];

// The dither row of the span starting at p: index by the pixel's column.
inline const uint8_t (*ditherRow(const uint16_t *p))[256] {
    return gpuDitherTable + (((p - GPU_FrameBuffer) >> 8) & 12);
}
inline uint32_t ditherColumn(const uint16_t *p) {
    return uint32_t(p - GPU_FrameBuffer) & 3;
}

// A Gouraud colour: red, green and blue in 8.24 (integer part in bits
// 24-31), each stepping on its own.
struct Shade {
    uint32_t r, g, b;
    void step(const Shade &d) {
        r += d.r;
        g += d.g;
        b += d.b;
    }
    uint32_t colour() const { return (r >> 27) | ((g >> 22) & 0x3E0) | ((b >> 17) & 0x7C00); }
    uint32_t colour(const uint8_t *dither) const {
        return dither[r >> 24] | (dither[g >> 24] << 5) | (dither[b >> 24] << 10);
    }
    // The texel t lit by the 5-bit colour.
    uint32_t modulate(uint32_t t) const {
        return gpuLitT[((t & 31) << 5) | (r >> 27)] | (gpuLitT[(t & 0x3E0) | (g >> 27)] << 5) |
               (gpuLitT[((t >> 5) & 0x3E0) | (b >> 27)] << 10);
    }
};

// The Gouraud steps dr4, dg4, db4 as runs, set up once per triangle: each
// step's size and direction, and for steps under one 5-bit unit per pixel
// the pixels per unit as q + r / size and the reciprocal 0xFFFFFFFF / size.
struct ShadeStep {
    uint32_t size, q, r, recip;
    int32_t dir; // 1 rising, -1 falling, 0 flat
};
extern ShadeStep gpuShadeSteps[3];
// True when a step moves the light by a 5-bit unit or more per pixel: the
// spans then work the light out at every pixel.
extern bool gpuShadeSteep;
// Sets both from a triangle's Gouraud steps (8.24).
void gpuShadeStepsFrom(int32_t dr, int32_t dg, int32_t db);

// The texel t lit by 8-bit lights r, g, b, dithered.
inline uint32_t modulateDithered(uint32_t t, uint32_t r, uint32_t g, uint32_t b,
                                 const uint8_t *dither) {
    return dither[gpuLit8[(r << 5) | (t & 31)]] |
           (dither[gpuLit8[(g << 5) | ((t >> 5) & 31)]] << 5) |
           (dither[gpuLit8[(b << 5) | ((t >> 10) & 31)]] << 10);
}
// The same for fixed lights, given as their rows of gpuLit8.
inline uint32_t modulateDithered(uint32_t t, const Light &l8, const uint8_t *dither) {
    return dither[l8.r[t & 31]] | (dither[l8.g[(t >> 5) & 31]] << 5) |
           (dither[l8.b[(t >> 10) & 31]] << 10);
}

} // namespace gpu_raster

// One pixel of a line at Pixel in PixelData (mode bits 1-4 used).
template <int N> void gpuPixelFn() {
    using namespace gpu_raster;
    using M = Mode<N>;
    uint16_t *const p = Pixel;
    const uint32_t d = *p;
    if (M::mask && (d & 0x8000)) return;
    put<N>(p, PixelData & 0x7FFF, d, PixelMSB);
}

// Textured sprite row: u steps by du4 (1, or -1 when the texture is
// mirrored) inside the window, v is fixed. ABBEY draws transparent texels
// as black; CACHED takes 4-bit texels from the colour table cache.
template <int N, bool ABBEY, bool WRAP, bool CACHED>
[[gnu::flatten]] void gpuSpriteTexSpan(uint16_t *p, uint16_t *const end) {
    using namespace gpu_raster;
    using M = Mode<N>;
    const TexelSource src = texelSource<WRAP>();
    const uint32_t row = uint32_t(v4 & 0xFF) << 11;
    const uint32_t msb = PixelMSB;
    const uint32_t maskU = uint32_t(MaskU);
    const uint32_t du = uint32_t(du4);
    [[maybe_unused]] const uint32_t *cache = nullptr;
    if constexpr (CACHED) cache = clutCache<N, ABBEY>(msb);
    [[maybe_unused]] Light l{};
    if constexpr (M::light && !CACHED) l = flatLight();
    uint32_t u = uint32_t(u4);
    spanLoop(p, end, [&](uint16_t *q) {
        u &= maskU;
        [[maybe_unused]] uint32_t d = 0;
        if constexpr (M::mask || M::semi) d = *q;
        const uint32_t index = texIndex<M::tex, WRAP>(src, row, u);
        u += du;
        if (M::mask && (d & 0x8000)) return;
        if constexpr (CACHED) {
            const uint32_t e = cache[index];
            if (e & CLUT_CACHE_SKIP) return;
            putCached<N>(q, e, d);
        } else {
            const uint32_t t = texColour<M::tex, WRAP>(src, index);
            if (!ABBEY && t == 0) return;
            // Raw opaque texels are written as they are (with their bit 15).
            const uint32_t s = M::light ? modulate(t, l) : M::semi ? t & 0x7FFF : t;
            putTexel<N>(q, s, t, d, msb);
        }
    });
    u4 = int32_t(u);
}

template <int N, bool ABBEY> void gpuSpriteTexSpanFor(uint16_t *p, uint16_t *const end) {
    using namespace gpu_raster;
    using M = Mode<N>;
    if (!texturesInside<M::tex>()) {
        gpuSpriteTexSpan<N, ABBEY, true, false>(p, end);
    } else if constexpr (M::tex == 1) {
        gpuSpriteTexSpan<N, ABBEY, false, true>(p, end);
    } else {
        gpuSpriteTexSpan<N, ABBEY, false, false>(p, end);
    }
}

// A rectangle or sprite row from Pixel up to PixelEnd (mode bits 0-6).
template <int N> void gpuSpriteSpanFn_Ex() {
    using namespace gpu_raster;
    using M = Mode<N>;
    uint16_t *const p = Pixel, *const end = PixelEnd;
    if (p >= end) return;
    if constexpr (M::tex == 0) {
        flatSpan<N>(p, end, M::light ? flatColour() : PixelData & 0x7FFF);
    } else {
        if (enableAbbeyHack)
            gpuSpriteTexSpanFor<N, true>(p, end);
        else
            gpuSpriteTexSpanFor<N, false>(p, end);
    }
}

namespace gpu_raster {

// The 5-bit light of a Gouraud span that does not dither, followed in
// runs: a channel's light moves by one unit every q or q + 1 pixels, so the
// pixels only count down to the next change, where the channels that move
// there step their light and their next change, without division.
struct LightRuns {
    uint32_t next[3];  // pixel index of each channel's next change
    uint32_t delta[3]; // how far past the unit its value is there, < size
    int32_t lit[3];    // the light now, modulo 32
};

inline Light lightOf(const LightRuns &r) {
    return lightRows(uint32_t(r.lit[0]) & 31, uint32_t(r.lit[1]) & 31, uint32_t(r.lit[2]) & 31);
}

// Starts the runs of a span whose Gouraud colour is c (steps not steep).
inline void startLightRuns(LightRuns &r, const Shade &c) {
    const uint32_t start[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; i++) {
        const ShadeStep &s = gpuShadeSteps[i];
        r.lit[i] = int32_t(start[i] >> 27);
        if (s.dir == 0) {
            r.next[i] = 0xFFFFFFFF;
            continue;
        }
        // Falling values cross their units where their complement rises
        // across its own.
        const uint32_t low = (s.dir > 0 ? start[i] : ~start[i]) & 0x7FFFFFF;
        const uint32_t dist = 0x8000000 - low;
        uint32_t k = uint32_t((uint64_t(dist) * s.recip) >> 32);
        while (uint64_t(k) * s.size < dist)
            k++;
        r.next[i] = k;
        r.delta[i] = low + k * s.size - 0x8000000;
    }
}

// At pixel index i, where at least one channel changes: moves those
// channels on, gives how many pixels from i keep the light.
inline uint32_t nextLightRun(LightRuns &r, uint32_t i) {
    for (int c = 0; c < 3; c++) {
        if (r.next[c] != i) continue;
        const ShadeStep &s = gpuShadeSteps[c];
        r.lit[c] += s.dir;
        if (s.r > r.delta[c]) {
            r.next[c] += s.q + 1;
            r.delta[c] += s.size - s.r;
        } else {
            r.next[c] += s.q;
            r.delta[c] -= s.r;
        }
    }
    return std::min({r.next[0], r.next[1], r.next[2]}) - i;
}

} // namespace gpu_raster

// Textured Gouraud triangle row whose light moves every pixel: worked out
// from the colour at each pixel.
template <int N, bool WRAP>
void gpuPolyTexSpanSteep(uint16_t *p, uint16_t *const end, gpu_raster::Shade c,
                         const gpu_raster::Shade dc) {
    using namespace gpu_raster;
    using M = Mode<N>;
    const TexelSource src = texelSource<WRAP>();
    const uint32_t msb = PixelMSB;
    const uint32_t du = uint32_t(du4), dv = uint32_t(dv4);
    const uint32_t maskRow = uint32_t(MaskV) << 11, maskU = uint32_t(MaskU);
    uint32_t u = uint32_t(u4), v = uint32_t(v4);
    spanLoop(p, end, [&](uint16_t *q) {
        [[maybe_unused]] uint32_t d = 0;
        if constexpr (M::mask || M::semi) d = *q;
        const uint32_t index = texIndex<M::tex, WRAP>(src, (v >> 13) & maskRow, (u >> 24) & maskU);
        u += du;
        v += dv;
        const Shade lc = c;
        c.step(dc);
        if (M::mask && (d & 0x8000)) return;
        const uint32_t tx = texColour<M::tex, WRAP>(src, index);
        if (tx == 0) return;
        putTexel<N>(q, lc.modulate(tx), tx, d, msb);
    });
}

// Textured triangle row: u and v in 8.24, stepping by du4 and dv4; the
// Gouraud colour c stepping by dc.
template <int N, bool WRAP, bool CACHED>
[[gnu::flatten]] void gpuPolyTexSpan(uint16_t *p, uint16_t *const end, gpu_raster::Shade c,
                                     const gpu_raster::Shade dc) {
    using namespace gpu_raster;
    using M = Mode<N>;
    constexpr bool runs = M::gouraud && !M::dither;
    if constexpr (runs) {
        if (gpuShadeSteep) return gpuPolyTexSpanSteep<N, WRAP>(p, end, c, dc);
    }
    const TexelSource src = texelSource<WRAP>();
    const uint32_t msb = PixelMSB;
    const uint32_t du = uint32_t(du4), dv = uint32_t(dv4);
    const uint32_t maskRow = uint32_t(MaskV) << 11;
    // The texel's byte column comes straight from the accumulator: u / 2
    // for 4-bit texels (with the nibble's shift; window masks are odd), u * 2
    // for 15-bit ones.
    const uint32_t maskU = M::tex == 1   ? uint32_t(MaskU) >> 1
                           : M::tex == 3 ? uint32_t(MaskU) << 1
                                         : uint32_t(MaskU);
    uint32_t u = uint32_t(u4), v = uint32_t(v4);
    [[maybe_unused]] const uint32_t *cache = nullptr;
    if constexpr (CACHED) cache = clutCache<N, false>(msb);
    [[maybe_unused]] Light l{};
    if constexpr (M::light && !M::gouraud && !M::dither && !CACHED) l = flatLight();
    if constexpr (M::dither && !M::gouraud)
        l = {gpuLit8 + (uint32_t(r4) & 255) * 32, gpuLit8 + (uint32_t(g4) & 255) * 32,
             gpuLit8 + (uint32_t(b4) & 255) * 32};
    [[maybe_unused]] const uint8_t(*dither)[256] = nullptr;
    if constexpr (M::dither) dither = ditherRow(p);
    [[maybe_unused]] LightRuns lr;
    [[maybe_unused]] uint32_t keep = 0;
    [[maybe_unused]] uint16_t *const first = p;
    if constexpr (runs) {
        startLightRuns(lr, c);
        l = lightOf(lr);
        keep = std::min({lr.next[0], lr.next[1], lr.next[2]});
    }
    spanLoop(p, end, [&](uint16_t *q) {
        if constexpr (runs) {
            if (keep == 0) [[unlikely]] {
                keep = nextLightRun(lr, uint32_t(q - first));
                l = lightOf(lr);
            }
            keep--;
        }
        [[maybe_unused]] uint32_t d = 0;
        if constexpr (M::mask || M::semi) d = *q;
        const uint32_t row = (v >> 13) & maskRow;
        uint32_t index;
        if constexpr (M::tex == 1)
            index = (texByte<WRAP>(src, row + ((u >> 25) & maskU)) >> ((u >> 22) & 4)) & 15;
        else
            index = M::tex == 3 ? texelAt<WRAP>(src, row + ((u >> 23) & maskU))
                                : texIndex<M::tex, WRAP>(src, row, (u >> 24) & maskU);
        u += du;
        v += dv;
        [[maybe_unused]] const Shade lc = c;
        if constexpr (M::dither && M::gouraud) c.step(dc);
        if (M::mask && (d & 0x8000)) return;
        if constexpr (CACHED) {
            const uint32_t e = cache[index];
            if (e & CLUT_CACHE_SKIP) return;
            putCached<N>(q, e, d);
        } else {
            const uint32_t tx = texColour<M::tex, WRAP>(src, index);
            if (tx == 0) return;
            uint32_t s;
            if constexpr (M::dither) {
                const uint8_t *const dt = dither[ditherColumn(q)];
                if constexpr (M::gouraud)
                    s = modulateDithered(tx, lc.r >> 24, lc.g >> 24, lc.b >> 24, dt);
                else
                    s = modulateDithered(tx, l, dt);
            } else if constexpr (M::light) {
                s = modulate(tx, l);
            } else {
                s = M::semi ? tx & 0x7FFF : tx; // raw opaque texels as they are
            }
            putTexel<N>(q, s, tx, d, msb);
        }
    });
}

// A triangle row from Pixel up to PixelEnd (mode bits 0-8).
template <int N> void gpuPolySpanFn_Ex() {
    using namespace gpu_raster;
    using M = Mode<N>;
    uint16_t *p = Pixel;
    uint16_t *const end = PixelEnd;
    if (p >= end) return;
    [[maybe_unused]] Shade c{}, dc{};
    if constexpr (M::gouraud) {
        c = {uint32_t(r4), uint32_t(g4), uint32_t(b4)};
        dc = {uint32_t(dr4), uint32_t(dg4), uint32_t(db4)};
    }
    if constexpr (M::tex == 0) {
        if constexpr (!M::gouraud) {
            flatSpan<N>(p, end, M::light ? flatColour() : PixelData & 0x7FFF);
        } else {
            const uint32_t msb = PixelMSB;
            [[maybe_unused]] const uint8_t(*dither)[256] = nullptr;
            if constexpr (M::dither) dither = ditherRow(p);
            spanLoop(p, end, [&](uint16_t *q) {
                [[maybe_unused]] uint32_t d = 0;
                if constexpr (M::mask || M::semi) d = *q;
                uint32_t s;
                if constexpr (M::dither)
                    s = c.colour(dither[ditherColumn(q)]);
                else
                    s = c.colour();
                c.step(dc);
                if (M::mask && (d & 0x8000)) return;
                put<N>(q, s, d, msb);
            });
        }
    } else if (!texturesInside<M::tex>()) {
        gpuPolyTexSpan<N, true, false>(p, end, c, dc);
    } else if constexpr (M::tex == 1 && !M::gouraud && !M::dither) {
        gpuPolyTexSpan<N, false, true>(p, end, c, dc);
    } else {
        gpuPolyTexSpan<N, false, false>(p, end, c, dc);
    }
}
