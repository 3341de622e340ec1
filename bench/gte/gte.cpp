// GTE benchmark program: runs one GTE command a given number of times on
// registers set up like a game's (a camera, a lit and fogged mesh), for
// instruction counting under qemu. bench/gte/gte.sh runs it.
// Usage: bench-gte COMMAND COUNT   (COMMAND: none, rtps, rtpt, nclip, avsz3,
// ncds, ncdt, mvmva; none calls an empty routine, the loop's own cost)
#include "core/r3000a.h"
#include "gte/gte.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t pair(int32_t lo, int32_t hi) {
    return (static_cast<uint32_t>(lo) & 0xffff) | static_cast<uint32_t>(hi) << 16;
}

// MVMVA as the rotate-and-translate step: sf = 1, R, V0, TR, signed IR.
// Its caller passes the instruction word, as translated code does.
constexpr uint32_t MVMVA_RT = 0x4a080012;

void none(uint32_t) {}

struct Command {
    const char *name;
    void (*run)(uint32_t);
    uint32_t code;
};

const Command commands[] = {
    {"none", none, 0},
    {"rtps", gteRTPS, 0x4a180001},
    {"rtpt", gteRTPT, 0x4a280030},
    {"nclip", gteNCLIP, 0x4b400006},
    {"avsz3", gteAVSZ3, 0x4b58002d},
    {"ncds", gteNCDS, 0x4ae80413},
    {"ncdt", gteNCDT, 0x4af80416},
    {"mvmva", gteMVMVA, MVMVA_RT},
};

// A camera looking at a triangle of a mesh, with one light and fog.
void setUp(bool normals) {
    uint32_t *d = psxRegs->cp2d, *c = psxRegs->cp2c;
    std::memset(d, 0, 32 * 4);
    std::memset(c, 0, 32 * 4);
    // Rotation by small angles about each axis, the mesh 2000 units ahead.
    c[0] = pair(0xec8, 0);
    c[1] = pair(-0x61f, 0x1a0);
    c[2] = pair(0xfa3, 0x3f2);
    c[3] = pair(0x5f8, -0x3e9);
    c[4] = 0xe6b;
    c[5] = 100;
    c[6] = static_cast<uint32_t>(-50);
    c[7] = 2000;
    // Light direction, background, light colours, far colour.
    c[8] = pair(0x93c, 0x93c);
    c[9] = pair(-0x93c, -0x1000);
    c[10] = pair(0, 0);
    c[11] = pair(0, 0x800);
    c[12] = 0xddb;
    c[13] = 0x200;
    c[14] = 0x180;
    c[15] = 0x100;
    c[16] = pair(0x1000, 0x800);
    c[17] = pair(0x400, 0xc00);
    c[18] = pair(0x1000, 0x200);
    c[19] = pair(0x800, 0x800);
    c[20] = 0x1000;
    c[21] = 0x40;
    c[22] = 0x80;
    c[23] = 0xc0;
    // Screen centre, projection distance, fog and depth scales.
    c[24] = 160 << 16;
    c[25] = 120 << 16;
    c[26] = 0x140;
    c[27] = static_cast<uint32_t>(-0x5d9);
    c[28] = 0x1400000;
    c[29] = 0x155;
    c[30] = 0x100;
    if (normals) { // unit normals for the lighting commands
        d[0] = pair(0, 0);
        d[1] = 0x1000;
        d[2] = pair(0xb50, 0);
        d[3] = 0xb50;
        d[4] = pair(-0x800, 0xddb);
        d[5] = 0;
    } else {
        d[0] = pair(300, -200);
        d[1] = 150;
        d[2] = pair(-250, 180);
        d[3] = static_cast<uint32_t>(-120);
        d[4] = pair(40, 260);
        d[5] = 300;
    }
    d[6] = 0x2a604020;
    d[8] = 0x800;
    // Screen and depth FIFOs as a projection leaves them.
    d[12] = pair(241, 80);
    d[13] = pair(88, 190);
    d[14] = pair(176, 215);
    d[17] = 2037;
    d[18] = 1880;
    d[19] = 2210;
}

} // namespace

int main(int argc, char **argv) {
    const Command *command = nullptr;
    for (const Command &k : commands)
        if (argc == 3 && std::strcmp(argv[1], k.name) == 0) command = &k;
    char *end = nullptr;
    const long count = argc == 3 ? std::strtol(argv[2], &end, 10) : -1;
    if (!command || count < 0 || *end != '\0') {
        std::fprintf(stderr, "usage: bench-gte none|rtps|rtpt|nclip|avsz3|ncds|ncdt|mvmva COUNT\n");
        return 2;
    }
    setUp(command->run == gteNCDS || command->run == gteNCDT);

    // A call through a volatile pointer each time, so none is left out.
    void (*volatile run)(uint32_t) = command->run;
    const uint32_t code = command->code;
    for (long i = 0; i < count; i++)
        run(code);
    std::printf("%s x %ld: FLAG %08x\n", command->name, count, psxRegs->cp2c[31]);
    return 0;
}
