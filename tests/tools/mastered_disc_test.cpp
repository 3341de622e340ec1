// The disc mastering tool's raw sectors, checked against the CD-ROM sector
// definition with a computation of its own: the EDC as a bitwise CRC with
// the generator polynomial given in factored form, and the ECC by the parity
// check equations of the P and Q code words, which every valid sector
// satisfies. The image is the test disc made at build time.
#include "disc/disc_format.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readDisc() {
    Bytes out;
    FILE *f = std::fopen("disc-images/disc.bin", "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// EDC: CRC of bytes 16..2071 (subheader and data), generator
// (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), low-order bit first, start 0.
uint32_t edcBitwise(const uint8_t *p, size_t n) {
    const uint64_t a = (1ull << 16) | (1ull << 15) | (1ull << 2) | 1;
    const uint64_t b = (1ull << 16) | (1ull << 2) | (1ull << 1) | 1;
    uint64_t g = 0; // carry-less product a * b
    for (int i = 0; i < 17; i++)
        if (b >> i & 1) g ^= a << i;
    uint32_t reflected = 0; // x^k of the product (k < 32) becomes bit 31 - k
    for (int k = 0; k < 32; k++)
        if (g >> k & 1) reflected |= 1u << (31 - k);
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; bit++)
            crc = crc & 1 ? crc >> 1 ^ reflected : crc >> 1;
    }
    return crc;
}

// GF(2^8) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1.
uint8_t gfMul(uint8_t x, uint8_t y) {
    uint8_t r = 0;
    while (y) {
        if (y & 1) r ^= x;
        x = static_cast<uint8_t>(x << 1 ^ (x & 0x80 ? 0x1d : 0));
        y >>= 1;
    }
    return r;
}

// True when the n symbols form a code word: their sum is 0 and so is the sum
// of symbol i times alpha^(n-1-i), alpha = x.
bool codeWord(const std::vector<uint8_t> &v) {
    uint8_t s0 = 0, s1 = 0;
    for (uint8_t c : v) {
        s0 ^= c;
        s1 = static_cast<uint8_t>(gfMul(s1, 2) ^ c); // Horner's rule
    }
    return s0 == 0 && s1 == 0;
}

// The 2340 bytes from the header on (header taken as zeros in Mode 2) are
// 1170 16-bit words in two byte planes. P code words: for each plane and
// column n < 43, the words n + 43m, m < 26 (rows 24 and 25 the parity).
// Q code words: for each plane and diagonal n < 26, the words
// (44m + 43n) mod 1118 for m < 43, then words 1118 + n and 1144 + n.
bool eccValid(const uint8_t *sector) {
    uint8_t area[2340];
    std::memcpy(area, sector + 12, sizeof area);
    std::memset(area, 0, 4);
    for (int plane = 0; plane < 2; plane++) {
        for (int n = 0; n < 43; n++) {
            std::vector<uint8_t> v;
            for (int m = 0; m < 26; m++)
                v.push_back(area[2 * (n + 43 * m) + plane]);
            if (!codeWord(v)) return false;
        }
        for (int n = 0; n < 26; n++) {
            std::vector<uint8_t> v;
            for (int m = 0; m < 43; m++)
                v.push_back(area[2 * ((44 * m + 43 * n) % 1118) + plane]);
            v.push_back(area[2 * (1118 + n) + plane]);
            v.push_back(area[2 * (1144 + n) + plane]);
            if (!codeWord(v)) return false;
        }
    }
    return true;
}

uint8_t bcd(uint32_t v) {
    return static_cast<uint8_t>(v / 10 * 16 + v % 10);
}

// Extent (first sector, length in bytes) of a file in the root directory.
bool findInRoot(const Bytes &disc, const char *name, uint32_t &lba, uint32_t &size) {
    const uint8_t *pvd = &disc[16 * CD_FRAMESIZE_RAW + 24];
    uint32_t root = le_load32(pvd + 156 + 2);
    if ((root + 1) * CD_FRAMESIZE_RAW > disc.size()) return false;
    const uint8_t *dir = &disc[root * CD_FRAMESIZE_RAW + 24];
    for (size_t at = 0; at + 33 < CD_DATA_SIZE && dir[at];) {
        const uint8_t *r = dir + at;
        if (r[32] == std::strlen(name) && !std::memcmp(r + 33, name, r[32])) {
            lba = le_load32(r + 2);
            size = le_load32(r + 10);
            return true;
        }
        at += r[0];
    }
    return false;
}

