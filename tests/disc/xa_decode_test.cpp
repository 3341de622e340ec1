// The XA-ADPCM decoder against a plain model of its rules, on sectors made
// here, and on sectors read from a disc through the CD-ROM controller.
#include "core/machine_fixture.h"
#include "core/psxcounters.h"
#include "core/psxhw.h"
#include "disc/cdrom.h"
#include "disc/disc_image.h"

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace disctest;

// Bytes of a sector the decoder reads from its subheader on: 8 subheader
// bytes, then 18 sound groups of 128.
constexpr size_t XA_BYTES = 8 + 18 * 128;

// Coding bytes: bit 0 stereo, bit 2 half rate, bit 4 eight bits.
constexpr uint8_t MONO = 0x00, STEREO = 0x01, HALF_RATE = 0x04, EIGHT_BITS = 0x10;

// The model: the rules written out with 64-bit arithmetic and explicit
// floors and wraps, one nibble list at a time.
struct Model {
    int32_t rate = 0, bits = 0, stereo = 0;
    int32_t left[2] = {0, 0}, right[2] = {0, 0}; // last, second-to-last
    std::vector<int16_t> out;

    static int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    static int64_t wrap(int64_t v, int bitsWide) {
        const int64_t m = int64_t{1} << bitsWide;
        v = ((v % m) + m) % m;
        return v >= m / 2 ? v - m : v;
    }

    void decode(const std::vector<int> &nibbles, uint8_t param, int32_t *hist) {
        static const int64_t k0[4] = {0, 960, 1840, 1568}, k1[4] = {0, 0, -832, -880};
        int f = param >> 4;
        if (f > 3) f = 0;
        const int s = param & 15;
        for (int n : nibbles) {
            const int64_t signedNibble = n >= 8 ? n - 16 : n;
            const int64_t x = floorDiv(signedNibble * 4096, int64_t{1} << s) * 16;
            const int64_t t = wrap(-k0[f] * hist[0] - k1[f] * hist[1], 32);
            const int64_t y = x - floorDiv(t, 1024);
            out.push_back(static_cast<int16_t>(wrap(floorDiv(y, 16), 16)));
            hist[1] = hist[0];
            hist[0] = static_cast<int32_t>(y);
        }
    }

    // The sector's samples in output order, or false for a refused rate.
    bool sector(const uint8_t *sec, bool first) {
        out.clear();
        if (first) {
            const int c = sec[3];
            if ((c >> 2 & 3) >= 2) {
                rate = 0;
                return false;
            }
            rate = (c >> 2 & 3) == 0 ? 37800 : 18900;
            bits = (c >> 4 & 3) == 0 ? 4 : (c >> 4 & 3) == 1 ? 8 : 0;
            stereo = (c & 3) == 1;
            left[0] = left[1] = right[0] = right[1] = 0;
        }
        static const int head[4] = {0, 2, 8, 10};
        const int units = bits == 4 ? 4 : 2;
        for (int g = 0; g < 18; g++) {
            const uint8_t *group = sec + 8 + 128 * g;
            for (int i = 0; i < units; i++) {
                std::vector<int> lo, hi;
                for (int w = 0; w < 28; w++) {
                    lo.push_back(group[16 + 4 * w + i] & 15);
                    hi.push_back(group[16 + 4 * w + i] >> 4);
                }
                if (stereo) {
                    // Decoded apart, then interleaved left, right.
                    std::vector<int16_t> before = std::move(out);
                    out.clear();
                    decode(lo, group[head[i]], left);
                    decode(hi, group[head[i] + 1], right);
                    for (int k = 0; k < 28; k++) {
                        before.push_back(out[k]);
                        before.push_back(out[28 + k]);
                    }
                    out = std::move(before);
                } else {
                    decode(lo, group[head[i]], left);
                    decode(hi, group[head[i] + 1], left);
                }
            }
        }
        return true;
    }
};

// A sector with the given coding byte, random data from seed, and
// parameter bytes that run through filters 0-3, 4 and 15 with every shift.
std::vector<uint8_t> makeSector(uint8_t coding, uint32_t seed) {
    std::vector<uint8_t> s(XA_BYTES);
    std::mt19937 rng(seed);
    for (auto &b : s)
        b = static_cast<uint8_t>(rng());
    s[0] = s[4] = 1; // file
    s[1] = s[5] = 1; // channel
    s[2] = s[6] = SUB_AUDIO;
    s[3] = s[7] = coding;
    static const int filters[6] = {0, 1, 2, 3, 4, 15};
    static const int head[4] = {0, 2, 8, 10};
    int k = static_cast<int>(seed);
    for (int g = 0; g < 18; g++)
        for (int i = 0; i < 4; i++)
            for (int ch = 0; ch < 2; ch++, k++)
                s[8 + 128 * g + head[i] + ch] =
                    static_cast<uint8_t>(filters[k % 6] << 4 | (k / 6) % 16);
    return s;
}

