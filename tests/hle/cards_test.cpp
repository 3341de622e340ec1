// The card calls of the high-level BIOS: sectors, files on bu00/bu10 and the
// directory frames they leave on the card and in its file, descriptors,
// searches, deletion that survives a restart, failed saves, the state block,
// and random guest arguments.
#include "hle_fixture.h"

#include "core/mcd.h"
#include "core/machine_fixture.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Guest addresses the tests use.
constexpr uint32_t NAME = 0x80080000;  // a path or pattern
// Data buffer for the read, write and sector calls; the helpers copy test data here before a write
// and compare it after a read.
constexpr uint32_t BUF = 0x80090000;   // a data buffer
// The entry that firstfile fills and nextfile refills; the tests read the name at its start and
// the size at offset 24.
constexpr uint32_t ENTRY = 0x800a0000; // a directory entry

// Card call numbers.
constexpr uint32_t A0_OPEN = 0x00, A0_LSEEK = 0x01, A0_READ = 0x02, A0_WRITE = 0x03,
                   A0_CLOSE = 0x04;
constexpr uint32_t B0_FIRSTFILE = 0x42, B0_NEXTFILE = 0x43, B0_DELETE = 0x45;
constexpr uint32_t B0_CARD_WRITE = 0x4e, B0_CARD_READ = 0x4f;
// Failing calls return -1; held as the unsigned word the call returns.
constexpr uint32_t FAIL = 0xffffffff;

// Reads the whole file byte by byte and returns it; a path that cannot be opened gives an empty
// vector, so a missing card file never matches any image.
Bytes readFile(const std::string &path) {
    Bytes data;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            data.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return data;
}

// Each byte is i * 7 + seed + (i >> 8), cut to 8 bits. The i >> 8 term keeps 256-byte runs from
// repeating: with seed 1, byte 0 is 1 but byte 256 is 1792 + 1 + 1 = 1794, which is 2 after the
// cut. A block copied to the wrong offset therefore shows.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes data(n);
    for (size_t i = 0; i < n; i++)
        data[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    return data;
}

// A directory frame as the standard layout has it, built by hand.
Bytes frame(uint32_t state, uint32_t size, uint16_t link, const char *name = "") {
    // Bytes not set below stay zero, including the rest of the name field after the name.
    Bytes f(128, 0);
    // State at bytes 0-3 and size at bytes 4-7, both little-endian.
    for (int i = 0; i < 4; i++) {
        f[i] = static_cast<uint8_t>(state >> 8 * i);
        f[4 + i] = static_cast<uint8_t>(size >> 8 * i);
    }
    // The 16-bit link at bytes 8-9, low byte first; 0xffff ends a chain.
    f[8] = static_cast<uint8_t>(link);
    f[9] = static_cast<uint8_t>(link >> 8);
    // The name is copied without its terminating zero; the zero already in the frame ends it.
    std::memcpy(f.data() + 10, name, std::strlen(name));
    // Byte 127 becomes the XOR of bytes 0-126, since it starts at zero.
    for (int i = 0; i < 127; i++)
        f[127] ^= f[i];
    return f;
}
// The frame the tests expect in every unused directory slot: state 0xa0, size 0, no link.
const Bytes FREE = frame(0xa0, 0, 0xffff);

class HleCards : public HleTest {
  protected:
    // Temporary folder holding both card files; TearDown removes it with everything in it.
    std::string dir;

    void SetUp() override {
        HleTest::SetUp();
        dir = useTempCardFolder("cards");
        // Without a folder the card files have nowhere to go, so the test stops here.
        ASSERT_FALSE(dir.empty());
        LoadMcds(Config.mcd1Path, Config.mcd2Path); // blank cards, created
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        HleTest::TearDown();
    }

    // Card 1 is the first image; any other number gives the second.
    static uint8_t *card(int n) { return n == 1 ? Mcd1Data : Mcd2Data; }
    // Directory frame k is bytes 128 k to 128 k + 127 of the image.
    static Bytes cardFrame(int n, unsigned k) {
        return Bytes(card(n) + 128 * k, card(n) + 128 * k + 128);
    }
    static Bytes cardBytes(int n, uint32_t offset, uint32_t length) {
        return Bytes(card(n) + offset, card(n) + offset + length);
    }
    // The card's file as it is on disk, read fresh on each call so later saves show.
    Bytes cardFile(int n) const { return readFile(n == 1 ? Config.mcd1Path : Config.mcd2Path); }
    Bytes fileBytes(int n, uint32_t offset, uint32_t length) const {
        const Bytes file = cardFile(n);
        // A file shorter than the range gives an empty vector, so the comparison fails rather than
        // reading past the end.
        if (file.size() < offset + length) return {};
        return Bytes(file.begin() + offset, file.begin() + offset + length);
    }
    // The card's file holds the card's image.
    testing::AssertionResult fileMatchesCard(int n) const {
        const Bytes file = cardFile(n);
        // 131072 bytes is the whole card: 1024 sectors of 128 bytes, or 16 blocks of 8192.
        if (file.size() != 131072)
            return testing::AssertionFailure() << "card file of " << file.size() << " bytes";
        // Reports only the first differing byte, with both values.
        for (size_t i = 0; i < file.size(); i++)
            if (file[i] != card(n)[i])
                return testing::AssertionFailure()
                       << "byte " << i << ": file " << int(file[i]) << ", card " << int(card(n)[i]);
        return testing::AssertionSuccess();
    }
    // The address is masked to the low 2 MB, so 0x80090000 and 0x00090000 both land at offset
    // 0x90000 of main RAM.
    static Bytes ram(uint32_t a, size_t n) {
        return Bytes(psxM + (a & 0x1fffff), psxM + (a & 0x1fffff) + n);
    }
    static void setRam(uint32_t a, const Bytes &data) {
        std::memcpy(psxM + (a & 0x1fffff), data.data(), data.size());
    }

