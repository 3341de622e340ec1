// Damaged images: the open fails with a reason, or the damaged sector reads
// as zeros (never what the buffer held before) and the debug log says why;
// the good sectors around it still read.
#include "cdr_test_support.h"

#include <zlib.h>

using namespace cdrtest;

namespace {

// A recognisable sector: its number in every byte's pattern.
Bytes sectorOf(uint32_t n) {
    // Byte i is i × 7 + n × 31 + 1 modulo 256, so no two neighbouring sectors match at any byte,
    // and no sector is all zero. That keeps a zeroed read from passing as a good one.
    Bytes s(CD_FRAMESIZE_RAW);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = static_cast<uint8_t>(i * 7 + n * 31 + 1);
    return s;
}

Bytes deflateRaw(const Bytes &in) {
    // Window bits of −15 make raw deflate, with no zlib header or checksum, which is the form of a
    // compressed CISO block.
    return deflateStream(in, 9, -15);
}

Bytes zlibPack(const Bytes &in) {
    // The buffer is sized by compressBound, then trimmed to the length compress2 reports.
    uLongf n = compressBound(in.size());
    Bytes out(n);
    compress2(out.data(), &n, in.data(), in.size(), 9);
    out.resize(n);
    return out;
}

void append(Bytes &to, const Bytes &more) {
    for (uint8_t b : more)
        to.push_back(b);
}

// A CISO image: header, the index words as given, then the payload. Index
// offsets count from the file start; `dataAt(words)` is where payload begins.
uint32_t dataAt(size_t words) {
    // The index holds one word more than the number of blocks, because the last word marks where
    // the final block ends. So a two-block image's payload starts at dataAt(3).
    return static_cast<uint32_t>(CISO_HEADER_SIZE + 4 * words);
}
Bytes ciso(const std::vector<uint32_t> &index, const Bytes &payload,
           uint32_t blockSize = CD_FRAMESIZE_RAW, const char *magic = "CISO") {
    Bytes out(CISO_HEADER_SIZE);
    // The total size is derived from the index length, so the header always agrees with the index
    // unless a case changes it afterwards.
    CisoHeader h{{}, CISO_HEADER_SIZE, (index.size() - 1) * CD_FRAMESIZE_RAW, blockSize, 1, 0};
    std::memcpy(h.magic, magic, 4);
    cisoHeaderStore(h, out.data());
    for (uint32_t w : index) {
        uint8_t b[4];
        le_store32(b, w);
        out.insert(out.end(), b, b + 4);
    }
    append(out, payload);
    return out;
}

Bytes tableEntry(uint32_t offset, uint16_t length) {
    // A 6-byte entry: a 32-bit offset into the image, then a 16-bit compressed length.
    Bytes e(ZTABLE_ENTRY_Z);
    le_store32(e.data(), offset);
    le_store16(e.data() + 4, length);
    return e;
}

struct Case {
    const char *label;
    const char *name; // file name; the storage follows it
    Bytes image, table;
    // openImage's expected return: 0 opens, −1 fails.
    long opens;
    int good;     // a sector that reads correctly, read first; -1 none
    uint32_t bad; // the sector that reads as zeros
    const char *log;
};

std::vector<Case> cases() {
    const Bytes s0 = sectorOf(0), s1 = sectorOf(1);
    const Bytes p0 = deflateRaw(s0);
    const uint32_t d2 = dataAt(3); // payload start of a two-block image
    const uint32_t p0len = static_cast<uint32_t>(p0.size());
    Bytes p0s1 = p0;
    append(p0s1, s1);
    // 300 bytes of 0xff are not a deflate stream, so inflate stops with zlib's error −3.
    // shortBlock inflates to only 100 bytes.
    const Bytes garbage(300, 0xff), shortBlock = deflateRaw(Bytes(100, 5));
    // One byte more than a raw sector, 2353 in all.
    Bytes tooLong(CD_FRAMESIZE_RAW + 1, 0);
    std::vector<Case> c;

    // CISO header problems: the open fails, the log says why.
    c.push_back({"bad magic",
                 "x.cbn",
                 ciso({d2, d2 + p0len, d2 + p0len}, p0s1, 2352, "CISX"),
                 {},
                 -1,
                 -1,
                 0,
                 "cso: bad header"});
    c.push_back({"block size 2048",
                 "x.cso",
                 ciso({d2, d2, d2}, {}, 2048),
                 {},
                 -1,
                 -1,
                 0,
                 "cso: block size (2048) != 2352"});
    c.push_back({"header cut short", "x.cbn", Bytes(10, 'C'), {}, -1, -1, 0, "cso: premature EOF"});
    {
        Bytes claimsMore = ciso({d2, d2 + p0len, d2 + p0len}, p0s1);
        // Bytes 8 to 11 hold the total size. 1000 sectors need 1001 index words, far more than the
        // 22 bytes the file has after its header.
        le_store32(&claimsMore[8], 1000 * CD_FRAMESIZE_RAW); // 1001 index words needed
        c.push_back({"block count that does not fit the file",
                     "x.cbn",
                     claimsMore,
                     {},
                     -1,
                     -1,
                     0,
                     "cso: premature EOF"});
    }
    // CISO blocks: the sector reads as zeros.
    c.push_back({"index entries out of order",
                 "x.cbn",
                 ciso({d2 + p0len, d2, (d2 + p0len + 2352) | CISO_PLAIN}, p0s1),
                 {},
                 0,
                 -1,
                 0,
                 "block index out of order"});
    // Block 1 starts raw at d2 + 2000, but the file ends at d2 + 2352, so only 352 of its 2352
    // bytes exist.
    c.push_back({"plain block past the end of the file",
                 "x.cbn",
                 ciso({d2 | CISO_PLAIN, (d2 + 2000) | CISO_PLAIN, d2 + 2352}, s0),
                 {},
                 0,
                 0,
                 1,
                 "block index points past the image"});
    c.push_back({"compressed block past the end of the file",
                 "x.cbn",
                 ciso({d2, d2 + p0len, d2 + p0len + 2000}, p0),
                 {},
                 0,
                 0,
                 1,
                 "block index points past the image"});
    {
        Bytes payload = p0;
        append(payload, tooLong);
        c.push_back({"compressed block longer than its buffer",
                     "x.cbn",
                     ciso({d2, d2 + p0len, d2 + p0len + 2353}, payload),
                     {},
                     0,
                     0,
                     1,
                     "block longer than its buffer"});
        payload = p0;
        append(payload, garbage);
        c.push_back({"block that does not inflate",
                     "x.cbn",
                     ciso({d2, d2 + p0len, d2 + p0len + 300}, payload),
                     {},
                     0,
                     0,
                     1,
                     "error -3 while uncompressing sector 1"});
        payload = p0;
        append(payload, shortBlock);
        c.push_back({"block that inflates short",
                     "x.cbn",
                     ciso({d2, d2 + p0len, d2 + p0len + uint32_t(shortBlock.size())}, payload),
                     {},
                     0,
                     0,
                     1,
                     "block inflates short"});
    }
    // A single index word gives zero blocks, so the image opens but has no sector 0.
    c.push_back({"no blocks at all",
                 "x.cbn",
                 ciso({dataAt(1)}, {}),
                 {},
                 0,
                 -1,
                 0,
                 "past the end of the image"});

    // Sector-compressed images: the table is checked against the image.
    const Bytes z0 = zlibPack(s0), z1 = zlibPack(s1);
    const uint16_t z0len = static_cast<uint16_t>(z0.size());
    Bytes z01 = z0;
    append(z01, z1);
    auto table = [](std::initializer_list<Bytes> entries) {
        Bytes t;
        for (const Bytes &e : entries)
            append(t, e);
        return t;
    };
    c.push_back({"table entry past the image", "x.z", z0,
                 table({tableEntry(0, z0len), tableEntry(z0len, 50)}), 0, 0, 1,
                 "table entry points past the image"});
    c.push_back({"table entry past the end of a huge offset", "x.z", z0,
                 table({tableEntry(0, z0len), tableEntry(0xfffffff0u, 50)}), 0, 0, 1,
                 "table entry points past the image"});
    {
        Bytes big = z0;
        append(big, Bytes(3000, 0));
        c.push_back({"compressed sector longer than its buffer", "x.z", big,
                     table({tableEntry(0, z0len), tableEntry(z0len, 2617)}), 0, 0, 1,
                     "compressed sector longer than its buffer"});
    }
    c.push_back({"sector past the end of the table", "x.z", z01, table({tableEntry(0, z0len)}), 0,
                 0, 1, "past the end of the table"});
    {
        Bytes cut = table({tableEntry(0, z0len), tableEntry(z0len, 9)});
        // 9 bytes hold the first 6-byte entry and 3 bytes of the second.
        cut.resize(9); // half of the second entry
        c.push_back(
            {"table cut inside an entry", "x.z", z01, cut, 0, 0, 1, "past the end of the table"});
    }
    {
        Bytes image = z0;
        append(image, garbage);
        c.push_back({"sector that does not uncompress", "x.z", image,
                     table({tableEntry(0, z0len), tableEntry(z0len, 300)}), 0, 0, 1,
                     "uncompress error -3 on sector 1"});
        Bytes shortOne = z0;
        Bytes packedShort = zlibPack(Bytes(100, 5));
        append(shortOne, packedShort);
        c.push_back({"sector that uncompresses short", "x.z", shortOne,
                     table({tableEntry(0, z0len),
                            tableEntry(z0len, static_cast<uint16_t>(packedShort.size()))}),
                     0, 0, 1, "compressed sector is short"});
    }
    {
        Bytes znxTable(2 * ZTABLE_ENTRY_ZNX, 0);
        le_store32(&znxTable[0], 0);
        le_store16(&znxTable[4], z0len);
        // A 10-byte entry keeps the offset at 0 and the length at 4, so the second entry's fields
        // are at 10 and 14.
        le_store32(&znxTable[10], 5000);
        le_store16(&znxTable[14], 10);
        c.push_back({"10-byte table entry past the image", "x.znx", z0, znxTable, 0, 0, 1,
                     "table entry points past the image"});
    }

    // Plain: a partial last sector is past the end.
    Bytes partial = s0;
    append(partial, Bytes(100, 9));
    // The image is one sector plus 100 bytes, so sector 1 is incomplete and counts as past the
    // end.
    c.push_back(
        {"partial last sector", "x.bin", partial, {}, 0, 0, 1, "past the end of the image"});
    return c;
}

using CdrBadImages = ReaderTest;

TEST_F(CdrBadImages, FailTheOpenOrReadAsZerosWithTheReasonLogged) {
    const std::string dir = scratch();
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.label);
        std::string path = dir + "/" + c.name;
        writeFile(path, c.image);
        // ".z" also matches ".znx", so both table kinds get a side table, even an empty one.
        if (!c.table.empty() || std::string(c.name).find(".z") != std::string::npos)
            writeFile(path + ".table", c.table);
        LogCapture log;
        ASSERT_EQ(openImage(path), c.opens);
        if (c.opens == 0) {
            if (c.good >= 0) {
                // The good sector is read first, so the buffer holds real data before the bad
                // read. Comparing the bad read with zeros then proves the buffer was cleared, not
                // left as it was.
                EXPECT_EQ(readSector(c.good), sectorOf(c.good)) << "the good sector";
            }
            EXPECT_EQ(readSector(c.bad), zeros);
            if (c.good >= 0) {
                EXPECT_EQ(readSector(c.good), sectorOf(c.good)) << "and it still reads after";
            }
        }
        // The reason must reach the log whether the open failed or the read did.
        EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
        CDR_close();
        fs::remove(path);
        fs::remove(path + ".table");
    }
    fs::remove_all(dir);
}

TEST_F(CdrBadImages, AnEmptySideTableOpensAndReadsZeros) {
    const std::string dir = scratch();
    std::string path = dir + "/empty.z";
    writeFile(path, zlibPack(sectorOf(0)));
    writeFile(path + ".table", {});
    // An empty table still opens, and every sector then reads as zeros.
    ASSERT_EQ(openImage(path), 0);
    EXPECT_EQ(readSector(0), zeros);
    CDR_close();
    fs::remove_all(dir);
}

} // namespace
