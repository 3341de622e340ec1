// The XA-ADPCM decoder on a stream of sectors: raw bytes, or sectors built
// from a coding byte and sound-group parameters (any, or in the ranges a
// real stream uses) with pattern data; each sector starting a stream or
// continuing one (with the controller's three values of firstSector), from
// a decoder record that may hold anything, as a state file may.
//
// Beyond host memory (each sector is a heap block of exactly the bytes the
// decoder reads): a refused sector changes only the rate; a decoded one
// writes exactly its sample count, which fits the buffer, leaves the
// samples after it alone and its histories within 22 bits; a sector that
// starts a stream decodes the same whatever came before.
#include "disc/cdrom.h"
#include "support/fuzz_support.h"
#include "support/gpu_input.h"

#include <cstring>
#include <memory>

namespace {

using namespace gpu_input;

// Bytes the decoder reads from the subheader on: 8 subheader bytes, then
// 18 sound groups of 128.
constexpr size_t XA_BYTES = 8 + 18 * 128;
constexpr int MAX_SECTORS = 8;
constexpr size_t SAMPLES = sizeof(xa_decode_t::samples) / sizeof(int16_t);

xa_decode_t xa, other, before;

void buildSector(FuzzInput &in, uint8_t form, uint8_t *sector) {
    std::memset(sector, 0, XA_BYTES);
    if ((form & 0x0c) == 0) {
        const uint8_t *raw;
        const size_t n = in.take(XA_BYTES, raw);
        std::memcpy(sector, raw, n);
        return;
    }
    for (int i = 0; i < 8; i++)
        sector[i] = in.u8(); // file, channel, submode, coding, and their copies
    FuzzPattern pattern{in.u32() | 1};
    for (int g = 0; g < 18; g++) {
        uint8_t *group = sector + 8 + g * 128;
        for (int i = 0; i < 128; i++)
            group[i] = uint8_t(pattern.next());
        if ((form & 0x0c) == 0x04) {
            for (int i = 0; i < 16; i++)
                group[i] = in.u8();
        } else if ((form & 0x0c) == 0x08) {
            // Filters 0-3 and shifts 0-12, as an encoder writes them.
            for (int i = 0; i < 16; i++)
                group[i] = uint8_t((group[i] >> 4 & 3) << 4 | (group[i] & 15) % 13);
        }
    }
}

bool historyInRange(const int32_t *h) {
    for (int i = 0; i < 2; i++)
        if (h[i] < -(1 << 22) || h[i] >= (1 << 22)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Exactly the bytes the decoder may read, on the heap.
    static const std::unique_ptr<uint8_t[]> sector(new uint8_t[XA_BYTES]);
    static bool started = [] {
        fuzzStartPlatform();
        // The samples start as a pattern that no decoder output leaves
        // alone by chance; each sector then checks the part it must not
        // write against the samples as they were.
        FuzzPattern canary{0x9e3779b9};
        for (size_t i = 0; i < SAMPLES; i++)
            xa.samples[i] = int16_t(canary.next());
        return true;
    }();
    (void)started;
    FuzzInput in{data, size};
    std::memset(&xa, 0, offsetof(xa_decode_t, samples));
    if (in.u8() & 1) {
        // The record's fields as a state file may hold them.
        xa.sampleRate = int32_t(in.u32());
        xa.bitsPerSample = int32_t(in.u32());
        xa.isStereo = int32_t(in.u32());
        xa.sampleCount = int32_t(in.u32());
        for (int i = 0; i < 2; i++) {
            xa.leftHistory[i] = int32_t(in.u32());
            xa.rightHistory[i] = int32_t(in.u32());
        }
    }
    for (int s = 0; s < MAX_SECTORS && !in.empty(); s++) {
        const uint8_t form = in.u8();
        static const int firsts[4] = {0, 1, -1, 1};
        const int first = firsts[form & 3];
        buildSector(in, form, sector.get());
        std::memcpy(&before, &xa, sizeof xa);

        const int result = xa_decode_sector(&xa, sector.get(), first);
        if (result != 0) {
            // Refused: only the rate says so; a refusal needs a new stream.
            FUZZ_CHECK(result == -1 && first != 0);
            FUZZ_CHECK(xa.sampleRate == 0);
            before.sampleRate = 0;
            FUZZ_CHECK(std::memcmp(&before, &xa, sizeof xa) == 0);
            continue;
        }
        const bool stereo = xa.isStereo != 0;
        const int units = xa.bitsPerSample == 4 ? 4 : 2;
        FUZZ_CHECK(xa.sampleCount == 18 * units * (stereo ? 28 : 56));
        const size_t written = size_t(xa.sampleCount) * (stereo ? 2 : 1);
        FUZZ_CHECK(written <= SAMPLES);
        FUZZ_CHECK(std::memcmp(xa.samples + written, before.samples + written,
                               (SAMPLES - written) * sizeof(int16_t)) == 0);
        FUZZ_CHECK(historyInRange(xa.leftHistory));
        if (stereo) FUZZ_CHECK(historyInRange(xa.rightHistory));
        if (first) {
            FUZZ_CHECK(xa.sampleRate == 37800 || xa.sampleRate == 18900);
            // The start of a stream owes nothing to what came before.
            std::memset(&other, 0x5a, sizeof other);
            FUZZ_CHECK(xa_decode_sector(&other, sector.get(), first) == 0);
            FUZZ_CHECK(std::memcmp(other.samples, xa.samples, written * sizeof(int16_t)) == 0);
            FUZZ_CHECK(std::memcmp(&other, &xa, offsetof(xa_decode_t, samples)) == 0);
        } else {
            FUZZ_CHECK(xa.sampleRate == before.sampleRate &&
                       xa.bitsPerSample == before.bitsPerSample && xa.isStereo == before.isStereo);
        }
    }
    return 0;
}