constexpr int16_t UNTOUCHED = 0x5a5a;

std::unique_ptr<xa_decode_t> freshRecord() {
    auto xa = std::make_unique<xa_decode_t>();
    std::memset(xa.get(), 0, sizeof *xa);
    for (int16_t &v : xa->samples)
        v = UNTOUCHED;
    return xa;
}

// The record matches the model: format, histories, the decoded samples,
// and nothing written behind them.
void expectSame(const xa_decode_t &xa, const Model &m) {
    EXPECT_EQ(xa.sampleRate, m.rate);
    EXPECT_EQ(xa.bitsPerSample, m.bits);
    EXPECT_EQ(xa.isStereo, m.stereo);
    EXPECT_EQ(static_cast<size_t>(xa.sampleCount) * (m.stereo ? 2 : 1), m.out.size());
    EXPECT_EQ(xa.leftHistory[0], m.left[0]);
    EXPECT_EQ(xa.leftHistory[1], m.left[1]);
    EXPECT_EQ(xa.rightHistory[0], m.right[0]);
    EXPECT_EQ(xa.rightHistory[1], m.right[1]);
    size_t wrong = 0, firstWrong = 0;
    for (size_t k = 0; k < m.out.size(); k++)
        if (xa.samples[k] != m.out[k] && wrong++ == 0) firstWrong = k;
    EXPECT_EQ(wrong, 0u) << "first at " << firstWrong << ": " << xa.samples[firstWrong] << " for "
                         << m.out[firstWrong];
    for (size_t k = m.out.size(); k < std::size(xa.samples); k++)
        if (xa.samples[k] != UNTOUCHED) {
            ADD_FAILURE() << "sample " << k << " written behind the sector's";
            break;
        }
}

TEST(XaDecode, EveryFormatMatchesTheModel) {
    const struct {
        uint8_t coding;
        int count; // samples a channel
    } cases[] = {
        {MONO, 4032},
        {STEREO, 2016},
        {MONO | HALF_RATE, 4032},
        {STEREO | HALF_RATE, 2016},
        {MONO | EIGHT_BITS, 2016},
        {STEREO | EIGHT_BITS | HALF_RATE, 1008},
        {0x20, 2016},          // bits code 2 decodes as 8 bits
        {0x32, 2016},          // bits code 3; stereo code 2 is mono
        {STEREO | 0xc0, 2016}, // the top bits play no part
    };
    for (const auto &c : cases) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message()
                         << "coding " << std::hex << int(c.coding) << " seed " << seed);
            // Exactly the bytes the decoder may read, so a read past them
            // shows under the address sanitizer.
            const std::vector<uint8_t> sector = makeSector(c.coding, seed);
            auto xa = freshRecord();
            xa->leftHistory[0] = 12345; // the first sector starts afresh
            xa->rightHistory[1] = -999;
            Model m;
            ASSERT_TRUE(m.sector(sector.data(), true));
            ASSERT_EQ(xa_decode_sector(xa.get(), sector.data(), 1), 0);
            EXPECT_EQ(xa->sampleCount, c.count);
            expectSame(*xa, m);
        }
    }
}

