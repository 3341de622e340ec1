// Triangle setup, as the console rasterizes:
//  - coverage: a pixel is drawn when its integer position lies inside the
//    triangle, or on a left or top edge (never on a right or bottom edge),
//    so triangles that share an edge draw each of its pixels once;
//  - interpolation: every value follows the triangle's plane, anchored at
//    the packet's first vertex: value(x, y) = q0 + 1/2 + gx * (x - x0) +
//    gy * (y - y0), with gx and gy the plane's gradients in 12 fraction bits
//    (truncated toward zero), the pixel taking the integer part.
// The span routines receive each value in 8.24 form (integer part in bits
// 24-31, so it wraps at 256 like the console's 8-bit values) and its
// per-pixel step; the sums are exact, so no pixel drifts along a span.
#include "gpu/gpu_prim.h"
#include "gpu/gpu_raster.h"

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

// The span inputs that take each value at the span start, and its step.
template <bool TEX, bool GOUR> struct SpanValues;
template <> struct SpanValues<true, false> {
    static constexpr int32_t *start[] = {&u4, &v4}, *step[] = {&du4, &dv4};
};
template <> struct SpanValues<false, true> {
    static constexpr int32_t *start[] = {&r4, &g4, &b4}, *step[] = {&dr4, &dg4, &db4};
};
template <> struct SpanValues<true, true> {
    static constexpr int32_t *start[] = {&u4, &v4, &r4, &g4, &b4},
                             *step[] = {&du4, &dv4, &dr4, &dg4, &db4};
};

inline int sext12(uint32_t v) {
    return int32_t(v << 20) >> 20;
}

// True when b comes before a in the top-to-bottom order (y, then x).
template <class V> inline bool before(const V &b, const V &a) {
    return b.y < a.y || (b.y == a.y && b.x < a.x);
}

// n * 4096 / d truncated toward zero, kept modulo 2^32 (the spans add it
// modulo 2^32 too, so a step too large for 32 bits still sums exactly).
inline uint32_t gradient(int32_t n, int32_t d) {
    if (n > -(1 << 19) && n < (1 << 19)) return uint32_t((n * 4096) / d);
    return uint32_t(uint64_t((int64_t(n) * 4096) / d));
}

// The first pixel right of or on an edge, row by row: x = ceil(X(y)) for
// the edge's exact position X, stepped without division. An edge's pixel
// x belongs to the span on its left side when it is the left edge and is
// the first pixel past the span when it is the right edge: left edges are
// drawn, right edges are not.
struct Edge {
    int x;    // ceil(X) at the current row
    int frac; // (x - X) * dy, in 0 .. dy - 1
    int dy;   // > 0
    int q, r; // X steps by q + r / dy per row, 0 <= r < dy

    // The edge from (xa, ya) to (xb, yb), yb > ya, at row y >= ya.
    void start(int xa, int ya, int xb, int yb, int y) {
        dy = yb - ya;
        const int dx = xb - xa;
        q = dx >= 0 ? dx / dy : -((-dx + dy - 1) / dy);
        r = dx - q * dy;
        const int n = dx * (y - ya); // X - xa = n / dy
        const int c = n >= 0 ? (n + dy - 1) / dy : -(-n / dy);
        x = xa + c;
        frac = c * dy - n;
    }
    void step() {
        x += q;
        frac -= r;
        if (frac < 0) {
            frac += dy;
            x++;
        }
    }
};

