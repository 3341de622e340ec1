// Random bytes through the open and read paths of every storage: whatever
// the image holds, the reader neither crashes nor touches memory outside its
// buffers (the sanitizer build checks the latter), and every read answers.
#include "cdr_test_support.h"

#include <random>

using namespace cdrtest;

namespace {

using Rng = std::mt19937;

Bytes randomBytes(Rng &rng, size_t n) {
    Bytes b(n);
    for (uint8_t &v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

// Index words and table offsets that mostly land inside the file, so the
// reads get past the first checks.
uint32_t nearbyOffset(Rng &rng, size_t fileSize) {
    switch (rng() % 4) {
    case 0: return static_cast<uint32_t>(rng());
    case 1: return static_cast<uint32_t>(rng() % (fileSize + 64)) | CISO_PLAIN;
    default: return static_cast<uint32_t>(rng() % (fileSize + 64));
    }
}

// Reads sectors near the start, around the end and at random times.
void readAround(Rng &rng, uint32_t sectors) {
    for (int i = 0; i < 24; i++) {
        uint8_t t[3];
        if (i < 8) {
            timeOf(rng() % (sectors + 3), t);
        } else {
            t[0] = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : rng() % 2);
            t[1] = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : rng() % 60);
            t[2] = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : rng() % 75);
        }
        ASSERT_EQ(CDR_readTrack(t), 0);
        volatile uint8_t sink = 0;
        const uint8_t *b = CDR_getBuffer() - 12;
        for (size_t k = 0; k < CD_FRAMESIZE_RAW; k++)
            sink = sink + b[k];
    }
}

using CdrRandom = ReaderTest;

TEST_F(CdrRandom, RandomCisoImagesNeverCrashTheReader) {
    const std::string dir = scratch();
    Rng rng(7);
    for (int round = 0; round < 150; round++) {
        const uint32_t blocks = rng() % 8;
        const size_t payload = rng() % (3 * CD_FRAMESIZE_RAW);
        Bytes img(CISO_HEADER_SIZE);
        CisoHeader h{{'C', 'I', 'S', 'O'},
                     CISO_HEADER_SIZE,
                     blocks * CD_FRAMESIZE_RAW + rng() % CD_FRAMESIZE_RAW,
                     CD_FRAMESIZE_RAW,
                     1,
                     0};
        if (rng() % 8 == 0) h.totalBytes = rng(); // a count the file cannot hold, mostly
        cisoHeaderStore(h, img.data());
        const size_t fileSize = CISO_HEADER_SIZE + 4 * (blocks + 1) + payload;
        for (uint32_t i = 0; i <= blocks; i++) {
            uint8_t w[4];
            le_store32(w, nearbyOffset(rng, fileSize));
            img.insert(img.end(), w, w + 4);
        }
        Bytes data = randomBytes(rng, payload);
        img.insert(img.end(), data.begin(), data.end());
        if (rng() % 6 == 0) img.resize(rng() % img.size()); // cut anywhere, header included

        std::string path = dir + (round % 2 ? "/r.cbn" : "/r.cso");
        writeFile(path, img);
        if (openImage(path) == 0) readAround(rng, blocks);
        EXPECT_EQ(CDR_close(), 0);
    }
    fs::remove_all(dir);
}

TEST_F(CdrRandom, RandomTablesAndImagesNeverCrashTheReader) {
    const std::string dir = scratch();
    Rng rng(11);
    for (int round = 0; round < 150; round++) {
        const bool znx = round % 2;
        const size_t entry = znx ? ZTABLE_ENTRY_ZNX : ZTABLE_ENTRY_Z;
        const size_t imageSize = rng() % 6000;
        const size_t entries = rng() % 10;
        Bytes table = randomBytes(rng, entries * entry + rng() % entry);
        for (size_t i = 0; i + entry <= table.size(); i += entry) {
            le_store32(&table[i], nearbyOffset(rng, imageSize) & CISO_OFFSET);
            if (rng() % 2) le_store16(&table[i + 4], static_cast<uint16_t>(rng() % 3000));
        }
        // Some sectors are real zlib streams, so decompression runs too.
        Bytes img = randomBytes(rng, imageSize);
        if (imageSize > 64 && rng() % 2) {
            img[0] = 0x78;
            img[1] = 0xda;
        }
        std::string path = dir + (znx ? "/r.znx" : "/r.z");
        writeFile(path, img);
        writeFile(path + ".table", table);
        if (openImage(path) == 0) readAround(rng, static_cast<uint32_t>(entries));
        EXPECT_EQ(CDR_close(), 0);
    }
    fs::remove_all(dir);
}

TEST_F(CdrRandom, DamagedToolImagesNeverCrashTheReader) {
    const std::string dir = scratch();
    Rng rng(13);
    const char *sources[] = {"disc.cbn", "disc.z", "disc.znx", "disc.bin"};
    for (int round = 0; round < 40; round++) {
        const char *from = sources[round % 4];
        Bytes img = readFile(image(from)), table = readFile(image(from) + std::string(".table"));
        ASSERT_FALSE(img.empty());
        // Flip bytes, mostly near the start where the header and index are.
        for (int k = 0; k < 16; k++) {
            size_t at = rng() % 2 ? rng() % std::min<size_t>(img.size(), 512) : rng() % img.size();
            img[at] = static_cast<uint8_t>(rng());
            if (!table.empty()) table[rng() % table.size()] = static_cast<uint8_t>(rng());
        }
        if (rng() % 4 == 0) img.resize(rng() % img.size());
        std::string path = dir + "/" + from;
        writeFile(path, img);
        if (!table.empty()) writeFile(path + ".table", table);
        if (openImage(path) == 0) readAround(rng, 92);
        EXPECT_EQ(CDR_close(), 0);
    }
    fs::remove_all(dir);
}

} // namespace
