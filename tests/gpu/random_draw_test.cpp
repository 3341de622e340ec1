// Random drawing packets of every command, in random environments: with the
// sanitizers, any read or write outside VRAM fails the run.
#include "draw_fixture.h"

#include <random>

namespace {

using RandomDrawTest = DrawTest;

TEST_F(RandomDrawTest, EveryCommandStaysInsideVram) {
    std::mt19937 engine(12345);
    const auto rng = [&] { return uint32_t(engine()); };
    const auto below = [&](uint32_t n) { return rng() % n; };
    // Mostly small primitives near the drawing area; now and then anything.
    const auto vertex = [&] {
        if (below(8) == 0) return uint32_t(rng());
        return xy(int(below(160)) - 16, int(below(160)) - 16) ^ (rng() & 0xF000F000);
    };
    for (int n = 0; n < 3000; n++) {
        switch (below(8)) {
        // Pages, often the last one of VRAM, whose texels and colour tables
        // run past the last row; windows, often the whole page.
        case 0: send({0xE1000000 | (rng() & 0xFFFFFF) | (below(2) ? 0x1F : 0)}); break;
        case 1: send({0xE2000000 | (below(2) ? rng() & 0xFFFFFF : 0)}); break;
        case 2:
            send({0xE3000000 | (rng() & 0xFFFFFF), 0xE4000000 | (rng() & 0xFFFFFF),
                  0xE5000000 | (rng() & 0xFFFFFF), 0xE6000000 | below(4)});
            break;
        case 3: // an area that holds most primitives, reaching the edges of VRAM
            send({0xE3000000 | below(64) | below(64) << 10,
                  0xE4000000 | (1023 - below(64)) | (below(2) ? 511 : 1023) << 10,
                  0xE5000000 | below(256) | below(256) << 11});
            break;
        default: break;
        }
        linesInterlace = below(4) == 0 ? int(below(8)) : 0;
        enableAbbeyHack = uint8_t(below(2));
        const uint32_t cmd = 0x20 + below(0x60);
        gpuPacketWord(cmd << 24 | (rng() & 0xFFFFFF));
        // Vertex words where the command has them, anything else elsewhere;
        // a poly-line goes on until a terminator or the word budget.
        for (int w = 0; w < 24 && PacketCount > 0; w++) {
            const bool polyLine = cmd >= 0x48 && cmd < 0x60 && (cmd & 8);
            if (polyLine && below(6) == 0)
                gpuPacketWord(0x55555555);
            else
                gpuPacketWord(below(2) ? vertex() : uint32_t(rng()));
        }
        if (PacketCount > 0) {
            gpuPacketWord(0x55555555);
            gpuPacketWord(0x55555555);
        }
        PacketCount = 0;
    }
    // The stream did draw: most of VRAM has been written.
    int drawn = 0;
    for (uint16_t v : GPU_FrameBuffer)
        drawn += v != 0;
    EXPECT_GT(drawn, GPU_VRAM_PIXELS / 2);
}

} // namespace
