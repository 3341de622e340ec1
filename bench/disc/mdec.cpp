// MDEC benchmark program: decodes a run-length stream (made by vireo-mdec)
// a given number of times through the MDEC's DMA entry points, for
// instruction counting under qemu. bench/disc/mdec.sh runs it.
// Usage: bench-mdec STREAM TABLES MACROBLOCKS COUNT [15|24|mono]
//   STREAM, TABLES: vireo-mdec's stream and --table files; MACROBLOCKS:
//   how many the stream holds; COUNT: how many times the whole stream is
//   decoded; the depth: 15-bit (default), 24-bit, or 15-bit greyscale.
#include "core/psxhw.h"
#include "core/psxmem.h"
#include "disc/mdec.h"
#include "shell/config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t TABLES_AT = 0x1000;
constexpr uint32_t STREAM_AT = 0x10000;
constexpr uint32_t OUTPUT_AT = 0x100000;

// Reads a file into RAM at `offset`; its size, or 0 on failure.
size_t load(const char *path, uint32_t offset, size_t room) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return 0;
    const size_t n = std::fread(psxM + offset, 1, room, f);
    std::fclose(f);
    return n;
}

long number(const char *s) {
    char *end;
    const long v = std::strtol(s, &end, 10);
    return *s && !*end && v >= 0 ? v : -1;
}

} // namespace

int main(int argc, char **argv) {
    const long macroblocks = argc >= 5 ? number(argv[3]) : -1;
    const long count = argc >= 5 ? number(argv[4]) : -1;
    const char *depth = argc == 6 ? argv[5] : "15";
    const bool rgb24 = !std::strcmp(depth, "24"), mono = !std::strcmp(depth, "mono");
    if (argc < 5 || argc > 6 || macroblocks < 1 || macroblocks > 2048 || count < 0 ||
        (!rgb24 && !mono && std::strcmp(depth, "15"))) {
        std::fprintf(stderr, "usage: bench-mdec STREAM TABLES MACROBLOCKS COUNT [15|24|mono]\n");
        return 2;
    }
    ConfigDefaults();
    Config.mdecMono = mono;
    if (psxMemInit() != 0) return 1;
    psxMemReset();
    if (load(argv[2], TABLES_AT, 128) != 128 || !load(argv[1], STREAM_AT, OUTPUT_AT - STREAM_AT)) {
        std::fprintf(stderr, "bench-mdec: cannot read '%s' or '%s'\n", argv[1], argv[2]);
        return 1;
    }
    mdecInit();
    mdecWrite0(0x40000001);
    psxDma0(0x80000000 | TABLES_AT, 0x00010020, 0x01000201);

    // The output of one macroblock: 128 words in 15-bit colour, 192 in 24.
    const uint32_t blocks = static_cast<uint32_t>(macroblocks) * (rgb24 ? 6 : 4);
    for (long i = 0; i < count; i++) {
        mdecWrite0(rgb24 ? 0x30000000 : 0x38000000);
        psxDma0(0x80000000 | STREAM_AT, 0x00010020, 0x01000201);
        psxHwStore32(HW_DMA_CHCR(1), 0);
        psxDma1(0x80000000 | OUTPUT_AT, blocks << 16 | 32, 0x01000200);
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i < blocks * 32 * 4; i++)
        sum = sum * 31 + psxM[OUTPUT_AT + i];
    std::printf("%ld x %ld macroblocks (%s): output hash %08x\n", count, macroblocks, depth, sum);
    psxMemShutdown();
    return 0;
}
