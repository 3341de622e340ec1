// Memory cards through the serial port and their files: sector reads and
// writes, file offsets behind headers, sectors beyond the card, saves that
// fail, and card files of every size.
#include "sio_fixture.h"

#include <sys/stat.h>

namespace {

using SioCard = SioTest;

// Joins the byte lists in order, to build expected reply streams.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Sectors are 128 bytes, so sector 3 starts at byte 384 of the card image.
Bytes cardSector(const uint8_t *card, uint32_t sector) {
    return Bytes(card + sector * 128, card + sector * 128 + 128);
}

TEST_F(SioCard, ReadSectorReply) {
    Bytes data1(128, 0x00); // checksum 0x00 ^ 0x12 ^ 0x5a ^ 0x01 = 0x49
    data1[0] = 0x5a;
    data1[127] = 0x01;
    Bytes data2(128); // 0..127 xor to 0: checksum 0x03 ^ 0x45 = 0x46
    for (int i = 0; i < 128; i++)
        data2[i] = static_cast<uint8_t>(i);
    std::memcpy(Mcd1Data + 0x12 * 128, data1.data(), 128);
    std::memcpy(Mcd2Data + 0x345 * 128, data2.data(), 128);

    struct {
        uint16_t ctrl, sector;
        // A read reply has 10 bytes before the data, then 128 data bytes, then the checksum and
        // 0x47, 140 bytes in all; bytes 8 and 9 give the sector's high and low bytes.
        Bytes replies;
    } cases[] = {
        {CTRL_PORT1, 0x0012,
         concat(
             {{0x00, 0x00, 0x5a, 0x5d, 0x00, 0x00, 0x5c, 0x5d, 0x00, 0x12}, data1, {0x49, 0x47}})},
        {CTRL_PORT2, 0x0345,
         concat(
             {{0x00, 0x00, 0x5a, 0x5d, 0x00, 0x03, 0x5c, 0x5d, 0x03, 0x45}, data2, {0x46, 0x47}})},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.sector);
        std::vector<bool> acks;
        EXPECT_EQ(exchange(c.ctrl, cardRead(c.sector), &acks), c.replies);
        EXPECT_EQ(acks, std::vector<bool>(140, true)) << "every card byte is acknowledged";
        // A finished exchange leaves sio.mcdst at 0 and bit 1 of StatReg clear.
        EXPECT_EQ(sio.mcdst, 0);
        EXPECT_EQ(StatReg & 0x0002, 0);
    }
}

TEST_F(SioCard, WriteSectorLandsAtItsFileOffset) {
    // The header follows from the file size: 131136 is 131072 + 64 and 134976 is 131072 + 3904, so
    // sector 3 sits at header + 384, for example 64 + 384 = 448; other sizes are read from offset
    // 0.
    struct {
        const char *name;
        uint16_t ctrl;
        size_t fileSize;
        uint32_t header;  // where the image starts in the file
        size_t sector3;   // file offset of sector 3
        size_t sizeAfter; // the file's size after the write
    } cases[] = {
        {"plain", CTRL_PORT1, 131072, 0, 384, 131072},
        {"64-byte header", CTRL_PORT1, 131136, 64, 448, 131136},
        {"3904-byte header", CTRL_PORT2, 134976, 3904, 4288, 134976},
        {"larger, read from 0", CTRL_PORT1, 140000, 0, 384, 140000},
        {"short", CTRL_PORT2, 1000, 0, 384, 1000},
        {"shorter than the sector", CTRL_PORT1, 200, 0, 384, 512},
    };
    const Bytes data = pattern(128, 0x90);
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool port1 = c.ctrl == CTRL_PORT1;
        char *path = port1 ? Config.mcd1Path : Config.mcd2Path;
        uint8_t *card = port1 ? Mcd1Data : Mcd2Data;
        const Bytes file = pattern(c.fileSize, 0x11);
        writeFile(path, file);
        LoadMcd(port1 ? 1 : 2, path);

        Bytes image(131072, 0x00);
        // The card gets at most 131072 bytes from the header on, and a short file leaves the rest
        // of the image zero.
        std::copy(file.begin() + c.header,
                  file.begin() + std::min(c.fileSize, size_t(c.header) + 131072), image.begin());
        ASSERT_EQ(Bytes(card, card + 131072), image);

        const Bytes replies = exchange(c.ctrl, cardWrite(3, data));
        // A write reply is 7 bytes of command and address, the echoed data, then 0x5c, 0x5d and
        // the end byte 0x47.
        EXPECT_EQ(replies,
                  concat({{0x00, 0x00, 0x5a, 0x5d, 0x00, 0x00, 0x03}, data, {0x5c, 0x5d, 0x47}}));
        EXPECT_EQ(cardSector(card, 3), data);

        Bytes expected = file;
        // A 200-byte file grows to 512, the end of sector 3 (384 + 128), with zeros in between; a
        // 1000-byte file already covers sector 3 and keeps its size.
        expected.resize(std::max(c.sizeAfter, file.size()), 0x00);
        std::copy(data.begin(), data.end(), expected.begin() + c.sector3);
        EXPECT_EQ(readFile(path), expected);
        EXPECT_EQ(readFile(path).size(), c.sizeAfter);
    }
}