    // Bits 16 and up of the flags give the block count (0 meaning one), 0x200 lets the call create
    // the file, and 0x8000 makes reads and writes asynchronous, as the tests below show. A bu00
    // file opens as descriptor 2, a bu10 file as 3.
    uint32_t open(const char *path, uint32_t flags) {
        putString(NAME, path);
        return call(0xa0, A0_OPEN, {NAME, flags});
    }
    uint32_t write(uint32_t fd, const Bytes &data) {
        setRam(BUF, data);
        return call(0xa0, A0_WRITE, {fd, BUF, static_cast<uint32_t>(data.size())});
    }
    // Whence 0 counts from the start, 1 from the position and 2 from the file's end; the offset
    // travels as its two's complement word.
    uint32_t seek(uint32_t fd, int32_t offset, uint32_t whence) {
        return call(0xa0, A0_LSEEK, {fd, static_cast<uint32_t>(offset), whence});
    }
    uint32_t read(uint32_t fd, uint32_t n) { return call(0xa0, A0_READ, {fd, BUF, n}); }
    // Answers 1 when a file was deleted and 0 when none matched.
    uint32_t remove(const char *path) {
        putString(NAME, path);
        return call(0xb0, B0_DELETE, {NAME});
    }
    // Answers ENTRY when a file matches and 0 when none does.
    uint32_t firstfile(const char *pat) {
        putString(NAME, pat);
        return call(0xb0, B0_FIRSTFILE, {NAME, ENTRY});
    }
    // Continues the search from the last match and fills the same entry again.
    uint32_t nextfile() { return call(0xb0, B0_NEXTFILE, {ENTRY}); }
};

TEST_F(HleCards, NewFileOnABlankCardWritesAFormattedDirectory) {
    // Card 1 is blank, so this open formats it before making the file.
    EXPECT_EQ(open("bu00:BASLUS-00001SAVE", 0x10200), 2u);
    EXPECT_EQ(open("bu10:OTHER", 0x200), 3u) << "flags >> 16 of 0 means one block";

    Bytes header(128, 0);
    // The header frame: 'M' and 'C' at the start, and the checksum is just their XOR since all
    // other bytes are zero.
    header[0] = 'M', header[1] = 'C', header[127] = 'M' ^ 'C';
    // Frames 16 to 35 hold a state of all ones, no size and no link.
    const Bytes broken = frame(0xffffffff, 0, 0xffff);
    for (int n = 1; n <= 2; n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(cardFrame(n, 0), header);
        EXPECT_EQ(cardFrame(n, 1), n == 1 ? frame(0x51, 8192, 0xffff, "BASLUS-00001SAVE")
                                          : frame(0x51, 8192, 0xffff, "OTHER"));
        for (unsigned k = 2; k < 16; k++)
            EXPECT_EQ(cardFrame(n, k), FREE) << k;
        for (unsigned k = 16; k < 36; k++)
            EXPECT_EQ(cardFrame(n, k), broken) << k;
        // The last frame of the directory sector repeats the header.
        EXPECT_EQ(cardFrame(n, 63), header);
        EXPECT_TRUE(fileMatchesCard(n)) << "the directory reached the file";
    }

    // A formatted card is not formatted again.
    card(1)[0x50] = 0x11;
    // Byte 0x50 lies in the header frame, so a second format would have cleared it.
    EXPECT_EQ(open("bu00:SECOND", 0x200), 2u);
    EXPECT_EQ(cardFrame(1, 2), frame(0x51, 8192, 0xffff, "SECOND"));
    EXPECT_EQ(card(1)[0x50], 0x11);
}

