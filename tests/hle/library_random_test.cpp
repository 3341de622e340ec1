// Random guest pointers and lengths thrown at every routine that takes
// them: the edges of RAM and the scratchpad, the ROM, unmapped addresses,
// huge and negative lengths. Nothing may touch host memory outside the
// guest's (the sanitizer build watches), and the ROM stays as it was.
#include "hle/hle_fixture.h"

#include <random>

namespace {

// Every A0 routine of the library that reads or writes through a pointer:
// strings, memory, numbers, jumps, heap, console, Load.
constexpr uint32_t ROUTINES[] = {
    0x10, 0x11, 0x13, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c,
    0x1d, 0x1e, 0x1f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x27, 0x28, 0x29,
    0x2a, 0x2b, 0x2c, 0x2d, 0x2e, 0x33, 0x34, 0x39, 0x3e, 0x3f, 0x42,
};
// The GPU calls that read guest memory; each may send a VRAM's worth of
// words, so they get fewer rounds.
constexpr uint32_t GPU_ROUTINES[] = {0x46, 0x47, 0x4a, 0x4b};

uint64_t fnv(const uint8_t *p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

class HleLibraryRandom : public HleTest {
  protected:
    std::mt19937 rng{20240611};

    uint32_t pick(std::initializer_list<uint32_t> values) {
        return values.begin()[rng() % values.size()];
    }
    uint32_t address() {
        const uint32_t base = pick({0x801fff00, 0x001fff00, 0xa01fff00, 0x1f800300, 0xbfc7ff00,
                                    0x1fc00000, 0x80000000, 0x1f000000, 0xfffffff0, 0x80100000});
        switch (rng() % 4) {
        case 0: return rng(); // anywhere
        case 1: return base;
        default: return base + rng() % 0x110; // across the region's end
        }
    }
    uint32_t length() {
        switch (rng() % 3) {
        case 0: return rng() % 0x300;
        case 1: return pick({0, 1, 0x3ff, 0x400, 0x200000, 0x7fffffff, 0x80000000, 0xffffffff});
        default: return rng();
        }
    }
    uint32_t value() { return rng() % 2 ? length() : address(); }
};

TEST_F(HleLibraryRandom, NoRoutineStraysOutsideGuestMemory) {
    // Guest memory full of short strings, so scans end at varied places;
    // the last bytes of each region hold no 0.
    for (uint32_t i = 0; i < 0x200000; i++)
        psxM[i] = static_cast<uint8_t>(i % 23 ? 'a' + i % 26 : 0);
    for (uint32_t i = 0; i < 0x80000; i++)
        psxR[i] = static_cast<uint8_t>(i % 19 ? '%' + i % 80 : 0);
    std::memset(psxM + 0x1fff00, 'z', 0x100);
    std::memset(psxH + 0x300, 'y', 0x100);
    const uint64_t rom = fnv(psxR, 0x80000);
    const uint8_t io = psxH[0x1000];
    Config.consoleOutput = 0;

    for (int i = 0; i < 3100; i++) {
        const uint32_t n = i < 3000 ? ROUTINES[rng() % std::size(ROUTINES)]
                                    : GPU_ROUTINES[rng() % std::size(GPU_ROUTINES)];
        // Pointer arguments first; for the others the mix still has lengths.
        const uint32_t a0 = address(), a1 = rng() % 2 ? address() : value(), a2 = value(),
                       a3 = value(), a4 = value();
        psxRegs->gpr[R_SP] = rng() % 8 ? STACK : address();
        call(0xa0, n, {a0, a1, a2, a3, a4});
        // A printf's or Exec's registers must not carry into the next call.
        psxRegs->gpr[R_SP] = STACK;
    }
    EXPECT_EQ(fnv(psxR, 0x80000), rom);
    EXPECT_EQ(psxH[0x1000], io);
}

} // namespace
