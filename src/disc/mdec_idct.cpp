// Run-length decoding and the inverse DCT by the uploaded table, as the
// console decodes. Values are saturated to -1024 ... 1023 and the table's
// multipliers have 13 bits, so every sum fits in 32 bits.
//
// Values are decoded into a block that is kept all zero between blocks
// (the transform clears what it read), so no block is cleared whole. The
// transform skips what the block's shape says is zero: columns without
// values, and the rows below a column's last.
#include "core/psxmem.h"
#include "disc/mdec_decode.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t END_OF_BLOCK = 0xfe00;
constexpr uint32_t ROWS_2_3 = 1u << 16, ROWS_4_7 = 1u << 17;

// For each coding position: its shape bits (see decodeValues) and, in bits
// 24-31, the byte offset of its natural position in a block of words. In
// zigzag order; or unpermuted, for blocks of quantiser scale 0.
constexpr auto makePositions(bool zigzag) {
    struct {
        uint32_t bits[64];
    } t{};
    for (int k = 0; k < 64; k++) {
        const uint32_t at = zigzag ? mdecZscan[k] : k, row = at / 8, col = at % 8;
        t.bits[k] = 1u << col | (row > 0 ? 1u << (8 + col) : 0) |
                    (row >= 2 && row < 4 ? ROWS_2_3 : 0) | (row >= 4 ? ROWS_4_7 : 0) | at << 26;
    }
    return t;
}
constexpr auto positions = makePositions(true);
constexpr auto natural = makePositions(false);
constexpr uint32_t SHAPE_MASK = 0x3ffff;

// Longest run-length code of a block: the DC, 63 coefficients and the
// halfword that ends it, in bytes.
constexpr uint32_t LONGEST_BLOCK = 2 * 65;

// Sign-extends the low 10 bits.
inline uint32_t level(uint32_t h) {
    return static_cast<uint32_t>(static_cast<int32_t>(h << 22) >> 22);
}

} // namespace

// Skips the FE00h halfwords that pad a stream where a block's first code is
// expected, at most MAX_PADDING of them: past that, FE00h is taken as the
// block's first code, so a RAM full of padding still makes progress.
uint32_t mdecSkipPadding(uint32_t pos) {
    uint32_t at = pos & (PSX_RAM_SIZE - 2);
    for (uint32_t n = 0; n < MDEC_MAX_PADDING; n++) {
        uint16_t h;
        std::memcpy(&h, __builtin_assume_aligned(psxM + at, 2), 2);
        if (h != END_OF_BLOCK) break;
        at = (at + 2) & (PSX_RAM_SIZE - 2);
    }
    return at;
}