TEST_F(SioCard, SectorsBeyondTheCardEndWithTheErrorByte) {
    const Bytes file1 = pattern(131072, 0x21), file2 = pattern(131072, 0x43);
    writeFile(Config.mcd1Path, file1);
    writeFile(Config.mcd2Path, file2);
    LoadMcds(Config.mcd1Path, Config.mcd2Path);
    const Bytes data = pattern(128, 0x05);
    const Bytes zeros(128, 0x00);

    // Sector 0x0400 is 131072 / 128, the first one past the card. Out-of-range reads send 128 zero
    // bytes, the checksum of the sector bytes (0x04 ^ 0x00 = 0x04, 0xff ^ 0xff = 0) and 0xff,
    // while writes end in 0xff. ctrl 0x2000 selects neither port, so even sector 3 is refused.
    struct {
        const char *name;
        uint16_t ctrl;
        Bytes out, replies;
    } cases[] = {
        {"read 0x0400", CTRL_PORT1, cardRead(0x0400),
         concat(
             {{0x00, 0x00, 0x5a, 0x5d, 0x00, 0x04, 0x5c, 0x5d, 0x04, 0x00}, zeros, {0x04, 0xff}})},
        {"read 0xffff", CTRL_PORT2, cardRead(0xffff),
         concat(
             {{0x00, 0x00, 0x5a, 0x5d, 0x00, 0xff, 0x5c, 0x5d, 0xff, 0xff}, zeros, {0x00, 0xff}})},
        {"write 0x0400", CTRL_PORT1, cardWrite(0x0400, data),
         concat({{0x00, 0x00, 0x5a, 0x5d, 0x00, 0x04, 0x00}, data, {0x5c, 0x5d, 0xff}})},
        {"write 0x2403", CTRL_PORT2, cardWrite(0x2403, data),
         concat({{0x00, 0x00, 0x5a, 0x5d, 0x00, 0x24, 0x03}, data, {0x5c, 0x5d, 0xff}})},
        {"write, no port selected", 0x2000, cardWrite(3, data),
         concat({{0x00, 0x00, 0x5a, 0x5d, 0x00, 0x00, 0x03}, data, {0x5c, 0x5d, 0xff}})},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(c.ctrl, c.out), c.replies);
        EXPECT_EQ(sio.mcdst, 0);
        // In every case, neither card image nor either file may change.
        EXPECT_EQ(Bytes(Mcd1Data, Mcd1Data + 131072), file1) << "nothing written";
        EXPECT_EQ(Bytes(Mcd2Data, Mcd2Data + 131072), file2);
        EXPECT_EQ(readFile(Config.mcd1Path), file1);
        EXPECT_EQ(readFile(Config.mcd2Path), file2);
    }
}

TEST_F(SioCard, UnknownCommandEndsTheExchange) {
    // An unknown command byte after 0x81 gets 0x00 replies and sets sio.mcdst back to 0.
    EXPECT_EQ(exchange(CTRL_PORT1, {0x81, 0x53}), Bytes({0x00, 0x00}));
    EXPECT_EQ(sio.mcdst, 0);
}

