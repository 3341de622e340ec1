// Shared pieces of the disc reader's tests: the images the tools made, files
// in a scratch folder, opening an image by name, reading a sector by its
// number, and capture of the debug log.
#pragma once
#include "disc/cdr.h"
#include "disc/disc_format.h"
#include "shell/gp2x.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace cdrtest {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// in compressed in one go by zlib at level, with windowBits as deflateInit2
// takes them (-15 raw deflate, 16 + 15 gzip).
inline Bytes deflateStream(const Bytes &in, int level, int windowBits) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, in.size()) + 64);
    z.next_in = const_cast<uint8_t *>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The images made at build time (tests/disc/make_images.cmake), in the
// tests' working folder.
inline std::string image(const char *name) {
    return std::string("disc-images/") + name;
}

inline Bytes readFile(const std::string &path) {
    Bytes out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

inline void writeFile(const std::string &path, const Bytes &data) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// A scratch folder of its own for each test, removed afterwards.
inline std::string scratch() {
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir =
        fs::temp_directory_path() / ("vireo-cdr-" + std::to_string(getpid()) + "-" + t->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// Disc time of absolute sector n (binary minute, second, frame).
inline void timeOf(uint32_t n, uint8_t t[3]) {
    uint32_t p = n + CD_LEAD_IN;
    t[0] = static_cast<uint8_t>(p / 4500);
    t[1] = static_cast<uint8_t>(p / 75 % 60);
    t[2] = static_cast<uint8_t>(p % 75);
}

// Opens path as the disc image, the way the menu does.
inline long openImage(std::string &path) {
    packfile = path.data();
    return CDR_open();
}

// The raw 2352-byte sector at the given time, as the reader gives it.
inline Bytes readAt(uint8_t m, uint8_t s, uint8_t f) {
    const uint8_t t[3] = {m, s, f};
    EXPECT_EQ(CDR_readTrack(t), 0);
    const uint8_t *raw = CDR_getBuffer() - 12;
    return Bytes(raw, raw + CD_FRAMESIZE_RAW);
}

inline Bytes readSector(uint32_t n) {
    uint8_t t[3];
    timeOf(n, t);
    return readAt(t[0], t[1], t[2]);
}

inline Bytes slice(const Bytes &disc, uint32_t n) {
    return Bytes(disc.begin() + n * CD_FRAMESIZE_RAW, disc.begin() + (n + 1) * CD_FRAMESIZE_RAW);
}

inline const Bytes zeros(CD_FRAMESIZE_RAW, 0);

// Collects what the debug log gets while it lives.
struct LogCapture {
    FILE *saved = fdbg;
    LogCapture() { fdbg = std::tmpfile(); }
    ~LogCapture() {
        std::fclose(fdbg);
        fdbg = saved;
    }
    std::string text() {
        std::fflush(fdbg);
        std::rewind(fdbg);
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, fdbg)) > 0)
            out.append(buf, n);
        std::fseek(fdbg, 0, SEEK_END);
        return out;
    }
};

// Closes the reader after every test.
struct ReaderTest : testing::Test {
    void TearDown() override {
        CDR_close();
        packfile = nullptr;
    }
};

} // namespace cdrtest