namespace {

inline int32_t saturate(int32_t v) {
    if (__builtin_expect(static_cast<uint32_t>(v + 1024) < 2048, 1)) return v;
    return v < 0 ? -1024 : 1023;
}

// |v| - (v < 0): what the sum of magnitudes adds up, a step cheaper than
// |v| and at most one short a value.
inline uint32_t magnitude(int32_t v) {
    return static_cast<uint32_t>(v ^ (v >> 31));
}

// Reads a block's codes into natural-order values (`coef`, all zero), as
// mdecDecodeBlock says. Returns the block's shape: bit c when column
// c holds a value, bit 8 + c when it holds one below row 0, bit 16 when
// one lies in rows 2-3 and bit 17 when one lies in rows 4-7; and in `sum`
// the magnitudes of the values other than the first, each at most one
// short.
template <typename Next>
inline uint32_t decodeValues(int32_t *coef, const uint8_t *quant, Next next, uint32_t &sum) {
    uint32_t h = next();
    const int32_t q = static_cast<int32_t>(h >> 10);
    uint32_t shape = 1, total = 0;
    if (q == 0) {
        coef[0] = static_cast<int32_t>(level(h)) * 2;
        h = next();
        for (uint32_t k = (h >> 10) + 1; k < 64;) {
            const int32_t v = static_cast<int32_t>(level(h)) * 2;
            coef[k] = v;
            total += magnitude(v);
            shape |= natural.bits[k];
            if (k == 63) break;
            h = next();
            k += (h >> 10) + 1;
        }
        sum = total;
        return shape & SHAPE_MASK;
    }
    coef[0] = saturate(static_cast<int32_t>(level(h)) * quant[0]);
    h = next();
    for (uint32_t k = (h >> 10) + 1; k < 64;) {
        const uint32_t position = positions.bits[k];
        const int32_t v = saturate((static_cast<int32_t>(level(h)) * quant[k] * q + 4) >> 3);
        std::memcpy(reinterpret_cast<uint8_t *>(coef) + (position >> 24), &v, 4);
        total += magnitude(v);
        shape |= position;
        if (k == 63) break;
        h = next();
        k += (h >> 10) + 1;
    }
    sum = total;
    return shape & SHAPE_MASK;
}

// Whether a block's samples may fall outside -512 ... 511, from its first
// value and the sum of the others' magnitudes (`sum`, each at most one
// short): a sample is at most (|first| M0^2 + sum M^2) / 2^26 from the
// bias, M0 and M the largest magnitudes of the table's row 0 and of all of
// it, plus 2 for the passes' rounding.
inline bool mayLeaveRange(int32_t first, uint32_t sum, const MdecIdctTable &idct) {
    const uint64_t bound =
        uint64_t{magnitude(first) + 1u} * idct.firstWeight + uint64_t{sum + 63u} * idct.weight;
    return bound > uint64_t{509} << 26;
}

// The OR of a block's stored samples shifted right by 10: non-zero when
// one falls outside -512 ... 511.
uint32_t rangeOf(const int32_t *out) {
    uint32_t range = 0;
    for (int i = 0; i < 64; i++)
        range |= static_cast<uint32_t>(out[i]);
    return range >> 10;
}

// A DC alone through a constant row 0: 64 equal samples, of which only the
// first is written.
uint32_t idctDc(int32_t *coef, int32_t *out, const int32_t *m) {
    const int32_t first = (coef[0] * m[0]) >> 10;
    const uint32_t v = static_cast<uint32_t>(((first * m[0] + (1 << 15)) >> 16) + MDEC_SAMPLE_BIAS);
    coef[0] = 0;
    out[0] = static_cast<int32_t>(v);
    return v >> 10;
}

// The transform by the table, skipping the columns and rows the shape says
// are zero; clears `coef`. Values stay within 32 bits: |coef| <= 1024 and
// |m| <= 4096 make |first pass| < 2^15 and |second sum| < 2^30.
uint32_t idctTable(int32_t *coef, int32_t *out, uint32_t shape, const MdecIdctTable &idct) {
    const int32_t *m = idct.m;
    const int rows = shape & ROWS_4_7 ? 8 : shape & ROWS_2_3 ? 4 : (shape >> 8) & 0xff ? 2 : 1;
    const uint32_t columns = shape & 0xff;
    const int width = 32 - __builtin_clz(columns);
    int32_t tmp[64];
    for (int c = 0; c < width; c++) {
        int32_t *column = coef + c;
        for (int r = 0; r < 8; r++) {
            int32_t sum = 0;
            for (int u = 0; u < rows; u++)
                sum += column[8 * u] * m[8 * u + r];
            tmp[8 * r + c] = sum >> 10;
        }
        for (int u = 0; u < rows; u++)
            column[8 * u] = 0;
    }
    uint32_t range = 0;
    for (int r = 0; r < 8; r++) {
        const int32_t *row = tmp + 8 * r;
        for (int x = 0; x < 8; x++) {
            int32_t sum = 1 << 15;
            for (int c = 0; c < width; c++)
                sum += row[c] * m[8 * c + x];
            const uint32_t v = static_cast<uint32_t>((sum >> 16) + MDEC_SAMPLE_BIAS);
            out[8 * r + x] = static_cast<int32_t>(v);
            range |= v;
        }
    }
    return range >> 10;
}

// The eight sums of one pass of the symmetric transform over `in` (n
// values, the rest zero), `bias` included: lo[x] for output x, hi[x] for
// output 7 - x. Even rows give both outputs of a pair the same sum, odd
// rows opposite ones up to their constant. A split table (see
// MdecIdctTable) shares the even rows' products further, and its odd
// rows' constants of -1 need no products: a value v ~M is -(v M) - v.
template <int n, bool split>
[[gnu::always_inline]] inline void points(const int32_t *in, const MdecIdctTable &idct,
                                          int32_t bias, int32_t *lo, int32_t *hi) {
    const int32_t *m = idct.m;
    int32_t odd = 0;
    int32_t e[4];
    if constexpr (split) {
        for (int u = 1; u < n; u += 2)
            odd -= in[u];
        const int32_t dc = bias + in[0] * m[0];
        int32_t e0 = dc, e1 = dc, p0 = 0, p1 = 0, pd = 0;
        if constexpr (n > 4) {
            const int32_t t = in[4] * m[32];
            e0 += t;
            e1 -= t + in[4];
        }
        if constexpr (n > 6) {
            // m[2] = (A, B, ~B, ~A), m[6] = (B, ~A, A, ~B): a rotation.
            const int32_t k = (in[2] + in[6]) * m[16];
            p0 = k + in[6] * idct.rotation[0];
            p1 = in[2] * idct.rotation[1] - k - in[6];
            pd = -in[2] - in[6];
        } else if constexpr (n > 2) {
            p0 = in[2] * m[16];
            p1 = in[2] * m[17];
            pd = -in[2];
        }
        e[0] = e0 + p0;
        e[1] = e1 + p1;
        e[2] = e1 + pd - p1;
        e[3] = e0 + pd - p0;
    } else {
        for (int u = 1; u < n; u += 2)
            odd += in[u] * idct.odd[u];
        for (int x = 0; x < 4; x++) {
            e[x] = bias;
            for (int u = 0; u < n; u += 2)
                e[x] += in[u] * m[8 * u + x];
        }
    }
    int32_t o[4] = {};
    for (int x = 0; x < 4; x++)
        for (int u = 1; u < n; u += 2)
            o[x] += in[u] * m[8 * u + x];
    for (int x = 0; x < 4; x++) {
        lo[x] = e[x] + o[x];
        hi[x] = e[x] - o[x] + odd;
    }
}

// The second pass of the symmetric transform over one row. The sample
// bias rides in the sums' upper half, which the shift leaves whole.
template <int width, bool split>
[[gnu::always_inline]] inline void rowPass(const int32_t *row, int32_t *out,
                                           const MdecIdctTable &idct) {
    int32_t lo[4], hi[4];
    points<width, split>(row, idct, (1 << 15) + (MDEC_SAMPLE_BIAS << 16), lo, hi);
    for (int x = 0; x < 4; x++) {
        out[x] = lo[x] >> 16;
        out[7 - x] = hi[x] >> 16;
    }
}

// The same transform for a table whose even rows are symmetric and whose
// odd rows are antisymmetric up to a constant (m[u][7 - x] = d[u] - m[u][x],
// as the standard table's rounded-down negatives make them): each pair of
// outputs x and 7 - x shares the products of x, halving the multiplies.
template <int rows, int width, bool split>
void idctSymmetric(int32_t *coef, int32_t *out, uint32_t shape, const MdecIdctTable &idct) {
    const int32_t *m = idct.m;
    int32_t tmp[8][width];
    for (int c = 0; c < width; c++) {
        int32_t *column = coef + c;
        // A column without values gives zeros; one with a value in row 0
        // alone gives a constant through a constant row 0.
        if (!(shape & (1u << c))) {
            for (int r = 0; r < 8; r++)
                tmp[r][c] = 0;
        } else if (idct.flatDc && !(shape & (0x100u << c))) {
            const int32_t v = (column[0] * m[0]) >> 10;
            column[0] = 0;
            for (int r = 0; r < 8; r++)
                tmp[r][c] = v;
        } else {
            int32_t in[rows];
            for (int u = 0; u < rows; u++) {
                in[u] = column[8 * u];
                column[8 * u] = 0;
            }
            // The block's rows bound each column's; a column often stops
            // sooner.
            int32_t lo[4], hi[4];
            if constexpr (rows == 8) {
                if (in[4] | in[5] | in[6] | in[7])
                    points<8, split>(in, idct, 0, lo, hi);
                else if (in[2] | in[3])
                    points<4, split>(in, idct, 0, lo, hi);
                else
                    points<2, split>(in, idct, 0, lo, hi);
            } else if constexpr (rows == 4) {
                if (in[2] | in[3])
                    points<4, split>(in, idct, 0, lo, hi);
                else
                    points<2, split>(in, idct, 0, lo, hi);
            } else {
                points<rows, split>(in, idct, 0, lo, hi);
            }
            for (int r = 0; r < 4; r++) {
                tmp[r][c] = lo[r] >> 10;
                tmp[7 - r][c] = hi[r] >> 10;
            }
        }
    }
    for (int r = 0; r < 8; r++)
        rowPass<width, split>(tmp[r], out + 8 * r, idct);
}

// The symmetric transform with its loops fixed to the rows and columns
// (1, 2, 4 or 8) the shape says may hold values.
template <int rows, bool split>
void idctSymmetricRows(int32_t *coef, int32_t *out, uint32_t shape, const MdecIdctTable &idct) {
    const uint32_t any = shape & 0xff;
    if (any < 2) return idctSymmetric<rows, 1, split>(coef, out, shape, idct);
    if (any < 4) return idctSymmetric<rows, 2, split>(coef, out, shape, idct);
    if (any < 16) return idctSymmetric<rows, 4, split>(coef, out, shape, idct);
    return idctSymmetric<rows, 8, split>(coef, out, shape, idct);
}
template <bool split>
void idctSymmetric(int32_t *coef, int32_t *out, uint32_t shape, const MdecIdctTable &idct) {
    if (shape & ROWS_4_7) return idctSymmetricRows<8, split>(coef, out, shape, idct);
    if (shape & ROWS_2_3) return idctSymmetricRows<4, split>(coef, out, shape, idct);
    if (shape & 0xff00) return idctSymmetricRows<2, split>(coef, out, shape, idct);
    return idctSymmetricRows<1, split>(coef, out, shape, idct);
}

} // namespace