TEST_F(SioCard, FailedSavesAreReportedAndWrittenByTheNextSave) {
    const std::string path = Config.mcd1Path, away = dir + "/away.mcr";
    // 131136 bytes means a 64-byte header, so sector n sits at 64 + n * 128 in the file.
    const Bytes file = pattern(131136, 0x33);
    writeFile(path, file);
    LoadMcd(1, Config.mcd1Path);
    const Bytes dataA = pattern(128, 0xa0), dataB = pattern(128, 0xb0);

    // The file is gone while sector 3 is written: the card keeps the data.
    ASSERT_EQ(std::rename(path.c_str(), away.c_str()), 0);
    std::string msg = captureMessages([&] { exchange(CTRL_PORT1, cardWrite(3, dataA)); });
    EXPECT_NE(msg.find("Failed saving MemCard " + path), std::string::npos) << msg;
    EXPECT_EQ(cardSector(Mcd1Data, 3), dataA);
    // The renamed file is untouched by the failed save.
    EXPECT_EQ(readFile(away), file);

    // Back again: the next write saves its sector and the one that failed.
    ASSERT_EQ(std::rename(away.c_str(), path.c_str()), 0);
    msg = captureMessages([&] { exchange(CTRL_PORT1, cardWrite(5, dataB)); });
    EXPECT_EQ(msg, "");
    // The pending sector 3 and the new sector 5 both reach the file.
    Bytes expected = file;
    std::copy(dataA.begin(), dataA.end(), expected.begin() + 64 + 3 * 128);
    std::copy(dataB.begin(), dataB.end(), expected.begin() + 64 + 5 * 128);
    EXPECT_EQ(readFile(path), expected);

    // Nothing is left over for the save after that.
    const Bytes after = readFile(path);
    // The card matches the file here, so any change from this save could only come from a sector
    // still pending.
    EXPECT_EQ(SaveMcd(path.c_str(), Mcd1Data, 7 * 128, 128), 0);
    EXPECT_EQ(readFile(path), after) << "sector 7 held what the file had";
}