TEST(MasteredDisc, EverySectorHasSyncHeaderSubheaderEdcAndEcc) {
    const Bytes disc = readDisc();
    ASSERT_FALSE(disc.empty()) << "disc-images/disc.bin is made at build time";
    ASSERT_EQ(disc.size() % CD_FRAMESIZE_RAW, 0u);
    for (uint32_t n = 0; n < disc.size() / CD_FRAMESIZE_RAW; n++) {
        SCOPED_TRACE("sector " + std::to_string(n));
        const uint8_t *s = &disc[n * CD_FRAMESIZE_RAW];
        ASSERT_EQ(0, std::memcmp(s, CD_SYNC, sizeof CD_SYNC));
        const uint32_t t = n + 150;
        const uint8_t header[4] = {bcd(t / 4500), bcd(t / 75 % 60), bcd(t % 75), 2};
        ASSERT_EQ(0, std::memcmp(s + 12, header, 4));
        ASSERT_EQ(0, std::memcmp(s + 16, s + 20, 4)) << "the subheader is written twice";
        ASSERT_EQ(s[16], 0);        // file
        ASSERT_EQ(s[17], 0);        // channel
        ASSERT_TRUE(s[18] & 0x08);  // submode: data
        ASSERT_FALSE(s[18] & 0x20); // Form 1
        ASSERT_EQ(le_load32(s + 2072), edcBitwise(s + 16, 2056));
        ASSERT_TRUE(eccValid(s));
    }
}

TEST(MasteredDisc, TheChecksNoticeADamagedByte) {
    Bytes disc = readDisc();
    ASSERT_GT(disc.size(), 20 * CD_FRAMESIZE_RAW);
    uint8_t *s = &disc[18 * CD_FRAMESIZE_RAW];
    for (size_t at : {size_t(16), size_t(24), size_t(1000), size_t(2071)}) {
        s[at] ^= 0x40;
        EXPECT_NE(le_load32(s + 2072), edcBitwise(s + 16, 2056)) << at;
        EXPECT_FALSE(eccValid(s)) << at;
        s[at] ^= 0x40;
    }
    s[2300] ^= 1; // a parity byte itself
    EXPECT_FALSE(eccValid(s));
    EXPECT_EQ(edcBitwise(Bytes(2056, 0).data(), 2056), 0u);
}

TEST(MasteredDisc, EndOfFileFlagsMarkTheLastSectorOfEachExtent) {
    const Bytes disc = readDisc();
    ASSERT_FALSE(disc.empty());
    auto submode = [&](uint32_t n) { return disc[n * CD_FRAMESIZE_RAW + 18]; };
    uint32_t lba = 0, size = 0;
    ASSERT_TRUE(findInRoot(disc, "TEXT.TXT;1", lba, size));
    const uint32_t last = lba + (size - 1) / CD_DATA_SIZE;
    ASSERT_GT(last, lba + 10) << "a file of many sectors";
    EXPECT_EQ(submode(lba), 0x08);
    EXPECT_EQ(submode(last - 1), 0x08);
    EXPECT_EQ(submode(last), 0x89);
    ASSERT_TRUE(findInRoot(disc, "SYSTEM.CNF;1", lba, size));
    EXPECT_EQ(submode(lba), 0x89) << "a one-sector file";
    EXPECT_EQ(submode(16), 0x09) << "the primary volume descriptor";
    EXPECT_EQ(submode(17), 0x89) << "the descriptor set terminator";
    const uint8_t *pvd = &disc[16 * CD_FRAMESIZE_RAW + 24];
    EXPECT_EQ(submode(le_load32(pvd + 156 + 2)), 0x89) << "the one-sector root directory";
    EXPECT_EQ(0, std::memcmp(pvd + 40, "VIREO_TEST", 10)) << "the volume label";
}

} // namespace
