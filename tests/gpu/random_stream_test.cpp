// Random packet streams, transfers, status commands and DMA chains. Built
// with the sanitizers, any read or write outside VRAM or guest RAM fails
// the run; elsewhere the stream must at least leave the GPU consistent.
#include "gpu_fixture.h"

#include <random>
#include <vector>

namespace {

class RandomStreamTest : public GpuTest {
  protected:
    std::mt19937 rng;
    std::vector<uint32_t> ram = std::vector<uint32_t>(0x200000 / 4);

    uint32_t below(uint32_t n) { return rng() % n; }

    // A word that is a command of the front or of drawing a quarter of the
    // time, and anything at all otherwise.
    uint32_t word() {
        static const uint8_t commands[] = {0x02, 0x80, 0xA0, 0xC0, 0xE1, 0xE2, 0xE3, 0xE4,
                                           0xE5, 0xE6, 0x2C, 0x3E, 0x48, 0x5A, 0x64, 0x7C};
        const uint32_t w = rng();
        if (below(4)) return w;
        return uint32_t(commands[below(sizeof commands)]) << 24 | (w & 0xFFFFFF);
    }

    // A list of nodes at random (possibly unaligned, possibly beyond RAM)
    // addresses; the rest of RAM is zero, whose header points at address 0,
    // which points at itself. Some lists end in a loop of empty nodes.
    void chain() {
        std::fill(ram.begin(), ram.end(), 0);
        const int nodes = 1 + int(below(12));
        const bool loop = below(8) == 0;
        std::vector<uint32_t> at(static_cast<size_t>(nodes));
        for (uint32_t &a : at)
            a = 0x10 + below(0xFFFFF0);
        for (int i = 0; i < nodes; i++) {
            const uint32_t count = loop ? 0 : below(24);
            uint32_t next;
            if (i + 1 < nodes)
                next = at[size_t(i + 1)];
            else if (loop)
                next = at[0];
            else
                next = below(2) ? 0xFFFFFF : rng() & 0xFFFFFF;
            uint32_t w = (at[size_t(i)] >> 2) & 0x7FFFF;
            ram[w] = count << 24 | next;
            for (uint32_t n = 0; n < count; n++)
                ram[++w & 0x7FFFF] = word();
        }
        GPU_dmaChain(ram.data(), at[0]);
    }

    // GP1 commands 0x00-0x11 with random arguments; resets and aborts rare.
    void status() {
        uint32_t cmd = below(0x12);
        if (cmd < 3 && below(4)) cmd = 8;
        GPU_writeStatus(cmd << 24 | (rng() & 0xFFFFFF));
    }

    void run(uint32_t seed, int steps) {
        rng.seed(seed);
        std::vector<uint32_t> block;
        for (int i = 0; i < steps; i++) {
            switch (below(16)) {
            case 0:
            case 1: status(); break;
            case 2: GPU_readData(); break;
            case 3:
                block.assign(below(300), 0);
                GPU_readDataMem(block.data(), int32_t(block.size()));
                break;
            case 4:
                block.resize(below(300));
                for (uint32_t &w : block)
                    w = word();
                GPU_writeDataMem(block.data(), int32_t(block.size()));
                break;
            case 5: chain(); break;
            case 6: GPU_vSinc(); break;
            default: GPU_writeData(word()); break;
            }
        }
    }
};

TEST_F(RandomStreamTest, StaysInsideVramAndRam) {
    GPU_writeStatus(0x03000000);
    for (uint32_t seed = 1; seed <= 6; seed++) {
        run(seed, 4000);
        ASSERT_GE(PacketCount, 0);
        ASSERT_LT(PacketIndex + PacketCount, 16);
        ASSERT_LE(py, 512);
    }
}

} // namespace