TEST_F(HleCards, WriteReadAndSeekMoveThePosition) {
    ASSERT_EQ(open("bu00:DATA", 0x200), 2u);
    const Bytes a = pattern(300, 1), b = pattern(200, 2);
    // Each write answers the count it moved and advances the position.
    EXPECT_EQ(write(2, a), 300u);
    EXPECT_EQ(write(2, b), 200u) << "the second write follows the first";
    // The file's one block is block 1, at byte 8192 of the image.
    EXPECT_EQ(cardBytes(1, 8192, 300), a);
    EXPECT_EQ(cardBytes(1, 8192 + 300, 200), b);
    EXPECT_EQ(fileBytes(1, 8192, 500), cardBytes(1, 8192, 500));

    struct {
        int32_t offset;
        uint32_t whence, result;
    } seeks[] = {
        {100, 0, 100}, {50, 1, 150},     {-20, 1, 130}, {-192, 2, 8000},       {0, 2, 8192},
        {-1, 0, FAIL}, {-9000, 2, FAIL}, {0, 3, FAIL},  {5, 0xffffffff, FAIL},
    };
    // From the end, -192 gives 8192 - 192 = 8000. A result below 0 (-1 from the start, 8192 - 9000
    // from the end) fails, and so do whence 3 and whence -1.
    for (auto &s : seeks)
        EXPECT_EQ(seek(2, s.offset, s.whence), s.result) << s.offset << " " << s.whence;
    // The last seek that worked, {0, 2}, left the position at 8192.
    EXPECT_EQ(seek(2, 0, 1), 8192u) << "failed seeks leave the position";

    EXPECT_EQ(seek(2, 290, 0), 290u);
    EXPECT_EQ(read(2, 20), 20u);
    // From 290 the read takes the last 10 bytes of a and then the first 10 of b, ending at 310.
    Bytes expected(a.begin() + 290, a.end());
    expected.insert(expected.end(), b.begin(), b.begin() + 10);
    EXPECT_EQ(ram(BUF, 20), expected);
    EXPECT_EQ(seek(2, 0, 1), 310u) << "read moves the position by what it read";

    // Counts are cut at the file's end.
    EXPECT_EQ(seek(2, -100, 2), 8092u);
    // From 8092 only 100 bytes remain of the 8192-byte file.
    EXPECT_EQ(read(2, 1000), 100u);
    EXPECT_EQ(read(2, 10), 0u);
    EXPECT_EQ(write(2, pattern(10, 3)), 0u);
    EXPECT_EQ(seek(2, 8190, 0), 8190u);
    // From 8190 only 2 bytes fit before the end.
    EXPECT_EQ(write(2, pattern(10, 4)), 2u);
    // Block 2 starts at byte 16384; a write past the end would have reached it.
    EXPECT_EQ(cardBytes(1, 2 * 8192, 8), Bytes(8, 0)) << "nothing past the file's block";

    // The asynchronous flag moves the data and answers 0.
    ASSERT_EQ(open("bu00:DATA", 0x8000), 2u);
    // The read answers 0, yet the first 4 bytes arrive and the position moves by 4.
    EXPECT_EQ(read(2, 4), 0u);
    EXPECT_EQ(ram(BUF, 4), Bytes(a.begin(), a.begin() + 4));
    EXPECT_EQ(seek(2, 0, 1), 4u);
}

TEST_F(HleCards, FileOfSeveralBlocksIsLinkedAroundOtherFiles) {
    ASSERT_EQ(open("bu00:A", 0x200), 2u);
    ASSERT_EQ(open("bu00:B", 0x200), 2u);
    ASSERT_EQ(remove("bu00:A"), 1u);
    // B's data, kept to check that BIG's chain does not touch it.
    const Bytes b = cardBytes(1, 2 * 8192, 8192);

    // Blocks 1 (A's, deleted), 3 and 4; B's block 2 is left alone.
    ASSERT_EQ(open("bu00:BIG", 0x30200), 2u);
    // The link holds the next block's frame number less one: frame 1's link 2 leads to frame 3,
    // frame 3's link 3 to frame 4, and frame 4 ends the chain. Only the first frame carries the
    // size and the name.
    EXPECT_EQ(cardFrame(1, 1), frame(0x51, 3 * 8192, 2, "BIG"));
    EXPECT_EQ(cardFrame(1, 2), frame(0x51, 8192, 0xffff, "B"));
    // Middle blocks take state 0x52 and last blocks 0x53, with no size.
    EXPECT_EQ(cardFrame(1, 3), frame(0x52, 0, 3));
    EXPECT_EQ(cardFrame(1, 4), frame(0x53, 0, 0xffff));
    EXPECT_TRUE(fileMatchesCard(1));

    const Bytes data = pattern(3 * 8192, 9);
    // The 24576 bytes go to blocks 1, 3 and 4 in chain order, at image offsets 8192, 24576 and
    // 32768.
    EXPECT_EQ(write(2, data), 3u * 8192);
    EXPECT_EQ(cardBytes(1, 8192, 8192), Bytes(data.begin(), data.begin() + 8192));
    EXPECT_EQ(cardBytes(1, 3 * 8192, 8192), Bytes(data.begin() + 8192, data.begin() + 16384));
    EXPECT_EQ(cardBytes(1, 4 * 8192, 8192), Bytes(data.begin() + 16384, data.end()));
    EXPECT_EQ(cardBytes(1, 2 * 8192, 8192), b);
    EXPECT_TRUE(fileMatchesCard(1));

    EXPECT_EQ(seek(2, 8000, 0), 8000u);
    // From 8000 the read takes 192 bytes of block 1, all 8192 of block 3 and 616 of block 4: 9000
    // in all, ending at 17000.
    EXPECT_EQ(read(2, 9000), 9000u) << "a read across the block boundaries";
    EXPECT_EQ(ram(BUF, 9000), Bytes(data.begin() + 8000, data.begin() + 17000));
    // The file's end is its three blocks, 24576 bytes.
    EXPECT_EQ(seek(2, 0, 2), 3u * 8192);

    // Deleting marks every block of the file.
    ASSERT_EQ(call(0xa0, A0_CLOSE, {2}), 2u);
    // Each state goes from 0x5x to 0xax while size, link and name stay.
    EXPECT_EQ(remove("bu00:BIG"), 1u);
    EXPECT_EQ(cardFrame(1, 1), frame(0xa1, 3 * 8192, 2, "BIG"));
    EXPECT_EQ(cardFrame(1, 3), frame(0xa2, 0, 3));
    EXPECT_EQ(cardFrame(1, 4), frame(0xa3, 0, 0xffff));
}