template <bool TEX, bool GOUR> void drawTriangle() {
    constexpr int NV = valueCount<TEX, GOUR>;
    using L = Layout<TEX, GOUR>;
    using V = Vertex<NV>;
    const uint32_t *pb = PacketBuffer;

    V vx[3] = {};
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

    // Twice the signed area; zero for a degenerate triangle, which covers
    // no pixel.
    const V &v0 = vx[0];
    const int ax = vx[1].x - v0.x, ay = vx[1].y - v0.y;
    const int bx = vx[2].x - v0.x, by = vx[2].y - v0.y;
    const int area2 = ax * by - bx * ay;
    if (area2 == 0) return;

    // The plane of every value in 8.24: its value at (0, 0) and its steps
    // per column and per row.
    [[maybe_unused]] uint32_t origin[NV > 0 ? NV : 1] = {}, gx[NV > 0 ? NV : 1] = {},
                                                   gy[NV > 0 ? NV : 1] = {};
    for (int i = 0; i < NV; i++) {
        const int32_t qa = vx[1].q[i] - v0.q[i], qb = vx[2].q[i] - v0.q[i];
        const uint32_t sx = gradient(qa * by - qb * ay, area2);
        const uint32_t sy = gradient(qb * ax - qa * bx, area2);
        gx[i] = sx << 12;
        gy[i] = sy << 12;
        origin[i] = (uint32_t(v0.q[i]) << 24) + (1u << 23) - gx[i] * uint32_t(v0.x) -
                    gy[i] * uint32_t(v0.y);
    }
    if constexpr (NV > 0) {
        for (int i = 0; i < NV; i++)
            *SpanValues<TEX, GOUR>::step[i] = int32_t(gx[i]);
    }
    if constexpr (TEX && GOUR) gpu_raster::gpuShadeStepsFrom(dr4, dg4, db4);

    // Sort into top, middle and bottom for the edge walk.
    V a = vx[0], b = vx[1];
    if (before(b, a)) std::swap(a, b);
    V m, bot;
    if (before(vx[2], b))
        m = vx[2], bot = b;
    else
        m = b, bot = vx[2];
    if (before(m, a)) std::swap(a, m);
    const V &t = a;
    // The middle vertex lies right of the long edge T-B when this is
    // positive: the long edge is then the left one.
    const bool longLeft =
        int64_t(m.x - t.x) * (bot.y - t.y) - int64_t(bot.x - t.x) * (m.y - t.y) > 0;

    const int cx0 = area.x0, cy0 = area.y0;
    const int cx1 = area.x1 < GPU_VRAM_WIDTH ? area.x1 : GPU_VRAM_WIDTH;
    const int cy1 = area.y1 < GPU_VRAM_HEIGHT ? area.y1 : GPU_VRAM_HEIGHT;
    const int interlace = linesInterlace;
    const GpuRasterFn span = gpuPolySpanDriver;

    // Rows first .. last - 1 between the edges l (left) and r (right), both
    // started at row first.
    const auto half = [&](Edge &l, Edge &r, int first, int last) {
        const int yEnd = last < cy1 ? last : cy1;
        for (int y = first; y < yEnd; l.step(), r.step(), y++) {
            const int xl = l.x > cx0 ? l.x : cx0;
            const int xr = r.x < cx1 ? r.x : cx1;
            if (xl >= xr || (y & interlace)) continue;
            if constexpr (NV > 0) {
                for (int i = 0; i < NV; i++)
                    *SpanValues<TEX, GOUR>::start[i] =
                        int32_t(origin[i] + gx[i] * uint32_t(xl) + gy[i] * uint32_t(y));
            }
            uint16_t *const row = GPU_FrameBuffer + y * GPU_VRAM_WIDTH;
            Pixel = row + xl;
            PixelEnd = row + xr;
            span();
        }
    };

    // The long edge T-B with the short edge T-M (upper half), then M-B
    // (lower half), each half from its first row inside the drawing area.
    Edge longEdge, shortEdge;
    const auto draw = [&](const V &sa, const V &sb) {
        const int first = std::max(sa.y, cy0);
        if (first >= sb.y || first >= cy1) return;
        longEdge.start(t.x, t.y, bot.x, bot.y, first);
        shortEdge.start(sa.x, sa.y, sb.x, sb.y, first);
        if (longLeft)
            half(longEdge, shortEdge, first, sb.y);
        else
            half(shortEdge, longEdge, first, sb.y);
    };
    draw(t, m);
    draw(m, bot);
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
