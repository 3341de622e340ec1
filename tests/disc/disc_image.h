// Small raw disc images built in memory for the controller's and the boot
// loader's tests: a volume descriptor, directories and files laid out by
// sector number, written to a scratch file and opened as the disc.
#pragma once
#include "core/le.h"
#include "disc/cdr.h"
#include "disc/disc_format.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace disctest {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t SUB_DATA = 0x08, SUB_AUDIO = 0x04, SUB_EOF = 0x80;

inline uint8_t bcd(uint32_t v) {
    return static_cast<uint8_t>((v / 10) << 4 | v % 10);
}

// Binary disc time of sector lba.
struct Time {
    uint8_t m, s, f;
};
inline Time timeOf(uint32_t lba) {
    const uint32_t t = lba + CD_LEAD_IN;
    return {static_cast<uint8_t>(t / 4500), static_cast<uint8_t>(t / 75 % 60),
            static_cast<uint8_t>(t % 75)};
}

struct Entry {
    std::string name; // as stored, e.g. "PSX.EXE;1"
    uint32_t lba;
    uint32_t size;
    bool directory = false;
};

struct DiscImage {
    Bytes raw; // 2352-byte sectors from 00:02:00

    // Sector lba, created (with sync, header and a data subheader) as needed.
    uint8_t *sector(uint32_t lba) {
        if (raw.size() < (lba + 1) * CD_FRAMESIZE_RAW) {
            const uint32_t first = static_cast<uint32_t>(raw.size() / CD_FRAMESIZE_RAW);
            raw.resize((lba + 1) * CD_FRAMESIZE_RAW);
            for (uint32_t n = first; n <= lba; n++) {
                uint8_t *s = raw.data() + n * CD_FRAMESIZE_RAW;
                std::memcpy(s, CD_SYNC, sizeof CD_SYNC);
                const Time t = timeOf(n);
                const uint8_t header[8] = {bcd(t.m), bcd(t.s), bcd(t.f), 2, 0, 0, SUB_DATA, 0};
                std::memcpy(s + 12, header, 8);
                std::memcpy(s + 20, header + 4, 4);
            }
        }
        return raw.data() + lba * CD_FRAMESIZE_RAW;
    }
    // The 2048 bytes of user data of sector lba.
    uint8_t *user(uint32_t lba) { return sector(lba) + 24; }
    // Subheader: file, channel, submode (both copies).
    void subheader(uint32_t lba, uint8_t file, uint8_t channel, uint8_t submode) {
        uint8_t *s = sector(lba);
        s[16] = s[20] = file;
        s[17] = s[21] = channel;
        s[18] = s[22] = submode;
    }

    // The primary volume descriptor at sector 16.
    void volume(uint32_t rootLba, const char *label = "VIREO_TEST ") {
        uint8_t *d = user(16);
        d[0] = 1;
        std::memcpy(d + 1, "CD001", 5);
        std::memset(d + 40, ' ', 32);
        std::memcpy(d + 40, label, std::strlen(label));
        le_store32(d + 158, rootLba);
    }

    // A directory at lba: "." and "..", then the entries.
    void directory(uint32_t lba, uint32_t parent, const std::vector<Entry> &entries) {
        std::vector<Entry> all = {{std::string(1, '\0'), lba, 2048, true},
                                  {std::string(1, '\1'), parent, 2048, true}};
        all.insert(all.end(), entries.begin(), entries.end());
        user(lba + 1); // the walk reads two sectors
        uint8_t *d = user(lba);
        size_t at = 0;
        for (const Entry &e : all) {
            const size_t length = (33 + e.name.size() + 1) & ~size_t{1};
            uint8_t *r = d + at;
            r[0] = static_cast<uint8_t>(length);
            le_store32(r + 2, e.lba);
            le_store32(r + 10, e.size);
            r[25] = e.directory ? 0x02 : 0x00;
            r[32] = static_cast<uint8_t>(e.name.size());
            std::memcpy(r + 33, e.name.data(), e.name.size());
            at += length;
        }
    }

    // A file's bytes from sector lba on; the last sector ends the file.
    void file(uint32_t lba, const Bytes &bytes) {
        for (size_t at = 0; at < bytes.size() || at == 0; at += 2048) {
            const size_t n = std::min<size_t>(2048, bytes.size() - at);
            uint8_t *d = user(lba + static_cast<uint32_t>(at / 2048));
            std::memcpy(d, bytes.data() + at, n);
            if (at + 2048 >= bytes.size())
                subheader(lba + static_cast<uint32_t>(at / 2048), 0, 0, SUB_DATA | SUB_EOF);
        }
    }
    void text(uint32_t lba, const std::string &s) { file(lba, Bytes(s.begin(), s.end())); }
};

// A PS-X EXE: header sector, then text of tSize bytes (or the given bytes).
inline Bytes executable(uint32_t pc0, uint32_t gp0, uint32_t tAddr, uint32_t tSize, uint32_t sAddr,
                        const Bytes &text) {
    Bytes exe(2048 + text.size());
    std::memcpy(exe.data(), "PS-X EXE", 8);
    le_store32(exe.data() + 16, pc0);
    le_store32(exe.data() + 20, gp0);
    le_store32(exe.data() + 24, tAddr);
    le_store32(exe.data() + 28, tSize);
    le_store32(exe.data() + 48, sAddr);
    std::copy(text.begin(), text.end(), exe.begin() + 2048);
    return exe;
}

// Writes the image to a scratch file of the running test and opens it as
// the disc; the file goes when the object does.
struct OpenDisc {
    std::string path;
    explicit OpenDisc(const DiscImage &disc) {
        const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
        path = (std::filesystem::temp_directory_path() /
                ("vireo-disc-" + std::to_string(getpid()) + "-" + t->name() + ".bin"))
                   .string();
        FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr) << path;
        if (!f) return;
        std::fwrite(disc.raw.data(), 1, disc.raw.size(), f);
        std::fclose(f);
        CDR_close();
        packfile = path.data();
        EXPECT_EQ(CDR_open(), 0);
    }
    ~OpenDisc() {
        CDR_close();
        packfile = nullptr;
        std::filesystem::remove(path);
    }
    OpenDisc(const OpenDisc &) = delete;
    OpenDisc &operator=(const OpenDisc &) = delete;
};

} // namespace disctest
