// The MDEC's decoding stages: its tables, the run-length decoder, the
// inverse DCT by the uploaded table and the colour conversion of one
// macroblock.
#pragma once
#include <cstdint>

// Natural 8 x 8 position of the k-th coefficient in coding (zigzag) order.
inline constexpr uint8_t mdecZscan[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63, //
};
// Scale factors of the Arai-Agui-Nakajima IDCT in 14-bit fixed point,
// natural order: round(16384 s(u) s(v)), s(0) = 1, s(k) = sqrt(2) cos(k pi / 16).
// Older versions kept the quantisation tables with these folded in, and
// state files still carry that form for them.
extern const int32_t mdecAanScales[64];

// YCbCr to RGB in 10-bit fixed point: R = Y + crR Cr, G = Y + cbG Cb + crG Cr,
// B = Y + cbB Cb (each product shifted right by 10).
struct MdecColourCoefficients {
    int32_t crR, cbG, crG, cbB;
};
extern const MdecColourCoefficients mdecColour;

// Decoded samples are stored plus 512, so a sample in -512 ... 511 (every
// sample of a real picture) is stored as 0 ... 1023.
constexpr int32_t MDEC_SAMPLE_BIAS = 512;
// The sample a stored value stands for. The bias is added in 32-bit
// arithmetic, which wraps for samples within 512 of the largest: stored
// values below -2^26 + 512 are those.
inline int64_t mdecSample(int32_t stored) {
    return stored < -(1 << 26) + MDEC_SAMPLE_BIAS ? int64_t(stored) - MDEC_SAMPLE_BIAS + (1 << 27)
                                                  : int64_t(stored) - MDEC_SAMPLE_BIAS;
}

// A macroblock in stream order: Cr, Cb, then the four luma blocks (top
// left, top right, bottom left, bottom right), 64 stored samples each,
// row-major.
struct MdecMacroblock {
    int32_t cr[64];
    int32_t cb[64];
    int32_t y[4][64];
    // Blocks that held a DC alone, all of whose samples are equal: the
    // chroma pair, and each luma block (bit n for block n). From the table
    // decoder, a flat block holds its first sample alone.
    bool flatChroma = false;
    uint8_t flatLuma = 0;
};

// Most FE00h padding halfwords skipped where a block's first code is
// expected; RAM position of the first halfword that is not padding.
constexpr uint32_t MDEC_MAX_PADDING = 1024;
uint32_t mdecSkipPadding(uint32_t pos);

// The IDCT table as the transform uses it: the upper 13 bits of each
// uploaded value, row u holding basis function u; `flatDc` when row 0 is
// constant, so that a block with a DC alone gives equal samples.
struct MdecIdctTable {
    int32_t m[64];
    bool flatDc;
    // Even rows symmetric, odd rows u antisymmetric up to odd[u]:
    // m[u][7 - x] = odd[u] - m[u][x]. The standard table is.
    bool symmetric;
    int32_t odd[8];
    // Symmetric with the standard table's structure, where ~M stands for
    // -M - 1 (a negative value rounded down): row 0 constant, odd rows
    // ending in the complement of their start (odd[u] = -1), row 4 =
    // (C, ~C, ~C, C ...), row 2 = (A, B, ~B, ~A ...) and row 6 = (B, ~A,
    // A, ~B ...). rotation holds B - A and A + B. The standard table is.
    bool split;
    int32_t rotation[2];
    // Squares of the largest magnitude in row 0 and in the whole table,
    // which bound how far a block's values can carry a sample.
    uint32_t firstWeight, weight;
};
extern const int16_t mdecStandardIdct[64];
extern MdecIdctTable mdecIdctTable; // the table in use; starts as the standard one
void mdecSetIdctTable(MdecIdctTable &t, const int16_t *table);
// Takes a table uploaded with command 3 (64 values, host order).
void mdecSetIdctTable(const int16_t *table);

// Decodes one block as the console does, from raw quantisation values
// (`quant`: 64 bytes in coding order): the first code's level times
// quant[0], each later level times quant[k] times the scale, plus 4, over
// 8 (rounded down); a scale of 0 stores each level times 2 at its coding
// position unpermuted. Values saturate to -1024 ... 1023. The transform
// multiplies by the IDCT table, columns then rows: the first pass keeps 3
// bits below the point, the second rounds. Writes 64 stored samples (plus
// 512) to `out`, or, when `flat` (a DC alone through a constant row 0: all
// 64 equal), the first alone. FE00h padding before the block is skipped
// (at most MDEC_MAX_PADDING halfwords); the block ends after the code that
// fills value 63, or on a code whose run carries the position past 63
// (FE00h is one). The stream wraps at the end of RAM; `pos` is left after
// the block. Returns non-zero when a sample falls outside -512 ... 511.
uint32_t mdecDecodeBlock(int32_t *out, const uint8_t *quant, const MdecIdctTable &idct,
                         uint32_t &pos, bool &flat);
// A whole macroblock so (Cr, Cb, then the four luma blocks), by the table
// in use unless another is given. Flat blocks (see MdecMacroblock) hold
// their first sample alone; mdecFillFlat fills them for readers that read
// every sample.
uint32_t mdecDecodeMacroblock(MdecMacroblock &mb, const uint8_t *quantY, const uint8_t *quantUV,
                              uint32_t &pos, const MdecIdctTable &idct = mdecIdctTable);
void mdecFillFlat(MdecMacroblock &mb);

// Converts a macroblock to 16 x 16 pixels, row by row: 15-bit halfwords
// (512 bytes) or 24-bit R, G, B bytes (768 bytes). `wide` says whether a
// sample lies outside -512 ... 511; `mono` gives grey from luma alone.
// `console` converts as the console does: the green term's two products
// summed before the shift, and 15-bit components rounded, not truncated.
void mdecColour15(const MdecMacroblock &mb, uint8_t *out, bool wide, bool mono,
                  bool console = false);
void mdecColour24(const MdecMacroblock &mb, uint8_t *out, bool wide, bool mono,
                  bool console = false);