namespace {

// The commonest block after flat ones: values in rows 0-1 and columns 0-1
// alone, column 1 among them, through a split table, written out straight so that nothing goes
// through memory between the passes. Row 1 is antisymmetric up to -1: a
// value v times its entry 7 - x is -(v m[1][x]) - v.
void idct2x2(int32_t *coef, int32_t *out, const MdecIdctTable &idct) {
    const int32_t *m = idct.m;
    const int32_t a0 = coef[0] * m[0], a1 = coef[1] * m[0], b0 = coef[8], b1 = coef[9];
    coef[0] = coef[1] = coef[8] = coef[9] = 0;
    int32_t t0[8], t1[8];
    for (int y = 0; y < 4; y++) {
        const int32_t p0 = b0 * m[8 + y], p1 = b1 * m[8 + y];
        t0[y] = (a0 + p0) >> 10;
        t0[7 - y] = (a0 - p0 - b0) >> 10;
        t1[y] = (a1 + p1) >> 10;
        t1[7 - y] = (a1 - p1 - b1) >> 10;
    }
    const int32_t k0 = m[8], k1 = m[9], k2 = m[10], k3 = m[11];
    for (int y = 0; y < 8; y++, out += 8) {
        const int32_t e = (1 << 15) + (MDEC_SAMPLE_BIAS << 16) + t0[y] * m[0], q = t1[y];
        const int32_t o0 = q * k0, o1 = q * k1, o2 = q * k2, o3 = q * k3, f = e - q;
        out[0] = (e + o0) >> 16;
        out[1] = (e + o1) >> 16;
        out[2] = (e + o2) >> 16;
        out[3] = (e + o3) >> 16;
        out[4] = (f - o3) >> 16;
        out[5] = (f - o2) >> 16;
        out[6] = (f - o1) >> 16;
        out[7] = (f - o0) >> 16;
    }
}

int32_t tableCoef[64]; // all zero between blocks

[[gnu::always_inline]] inline uint32_t decodeBlockTable(int32_t *out, const uint8_t *quant,
                                                        const MdecIdctTable &idct, uint32_t &pos,
                                                        bool &flat) {
    int32_t *const coef = tableCoef;
    // Padding is rare: a block that starts with a code goes straight on.
    uint32_t start = pos & (PSX_RAM_SIZE - 2);
    uint16_t first;
    std::memcpy(&first, __builtin_assume_aligned(psxM + start, 2), 2);
    if (__builtin_expect(first == END_OF_BLOCK, 0)) start = mdecSkipPadding(start);
    uint32_t shape, sum;
    if (start + LONGEST_BLOCK <= PSX_RAM_SIZE) {
        const uint8_t *p = static_cast<const uint8_t *>(__builtin_assume_aligned(psxM + start, 2));
        shape = decodeValues(
            coef, quant,
            [&p]() {
                uint16_t h;
                std::memcpy(&h, __builtin_assume_aligned(p, 2), 2);
                p += 2;
                return uint32_t{h};
            },
            sum);
        pos = static_cast<uint32_t>(p - psxM);
    } else {
        uint32_t at = start;
        shape = decodeValues(
            coef, quant,
            [&at]() {
                uint16_t h;
                std::memcpy(&h, __builtin_assume_aligned(psxM + (at & (PSX_RAM_SIZE - 2)), 2), 2);
                at += 2;
                return uint32_t{h};
            },
            sum);
        pos = at & (PSX_RAM_SIZE - 1);
    }
    flat = shape == 1 && idct.flatDc;
    if (shape == 1 && idct.flatDc) return idctDc(coef, out, idct.m);
    if (!idct.symmetric) return idctTable(coef, out, shape, idct);
    // Most blocks are bounded within the range by their values; the others
    // are checked sample by sample.
    const bool check = mayLeaveRange(coef[0], sum, idct);
    if (idct.split && (shape & ~0x301u) == 2)
        idct2x2(coef, out, idct);
    else if (idct.split)
        idctSymmetric<true>(coef, out, shape, idct);
    else
        idctSymmetric<false>(coef, out, shape, idct);
    return check ? rangeOf(out) : 0;
}

} // namespace

