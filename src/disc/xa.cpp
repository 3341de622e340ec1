// The XA-ADPCM decoder: turns the 18 sound groups of an XA audio sector
// into 16-bit samples, carrying each channel's prediction history from one
// sector of a stream to the next.
#include "disc/cdrom.h"

namespace {

// The prediction filters in 1/1024 units, stored negated: the prediction
// term is t = -K0 * y1 - K1 * y2.
constexpr int32_t NEG_K0[4] = {0, -960, -1840, -1568};
constexpr int32_t NEG_K1[4] = {0, 0, 832, 880};

// Where the parameter bytes of the four sound units sit in a group.
constexpr int HEAD[4] = {0, 2, 8, 10};

constexpr int GROUPS = 18;
constexpr int GROUP_SIZE = 128;
constexpr int GROUP_HEAD = 16; // parameter bytes before the 28 data words
constexpr int WORDS = 28;

// Decodes the 28 nibbles of one sound unit: byte unit of each data word,
// its low nibble (high = false) or its high one, with parameter byte param.
// Samples go to out, stride apart; hist is the channel's history (last,
// second-to-last), in 1/16 units.
//
// The prediction term is taken modulo 2^32, so any history (one from a
// state file too) keeps the arithmetic defined; afterwards the history
// stays within 22 bits. The output sample wraps to 16 bits.
inline void decodeUnit(const uint8_t *data, int unit, bool high, uint8_t param, int32_t *hist,
                       int16_t *out, int stride) {
    const unsigned filter = param >> 4 < 4 ? param >> 4 : 0; // 4-15 have no coefficients
    const int shift = (param & 15) + 12;
    const uint32_t k0 = static_cast<uint32_t>(NEG_K0[filter]);
    const uint32_t k1 = static_cast<uint32_t>(NEG_K1[filter]);
    const int nibbleShift = high ? 24 : 28; // the nibble goes to the top four bits
    const uint32_t mask = high ? 0xf0 : 0x0f;
    int32_t y1 = hist[0], y2 = hist[1];
    const uint8_t *p = data + unit;
    for (int w = 0; w < WORDS; w++, p += 4, out += stride) {
        // The nibble as the top of a 16-bit value, shifted right
        // arithmetically, times 16: from the top of a 32-bit word that is a
        // shift by 12 more with the four bits below cleared.
        const int32_t top = static_cast<int32_t>((*p & mask) << nibbleShift);
        const int32_t x = (top >> shift) & ~15;
        const int32_t t =
            static_cast<int32_t>(k0 * static_cast<uint32_t>(y1) + k1 * static_cast<uint32_t>(y2));
        const int32_t y = x - (t >> 10);
        *out = static_cast<int16_t>(y >> 4);
        y2 = y1;
        y1 = y;
    }
    hist[0] = y1;
    hist[1] = y2;
}

} // namespace

int xa_decode_sector(xa_decode_t *xa, const uint8_t *sector, int firstSector) {
    if (firstSector) {
        const uint8_t coding = sector[3];
        const int rate = (coding >> 2) & 3;
        if (rate > 1) {
            xa->sampleRate = 0;
            return -1;
        }
        const int bits = (coding >> 4) & 3;
        xa->sampleRate = rate == 0 ? 37800 : 18900;
        xa->bitsPerSample = bits == 0 ? 4 : bits == 1 ? 8 : 0;
        xa->isStereo = (coding & 3) == 1;
        xa->leftHistory[0] = xa->leftHistory[1] = 0;
        xa->rightHistory[0] = xa->rightHistory[1] = 0;
    }
    // Every unit is 28 nibbles; an 8-bit sector has two units a group.
    const int units = xa->bitsPerSample == 4 ? 4 : 2;
    const bool stereo = xa->isStereo != 0;
    // Samples per channel: 56 per unit in mono, 28 a channel in stereo.
    xa->sampleCount = GROUPS * units * (stereo ? WORDS : 2 * WORDS);

    int16_t *out = xa->samples;
    for (int g = 0; g < GROUPS; g++) {
        const uint8_t *group = sector + 8 + g * GROUP_SIZE;
        const uint8_t *data = group + GROUP_HEAD;
        for (int i = 0; i < units; i++, out += 2 * WORDS) {
            const uint8_t *head = group + HEAD[i];
            if (stereo) {
                decodeUnit(data, i, false, head[0], xa->leftHistory, out, 2);
                decodeUnit(data, i, true, head[1], xa->rightHistory, out + 1, 2);
            } else {
                decodeUnit(data, i, false, head[0], xa->leftHistory, out, 1);
                decodeUnit(data, i, true, head[1], xa->leftHistory, out + WORDS, 1);
            }
        }
    }
    return 0;
}
