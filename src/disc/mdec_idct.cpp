// Run-length decoding and the integer inverse DCT (the Arai-Agui-Nakajima
// butterfly with its scale factors folded into the quantisation tables).
// Guest streams and state files can hold any values, so all arithmetic is
// done on unsigned 32-bit words, which wrap, and shifted as signed.
#include "core/le.h"
#include "core/psxmem.h"
#include "disc/mdec_decode.h"

#include <cstring>

namespace {

constexpr uint16_t END_OF_BLOCK = 0xfe00;

// Column mask bits of each coding position: the column, and the column
// again 8 bits up when the position is below row 0.
constexpr auto makeColumnBits() {
    struct {
        uint16_t bits[64];
    } t{};
    for (int k = 0; k < 64; k++) {
        const int z = mdecZscan[k];
        t.bits[k] = static_cast<uint16_t>((1 << (z & 7)) | (z >= 8 ? 1 << (8 + (z & 7)) : 0));
    }
    return t;
}

inline uint32_t sra(uint32_t v, int n) {
    return static_cast<uint32_t>(static_cast<int32_t>(v) >> n);
}

// Sign-extends the low 10 bits.
inline uint32_t level(uint32_t h) {
    return static_cast<uint32_t>(static_cast<int32_t>(h << 22) >> 22);
}

// One pass of the butterfly over 8 values `stride` apart; the results are
// shifted right by `shift`. Returns the OR of (result + 512) over the row
// when `check` is set, so bits above 9 flag a result outside -512 ... 511.
template <int stride, int shift, bool check> inline uint32_t butterfly(int32_t *p) {
    const uint32_t h = static_cast<uint32_t>(p[0]), a = static_cast<uint32_t>(p[stride]),
                   b = static_cast<uint32_t>(p[2 * stride]),
                   c = static_cast<uint32_t>(p[3 * stride]),
                   d = static_cast<uint32_t>(p[4 * stride]),
                   e = static_cast<uint32_t>(p[5 * stride]),
                   f = static_cast<uint32_t>(p[6 * stride]),
                   g = static_cast<uint32_t>(p[7 * stride]);
    const uint32_t l = a + g + c + e;
    const uint32_t m = b + f + d + h;
    const uint32_t o = sra((a + e - g - c) * 473u, 8);
    const uint32_t l2 = sra((c - e) * 669u, 8) + o - l;
    const uint32_t r = sra((b - f) * 362u, 8) - b - f;
    const uint32_t dl = h - d;
    const uint32_t c2 = sra((a + g - c - e) * 362u, 8) - l2;
    const uint32_t c3 = c2 + sra((a - g) * 277u, 8) - o;
    const uint32_t d2 = d + h - b - f;
    const uint32_t out[8] = {l + m,   l2 + r + dl, c2 + dl - r, d2 - c3,
                             c3 + d2, dl - r - c2, r + dl - l2, m - l};
    uint32_t range = 0;
    for (int i = 0; i < 8; i++) {
        const uint32_t v = sra(out[i], shift);
        p[i * stride] = static_cast<int32_t>(v);
        if (check) range |= v + 512;
    }
    return range;
}

} // namespace

uint32_t mdecDecodeBlock(int32_t *block, const int32_t *iq, uint32_t &pos) {
    static constexpr auto columnBits = makeColumnBits();
    std::memset(block, 0, 64 * sizeof *block);
    uint32_t at = pos;
    auto next = [&at]() {
        const uint32_t h = le_load16(psxM + (at & (PSX_RAM_SIZE - 2)));
        at += 2;
        return h;
    };

    uint32_t h = next();
    const uint32_t q = h >> 10;
    block[0] = static_cast<int32_t>(static_cast<uint32_t>(iq[0]) * level(h));
    uint32_t columns = 1;
    h = next();
    if (h != END_OF_BLOCK) {
        for (uint32_t k = (h >> 10) + 1; k < 64;) {
            const uint32_t product = level(h) * q * static_cast<uint32_t>(iq[k]);
            block[mdecZscan[k]] = static_cast<int32_t>(product) / 8;
            columns |= columnBits.bits[k];
            h = next();
            if (h == END_OF_BLOCK) break;
            k += (h >> 10) + 1;
        }
    }
    pos = at & (PSX_RAM_SIZE - 1);
    return columns;
}

uint32_t mdecIdct(int32_t *block, uint32_t columns) {
    const uint32_t any = columns & 0xff, ac = columns >> 8;
    // Column 0 alone (only vertical frequencies, or DC alone): every row
    // ends up as eight copies of its first value.
    if (!(any & 0xfe)) {
        if (ac & 1)
            butterfly<8, 0, false>(block);
        else
            for (int i = 8; i < 64; i += 8)
                block[i] = block[0];
        uint32_t range = 0;
        for (int i = 0; i < 64; i += 8) {
            const uint32_t v = sra(static_cast<uint32_t>(block[i]), 5);
            range |= v + 512;
            const int32_t s = static_cast<int32_t>(v);
            for (int j = 0; j < 8; j++)
                block[i + j] = s;
        }
        return range >> 10;
    }
    // Columns: a butterfly where there is AC, a copy of the DC where there
    // is a DC alone, nothing where all is zero.
    for (int c = 0; c < 8; c++) {
        if (ac & (1u << c)) {
            butterfly<8, 0, false>(block + c);
        } else if (any & (1u << c)) {
            const int32_t dc = block[c];
            for (int i = 8; i < 64; i += 8)
                block[c + i] = dc;
        }
    }
    uint32_t range = 0;
    for (int i = 0; i < 64; i += 8)
        range |= butterfly<1, 5, true>(block + i);
    return range >> 10;
}

uint32_t mdecDecodeMacroblock(MdecMacroblock &mb, const int32_t *iqY, const int32_t *iqUV,
                              uint32_t &pos) {
    uint32_t wide = mdecIdct(mb.cr, mdecDecodeBlock(mb.cr, iqUV, pos));
    wide |= mdecIdct(mb.cb, mdecDecodeBlock(mb.cb, iqUV, pos));
    for (int32_t *y : mb.y)
        wide |= mdecIdct(y, mdecDecodeBlock(y, iqY, pos));
    return wide;
}