uint32_t mdecDecodeBlock(int32_t *out, const uint8_t *quant, const MdecIdctTable &idct,
                         uint32_t &pos, bool &flat) {
    return decodeBlockTable(out, quant, idct, pos, flat);
}

uint32_t mdecDecodeMacroblock(MdecMacroblock &mb, const uint8_t *quantY, const uint8_t *quantUV,
                              uint32_t &pos, const MdecIdctTable &idct) {
    // Blocks in stream order (Cr, Cb, Y1-Y4), in one loop so that the
    // decoder is inlined once; bit n of `flats` for block n.
    uint32_t wide = 0, flats = 0;
    for (int n = 0; n < 6; n++) {
        bool flat;
        int32_t *out = n == 0 ? mb.cr : n == 1 ? mb.cb : mb.y[n - 2];
        wide |= decodeBlockTable(out, n < 2 ? quantUV : quantY, idct, pos, flat);
        flats |= uint32_t{flat} << n;
    }
    // Chroma is flat as a pair only.
    mb.flatChroma = (flats & 3) == 3;
    if (flats & 1 && !mb.flatChroma) std::fill(mb.cr + 1, mb.cr + 64, mb.cr[0]);
    if (flats & 2 && !mb.flatChroma) std::fill(mb.cb + 1, mb.cb + 64, mb.cb[0]);
    mb.flatLuma = static_cast<uint8_t>(flats >> 2);
    return wide;
}

void mdecFillFlat(MdecMacroblock &mb) {
    if (mb.flatChroma) {
        std::fill(mb.cr + 1, mb.cr + 64, mb.cr[0]);
        std::fill(mb.cb + 1, mb.cb + 64, mb.cb[0]);
    }
    for (int n = 0; n < 4; n++)
        if (mb.flatLuma & (1 << n)) std::fill(mb.y[n] + 1, mb.y[n] + 64, mb.y[n][0]);
}