TEST_F(HleCards, CreateRefusedWithoutRoom) {
    char path[32];
    // Fourteen files and OPEN fill all 15 blocks of card 1.
    for (int i = 0; i < 14; i++) {
        std::snprintf(path, sizeof path, "bu00:FILE%02d", i);
        ASSERT_EQ(open(path, 0x200), 2u) << i;
    }
    ASSERT_EQ(open("bu00:OPEN", 0x200), 2u);
    // Writes to OPEN so the position can be checked after the refused opens.
    EXPECT_EQ(write(2, pattern(16, 5)), 16u);
    const Bytes image = cardBytes(1, 0, 131072), file = cardFile(1);

    struct {
        const char *path;
        uint32_t flags;
    } refused[] = {
        {"bu00:SIXTEENTH", 0x200},  {"bu00:TWO", 0x20200},    {"bu10:HUGE", 0x100200},
        {"bu10:SILLY", 0xffff0200}, {"bu00:MISSING", 0x0000},
    };
    // SIXTEENTH finds no free block, TWO asks for two, HUGE's 16 and SILLY's 0xffff exceed the 15
    // blocks of even the blank card 2, and MISSING has no create bit.
    for (auto &r : refused) {
        EXPECT_EQ(open(r.path, r.flags), FAIL) << r.path;
        EXPECT_EQ(cardBytes(1, 0, 131072), image) << r.path;
    }
    EXPECT_EQ(cardFile(1), file);
    // Refused opens on bu10 left card 2 unformatted, its header still zero.
    EXPECT_EQ(cardFrame(2, 0), Bytes(128, 0)) << "card 2 was not formatted for nothing";
    // Descriptor 2 still points at OPEN, at 16.
    EXPECT_EQ(seek(2, 0, 1), 16u) << "failed opens leave the open file alone";
}

TEST_F(HleCards, DescriptorsAndNames) {
    // A name of 20 characters fills the frame's name field.
    EXPECT_EQ(open("bu00:ABCDEFGHIJKLMNOPQRST", 0x200), 2u) << "20 characters";
    EXPECT_EQ(cardFrame(1, 1), frame(0x51, 8192, 0xffff, "ABCDEFGHIJKLMNOPQRST"));
    const Bytes image = cardBytes(1, 0, 131072);
    // A 21-character name, an empty name, no colon, a third card, upper-case device letters,
    // another device and an empty path all fail.
    for (const char *bad :
         {"bu00:ABCDEFGHIJKLMNOPQRSTU", "bu00:", "bu00", "bu20:X", "BU00:X", "cdrom:X", ""})
        EXPECT_EQ(open(bad, 0x200), FAIL) << bad;
    EXPECT_EQ(cardBytes(1, 0, 131072), image);

    // Only an open card descriptor reads, writes, seeks and closes.
    for (uint32_t fd : {0u, 3u, 4u, 31u, 32u, 0x80000002u, FAIL}) {
        // Descriptor 3 fails because nothing is open on card 2; the others are out of range or
        // never opened.
        SCOPED_TRACE(fd);
        EXPECT_EQ(read(fd, 16), FAIL);
        EXPECT_EQ(write(fd, pattern(16, 6)), FAIL);
        EXPECT_EQ(seek(fd, 0, 0), FAIL);
        EXPECT_EQ(call(0xa0, A0_CLOSE, {fd}), FAIL);
    }
    EXPECT_EQ(cardBytes(1, 0, 131072), image);
    // The count is taken as signed, so 0xffffffff is -1.
    EXPECT_EQ(read(2, 0xffffffff), FAIL) << "a negative count";
    // The B-table call 0x35 takes the same arguments as write and refuses a count with bit 31 set.
    EXPECT_EQ(call(0xb0, 0x35, {2, BUF, 0x80000000}), FAIL);
    // The B-table close answers the descriptor it closed; a second close of it fails.
    EXPECT_EQ(call(0xb0, 0x36, {2}), 2u);
    EXPECT_EQ(read(2, 16), FAIL) << "closed";
    EXPECT_EQ(call(0xb0, 0x36, {2}), FAIL);

    // Descriptor 1 is the console: the count, cut at the end of the buffer's
    // region.
    EXPECT_EQ(call(0xa0, A0_WRITE, {1, BUF, 5}), 5u);
    // From 0x801ffff0 only 16 bytes remain before the end of main RAM.
    EXPECT_EQ(call(0xa0, A0_WRITE, {1, 0x801ffff0, 100}), 16u);
    // No bytes are counted at this address, which lies in none of the regions the call copies
    // from.
    EXPECT_EQ(call(0xa0, A0_WRITE, {1, 0x1f000000, 100}), 0u);
}

