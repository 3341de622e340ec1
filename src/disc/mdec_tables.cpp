// The MDEC's constant tables.
#include "disc/mdec_decode.h"

#include <algorithm>
#include <cstdlib>

const int32_t mdecAanScales[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520, //
    22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270, //
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906, //
    19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315, //
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520, //
    12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552, //
    8867,  12299, 11585, 10426, 8867,  6967,  4799,  2446, //
    4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247, //
};

// 1.402, -0.344, -0.714 and 1.772 times 1024.
const MdecColourCoefficients mdecColour = {1436, -352, -731, 1815};

// The IDCT table games upload with command 3: row u is basis function u at
// the eight sample positions, in 1.15 fixed point (negative values rounded
// down).
const int16_t mdecStandardIdct[64] = {
    23170, 23170,  23170,  23170,  23170,  23170,  23170,  23170,  //
    32138, 27245,  18204,  6392,   -6393,  -18205, -27246, -32139, //
    30273, 12539,  -12540, -30274, -30274, -12540, 12539,  30273,  //
    27245, -6393,  -32139, -18205, 18204,  32138,  6392,   -27246, //
    23170, -23171, -23171, 23170,  23170,  -23171, -23171, 23170,  //
    18204, -32139, 6392,   27245,  -27246, -6393,  32138,  -18205, //
    12539, -30274, 30273,  -12540, -12540, 30273,  -30274, 12539,  //
    6392,  -18205, 27245,  -32139, 32138,  -27246, 18204,  -6393,  //
};

// Starts as the standard table; the one-argument mdecSetIdctTable below replaces it with an
// uploaded one, deriving every field again.
MdecIdctTable mdecIdctTable = [] {
    MdecIdctTable t{};
    mdecSetIdctTable(t, mdecStandardIdct);
    return t;
}();

void mdecSetIdctTable(MdecIdctTable &t, const int16_t *table) {
    // The multipliers take the upper 13 bits of each value.
    for (int i = 0; i < 64; i++)
        t.m[i] = table[i] >> 3;
    // flatDc means row 0's eight multipliers are equal, so a value in row 0 alone gives a constant
    // column; for the standard table each is 23170 >> 3 = 2896.
    t.flatDc = true;
    for (int i = 1; i < 8; i++)
        t.flatDc = t.flatDc && t.m[i] == t.m[0];
    t.symmetric = true;
    for (int u = 0; u < 8; u++) {
        const int32_t *row = t.m + 8 * u;
        // odd[u] is the constant d[u] of m[u][7 - x] = d[u] - m[u][x], read at x = 0 and checked
        // for x 0-3; for row 1, 4017 + (-32139 >> 3 = -4018) gives -1.
        t.odd[u] = u % 2 ? row[0] + row[7] : 0;
        for (int x = 0; x < 4; x++)
            t.symmetric = t.symmetric && row[7 - x] == (u % 2 ? t.odd[u] - row[x] : row[x]);
    }
    const int32_t *m = t.m, a = m[16], b = m[17];
    // A split table also needs row 4 to be (C, ~C, ~C, C) and rows 2 and 6 to form the rotation
    // that points assumes.
    t.split = t.symmetric && t.flatDc && m[33] == ~m[32] && m[34] == ~m[32] && m[35] == m[32] &&
              m[18] == ~b && m[19] == ~a && m[48] == b && m[49] == ~a && m[50] == a && m[51] == ~b;
    for (int u = 1; u < 8; u += 2)
        t.split = t.split && t.odd[u] == -1;
    // With these, points forms in2·a + in6·b and in2·b + in6·~a from one shared product and two
    // others.
    t.rotation[0] = b - a;
    t.rotation[1] = a + b;
    uint32_t first = 0, all = 0;
    for (int i = 0; i < 64; i++) {
        const uint32_t v = static_cast<uint32_t>(std::abs(t.m[i]));
        all = std::max(all, v);
        if (i < 8) first = std::max(first, v);
    }
    // These are the squares of the largest magnitudes in row 0 and in the whole table, for
    // mayLeaveRange's bound; the standard table gives 2896² and 4018².
    t.firstWeight = first * first;
    t.weight = all * all;
}

void mdecSetIdctTable(const int16_t *table) {
    mdecSetIdctTable(mdecIdctTable, table);
}