TEST_F(SioCard, SaveThatCannotBeWrittenIsReportedAndKept) {
    // /dev/full opens and reads as zeros, and refuses every write.
    if (access("/dev/full", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    char path[256] = "/dev/full";
    std::memset(Mcd2Data, 0xee, sizeof Mcd2Data);
    LoadMcd(2, path);
    // Loading /dev/full reads zeros into the card, replacing the 0xee fill.
    EXPECT_EQ(Mcd2Data[9 * 128], 0x00);

    const Bytes data = pattern(128, 0x60);
    std::memcpy(Mcd2Data + 9 * 128, data.data(), 128);
    int r = 0;
    std::string msg = captureMessages([&] { r = SaveMcd(path, Mcd2Data, 9 * 128, 128); });
    // SaveMcd returns -1 when the write fails and prints the path.
    EXPECT_EQ(r, -1);
    EXPECT_NE(msg.find("Failed saving MemCard /dev/full"), std::string::npos) << msg;

    // Loading the card again (the next boot) tries the write once more and
    // keeps the sector that has still not been saved.
    msg = captureMessages([&] { LoadMcd(2, path); });
    EXPECT_NE(msg.find("Failed saving MemCard /dev/full"), std::string::npos) << msg;
    // Sector 9 still holds the unsaved data, while sector 8 was reloaded as zeros.
    EXPECT_EQ(cardSector(Mcd2Data, 9), data);
    EXPECT_EQ(cardSector(Mcd2Data, 8), Bytes(128, 0x00));
}

TEST_F(SioCard, SaveKeepsToTheImage) {
    const Bytes file = pattern(131072, 0x44);
    writeFile(Config.mcd1Path, file);
    std::memset(Mcd1Data, 0x99, sizeof Mcd1Data);
    // Offsets and lengths past the image's end are cut at its end.
    EXPECT_EQ(SaveMcd(Config.mcd1Path, Mcd1Data, 131072 - 16, 1000), 0);
    // 0xfffffff0 lies past the image, so this save changes nothing, even though 0xfffffff0 + 0x20
    // wraps past 32 bits.
    EXPECT_EQ(SaveMcd(Config.mcd1Path, Mcd1Data, 0xfffffff0u, 0x20), 0);
    Bytes expected = file;
    std::fill(expected.end() - 16, expected.end(), 0x99);
    EXPECT_EQ(readFile(Config.mcd1Path), expected);
}

TEST_F(SioCard, CardFilesOfEverySize) {
    enum Kind { File, Missing, Directory, NoDirectory };
    // 131137 matches no header size, so it is read from offset 0. An empty file leaves the image
    // all zeros, and a missing file is created as 131072 zero bytes. A directory, or a path in a
    // missing directory, fails to load and leaves the card's 0xee fill.
    struct {
        const char *name;
        Kind kind;
        size_t size;
        long header;  // image offset in the file; -1: the card keeps its contents
        bool message; // "Failed loading MemCard"
    } cases[] = {
        {"plain", File, 131072, 0, false},
        {"64-byte header", File, 131136, 64, false},
        {"3904-byte header", File, 134976, 3904, false},
        {"one byte past the 64-byte header size", File, 131137, 0, false},
        {"larger", File, 200000, 0, false},
        {"short", File, 1000, 0, false},
        {"empty", File, 0, 0, false},
        {"missing: created blank", Missing, 0, 0, false},
        {"a directory", Directory, 0, -1, true},
        {"in a missing directory", NoDirectory, 0, -1, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes whatever the previous case left at the path.
        std::filesystem::remove_all(dir + "/card");
        std::string path = dir + "/card";
        const Bytes file = pattern(c.size, 0x55);
        if (c.kind == File) writeFile(path, file);
        if (c.kind == Directory) std::filesystem::create_directory(path);
        if (c.kind == NoDirectory) path = dir + "/none/card";
        std::memset(Mcd2Data, 0xee, sizeof Mcd2Data);

        char buf[256];
        // LoadMcd can rewrite its path in place, as the empty-path test shows, so it gets a
        // writable buffer.
        std::snprintf(buf, sizeof buf, "%s", path.c_str());
        std::string msg = captureMessages([&] { LoadMcd(2, buf); });
        EXPECT_EQ(msg.find("Failed loading MemCard " + path) != std::string::npos, c.message)
            << msg;

        Bytes image(131072, c.header < 0 ? 0xee : 0x00);
        // Up to 131072 file bytes from the header on fill the image, and the rest stays zero.
        if (c.header >= 0 && c.size > size_t(c.header))
            std::copy(file.begin() + c.header,
                      file.begin() + std::min(c.size, size_t(c.header) + 131072), image.begin());
        EXPECT_EQ(Bytes(Mcd2Data, Mcd2Data + 131072), image);

        switch (c.kind) {
        case File: EXPECT_EQ(readFile(path), file) << "loading leaves the file as it was"; break;
        case Missing: EXPECT_EQ(readFile(path), Bytes(131072, 0x00)); break;
        case Directory: EXPECT_TRUE(std::filesystem::is_directory(path)); break;
        case NoDirectory: EXPECT_FALSE(std::filesystem::exists(path)); break;
        }
    }
}

TEST_F(SioCard, EmptyPathBecomesTheDefaultName) {
    if (std::filesystem::exists("/mnt/sd")) GTEST_SKIP() << "would touch /mnt/sd";
    // An empty path is replaced in the buffer by the default card name.
    char path[256] = "";
    std::memset(Mcd1Data, 0xee, sizeof Mcd1Data);
    std::string msg = captureMessages([&] { LoadMcd(1, path); });
    EXPECT_STREQ(path, "/mnt/sd/mcd001.mcr");
    EXPECT_NE(msg.find("Failed loading MemCard /mnt/sd/mcd001.mcr"), std::string::npos);
    // With the default directory missing, the load fails and the card keeps its 0xee fill.
    EXPECT_EQ(Mcd1Data[0], 0xee);
}

} // namespace