TEST_F(HleCards, FirstfileAndNextfile) {
    for (const char *name : {"bu00:AAA", "bu00:ABB", "bu00:GONE", "bu00:B"})
        ASSERT_EQ(open(name, 0x200), 2u);
    ASSERT_EQ(open("bu00:LONG", 0x20200), 2u);
    ASSERT_EQ(remove("bu00:GONE"), 1u);

    struct {
        const char *pattern;
        std::vector<std::string> names;
    } searches[] = {
        {"bu00:*", {"AAA", "ABB", "B", "LONG"}},
        {"bu00:A*", {"AAA", "ABB"}},
        {"bu00:A?B", {"ABB"}},
        {"bu00:?", {"B"}},
        {"bu00:B", {"B"}},
        {"bu00:AAA?", {}},
        {"bu00:GONE", {}},
        {"bu10:*", {}},
        {"bu20:*", {}},
        {"x", {}},
    };
    for (auto &s : searches) {
        SCOPED_TRACE(s.pattern);
        // Fills the entry with 0xee so fields the search leaves alone can be told apart.
        setRam(ENTRY, Bytes(40, 0xee));
        std::vector<std::string> found;
        // Matches come back in the order of their directory frames, each one in ENTRY.
        for (uint32_t r = firstfile(s.pattern); r; r = nextfile()) {
            EXPECT_EQ(r, ENTRY);
            found.push_back(ramString(ENTRY));
            // The size at offset 24 counts whole blocks: 16384 for the two-block LONG.
            EXPECT_EQ(ram32(ENTRY + 24), found.back() == "LONG" ? 16384u : 8192u);
            EXPECT_EQ(ram(ENTRY + 20, 4), Bytes(4, 0xee)) << "other fields are left alone";
            // Stops a search that never ends from looping forever.
            if (found.size() > 8) break;
        }
        EXPECT_EQ(found, s.names);
        // After the search has ended, nextfile keeps answering 0.
        EXPECT_EQ(nextfile(), 0u) << "an ended search stays ended";
    }
    // The 0 that ends the name is written only when it fits in 20 bytes.
    ASSERT_EQ(open("bu00:ABCDEFGHIJKLMNOPQRST", 0x200), 2u);
    setRam(ENTRY, Bytes(40, 0xee));
    EXPECT_EQ(firstfile("bu00:ABCDEFGHIJKLMNOPQRST"), ENTRY);
    // Byte 20, one past the 20-character name, keeps its 0xee.
    EXPECT_EQ(ram(ENTRY, 21),
              Bytes(reinterpret_cast<const uint8_t *>("ABCDEFGHIJKLMNOPQRST\xee"),
                    reinterpret_cast<const uint8_t *>("ABCDEFGHIJKLMNOPQRST\xee") + 21));
}

TEST_F(HleCards, DeleteStaysDeletedAfterARestart) {
    ASSERT_EQ(open("bu10:SAVE", 0x200), 3u);
    ASSERT_EQ(open("bu10:KEEP", 0x200), 3u);
    // Flags of 0 open the existing file without creating one.
    ASSERT_EQ(open("bu10:SAVE", 0), 3u);
    EXPECT_EQ(remove("bu10:SAVE"), 1u);
    // The deleted frame goes to 0xa1 and keeps its size, link and name.
    EXPECT_EQ(cardFrame(2, 1), frame(0xa1, 8192, 0xffff, "SAVE"));
    EXPECT_TRUE(fileMatchesCard(2)) << "the frame reached the file";
    EXPECT_EQ(read(3, 16), FAIL) << "the descriptor on the deleted file is closed";
    EXPECT_EQ(remove("bu10:SAVE"), 0u);
    EXPECT_EQ(remove("bu10:NEVER"), 0u);
    // KEEP is on card 2, so a delete on bu00 finds nothing.
    EXPECT_EQ(remove("bu00:KEEP"), 0u) << "the other card";

    // A restart: the machine is reset and the card comes back from its file.
    std::memset(Mcd2Data, 0, sizeof Mcd2Data);
    // The reset comes first, then the card is read back from its file; the cleared image leaves
    // nothing else for the frames to come from.
    psxReset();
    LoadMcd(2, Config.mcd2Path);
    EXPECT_EQ(cardFrame(2, 1), frame(0xa1, 8192, 0xffff, "SAVE"));
    // A deleted file cannot be opened without the create bit.
    EXPECT_EQ(open("bu10:SAVE", 0), FAIL);
    EXPECT_EQ(firstfile("bu10:*"), ENTRY);
    EXPECT_STREQ(ramString(ENTRY), "KEEP");
    EXPECT_EQ(nextfile(), 0u);
}

