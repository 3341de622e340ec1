// Random discs through the boot paths: directories of random bytes or of
// records with random lengths, random SYSTEM.CNF text and random executable
// headers. Nothing may crash or write outside guest RAM (the sanitizer
// build checks the host side).
#include "core/machine_fixture.h"
#include "disc/disc_boot.h"
#include "disc/disc_image.h"
#include "shell/gp2x.h"

#include <algorithm>
#include <random>

namespace {

using namespace disctest;

class BootRandomTest : public MachineTest {
  protected:
    FILE *savedLog = nullptr;
    CpuBackend *savedCpu = nullptr;
    void SetUp() override {
        MachineTest::SetUp();
        savedLog = fdbg;
        fdbg = nullptr; // reads past the end of the disc would fill the log
        savedCpu = psxCpu;
        psxCpu = nullptr;
    }
    void TearDown() override {
        fdbg = savedLog;
        psxCpu = savedCpu;
        MachineTest::TearDown();
    }
};

struct Random {
    std::mt19937 gen;
    explicit Random(uint32_t seed) : gen(seed) {}
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(gen() % n); }
    uint8_t byte() { return static_cast<uint8_t>(gen()); }
    void fill(uint8_t *p, size_t n) {
        for (size_t i = 0; i < n; i++)
            p[i] = byte();
    }
    template <typename T, size_t N> T pick(const T (&a)[N]) { return a[below(N)]; }
};

// A name from an alphabet that makes matches and directory descents likely.
std::string randomName(Random &r, size_t max) {
    static const char alphabet[] = "AB\\;1.\\";
    std::string s;
    for (size_t n = r.below(static_cast<uint32_t>(max) + 1); n; n--)
        s += alphabet[r.below(sizeof alphabet - 1)];
    return s;
}

// A directory at lba: random bytes, or records of random lengths, flags,
// name lengths and sector numbers (often pointing at other directories).
void randomDirectory(Random &r, DiscImage &d, uint32_t lba) {
    uint8_t *u = d.user(lba + 1);
    r.fill(u, 2048);
    u = d.user(lba);
    r.fill(u, 2048);
    if (r.below(3) == 0) return;
    for (size_t at = 0; at < 2048;) {
        uint8_t *rec = u + at;
        const std::string name = r.below(4) ? randomName(r, 12) : "SYSTEM.CNF;1";
        const uint32_t length = r.below(8) ? 34 + static_cast<uint32_t>(name.size()) : r.below(256);
        rec[0] = static_cast<uint8_t>(length);
        if (at + 33 <= 2048) {
            le_store32(rec + 2, r.below(4) ? 20 + r.below(12) : r.gen());
            rec[25] = r.below(2) ? 0x02 : 0x00;
            rec[32] = r.below(8) ? static_cast<uint8_t>(name.size()) : r.byte();
            std::memcpy(rec + 33, name.data(), std::min<size_t>(name.size(), 2048 - at - 33));
        }
        if (length == 0) break;
        at += length;
    }
}

std::string randomSystemCnf(Random &r) {
    static const char *const starts[] = {"BOOT = cdrom:\\", "BOOT=cdrom:", "cdrom:", "", "BOOT = "};
    std::string s = r.pick(starts) + randomName(r, 300);
    for (size_t n = r.below(40); n; n--)
        s += static_cast<char>(r.byte());
    return s;
}

TEST_F(BootRandomTest, RandomDiscsNeverCrash) {
    Random r(20240611);
    static const uint32_t addresses[] = {0x80010000, 0x801ff000, 0x001fffff, 0xbfc00000,
                                         0x1f800000, 0x00800000, 0xfffff800, 0};
    static const uint32_t sizes[] = {0, 1, 2047, 2048, 4096, 0x200000, 0xffffffff, 0x80000001};
    const Bytes zeros(0x80000, 0);
    for (int i = 0; i < 300; i++) {
        SCOPED_TRACE(i);
        DiscImage d;
        d.volume(r.below(8) ? 20 : r.gen());
        for (uint32_t lba = 20; lba < 32; lba += 2)
            randomDirectory(r, d, lba);
        // Where records point: SYSTEM.CNF text or an executable header.
        for (uint32_t lba = 20 + r.below(12); lba < 32; lba += 1 + r.below(4)) {
            if (r.below(2)) {
                const std::string cnf = randomSystemCnf(r);
                std::memcpy(d.user(lba), cnf.data(), std::min<size_t>(cnf.size(), 2048));
            } else {
                uint8_t *h = d.user(lba);
                r.fill(h, 76);
                le_store32(h + 24, r.pick(addresses) + r.below(4096));
                le_store32(h + 28, r.pick(sizes));
            }
        }
        OpenDisc disc(d);
        psxMemReset();
        Config.autoRegion = 1;
        EXPECT_NE(CheckCdrom(), -1); // the reader never fails
        LoadCdrom();
        EXE_HEADER h;
        LoadCdromFile(("cdrom:\\" + randomName(r, 300)).c_str(), &h);
        ASSERT_EQ(std::memcmp(psxR, zeros.data(), zeros.size()), 0) << "the ROM is written";
        ASSERT_EQ(std::memcmp(psxH, zeros.data(), 0x10000), 0) << "the I/O page is written";
    }
}

} // namespace
