// Run-length decoding and the integer inverse DCT (the Arai-Agui-Nakajima
// butterfly with its scale factors folded into the quantisation tables).
// Guest streams and state files can hold any values, so all arithmetic is
// done on unsigned 32-bit words, which wrap, and shifted as signed.
//
// Coefficients are decoded into a block that is kept all zero between
// blocks (the transform clears what it read), so no block is cleared
// whole. The transform skips what the block's shape says is zero: columns
// without coefficients, and the upper half or three quarters of each
// butterfly's inputs.
#include "core/psxmem.h"
#include "disc/mdec_decode.h"

#include <cstring>

namespace {

constexpr uint16_t END_OF_BLOCK = 0xfe00;
constexpr uint32_t ROWS_2_3 = 1u << 16, ROWS_4_7 = 1u << 17;
// Added to each row's first value before the row pass: every output of the
// butterfly takes it once, and after the shift by 5 it is the sample bias.
constexpr uint32_t ROW_BIAS = MDEC_SAMPLE_BIAS << 5;

// For each coding position: its shape bits (see mdecDecodeBlock), and its
// natural position in bits 24-29.
constexpr auto makePositions() {
    struct {
        uint32_t bits[64];
    } t{};
    for (int k = 0; k < 64; k++) {
        const int row = mdecZscan[k] / 8, col = mdecZscan[k] % 8;
        t.bits[k] = 1u << col | (row > 0 ? 1u << (8 + col) : 0) |
                    (row >= 2 && row < 4 ? ROWS_2_3 : 0) | (row >= 4 ? ROWS_4_7 : 0) |
                    uint32_t{mdecZscan[k]} << 24;
    }
    return t;
}
constexpr auto positions = makePositions();
constexpr uint32_t SHAPE_MASK = 0x3ffff;

// Longest run-length code of a block: the DC, 63 coefficients and the
// halfword that ends it, in bytes.
constexpr uint32_t LONGEST_BLOCK = 2 * 65;

inline uint32_t sra(uint32_t v, int n) {
    return static_cast<uint32_t>(static_cast<int32_t>(v) >> n);
}

// Sign-extends the low 10 bits.
inline uint32_t level(uint32_t h) {
    return static_cast<uint32_t>(static_cast<int32_t>(h << 22) >> 22);
}

// The butterfly over the values `in[0]`, `in[s]` ... `in[7s]`, of which
// only the first N can be non-zero. The results go to out[0], out[s] ...
// out[7s]. The row pass adds the bias and shifts by 5, and returns the OR
// of its results: bits above 9 mark a sample outside -512 ... 511.
template <int s, int N, bool row> inline uint32_t butterfly(const int32_t *in, int32_t *out) {
    auto at = [in](int i) { return i < N ? static_cast<uint32_t>(in[i * s]) : 0u; };
    const uint32_t h = at(0) + (row ? ROW_BIAS : 0), a = at(1), b = at(2), c = at(3), d = at(4),
                   e = at(5), f = at(6), g = at(7);
    const uint32_t l = a + g + c + e;
    const uint32_t m = b + f + d + h;
    const uint32_t o = sra((a + e - g - c) * 473u, 8);
    const uint32_t l2 = sra((c - e) * 669u, 8) + o - l;
    const uint32_t r = sra((b - f) * 362u, 8) - b - f;
    const uint32_t dl = h - d;
    const uint32_t c2 = sra((a + g - c - e) * 362u, 8) - l2;
    const uint32_t c3 = c2 + sra((a - g) * 277u, 8) - o;
    const uint32_t d2 = d + h - b - f;
    const uint32_t results[8] = {l + m,   l2 + r + dl, c2 + dl - r, d2 - c3,
                                 c3 + d2, dl - r - c2, r + dl - l2, m - l};
    uint32_t range = 0;
    for (int i = 0; i < 8; i++) {
        const uint32_t v = row ? sra(results[i], 5) : results[i];
        out[i * s] = static_cast<int32_t>(v);
        range |= v;
    }
    return range;
}

// The column pass (coefficient columns 0 ... n-1 into `out`, clearing
// them) and the row pass with n possibly non-zero values a row.
template <int n> uint32_t transform(int32_t *coef, int32_t *out, uint32_t shape) {
    const uint32_t any = shape & 0xff, ac = shape >> 8;
    for (int c = 0; c < n; c++) {
        int32_t *column = coef + c;
        if (ac & (1u << c)) {
            if (shape & ROWS_4_7) {
                butterfly<8, 8, false>(column, out + c);
                for (int i = 0; i < 64; i += 8)
                    column[i] = 0;
            } else if (shape & ROWS_2_3) {
                butterfly<8, 4, false>(column, out + c);
                column[0] = column[8] = column[16] = column[24] = 0;
            } else {
                butterfly<8, 2, false>(column, out + c);
                column[0] = column[8] = 0;
            }
        } else {
            // A DC alone runs down the column unchanged; no coefficient
            // gives zeros.
            const int32_t dc = (any & (1u << c)) ? column[0] : 0;
            column[0] = 0;
            for (int i = 0; i < 64; i += 8)
                out[c + i] = dc;
        }
    }
    uint32_t range = 0;
    for (int i = 0; i < 64; i += 8) {
        if constexpr (n == 1) {
            const uint32_t v = sra(static_cast<uint32_t>(out[i]) + ROW_BIAS, 5);
            range |= v;
            for (int j = 0; j < 8; j++)
                out[i + j] = static_cast<int32_t>(v);
        } else {
            range |= butterfly<1, n, true>(out + i, out + i);
        }
    }
    return range >> 10;
}

// Natural position k's shape bits, for blocks of quantiser scale 0, whose
// values are stored in coding order unpermuted.
constexpr auto makeNatural() {
    struct {
        uint32_t bits[64];
    } t{};
    for (int k = 0; k < 64; k++) {
        const int row = k / 8, col = k % 8;
        t.bits[k] = 1u << col | (row > 0 ? 1u << (8 + col) : 0) |
                    (row >= 2 && row < 4 ? ROWS_2_3 : 0) | (row >= 4 ? ROWS_4_7 : 0) |
                    uint32_t(k) << 24;
    }
    return t;
}
constexpr auto natural = makeNatural();

// Reads a block's codes through `next`, which returns the next halfword. A
// block ends after the code that fills coefficient 63, or on a code whose
// run carries the position past 63 (FE00h is one).
template <typename Next> inline uint32_t decodeCodes(int32_t *coef, const int32_t *iq, Next next) {
    uint32_t h = next();
    const uint32_t q = h >> 10;
    uint32_t shape = 1;
    if (q == 0) {
        // Scale 0: each level doubled, at its coding position.
        coef[0] =
            static_cast<int32_t>(level(h) * 2 * static_cast<uint32_t>(mdecAanScales[0])) >> 12;
        h = next();
        for (uint32_t k = (h >> 10) + 1; k < 64;) {
            const uint32_t position = natural.bits[k];
            coef[k] =
                static_cast<int32_t>(level(h) * 2 * static_cast<uint32_t>(mdecAanScales[k])) >> 12;
            shape |= position;
            if (k == 63) break;
            h = next();
            k += (h >> 10) + 1;
        }
        return shape & SHAPE_MASK;
    }
    coef[0] = static_cast<int32_t>(static_cast<uint32_t>(iq[0]) * level(h));
    h = next();
    for (uint32_t k = (h >> 10) + 1; k < 64;) {
        const uint32_t product = level(h) * q * static_cast<uint32_t>(iq[k]);
        const uint32_t position = positions.bits[k];
        coef[position >> 24] = static_cast<int32_t>(product) / 8;
        shape |= position;
        if (k == 63) break;
        h = next();
        k += (h >> 10) + 1;
    }
    return shape & SHAPE_MASK;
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

uint32_t mdecDecodeBlock(int32_t *coef, const int32_t *iq, uint32_t &pos) {
    const uint32_t start = mdecSkipPadding(pos);
    // A block that cannot reach the end of RAM is read straight through;
    // one near it wraps halfword by halfword.
    if (start + LONGEST_BLOCK <= PSX_RAM_SIZE) {
        const uint8_t *p = static_cast<const uint8_t *>(__builtin_assume_aligned(psxM + start, 2));
        const uint32_t shape = decodeCodes(coef, iq, [&p]() {
            uint16_t h;
            std::memcpy(&h, __builtin_assume_aligned(p, 2), 2);
            p += 2;
            return uint32_t{h};
        });
        pos = static_cast<uint32_t>(p - psxM);
        return shape;
    }
    uint32_t at = start;
    const uint32_t shape = decodeCodes(coef, iq, [&at]() {
        uint16_t h;
        std::memcpy(&h, __builtin_assume_aligned(psxM + (at & (PSX_RAM_SIZE - 2)), 2), 2);
        at += 2;
        return uint32_t{h};
    });
    pos = at & (PSX_RAM_SIZE - 1);
    return shape;
}

uint32_t mdecIdct(int32_t *coef, int32_t *out, uint32_t shape) {
    // DC alone: 64 equal samples.
    if (shape == 1) {
        const uint32_t v = sra(static_cast<uint32_t>(coef[0]) + ROW_BIAS, 5);
        coef[0] = 0;
        for (int i = 0; i < 64; i++)
            out[i] = static_cast<int32_t>(v);
        return v >> 10;
    }
    // The rows need the columns up to the last one holding a coefficient.
    const uint32_t any = shape & 0xff;
    if (any < 2) return transform<1>(coef, out, shape);
    if (any < 4) return transform<2>(coef, out, shape);
    if (any < 16) return transform<4>(coef, out, shape);
    return transform<8>(coef, out, shape);
}

uint32_t mdecDecodeMacroblock(MdecMacroblock &mb, const int32_t *iqY, const int32_t *iqUV,
                              uint32_t &pos) {
    static int32_t coef[64]; // all zero between blocks
    const uint32_t crShape = mdecDecodeBlock(coef, iqUV, pos);
    uint32_t wide = mdecIdct(coef, mb.cr, crShape);
    const uint32_t cbShape = mdecDecodeBlock(coef, iqUV, pos);
    wide |= mdecIdct(coef, mb.cb, cbShape);
    mb.flatChroma = (crShape | cbShape) == 1;
    mb.flatLuma = 0;
    for (int n = 0; n < 4; n++) {
        const uint32_t shape = mdecDecodeBlock(coef, iqY, pos);
        wide |= mdecIdct(coef, mb.y[n], shape);
        if (shape == 1) mb.flatLuma |= static_cast<uint8_t>(1 << n);
    }
    return wide;
}

namespace {

inline int32_t saturate(int32_t v) {
    if (__builtin_expect(static_cast<uint32_t>(v + 1024) < 2048, 1)) return v;
    return v < 0 ? -1024 : 1023;
}

// Reads a block's codes into natural-order values (`coef`, all zero), as
// mdecDecodeBlockTable says. Returns the shape, as decodeCodes does.
template <typename Next>
inline uint32_t decodeValues(int32_t *coef, const uint8_t *quant, Next next) {
    uint32_t h = next();
    const int32_t q = static_cast<int32_t>(h >> 10);
    uint32_t shape = 1;
    if (q == 0) {
        coef[0] = static_cast<int32_t>(level(h)) * 2;
        h = next();
        for (uint32_t k = (h >> 10) + 1; k < 64;) {
            coef[k] = static_cast<int32_t>(level(h)) * 2;
            shape |= natural.bits[k];
            if (k == 63) break;
            h = next();
            k += (h >> 10) + 1;
        }
        return shape & SHAPE_MASK;
    }
    coef[0] = saturate(static_cast<int32_t>(level(h)) * quant[0]);
    h = next();
    for (uint32_t k = (h >> 10) + 1; k < 64;) {
        const uint32_t position = positions.bits[k];
        coef[position >> 24] = saturate((static_cast<int32_t>(level(h)) * quant[k] * q + 4) >> 3);
        shape |= position;
        if (k == 63) break;
        h = next();
        k += (h >> 10) + 1;
    }
    return shape & SHAPE_MASK;
}

// A DC alone through a constant row 0: 64 equal samples.
uint32_t idctDc(int32_t *coef, int32_t *out, const int32_t *m) {
    const int32_t first = (coef[0] * m[0]) >> 10;
    const uint32_t v = static_cast<uint32_t>(((first * m[0] + (1 << 15)) >> 16) + MDEC_SAMPLE_BIAS);
    coef[0] = 0;
    for (int i = 0; i < 64; i++)
        out[i] = static_cast<int32_t>(v);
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

// The second pass of the symmetric transform over one row; returns the OR
// of the stored samples. The sample bias rides in the sums' upper half,
// which the shift leaves whole.
template <int width, bool split>
[[gnu::always_inline]] inline uint32_t rowPass(const int32_t *row, int32_t *out,
                                               const MdecIdctTable &idct) {
    int32_t lo[4], hi[4];
    points<width, split>(row, idct, (1 << 15) + (MDEC_SAMPLE_BIAS << 16), lo, hi);
    uint32_t range = 0;
    for (int x = 0; x < 4; x++) {
        const uint32_t v = static_cast<uint32_t>(lo[x] >> 16);
        const uint32_t w = static_cast<uint32_t>(hi[x] >> 16);
        out[x] = static_cast<int32_t>(v);
        out[7 - x] = static_cast<int32_t>(w);
        range |= v | w;
    }
    return range;
}

// The same transform for a table whose even rows are symmetric and whose
// odd rows are antisymmetric up to a constant (m[u][7 - x] = d[u] - m[u][x],
// as the standard table's rounded-down negatives make them): each pair of
// outputs x and 7 - x shares the products of x, halving the multiplies.
template <int rows, int width, bool split>
uint32_t idctSymmetric(int32_t *coef, int32_t *out, uint32_t shape, const MdecIdctTable &idct) {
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
    uint32_t range = 0;
    for (int r = 0; r < 8; r++)
        range |= rowPass<width, split>(tmp[r], out + 8 * r, idct);
    return range >> 10;
}

// The symmetric transform with its loops fixed to the rows and columns
// (1, 2, 4 or 8) the shape says may hold values.
template <int rows, bool split>
uint32_t idctSymmetricRows(int32_t *coef, int32_t *out, uint32_t shape, const MdecIdctTable &idct) {
    const uint32_t any = shape & 0xff;
    if (any < 2) return idctSymmetric<rows, 1, split>(coef, out, shape, idct);
    if (any < 4) return idctSymmetric<rows, 2, split>(coef, out, shape, idct);
    if (any < 16) return idctSymmetric<rows, 4, split>(coef, out, shape, idct);
    return idctSymmetric<rows, 8, split>(coef, out, shape, idct);
}
template <bool split>
uint32_t idctSymmetric(int32_t *coef, int32_t *out, uint32_t shape, const MdecIdctTable &idct) {
    if (shape & ROWS_4_7) return idctSymmetricRows<8, split>(coef, out, shape, idct);
    if (shape & ROWS_2_3) return idctSymmetricRows<4, split>(coef, out, shape, idct);
    if (shape & 0xff00) return idctSymmetricRows<2, split>(coef, out, shape, idct);
    return idctSymmetricRows<1, split>(coef, out, shape, idct);
}

} // namespace

uint32_t mdecDecodeBlockTable(int32_t *out, const uint8_t *quant, const MdecIdctTable &idct,
                              uint32_t &pos, bool &flat) {
    static int32_t coef[64]; // all zero between blocks
    const uint32_t start = mdecSkipPadding(pos);
    uint32_t shape;
    if (start + LONGEST_BLOCK <= PSX_RAM_SIZE) {
        const uint8_t *p = static_cast<const uint8_t *>(__builtin_assume_aligned(psxM + start, 2));
        shape = decodeValues(coef, quant, [&p]() {
            uint16_t h;
            std::memcpy(&h, __builtin_assume_aligned(p, 2), 2);
            p += 2;
            return uint32_t{h};
        });
        pos = static_cast<uint32_t>(p - psxM);
    } else {
        uint32_t at = start;
        shape = decodeValues(coef, quant, [&at]() {
            uint16_t h;
            std::memcpy(&h, __builtin_assume_aligned(psxM + (at & (PSX_RAM_SIZE - 2)), 2), 2);
            at += 2;
            return uint32_t{h};
        });
        pos = at & (PSX_RAM_SIZE - 1);
    }
    flat = shape == 1 && idct.flatDc;
    if (shape == 1 && idct.flatDc) return idctDc(coef, out, idct.m);
    if (idct.split) return idctSymmetric<true>(coef, out, shape, idct);
    return idct.symmetric ? idctSymmetric<false>(coef, out, shape, idct)
                          : idctTable(coef, out, shape, idct);
}

uint32_t mdecDecodeMacroblockTable(MdecMacroblock &mb, const uint8_t *quantY,
                                   const uint8_t *quantUV, uint32_t &pos,
                                   const MdecIdctTable &idct) {
    bool flatCr, flatCb, flat;
    uint32_t wide = mdecDecodeBlockTable(mb.cr, quantUV, idct, pos, flatCr);
    wide |= mdecDecodeBlockTable(mb.cb, quantUV, idct, pos, flatCb);
    mb.flatChroma = flatCr && flatCb;
    mb.flatLuma = 0;
    for (int n = 0; n < 4; n++) {
        wide |= mdecDecodeBlockTable(mb.y[n], quantY, idct, pos, flat);
        if (flat) mb.flatLuma |= static_cast<uint8_t>(1 << n);
    }
    return wide;
}
