// Colour conversion of a decoded macroblock: luma at full resolution,
// chroma shared by each 2 x 2 square, 128 added and the result clamped to
// 0 ... 255. The console's conversion (`console`) sums the green term's
// two products before the shift and rounds each component to 5 bits for
// 15-bit output; the default truncates both. While every sample lies within -512 ... 511 (all real
// pictures), a sum stays within -1536 ... 1535 and the clamp is a table
// look-up indexed by the stored luma (the sample plus 512) plus the chroma
// term; otherwise each sum is clamped exactly.
#include "disc/mdec_decode.h"

#include <algorithm>

namespace {

constexpr int CLAMP_BIAS = 1536;

// The 5-bit component of an 8-bit one, rounded.
constexpr uint8_t round5(int v) {
    return static_cast<uint8_t>(std::min(31, (v + 4) >> 3));
}

// Entry v + 1536 is v + 128 limited to 0 ... 255, shifted right by `shift`
// (rounded to 5 bits when `round`).
template <int shift, bool round = false> constexpr auto makeClampTable() {
    struct {
        uint8_t v[2 * CLAMP_BIAS];
    } t{};
    for (int i = 0; i < 2 * CLAMP_BIAS; i++) {
        const int v = std::clamp(i - CLAMP_BIAS + 128, 0, 255);
        t.v[i] = static_cast<uint8_t>(round ? round5(v) : v >> shift);
    }
    return t;
}
constexpr auto clamp8Table = makeClampTable<0>();
constexpr auto clamp5Table = makeClampTable<3>();
constexpr auto round5Table = makeClampTable<3, true>();
// Indexed by a stored luma value plus a chroma term.
const uint8_t *const clamp8 = clamp8Table.v + CLAMP_BIAS - MDEC_SAMPLE_BIAS;
const uint8_t *const clamp5 = clamp5Table.v + CLAMP_BIAS - MDEC_SAMPLE_BIAS;
const uint8_t *const rounded5 = round5Table.v + CLAMP_BIAS - MDEC_SAMPLE_BIAS;

// The exact clamp, for samples of any size.
inline uint8_t clampWide(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v + 128, 0, 255));
}

// The three chroma terms of one stored chroma pair, within range.
struct Chroma {
    int32_t r, g, b;
};
template <bool console> inline Chroma chroma(int32_t storedCr, int32_t storedCb) {
    const int32_t cr = storedCr - MDEC_SAMPLE_BIAS, cb = storedCb - MDEC_SAMPLE_BIAS;
    const int32_t g = console ? (cb * mdecColour.cbG + cr * mdecColour.crG) >> 10
                              : ((cb * mdecColour.cbG) >> 10) + ((cr * mdecColour.crG) >> 10);
    return {(cr * mdecColour.crR) >> 10, g, (cb * mdecColour.cbB) >> 10};
}

// Sums of any size, in 64 bits, from the samples themselves.
struct ChromaWide {
    int64_t r, g, b;
};
inline ChromaWide chromaWide(int32_t storedCr, int32_t storedCb, bool console) {
    const int64_t cr = mdecSample(storedCr), cb = mdecSample(storedCb);
    const int64_t g = console ? (cb * mdecColour.cbG + cr * mdecColour.crG) >> 10
                              : ((cb * mdecColour.cbG) >> 10) + ((cr * mdecColour.crG) >> 10);
    return {(cr * mdecColour.crR) >> 10, g, (cb * mdecColour.cbB) >> 10};
}

// Calls pixel(y, chromaIndex, outIndex) for each of the 256 pixels: stored
// luma, index of its chroma pair, and its position in the output.
template <typename F> inline void forEachPixel(const MdecMacroblock &mb, F pixel) {
    for (int row = 0; row < 16; row++) {
        const int32_t *left = mb.y[(row >> 3) * 2] + 8 * (row & 7);
        const int32_t *right = mb.y[(row >> 3) * 2 + 1] + 8 * (row & 7);
        const int c = 8 * (row >> 1);
        for (int x = 0; x < 8; x++) {
            pixel(left[x], c + (x >> 1), 16 * row + x);
            pixel(right[x], c + 4 + (x >> 1), 16 * row + 8 + x);
        }
    }
}

