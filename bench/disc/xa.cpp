// XA benchmark program: decodes one XA audio sector a given number of
// times as a stream (histories carried), for instruction counting under
// qemu. bench/disc/xa.sh runs it.
// Usage: bench-xa none|mono|stereo|mono8 COUNT   (none decodes nothing: the
// loop's own cost)
#include "disc/cdrom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Format {
    const char *name;
    int coding; // the subheader's coding byte; -1 decodes nothing
};

const Format formats[] = {
    {"none", -1},
    {"mono", 0x00},   // 4 bits, 37800 Hz
    {"stereo", 0x01}, // 4 bits, 37800 Hz
    {"mono8", 0x10},  // 8 bits
};

xa_decode_t xa;
uint8_t sector[8 + 18 * 128];

// A sector like an encoder's: every filter in turn, moderate shifts,
// varied nibbles.
void makeSector(uint8_t coding) {
    uint32_t r = 12345;
    for (uint8_t &b : sector) {
        r = r * 1103515245 + 12345;
        b = static_cast<uint8_t>(r >> 16);
    }
    sector[3] = sector[7] = coding;
    for (int g = 0; g < 18; g++)
        for (int k = 0; k < 16; k++)
            sector[8 + 128 * g + k] =
                static_cast<uint8_t>(((g + k) & 3) << 4 | (4 + (g * 5 + k) % 8));
}

int decodeNothing(xa_decode_t *, const uint8_t *, int) {
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const Format *format = nullptr;
    for (const Format &f : formats)
        if (argc == 3 && std::strcmp(argv[1], f.name) == 0) format = &f;
    char *end = nullptr;
    const long count = argc == 3 ? std::strtol(argv[2], &end, 10) : -1;
    if (!format || count < 0 || *end != '\0') {
        std::fprintf(stderr, "usage: bench-xa none|mono|stereo|mono8 COUNT\n");
        return 2;
    }
    makeSector(static_cast<uint8_t>(format->coding < 0 ? 0 : format->coding));

    // A call through a volatile pointer each time, so none is left out.
    int (*volatile decode)(xa_decode_t *, const uint8_t *, int) =
        format->coding < 0 ? decodeNothing : xa_decode_sector;
    long sum = 0;
    for (long i = 0; i < count; i++) {
        decode(&xa, sector, i == 0);
        sum += xa.samples[i % 4032];
    }
    std::printf("%s x %ld: sum %ld\n", format->name, count, sum);
    return 0;
}
