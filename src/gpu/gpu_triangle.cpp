// Triangle setup: vertices sorted top to bottom, the two edges walked in
// 16.16 fixed point, per-pixel gradients computed once per triangle, and
// one call of the chosen span routine per visible row. Quotients come from
// the reciprocal table.
#include "gpu/gpu_fixed.h"
#include "gpu/gpu_prim.h"

#include <algorithm>
#include <utility>

namespace {

// Values interpolated per vertex: u, v for textured triangles, red, green,
// blue for Gouraud ones (in that order when both).
template <bool TEX, bool GOUR> constexpr int valueCount = (TEX ? 2 : 0) + (GOUR ? 3 : 0);

template <int NV> struct Vertex {
    int x, y;
    int32_t q[NV > 0 ? NV : 1];
};

// Packet word numbers of each format: vertices, texture coordinates and
// colours of the three vertices.
template <bool TEX, bool GOUR> struct Layout;
template <> struct Layout<false, false> {
    [[maybe_unused]] static constexpr int vtx[3] = {1, 2, 3}, tex[3] = {0, 0, 0},
                                          col[3] = {0, 0, 0};
};
template <> struct Layout<true, false> {
    [[maybe_unused]] static constexpr int vtx[3] = {1, 3, 5}, tex[3] = {2, 4, 6},
                                          col[3] = {0, 0, 0};
};
template <> struct Layout<false, true> {
    [[maybe_unused]] static constexpr int vtx[3] = {1, 3, 5}, tex[3] = {0, 0, 0},
                                          col[3] = {0, 2, 4};
};
template <> struct Layout<true, true> {
    [[maybe_unused]] static constexpr int vtx[3] = {1, 4, 7}, tex[3] = {2, 5, 8},
                                          col[3] = {0, 3, 6};
};

inline int sext12(uint32_t v) {
    return int32_t(v << 20) >> 20;
}

// True when b comes before a in the top-to-bottom order (y, then x).
template <class V> inline bool before(const V &b, const V &a) {
    return b.y < a.y || (b.y == a.y && b.x < a.x);
}

template <bool TEX, bool GOUR> void drawTriangle() {
    constexpr int NV = valueCount<TEX, GOUR>;
    using L = Layout<TEX, GOUR>;
    using V = Vertex<NV>;
    const uint32_t *pb = PacketBuffer;

    V vx[3];
    for (int i = 0; i < 3; i++) {
        const uint32_t w = pb[L::vtx[i]];
        const int x = sext12(w), y = sext12(w >> 16);
        if (x < -1024 || x > 1023 || y < -1024 || y > 1023) return;
        vx[i].x = x + DrawingOffset.x;
        vx[i].y = y + DrawingOffset.y;
        int n = 0;
        if constexpr (TEX) {
            const uint32_t t = pb[L::tex[i]];
            vx[i].q[n++] = int32_t(t & 0xFF);
            vx[i].q[n++] = int32_t((t >> 8) & 0xFF);
        }
        if constexpr (GOUR) {
            const uint32_t c = pb[L::col[i]];
            vx[i].q[n++] = int32_t(c & 0xFF);
            vx[i].q[n++] = int32_t((c >> 8) & 0xFF);
            vx[i].q[n++] = int32_t((c >> 16) & 0xFF);
        }
    }

    const GpuDrawingArea area = DrawingArea;
    {
        const int minX = std::min({vx[0].x, vx[1].x, vx[2].x});
        const int maxX = std::max({vx[0].x, vx[1].x, vx[2].x});
        const int minY = std::min({vx[0].y, vx[1].y, vx[2].y});
        const int maxY = std::max({vx[0].y, vx[1].y, vx[2].y});
        if (!(std::max(minX, area.x0) < std::min(maxX, area.x1) &&
              std::max(minY, area.y0) < std::min(maxY, area.y1)))
            return;
    }
    if (isSkip != 0 || (isSkipOutput != 0 && hardframeskip_poly != 0)) return;

    if constexpr (!TEX && !GOUR) {
        const uint32_t c = pb[0];
        PixelData = ((c & 0xF800) >> 6) | ((c >> 9) & 0x7C00) | ((c & 0xF8) >> 3);
    } else if constexpr (TEX && !GOUR) {
        r4 = int32_t(pb[0] & 0xFF);
        g4 = int32_t((pb[0] >> 8) & 0xFF);
        b4 = int32_t((pb[0] >> 16) & 0xFF);
        dr4 = dg4 = db4 = 0;
    }

    // Sort into top, middle and bottom.
    V a = vx[0], b = vx[1];
    if (before(b, a)) std::swap(a, b);
    V m, bot;
    if (before(vx[2], b))
        m = vx[2], bot = b;
    else
        m = b, bot = vx[2];
    if (before(m, a)) std::swap(a, m);
    const V &t = a;

    const int H = bot.y - t.y, h1 = m.y - t.y, h2 = bot.y - m.y;
    // H times the distance from the long edge to the middle vertex at its
    // row: negative when the middle vertex lies right of the long edge.
    const int D = (bot.x - m.x) * H + (t.x - bot.x) * h2;
    const bool longLeft = D < 0;

    // Per-pixel gradients of every value.
    [[maybe_unused]] int32_t grad[NV > 0 ? NV : 1] = {};
    if constexpr (NV > 0) {
        int32_t f, s;
        xInv(D, f, s);
        for (int i = 0; i < NV; i++)
            grad[i] = xMulInv((t.q[i] - bot.q[i]) * h2 + (bot.q[i] - m.q[i]) * H, f, s);
        int n = 0;
        if constexpr (TEX) {
            du4 = grad[n++];
            dv4 = grad[n++];
            tMsk = (uint32_t(MaskU) << 23) | (uint32_t(MaskV) << 7) | 0x00FF00FF;
            tInc = ((uint32_t(dv4) >> 9) & 0x7FFF) | ((uint32_t(du4) << 7) & 0x7FFF0000);
        }
        if constexpr (GOUR) {
            dr4 = grad[n++];
            dg4 = grad[n++];
            db4 = grad[n++];
        }
        const auto part = [](int32_t d, int shift) {
            return uint32_t((d >> shift) + (d < 0 ? 1 : 0));
        };
        lInc = (part(dr4, 13) << 21) + (part(dg4, 13) << 10) + part(db4, 14);
    }

    const int cx0 = area.x0, cy0 = area.y0;
    const int cx1 = area.x1 < GPU_VRAM_WIDTH ? area.x1 : GPU_VRAM_WIDTH;
    const int cy1 = area.y1 < GPU_VRAM_HEIGHT ? area.y1 : GPU_VRAM_HEIGHT;
    const int interlace = linesInterlace;
    const GpuRasterFn span = gpuPolySpanDriver;

    // Slopes of the long edge (T to B) and of the two short ones.
    int32_t fH, sH, f1, s1, f2, s2;
    xInv(H, fH, sH);
    xInv(h1, f1, s1);
    xInv(h2, f2, s2);
    const int32_t longDx = xMulInv(bot.x - t.x, fH, sH);

    // Left edge: x and the values, all 16.16, with their steps per row.
    uint32_t lx = 0, ldx = 0, lq[NV > 0 ? NV : 1] = {}, ldq[NV > 0 ? NV : 1] = {};
    uint32_t rx = 0, rdx = 0;
    const auto startLeft = [&](const V &from, const V &to, int32_t f, int32_t s) {
        lx = uint32_t(from.x * 65536);
        ldx = uint32_t(xMulInv(to.x - from.x, f, s));
        for (int i = 0; i < NV; i++) {
            lq[i] = uint32_t(from.q[i] * 65536);
            ldq[i] = uint32_t(xMulInv(to.q[i] - from.q[i], f, s));
        }
    };

    // Draws rows first..last-1 of one half.
    const auto half = [&](int first, int last) {
        const int yEnd = last < cy1 ? last : cy1;
        int y = first;
        if (y < cy0) {
            if (cy0 >= yEnd) return;
            const uint32_t k = uint32_t(cy0 - y);
            lx += ldx * k;
            rx += rdx * k;
            for (int i = 0; i < NV; i++)
                lq[i] += ldq[i] * k;
            y = cy0;
        }
        if (y >= yEnd) return;
        lx += 0x8000;
        rx += 0x8000;
        for (int i = 0; i < NV; i++)
            lq[i] += 0x8000;
        for (; y < yEnd; y++) {
            int xl = int32_t(lx) >> 16, xr = int32_t(rx) >> 16;
            uint32_t q[NV > 0 ? NV : 1];
            for (int i = 0; i < NV; i++) {
                q[i] = lq[i];
                lq[i] += ldq[i];
            }
            lx += ldx;
            rx += rdx;
            if (xl > cx1 || xr < cx0 || (y & interlace)) continue;
            if (xl < cx0) {
                const uint32_t k = uint32_t(cx0 - xl);
                for (int i = 0; i < NV; i++)
                    q[i] += uint32_t(grad[i]) * k;
                xl = cx0;
            }
            if (xr > cx1) xr = cx1;
            int n = 0;
            if constexpr (TEX) {
                u4 = int32_t(q[n++]);
                v4 = int32_t(q[n++]);
            }
            if constexpr (GOUR) {
                r4 = int32_t(q[n++]);
                g4 = int32_t(q[n++]);
                b4 = int32_t(q[n++]);
            }
            uint16_t *const row = GPU_FrameBuffer + y * GPU_VRAM_WIDTH;
            Pixel = row + xl;
            PixelEnd = row + xr;
            span();
        }
    };

    // Upper half: rows T..M-1.
    if (longLeft) {
        startLeft(t, bot, fH, sH);
        rx = uint32_t(t.x * 65536);
        rdx = uint32_t(xMulInv(m.x - t.x, f1, s1));
    } else {
        startLeft(t, m, f1, s1);
        rx = uint32_t(t.x * 65536);
        rdx = uint32_t(longDx);
    }
    half(t.y, m.y);

    // Lower half: rows M..B-1.
    if (longLeft) {
        startLeft(t, bot, fH, sH);
        lx += ldx * uint32_t(h1);
        for (int i = 0; i < NV; i++)
            lq[i] += ldq[i] * uint32_t(h1);
        rx = uint32_t(m.x * 65536);
        rdx = uint32_t(xMulInv(bot.x - m.x, f2, s2));
    } else {
        startLeft(m, bot, f2, s2);
        rx = uint32_t(t.x * 65536) + uint32_t(longDx) * uint32_t(h1);
        rdx = uint32_t(longDx);
    }
    half(m.y, bot.y);
}

} // namespace

void gpuDrawF3() {
    drawTriangle<false, false>();
}
void gpuDrawFT3() {
    drawTriangle<true, false>();
}
void gpuDrawG3() {
    drawTriangle<false, true>();
}
void gpuDrawGT3() {
    drawTriangle<true, true>();
}