// Fast 15-bit conversion of one 8 x 8 quarter: luma block n with its 4 x 4
// chroma pairs, into a 16-pixel-wide output. A flat luma block makes one
// pixel of each chroma pair; flat chroma makes one set of chroma terms.
template <bool flatY, bool flatC, bool console>
void quarter15(const int32_t *y, const int32_t *cr, const int32_t *cb, uint16_t *out,
               const uint8_t *table) {
    auto pixel = [](const uint8_t *tr, const uint8_t *tg, const uint8_t *tb, int32_t v) {
        return static_cast<uint16_t>(tr[v] | tg[v] << 5 | tb[v] << 10);
    };
    if (flatC) {
        const Chroma c = chroma<console>(cr[0], cb[0]);
        const uint8_t *tr = table + c.r, *tg = table + c.g, *tb = table + c.b;
        if (flatY) {
            const uint16_t p = pixel(tr, tg, tb, y[0]);
            for (int row = 0; row < 8; row++, out += 16)
                for (int x = 0; x < 8; x++)
                    out[x] = p;
            return;
        }
        for (int row = 0; row < 8; row++, out += 16, y += 8)
            for (int x = 0; x < 8; x++)
                out[x] = pixel(tr, tg, tb, y[x]);
        return;
    }
    // A flat luma block holds its first sample alone.
    const int32_t flat = y[0];
    for (int row = 0; row < 8; row += 2, out += 32, y += 16, cr += 8, cb += 8) {
        for (int x = 0; x < 4; x++) {
            const Chroma c = chroma<console>(cr[x], cb[x]);
            const uint8_t *tr = table + c.r, *tg = table + c.g, *tb = table + c.b;
            if (flatY) {
                const uint16_t p = pixel(tr, tg, tb, flat);
                out[2 * x] = out[2 * x + 1] = out[2 * x + 16] = out[2 * x + 17] = p;
            } else {
                out[2 * x] = pixel(tr, tg, tb, y[2 * x]);
                out[2 * x + 1] = pixel(tr, tg, tb, y[2 * x + 1]);
                out[2 * x + 16] = pixel(tr, tg, tb, y[2 * x + 8]);
                out[2 * x + 17] = pixel(tr, tg, tb, y[2 * x + 9]);
            }
        }
    }
}

// The four quarters. The table comes as an argument so that its address
// stays in a register.
template <bool console>
[[gnu::noinline]] void colour15Table(const MdecMacroblock &mb, uint16_t *out,
                                     const uint8_t *table) {
    for (int n = 0; n < 4; n++) {
        // Flat chroma holds its first sample alone.
        const int chromaAt = mb.flatChroma ? 0 : 32 * (n >> 1) + 4 * (n & 1);
        const int32_t *cr = mb.cr + chromaAt, *cb = mb.cb + chromaAt;
        uint16_t *o = out + 128 * (n >> 1) + 8 * (n & 1);
        const bool flatY = mb.flatLuma & (1 << n);
        if (mb.flatChroma) {
            if (flatY)
                quarter15<true, true, console>(mb.y[n], cr, cb, o, table);
            else
                quarter15<false, true, console>(mb.y[n], cr, cb, o, table);
        } else {
            if (flatY)
                quarter15<true, false, console>(mb.y[n], cr, cb, o, table);
            else
                quarter15<false, false, console>(mb.y[n], cr, cb, o, table);
        }
    }
}

uint16_t rgb15(unsigned r, unsigned g, unsigned b, bool console) {
    if (console)
        return static_cast<uint16_t>(round5(int(r)) | round5(int(g)) << 5 | round5(int(b)) << 10);
    return static_cast<uint16_t>(r >> 3 | (g >> 3) << 5 | (b >> 3) << 10);
}

} // namespace

void mdecColour15(const MdecMacroblock &mb, uint8_t *out, bool wide, bool mono, bool console) {
    uint16_t *o = reinterpret_cast<uint16_t *>(out);
    if (mono) {
        forEachPixel(mb, [&](int32_t y, int, int i) {
            o[i] =
                static_cast<uint16_t>((wide ? clampWide(mdecSample(y)) >> 3 : clamp5[y]) * 0x421u);
        });
    } else if (!wide) {
        if (console)
            colour15Table<true>(mb, o, rounded5);
        else
            colour15Table<false>(mb, o, clamp5);
    } else {
        forEachPixel(mb, [&](int32_t y, int c, int i) {
            const ChromaWide t = chromaWide(mb.cr[c], mb.cb[c], console);
            const int64_t v = mdecSample(y);
            o[i] = rgb15(clampWide(v + t.r), clampWide(v + t.g), clampWide(v + t.b), console);
        });
    }
}

void mdecColour24(const MdecMacroblock &mb, uint8_t *out, bool wide, bool mono, bool console) {
    if (mono) {
        forEachPixel(mb, [&](int32_t y, int, int i) {
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] =
                wide ? clampWide(mdecSample(y)) : clamp8[y];
        });
    } else if (!wide) {
        forEachPixel(mb, [&](int32_t y, int c, int i) {
            const Chroma t =
                console ? chroma<true>(mb.cr[c], mb.cb[c]) : chroma<false>(mb.cr[c], mb.cb[c]);
            out[3 * i] = clamp8[y + t.r];
            out[3 * i + 1] = clamp8[y + t.g];
            out[3 * i + 2] = clamp8[y + t.b];
        });
    } else {
        forEachPixel(mb, [&](int32_t y, int c, int i) {
            const ChromaWide t = chromaWide(mb.cr[c], mb.cb[c], console);
            const int64_t v = mdecSample(y);
            out[3 * i] = clampWide(v + t.r);
            out[3 * i + 1] = clampWide(v + t.g);
            out[3 * i + 2] = clampWide(v + t.b);
        });
    }
}