TEST_F(HleCards, SectorCalls) {
    const Bytes data = pattern(128, 0x31);
    setRam(BUF, data);
    // Port 0x10 names card 2; sector 3 is bytes 384 to 511, and the write reaches the file as
    // well.
    EXPECT_EQ(call(0xb0, B0_CARD_WRITE, {0x10, 3, BUF}), 1u);
    EXPECT_EQ(cardBytes(2, 384, 128), data);
    EXPECT_EQ(fileBytes(2, 384, 128), data);
    EXPECT_EQ(cardBytes(1, 384, 128), Bytes(128, 0));

    // Sector 1023 is the last one on the card, at byte 130944.
    std::memcpy(Mcd1Data + 1023 * 128, pattern(128, 0x44).data(), 128);
    EXPECT_EQ(call(0xb0, B0_CARD_READ, {0, 1023, BUF}), 1u);
    EXPECT_EQ(ram(BUF, 128), pattern(128, 0x44));

    // Sectors past the card store nothing and answer 0.
    setRam(BUF, data);
    const Bytes image1 = cardBytes(1, 0, 131072), image2 = cardBytes(2, 0, 131072);
    for (uint32_t sector : {1024u, 0x10000u, FAIL}) {
        EXPECT_EQ(call(0xb0, B0_CARD_WRITE, {0, sector, BUF}), 0u) << sector;
        // Reads into BUF + 4 so a read that moved anything would change the compared buffer.
        EXPECT_EQ(call(0xb0, B0_CARD_READ, {0x10, sector, BUF + 4}), 0u) << sector;
    }
    EXPECT_EQ(cardBytes(1, 0, 131072), image1);
    EXPECT_EQ(cardBytes(2, 0, 131072), image2);
    EXPECT_EQ(ram(BUF, 128), data);

    // A buffer at the end of RAM: the bytes past it read as 0 and none are
    // written past it.
    EXPECT_EQ(call(0xb0, B0_CARD_WRITE, {0, 7, 0x801fffc0}), 1u);
    // Only 64 bytes of the buffer lie in RAM before 0x80200000; the sector's second half is stored
    // as zeros.
    EXPECT_EQ(cardBytes(1, 7 * 128, 64), ram(0x801fffc0, 64));
    EXPECT_EQ(cardBytes(1, 7 * 128 + 64, 64), Bytes(64, 0));
    // 16 bytes remain before 0x1f800400; those 16 hold the sector's first 16 bytes.
    EXPECT_EQ(call(0xb0, B0_CARD_READ, {0, 7, 0x1f8003f0}), 1u);
    EXPECT_EQ(Bytes(psxH + 0x3f0, psxH + 0x400), cardBytes(1, 7 * 128, 16));
}