TEST(XaDecode, WorkedSamples) {
    // One mono unit: group 0, unit 0, low nibbles; all other data zero.
    const struct {
        const char *what;
        uint8_t param;
        std::vector<int> nibbles;
        std::vector<int16_t> samples;
    } cases[] = {
        {"zero data", 0x00, {0, 0}, {0, 0}},
        {"7, shift 12", 0x0c, {7, 7}, {7, 7}},
        {"-8, shift 0", 0x00, {8, 1}, {-32768, 4096}},
        {"-1, shift 15", 0x0f, {15, 15}, {-1, -1}},
        {"filter 1 predicts", 0x1c, {7, 7, 0}, {7, 13, 12}},
        // 458752 + 1840 * 458752 / 1024 = 1283072; / 16 = 80192 wraps to 14656.
        {"filter 2 wraps", 0x20, {7, 7}, {28672, 14656}},
        {"filter 4 is filter 0", 0x4c, {7, 7, 0}, {7, 7, 0}},
        {"filter 15 is filter 0", 0xf0, {8, 8}, {-32768, -32768}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> sector(XA_BYTES, 0);
        sector[8] = c.param;
        for (size_t w = 0; w < c.nibbles.size(); w++)
            sector[8 + 16 + 4 * w] = static_cast<uint8_t>(c.nibbles[w]);
        auto xa = freshRecord();
        ASSERT_EQ(xa_decode_sector(xa.get(), sector.data(), 1), 0);
        for (size_t k = 0; k < c.samples.size(); k++)
            EXPECT_EQ(xa->samples[k], c.samples[k]) << "sample " << k;
    }

    // All zero: 4032 zero samples and both histories left at 0.
    const std::vector<uint8_t> zero(XA_BYTES, 0);
    auto xa = freshRecord();
    ASSERT_EQ(xa_decode_sector(xa.get(), zero.data(), 1), 0);
    for (int k = 0; k < 4032; k++)
        ASSERT_EQ(xa->samples[k], 0) << k;
    EXPECT_EQ(xa->leftHistory[0] | xa->leftHistory[1] | xa->rightHistory[0] | xa->rightHistory[1],
              0);
}

TEST(XaDecode, HistoriesCarryAcrossSectorsOfAStream) {
    for (uint8_t coding : {MONO, STEREO, EIGHT_BITS}) {
        SCOPED_TRACE(testing::Message() << "coding " << int(coding));
        auto xa = freshRecord();
        Model m;
        // The second sector's coding byte says otherwise: a stream keeps the
        // format of its first sector.
        const std::vector<uint8_t> sectors[] = {
            makeSector(coding, 10), makeSector(STEREO | HALF_RATE, 11), makeSector(coding, 13)};
        for (int n = 0; n < 3; n++) {
            const bool first = n == 0;
            ASSERT_TRUE(m.sector(sectors[n].data(), first));
            ASSERT_EQ(xa_decode_sector(xa.get(), sectors[n].data(), first), 0);
            expectSame(*xa, m);
        }
        // The continued sector differs from the same sector decoded afresh
        // (its first unit predicts, with filter 1).
        auto fresh = freshRecord();
        xa_decode_sector(fresh.get(), sectors[2].data(), 1);
        EXPECT_NE(std::memcmp(fresh->samples, xa->samples, sizeof xa->samples), 0);
        // A new stream starts from zero histories again.
        ASSERT_TRUE(m.sector(sectors[2].data(), true));
        ASSERT_EQ(xa_decode_sector(xa.get(), sectors[2].data(), 1), 0);
        expectSame(*xa, m);
    }
}

TEST(XaDecode, AnyHistoryKeepsTheArithmeticDefined) {
    // Histories as a state file may hold them; the prediction wraps.
    const int32_t extremes[][2] = {
        {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MIN}, {-1, INT32_MAX}};
    const std::vector<uint8_t> sector = makeSector(STEREO, 20);
    for (const auto &h : extremes) {
        auto xa = freshRecord();
        Model m;
        m.rate = xa->sampleRate = 37800;
        m.bits = xa->bitsPerSample = 4;
        m.stereo = xa->isStereo = 1;
        for (int k = 0; k < 2; k++) {
            m.left[k] = xa->leftHistory[k] = h[k];
            m.right[k] = xa->rightHistory[k] = h[1 - k];
        }
        ASSERT_TRUE(m.sector(sector.data(), false));
        ASSERT_EQ(xa_decode_sector(xa.get(), sector.data(), 0), 0);
        expectSame(*xa, m);
    }
}

TEST(XaDecode, RefusedRateCodesDecodeNothing) {
    for (uint8_t coding : {0x08, 0x0c, 0x09, 0x1d}) {
        SCOPED_TRACE(testing::Message() << "coding " << std::hex << int(coding));
        const std::vector<uint8_t> sector = makeSector(coding, 30);
        auto xa = freshRecord();
        xa->sampleRate = 37800;
        xa->leftHistory[0] = 77;
        EXPECT_EQ(xa_decode_sector(xa.get(), sector.data(), 1), -1);
        EXPECT_EQ(xa->sampleRate, 0);
        EXPECT_EQ(xa->leftHistory[0], 77);
        for (int16_t v : xa->samples)
            ASSERT_EQ(v, UNTOUCHED);
    }
}

// XA sectors read from a disc by the controller reach the decoder whole,
// a stream's later sectors continue its histories, and a refused sector
// ends the stream until the next read.
class XaHandOff : public MachineTest {
  protected:
    static constexpr uint32_t FIRST = 20; // the XA sectors' position
    DiscImage image;
    std::unique_ptr<OpenDisc> disc;
    int savedMuted = 0;

    void SetUp() override {
        MachineTest::SetUp();
        std::memset(psxRegs, 0, sizeof *psxRegs);
        psxHwReset();
        savedMuted = iSoundMuted;
        iSoundMuted = 0;
    }
    void TearDown() override {
        disc.reset();
        iSoundMuted = savedMuted;
        MachineTest::TearDown();
    }

    // Puts sector bytes (from the subheader on) at lba.
    void place(uint32_t lba, const std::vector<uint8_t> &s) {
        std::memcpy(image.sector(lba) + 16, s.data(), s.size());
    }

    static void port(uint32_t n, uint8_t v) { psxHwWrite8(HW_CDROM_BASE + n, v); }
    static uint8_t port(uint32_t n) { return psxHwRead8(HW_CDROM_BASE + n); }
    static void run(uint32_t cycles) {
        while (cycles) {
            const uint32_t step = std::min<uint32_t>(cycles, 64);
            update_hw(step);
            cycles -= step;
        }
    }
    // Sends a command and acknowledges its first response.
    static void ask(uint8_t cmd, std::initializer_list<uint8_t> params = {}) {
        port(0, 0);
        for (uint8_t p : params)
            port(2, p);
        port(1, cmd);
        run(0x800);
        port(0, 1);
        port(3, 7);
    }
    // Opens the disc and readies the controller: sound on, file 1 channel
    // 1, XA and its filter.
    void insert() {
        disc = std::make_unique<OpenDisc>(image);
        cdrReset();
        psxRegs->interrupt = 0;
        ask(0x0c);
        ask(0x0d, {1, 1});
        ask(0x0e, {0x48});
    }
    // Reads with XA from lba.
    static void startRead(uint32_t lba) {
        const Time t = timeOf(lba);
        ask(0x02, {bcd(t.m), bcd(t.s), bcd(t.f)});
        ask(0x1b);
    }
    // Lets the next sector arrive and acknowledges it.
    static void nextSector() {
        run(PsxCDClock);
        port(0, 1);
        ASSERT_EQ(port(3) & 7, 1);
        port(3, 7);
    }
};

TEST_F(XaHandOff, AStreamDecodesSectorBySector) {
    const std::vector<uint8_t> sectors[] = {makeSector(STEREO, 40), makeSector(STEREO, 41)};
    place(FIRST, sectors[0]);
    place(FIRST + 1, sectors[1]);
    insert();
    startRead(FIRST);
    Model m;
    for (int n = 0; n < 2; n++) {
        SCOPED_TRACE(n);
        nextSector();
        ASSERT_TRUE(m.sector(sectors[n].data(), n == 0));
        EXPECT_EQ(cdr.firstSector, 0);
        EXPECT_EQ(cdr.xa.sampleCount, 2016);
        EXPECT_EQ(std::memcmp(cdr.xa.samples, m.out.data(), m.out.size() * 2), 0);
        EXPECT_EQ(cdr.xa.leftHistory[0], m.left[0]);
        EXPECT_EQ(cdr.xa.rightHistory[1], m.right[1]);
    }
}

TEST_F(XaHandOff, ARefusedSectorEndsTheStreamUntilTheNextRead) {
    place(FIRST, makeSector(0x08, 50));
    const std::vector<uint8_t> good = makeSector(MONO, 51);
    place(FIRST + 1, good);
    insert();
    startRead(FIRST);
    nextSector();
    EXPECT_EQ(cdr.firstSector, -1);
    EXPECT_EQ(cdr.xa.sampleRate, 0);
    nextSector();
    EXPECT_EQ(cdr.firstSector, -1) << "the good sector after it is not decoded";
    EXPECT_EQ(cdr.xa.sampleRate, 0);

    // A new read starts a new stream.
    startRead(FIRST + 1);
    nextSector();
    Model m;
    ASSERT_TRUE(m.sector(good.data(), true));
    EXPECT_EQ(cdr.firstSector, 0);
    EXPECT_EQ(cdr.xa.sampleRate, 37800);
    EXPECT_EQ(std::memcmp(cdr.xa.samples, m.out.data(), m.out.size() * 2), 0);
}

} // namespace
