// Colour conversion of a decoded macroblock: luma at full resolution,
// chroma shared by each 2 x 2 square, 128 added and the result clamped to
// 0 ... 255. While every sample lies within -512 ... 511 (all real
// pictures), a sum stays within -1536 ... 1535 and the clamp is a table
// look-up indexed by the stored luma (the sample plus 512) plus the chroma
// term; otherwise each sum is clamped exactly.
#include "disc/mdec_decode.h"

#include <algorithm>

namespace {

constexpr int CLAMP_BIAS = 1536;

// Entry v + 1536 is v + 128 limited to 0 ... 255, shifted right by `shift`.
template <int shift> constexpr auto makeClampTable() {
    struct {
        uint8_t v[2 * CLAMP_BIAS];
    } t{};
    for (int i = 0; i < 2 * CLAMP_BIAS; i++)
        t.v[i] = static_cast<uint8_t>(std::clamp(i - CLAMP_BIAS + 128, 0, 255) >> shift);
    return t;
}
constexpr auto clamp8Table = makeClampTable<0>();
constexpr auto clamp5Table = makeClampTable<3>();
// Indexed by a stored luma value plus a chroma term.
const uint8_t *const clamp8 = clamp8Table.v + CLAMP_BIAS - MDEC_SAMPLE_BIAS;
const uint8_t *const clamp5 = clamp5Table.v + CLAMP_BIAS - MDEC_SAMPLE_BIAS;

// The exact clamp, for samples of any size.
inline uint8_t clampWide(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v + 128, 0, 255));
}

// The three chroma terms of one stored chroma pair, within range.
struct Chroma {
    int32_t r, g, b;
};
inline Chroma chroma(int32_t storedCr, int32_t storedCb) {
    const int32_t cr = storedCr - MDEC_SAMPLE_BIAS, cb = storedCb - MDEC_SAMPLE_BIAS;
    return {(cr * mdecColour.crR) >> 10,
            ((cb * mdecColour.cbG) >> 10) + ((cr * mdecColour.crG) >> 10),
            (cb * mdecColour.cbB) >> 10};
}

// Sums of any size, in 64 bits, from the samples themselves.
struct ChromaWide {
    int64_t r, g, b;
};
inline ChromaWide chromaWide(int32_t storedCr, int32_t storedCb) {
    const int64_t cr = mdecSample(storedCr), cb = mdecSample(storedCb);
    return {(cr * mdecColour.crR) >> 10,
            ((cb * mdecColour.cbG) >> 10) + ((cr * mdecColour.crG) >> 10),
            (cb * mdecColour.cbB) >> 10};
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

// Fast 15-bit conversion: four pixels per chroma pair, two rows at a time;
// with flat chroma, one set of chroma terms for all. The table comes as an
// argument so that its address stays in a register.
template <bool flat>
[[gnu::noipa]] void colour15Table(const MdecMacroblock &mb, uint16_t *out, const uint8_t *table) {
    if (flat) {
        const Chroma c = chroma(mb.cr[0], mb.cb[0]);
        const uint8_t *tr = table + c.r, *tg = table + c.g, *tb = table + c.b;
        for (int row = 0; row < 16; row++, out += 16) {
            const int32_t *left = mb.y[(row >> 3) * 2] + 8 * (row & 7);
            const int32_t *right = left + 64;
            for (int x = 0; x < 8; x++) {
                const int32_t a = left[x], b = right[x];
                out[x] = static_cast<uint16_t>(tr[a] | tg[a] << 5 | tb[a] << 10);
                out[x + 8] = static_cast<uint16_t>(tr[b] | tg[b] << 5 | tb[b] << 10);
            }
        }
        return;
    }
    for (int row = 0; row < 16; row += 2) {
        uint16_t *o = out + 16 * row;
        const int32_t *cr = mb.cr + 4 * row, *cb = mb.cb + 4 * row;
        for (int half = 0; half < 2; half++) {
            const int32_t *y = mb.y[(row >> 3) * 2 + half] + 8 * (row & 7);
            for (int x = 0; x < 4; x++) {
                const Chroma c = chroma(cr[4 * half + x], cb[4 * half + x]);
                const uint8_t *tr = table + c.r, *tg = table + c.g, *tb = table + c.b;
                auto put = [&](int i, int32_t v) {
                    o[i] = static_cast<uint16_t>(tr[v] | tg[v] << 5 | tb[v] << 10);
                };
                put(8 * half + 2 * x, y[2 * x]);
                put(8 * half + 2 * x + 1, y[2 * x + 1]);
                put(8 * half + 2 * x + 16, y[2 * x + 8]);
                put(8 * half + 2 * x + 17, y[2 * x + 9]);
            }
        }
    }
}

uint16_t rgb15(unsigned r, unsigned g, unsigned b) {
    return static_cast<uint16_t>(r >> 3 | (g >> 3) << 5 | (b >> 3) << 10);
}

} // namespace

void mdecColour15(const MdecMacroblock &mb, uint8_t *out, bool wide, bool mono) {
    uint16_t *o = reinterpret_cast<uint16_t *>(out);
    if (mono) {
        forEachPixel(mb, [&](int32_t y, int, int i) {
            o[i] =
                static_cast<uint16_t>((wide ? clampWide(mdecSample(y)) >> 3 : clamp5[y]) * 0x421u);
        });
    } else if (!wide) {
        if (mb.flatChroma)
            colour15Table<true>(mb, o, clamp5);
        else
            colour15Table<false>(mb, o, clamp5);
    } else {
        forEachPixel(mb, [&](int32_t y, int c, int i) {
            const ChromaWide t = chromaWide(mb.cr[c], mb.cb[c]);
            const int64_t v = mdecSample(y);
            o[i] = rgb15(clampWide(v + t.r), clampWide(v + t.g), clampWide(v + t.b));
        });
    }
}

void mdecColour24(const MdecMacroblock &mb, uint8_t *out, bool wide, bool mono) {
    if (mono) {
        forEachPixel(mb, [&](int32_t y, int, int i) {
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] =
                wide ? clampWide(mdecSample(y)) : clamp8[y];
        });
    } else if (!wide) {
        forEachPixel(mb, [&](int32_t y, int c, int i) {
            const Chroma t = chroma(mb.cr[c], mb.cb[c]);
            out[3 * i] = clamp8[y + t.r];
            out[3 * i + 1] = clamp8[y + t.g];
            out[3 * i + 2] = clamp8[y + t.b];
        });
    } else {
        forEachPixel(mb, [&](int32_t y, int c, int i) {
            const ChromaWide t = chromaWide(mb.cr[c], mb.cb[c]);
            const int64_t v = mdecSample(y);
            out[3 * i] = clampWide(v + t.r);
            out[3 * i + 1] = clampWide(v + t.g);
            out[3 * i + 2] = clampWide(v + t.b);
        });
    }
}