TEST_F(HleCards, FailedSaveIsReportedAndUndone) {
    ASSERT_EQ(open("bu00:SAVE", 0x200), 2u);
    ASSERT_EQ(write(2, pattern(64, 1)), 64u);
    // The folder "none" does not exist, so every save to this path fails.
    const std::string lost = dir + "/none/card1.mcr";
    std::snprintf(Config.mcd1Path, sizeof Config.mcd1Path, "%s", lost.c_str());
    const Bytes image = cardBytes(1, 0, 131072);

    struct {
        const char *name;
        std::function<uint32_t()> run;
        uint32_t result;
    } cases[] = {
        {"_card_write",
         [&] {
             setRam(BUF, pattern(128, 2));
             return call(0xb0, B0_CARD_WRITE, {0, 200, BUF});
         },
         0},
        {"write", [&] { return write(2, pattern(100, 3)); }, FAIL},
        {"open with create", [&] { return open("bu00:NEW", 0x200); }, FAIL},
        {"open a blank card", [&] { return open("bu10:NEW", 0x200); }, 3},
        {"delete", [&] { return remove("bu00:SAVE"); }, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t r = 0;
        const std::string msg = captureMessages([&] { r = c.run(); });
        EXPECT_EQ(r, c.result);
        // Card 2's path still works, so that case expects neither a message nor an undo.
        if (c.result == 3) continue; // card 2 still has its file
        // The message names the path that failed.
        EXPECT_NE(msg.find("Failed saving MemCard " + lost), std::string::npos) << msg;
        EXPECT_EQ(cardBytes(1, 0, 131072), image) << "the change is undone";
    }
    // The failed write left the position at 64, where the first write put it.
    EXPECT_EQ(seek(2, 0, 1), 64u) << "the failed write left the position";
    // A read of zero bytes answers 0 rather than -1, showing descriptor 2 is still open.
    EXPECT_EQ(read(2, 0), 0u) << "the failed open and delete left the descriptor open";
    // The failed saves did not create the folder or the file.
    EXPECT_FALSE(std::filesystem::exists(lost));
}

TEST_F(HleCards, CardWithoutAFileLivesInMemory) {
    // An empty path keeps card 1 only in memory.
    Config.mcd1Path[0] = '\0';
    const Bytes file = cardFile(1);
    std::string msg = captureMessages([&] {
        EXPECT_EQ(open("bu00:MEMORY", 0x200), 2u);
        EXPECT_EQ(write(2, pattern(32, 1)), 32u);
        setRam(BUF, pattern(128, 2));
        EXPECT_EQ(call(0xb0, B0_CARD_WRITE, {0, 300, BUF}), 1u);
        EXPECT_EQ(remove("bu00:MEMORY"), 1u);
    });
    // No save is tried, so no message is printed.
    EXPECT_EQ(msg, "");
    EXPECT_EQ(cardFrame(1, 1), frame(0xa1, 8192, 0xffff, "MEMORY"));
    EXPECT_EQ(cardBytes(1, 8192, 32), pattern(32, 1));
    EXPECT_EQ(cardFile(1), file);
}

TEST_F(HleCards, StateBlockCarriesDescriptorsAndSearch) {
    ASSERT_EQ(open("bu00:ONE", 0x200), 2u);
    // 0x8200 creates TWO with the asynchronous flag and reuses descriptor 2.
    ASSERT_EQ(open("bu00:TWO", 0x8200), 2u);
    // The asynchronous write answers 0 but still moves the data.
    ASSERT_EQ(write(2, pattern(100, 1)), 0u);
    ASSERT_EQ(seek(2, 40, 0), 40u);
    ASSERT_EQ(open("bu10:B", 0x200), 3u);
    ASSERT_EQ(call(0xa0, A0_CLOSE, {3}), 3u);
    ASSERT_EQ(firstfile("bu00:*"), ENTRY);
    ASSERT_STREQ(ramString(ENTRY), "ONE");

    uint8_t block[4096];
    // Answers the number of bytes written into the block, or 0 when they do not fit.
    const size_t size = psxBiosStateSave(block, sizeof block);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(psxBiosStateSave(block, size - 1), 0u) << "a block that does not fit";

    // The reset clears the descriptors and the search, so a loaded block is the only way back.
    psxReset(); // clears the descriptors and the search
    EXPECT_EQ(read(2, 10), FAIL);
    EXPECT_EQ(nextfile(), 0u);

    // A truncated block answers -1 and leaves the cleared state.
    EXPECT_EQ(psxBiosStateLoad(block, size - 1), -1) << "truncated";
    EXPECT_EQ(read(2, 10), FAIL) << "a block that fails to load changes nothing";
    ASSERT_EQ(psxBiosStateLoad(block, size), 0);
    EXPECT_EQ(read(2, 10), 0u) << "the asynchronous flag came back";
    const Bytes written = pattern(100, 1);
    EXPECT_EQ(ram(BUF, 10), Bytes(written.begin() + 40, written.begin() + 50));
    // The search resumes after ONE's frame and finds TWO.
    EXPECT_EQ(nextfile(), ENTRY);
    EXPECT_STREQ(ramString(ENTRY), "TWO");
    EXPECT_EQ(read(3, 10), FAIL) << "closed before the save";

    // The card part of the block, with one field spoiled at a time: tag,
    // version, open flag, block, position, unterminated name, search card
    // and next frame.
    uint8_t cards[256];
    HleBlobWriter w{cards, sizeof cards, 0, true};
    hleCardsSave(w);
    ASSERT_TRUE(w.ok);
    // Fields written into the block: tag at 0, version at 4, open flag at 8, position at 16, block
    // at 20, name at 24, search card at 88, next frame at 92.
    ASSERT_EQ(w.pos, 120u);
    struct {
        size_t offset;
        uint32_t value;
    } spoiled[] = {{0, 0x44524144},  {4, 2},           {8, 2},  {20, 0}, {20, 16},
                   {16, 0x80000000}, {24, 0x41414141}, {88, 2}, {92, 0}, {92, 17}};
    for (auto &sp : spoiled) {
        SCOPED_TRACE(sp.offset);
        uint8_t bad[120];
        std::memcpy(bad, cards, sizeof bad);
        // 24 bytes of 'A' leave the name with no terminating zero.
        if (sp.offset == 24)
            std::memset(bad + 24, 'A', 24);
        else
            std::memcpy(bad + sp.offset, &sp.value, 4); // little-endian host in both builds
        HleBlobReader r{bad, sizeof bad, 0, true};
        EXPECT_FALSE(hleCardsLoad(r));
    }
    // Every prefix of the block, stepping by 7 bytes, is too short to load.
    for (size_t n = 0; n < 120; n += 7) {
        HleBlobReader r{cards, n, 0, true};
        EXPECT_FALSE(hleCardsLoad(r)) << n;
    }
}

// Random guest arguments into every card call: addresses at region edges,
// in the ROM, unmapped; descriptors, sectors, counts and flags of every
// size; paths good and bad; and directory frames with random states, links
// and names, as a card file from elsewhere may hold, so the file calls meet
// broken links and loops. Nothing may fault (the sanitizer build watches),
// the ROM stays as it was, and every call returns to its caller.
TEST_F(HleCards, RandomArgumentsNeverFault) {
    // No paths, so the random frames stay in memory and no file is written.
    Config.mcd1Path[0] = Config.mcd2Path[0] = '\0';
    // A fixed seed replays the same calls on each run, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    auto pick = [&](auto const &pool) { return pool[rng() % std::size(pool)]; };
    auto chance = [&](unsigned percent) { return rng() % 100 < percent; };
    // Random words in all 2 MB of RAM give the calls random strings and data.
    for (uint32_t a = 0; a < 0x200000; a += 4)
        setRam32(0x80000000 + a, rng());

    // The paths include the last bytes of RAM and of the 0x1f800000 region, so names may run to a
    // region's end.
    const uint32_t paths[] = {0x80100000, 0x80100040, 0x801fffe0, 0x1f8003f8};
    const char *names[] = {"bu00:A",
                           "bu10:B",
                           "bu00:*",
                           "bu10:?",
                           "bu00:ABCDEFGHIJKLMNOPQRST",
                           "bu00:ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                           "bu00:",
                           "bu0",
                           "bu10:A*"};
    const uint32_t addresses[] = {0,          0x80000000, 0x801fff80, 0x801ffffc, 0x80200000,
                                  0x1f8003f8, 0x1f800400, 0x1f801000, 0xbfc7fff0, 0xbfc00000,
                                  0x1f000000, 0xfffffff0, 0x80100000, 0x80100040, 0x801fffe0};
    const uint32_t numbers[] = {
        0,       1,        2,      3,          4,          15,         16,      31,    32,
        127,     128,      1023,   1024,       8191,       8192,       0x10000, 0x200, 0x10200,
        0x30200, 0x0f0200, 0x8200, 0xffff0200, 0x7fffffff, 0x80000000, FAIL};
    const uint32_t flags[] = {0, 0x200, 0x10200, 0x20200, 0x30200, 0x8200, 0x8000, 0xf0200};
    const uint32_t ports[] = {0, 1, 0x10, 0x11};
    const uint8_t states[] = {0x51, 0x52, 0x53, 0xa0, 0xa1, 0x50, 0x00, 0xff};
    // 22 bytes per name, so copying 21 takes the 21-character name without its zero.
    const char frameNames[][22] = {"A", "B", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRSTU", ""};

    enum Role { PATH, FD, COUNT, WHENCE, FLAGS, BUFFER, PORT, SECTOR, ANY };
    auto arg = [&](Role role) -> uint32_t {
        // One argument in seven or so is replaced by an edge value or random bits, whatever its
        // role.
        if (chance(15)) return chance(50) ? pick(numbers) : rng();
        switch (role) {
        case PATH: return pick(paths);
        case FD: return 1 + rng() % 3;
        // Counts below 20000, one time in five negated.
        case COUNT: return chance(80) ? rng() % 20000 : -(rng() % 20000);
        case WHENCE: return rng() % 4;
        case FLAGS: return pick(flags);
        // Adds up to 7 so buffers also start unaligned.
        case BUFFER: return pick(addresses) + rng() % 8;
        case PORT: return pick(ports);
        // Half the sectors fall in the directory block, the rest anywhere on the card.
        case SECTOR: return chance(50) ? rng() % 16 : rng() % 1024;
        default: return rng();
        }
    };
    struct Call {
        uint32_t table, n;
        Role roles[3];
    };
    const Call calls[] = {
        {0xa0, 0x00, {PATH, FLAGS, ANY}},     {0xa0, 0x01, {FD, COUNT, WHENCE}},
        {0xa0, 0x02, {FD, BUFFER, COUNT}},    {0xa0, 0x03, {FD, BUFFER, COUNT}},
        {0xa0, 0x04, {FD, ANY, ANY}},         {0xa0, 0x70, {ANY, ANY, ANY}},
        {0xa0, 0x71, {ANY, ANY, ANY}},        {0xa0, 0x72, {ANY, ANY, ANY}},
        {0xa0, 0xab, {PORT, ANY, ANY}},       {0xa0, 0xac, {PORT, ANY, ANY}},
        {0xb0, 0x32, {PATH, FLAGS, ANY}},     {0xb0, 0x33, {FD, COUNT, WHENCE}},
        {0xb0, 0x34, {FD, BUFFER, COUNT}},    {0xb0, 0x35, {FD, BUFFER, COUNT}},
        {0xb0, 0x36, {FD, ANY, ANY}},         {0xb0, 0x42, {PATH, BUFFER, ANY}},
        {0xb0, 0x43, {BUFFER, ANY, ANY}},     {0xb0, 0x45, {PATH, ANY, ANY}},
        {0xb0, 0x4a, {ANY, ANY, ANY}},        {0xb0, 0x4b, {ANY, ANY, ANY}},
        {0xb0, 0x4c, {ANY, ANY, ANY}},        {0xb0, 0x4e, {PORT, SECTOR, BUFFER}},
        {0xb0, 0x4f, {PORT, SECTOR, BUFFER}}, {0xb0, 0x50, {ANY, ANY, ANY}},
    };

    const Bytes rom(psxR, psxR + 0x80000);
    unsigned moved = 0; // reads and writes that moved data
    for (int i = 0; i < 20000; i++) {
        // Names are rewritten each round, since earlier calls may have written over them.
        for (uint32_t p : paths) {
            const char *name = pick(names);
            hleCopyTo(p, name, std::strlen(name) + 1);
        }
        if (chance(5)) {
            // One of directory frames 1 to 15 on either card gets a random state, link and name.
            uint8_t *f = card(1 + rng() % 2) + 128 * (1 + rng() % 15);
            f[0] = pick(states);
            // Links 0 to 16 can point at used, free or absent blocks, or back into a chain.
            f[8] = static_cast<uint8_t>(chance(50) ? rng() % 17 : 0xff);
            // A low byte of 0xff makes the link 0xffff, the end of a chain.
            f[9] = f[8] == 0xff ? 0xff : 0;
            std::memcpy(f + 10, pick(frameNames), 21); // the longest fills the field
        }
        const Call &c = pick(calls);
        const uint32_t r = call(c.table, c.n, {arg(c.roles[0]), arg(c.roles[1]), arg(c.roles[2])});
        // Counts reads and writes of either table that answered neither -1 nor 0.
        if ((c.n == 0x02 || c.n == 0x03 || c.n == 0x34 || c.n == 0x35) && r != FAIL && r) moved++;
    }
    EXPECT_GT(moved, 100u) << "the file calls were reached";
    // No call may have written the 512 KB ROM.
    EXPECT_TRUE(rom == Bytes(psxR, psxR + 0x80000)) << "the ROM was written";
}

} // namespace
