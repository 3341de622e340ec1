// Mono output: a luma block decoded on its own and packed as 4- or 8-bit
// pixels.
#include "disc/mdec_mono.h"

#include "disc/mdec_decode.h"

#include <algorithm>

void mdecMonoBlock(uint8_t *out, const uint8_t *quant, uint32_t &pos, bool eightBit,
                   bool isSigned) {
    int32_t samples[64];
    bool flat;
    mdecDecodeBlock(samples, quant, mdecIdctTable, pos, flat);
    // A flat block comes back with only its first sample written, so the other 63 are filled from
    // it before packing.
    if (flat) std::fill(samples + 1, samples + 64, samples[0]);
    // XOR with 0x80 adds 128 modulo 256: a clamped -128 becomes 0 and 127 becomes 255.
    const uint8_t flip = isSigned ? 0 : 0x80;
    uint8_t pixels[64];
    for (int i = 0; i < 64; i++)
        pixels[i] =
            static_cast<uint8_t>(std::clamp<int64_t>(mdecSample(samples[i]), -128, 127)) ^ flip;
    if (eightBit) {
        std::copy(pixels, pixels + 64, out);
        return;
    }
    // Two pixels per byte, the earlier pixel's top nibble in the low half.
    for (int i = 0; i < 32; i++)
        out[i] = static_cast<uint8_t>(pixels[2 * i] >> 4 | (pixels[2 * i + 1] & 0xf0));
}
