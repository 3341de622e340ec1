// The reader on images the project's tools made: every storage gives the
// sectors of the raw image, and the edges of each are handled alike.
#include "cdr_test_support.h"

#include "core/machine_fixture.h"

using namespace cdrtest;

namespace {

struct Storage {
    const char *label, *file;
};
// All four files hold the same disc, so each must give back the raw sectors of disc.bin.
const Storage storages[] = {
    {"plain", "disc.bin"},
    {"CISO by cbin", "disc.cbn"},
    {"table, 6-byte entries", "disc.z"},
    {"table, 10-byte entries", "disc.znx"},
};

using CdrImages = ReaderTest;

TEST_F(CdrImages, EveryStorageGivesTheRawSectorsAndZerosOutsideThem) {
    const Bytes disc = readFile(image("disc.bin"));
    // Sector 75 is the first at 00:03:00, so the test needs more than 76 sectors to cross a
    // second.
    ASSERT_GT(disc.size(), 76 * CD_FRAMESIZE_RAW) << "the disc must span a second boundary";
    const uint32_t sectors = static_cast<uint32_t>(disc.size() / CD_FRAMESIZE_RAW);
    for (const Storage &s : storages) {
        SCOPED_TRACE(s.label);
        std::string path = image(s.file);
        ASSERT_EQ(openImage(path), 0);
        for (uint32_t n = 0; n < sectors; n++)
            ASSERT_EQ(readSector(n), slice(disc, n)) << "sector " << n;

        // The times of the first sectors, spelled out.
        EXPECT_EQ(readAt(0, 2, 0), slice(disc, 0));
        EXPECT_EQ(readAt(0, 2, 1), slice(disc, 1));
        // 0:3:0 is 75 frames after 0:2:0, so it reads sector 75.
        EXPECT_EQ(readAt(0, 3, 0), slice(disc, 75));
        const uint8_t header[4] = {0x00, 0x02, 0x00, 0x02}; // BCD time, mode 2
        readAt(0, 2, 0);
        // The header is the BCD time 00 02 00 followed by mode 2, so the buffer starts after the
        // sync bytes.
        EXPECT_EQ(0, std::memcmp(CDR_getBuffer(), header, 4)) << "the buffer starts at the header";

        LogCapture log;
        EXPECT_EQ(readSector(sectors), zeros) << "the sector after the last";
        EXPECT_EQ(readSector(sectors + 1000), zeros);
        // 0:0:0 and 0:1:74 fall before sector 0 at 0:2:0. 255:255:255 is not a valid time.
        EXPECT_EQ(readAt(0, 0, 0), zeros);
        EXPECT_EQ(readAt(0, 1, 74), zeros);
        EXPECT_EQ(readAt(255, 255, 255), zeros);
        const std::string text = log.text();
        EXPECT_NE(text.find("sector " + std::to_string(sectors) + " reads as zeros: past the end"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("reads as zeros: before 00:02:00"), std::string::npos) << text;
        CDR_close();
    }
}

TEST_F(CdrImages, CbinStoresTheNoiseAsIsAndTheRestCompressed) {
    const Bytes cbn = readFile(image("disc.cbn"));
    ASSERT_GE(cbn.size(), CISO_HEADER_SIZE);
    CisoHeader h;
    cisoHeaderLoad(cbn.data(), h);
    EXPECT_EQ(0, std::memcmp(h.magic, "CISO", 4));
    EXPECT_EQ(h.blockSize, CD_FRAMESIZE_RAW);
    EXPECT_EQ(h.align, 0);
    EXPECT_EQ(h.totalBytes, readFile(image("disc.bin")).size());
    const uint32_t blocks = static_cast<uint32_t>(h.totalBytes / CD_FRAMESIZE_RAW);
    int plain = 0, packed = 0;
    for (uint32_t i = 0; i < blocks; i++) {
        // Each word's CISO_PLAIN bit marks a raw block. The offset bits of the next word give
        // where the block ends, so a raw block must span exactly 2352 bytes and a deflated one
        // fewer.
        uint32_t e = le_load32(&cbn[CISO_HEADER_SIZE + 4 * i]);
        uint32_t next = le_load32(&cbn[CISO_HEADER_SIZE + 4 * (i + 1)]) & CISO_OFFSET;
        if (e & CISO_PLAIN) {
            plain++;
            EXPECT_EQ(next - (e & CISO_OFFSET), CD_FRAMESIZE_RAW) << "block " << i;
        } else {
            packed++;
            EXPECT_LT(next - e, CD_FRAMESIZE_RAW) << "block " << i;
        }
    }
    EXPECT_GE(plain, 20) << "the 20 sectors of noise cannot be deflated";
    EXPECT_GT(packed, 0);
    // The word after the last block is the end marker, and it must equal the file size.
    EXPECT_EQ(le_load32(&cbn[CISO_HEADER_SIZE + 4 * blocks]), cbn.size());
}

TEST_F(CdrImages, TheKindAndTheTableFollowTheNameInItsOwnCase) {
    const std::string dir = scratch();
    const Bytes disc = readFile(image("disc.bin"));
    struct Case {
        const char *from, *name, *table; // table: the side table's own name, or null
        long opens;
    } cases[] = {
        {"disc.z", "DISC.Z", "DISC.Z.table", 0},
        {"disc.znx", "DISC.ZNX", "DISC.ZNX.table", 0},
        {"disc.znx", "Disc.Znx", "Disc.Znx.table", 0},
        {"disc.cbn", "disc.cso", nullptr, 0},
        {"disc.cbn", "DISC.CBN", nullptr, 0},
        {"disc.z", "OTHER.Z", "OTHER.z.table", -1}, // the table in another case
        {"disc.z", "NOTABLE.z", nullptr, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(image(c.from), dir + "/" + c.name);
        // A CISO image has no side table, so none is copied.
        if (c.table) fs::copy_file(image(c.from) + ".table", dir + "/" + c.table);
        std::string path = dir + "/" + c.name;
        std::string screen = captureMessages([&] { EXPECT_EQ(openImage(path), c.opens); });
        EXPECT_EQ(screen, "") << "a missing side table fails quietly";
        if (c.opens == 0) {
            // Sectors 17 and 89 fall on either side of the second boundary at sector 75.
            EXPECT_EQ(readSector(17), slice(disc, 17));
            EXPECT_EQ(readSector(89), slice(disc, 89));
        }
        CDR_close();
    }
    fs::remove_all(dir);
}

TEST_F(CdrImages, ARepeatedReadComesFromTheCache) {
    const std::string dir = scratch();
    std::string path = dir + "/disc.bin";
    fs::copy_file(image("disc.bin"), path);
    const Bytes disc = readFile(path);
    ASSERT_EQ(openImage(path), 0);
    EXPECT_EQ(readSector(5), slice(disc, 5));

    // Sector 5 is overwritten on disk after it was read once, so a later read shows whether the
    // file was read again.
    FILE *f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const Bytes changed(CD_FRAMESIZE_RAW, 0xaa);
    std::fseek(f, 5 * CD_FRAMESIZE_RAW, SEEK_SET);
    std::fwrite(changed.data(), 1, changed.size(), f);
    std::fclose(f);

    EXPECT_EQ(readSector(5), slice(disc, 5)) << "the same time again: the file is not read";
    EXPECT_EQ(readSector(6), slice(disc, 6));
    // The one cached sector is keyed by the last time read. Reading 6 evicts 5, so 5 comes from
    // the changed file.
    EXPECT_EQ(readSector(5), changed) << "another sector in between: read anew";

    // Opening again only empties the cache; the open image stays.
    std::string other = image("disc.cbn");
    EXPECT_EQ(openImage(other), 0);
    EXPECT_EQ(readSector(6), slice(disc, 6));
    fs::remove_all(dir);
}

TEST_F(CdrImages, OpenCloseAndTheFixedAnswers) {
    EXPECT_EQ(CDR_init(), 0);
    // Closing with nothing open still returns 0.
    EXPECT_EQ(CDR_close(), 0) << "closing with nothing open";
    std::string missing = "/nonexistent/game.bin";
    std::string screen = captureMessages([&] { EXPECT_EQ(openImage(missing), -1); });
    EXPECT_EQ(screen, "Error loading /nonexistent/game.bin\n");
    std::string missingCiso = "/nonexistent/game.cbn";
    screen = captureMessages([&] { EXPECT_EQ(openImage(missingCiso), -1); });
    // A missing plain image prints an error, but a missing CISO image prints nothing.
    EXPECT_EQ(screen, "") << "a CISO image that cannot be opened fails quietly";

    std::string path = image("disc.bin");
    ASSERT_EQ(openImage(path), 0);
    readSector(16);
    EXPECT_EQ(CDR_close(), 0);
    EXPECT_EQ(CDR_close(), 0);
    // A second close is harmless, and reads after it give zeros.
    EXPECT_EQ(readSector(16), zeros) << "no image open";

    // No image chosen: an empty drive that reads zeros.
    packfile = nullptr;
    EXPECT_EQ(CDR_open(), 0);
    EXPECT_EQ(readSector(16), zeros);

    uint8_t tn[2] = {};
    // An empty drive reports tracks 1 to 1.
    EXPECT_EQ(CDR_getTN(tn), 0);
    EXPECT_EQ(tn[0], 1);
    EXPECT_EQ(tn[1], 1);
    // Every track number, even ones past the last track, reports 00:02:00.
    for (int track = 0; track < 256; track++) {
        uint8_t td[3] = {9, 9, 9};
        EXPECT_EQ(CDR_getTD(static_cast<uint8_t>(track), td), 0);
        EXPECT_EQ(td[0], 0);
        EXPECT_EQ(td[1], 2);
        EXPECT_EQ(td[2], 0);
    }
    CdrStat stat = {0x1234, 0x10};
    EXPECT_EQ(CDR_getStatus(&stat), 0);
    EXPECT_EQ(stat.Status, 0u);
    EXPECT_EQ(stat.Type, 0x1234u) << "only the status word is written";
    const uint8_t t[3] = {0, 2, 0};
    EXPECT_EQ(CDR_play(t), 0);
    EXPECT_EQ(CDR_stop(), 0);
    EXPECT_EQ(CDR_shutdown(), 0);
}

} // namespace
