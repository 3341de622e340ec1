// Disc images in every storage the reader takes. The input's first byte
// picks the storage and which files exist; a 4-byte little-endian length
// splits the rest into the image and its side file (the table of ".z" and
// ".znx", the bin of a cue sheet):
//   byte 0: bits 0-2 storage (0 raw, 1 ".z", 2 ".znx", 3 ".cbn", 4 ".cso",
//           5 cue sheet + bin, 6-7 no image: an empty drive), bit 3 upper-
//           case extension, bit 4 image file missing, bit 5 side file
//           missing.
// The target knows what every sector must read as, from the files it wrote:
// a raw image's bytes, a table entry's or CISO block's inflated sector when
// it inflates to exactly one sector, and zeros wherever the image cannot
// give one (past its end, before 00:02:00, damaged). Each sector is read in
// order, then again in reverse after a reopen (no stale or partial buffer);
// an image that must not open fails, and the drive then reads zeros, as an
// empty or closed one does.
#include "core/le.h"
#include "disc/cdr.h"
#include "disc/cue.h"
#include "disc/disc_format.h"
#include "support/fuzz_support.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

enum Storage { RAW, Z, ZNX, CBN, CSO, CUE };

constexpr uint32_t MAX_SECTORS = 1024; // sectors read in order, of those the image claims
constexpr uint8_t UPPER = 0x08, NO_IMAGE = 0x10, NO_SIDE = 0x20;

struct Disc {
    Storage storage;
    Bytes image, side; // the files' bytes (the sheet and the bin for a cue)
    size_t entrySize;  // table storages
    bool opens;        // whether the open must succeed
    uint32_t sectors;  // sectors the image claims
};

std::vector<std::string> written; // the previous run's files, removed before the next

std::string writeFile(const std::string &name, const Bytes &bytes) {
    const std::string path = fuzzWriteFile(name.c_str(), bytes.data(), bytes.size());
    written.push_back(path);
    return path;
}

// A hash of a sector from its header on, as the reader hands it out.
uint64_t hashSector(const uint8_t *header) {
    constexpr size_t n = CD_FRAMESIZE_RAW - 12;
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i += 4) {
        uint32_t w;
        std::memcpy(&w, header + i, 4);
        h = (h ^ w) * 0x100000001b3ull;
    }
    return h;
}

// Inflates exactly one sector from a zlib stream (table storages) or a raw
// deflate stream (CISO); false for anything else.
bool inflateSector(const uint8_t *in, size_t len, bool raw, uint8_t *out) {
    static z_stream zlib, deflateRaw;
    static bool ready = inflateInit(&zlib) == Z_OK && inflateInit2(&deflateRaw, -15) == Z_OK;
    FUZZ_CHECK(ready);
    z_stream &z = raw ? deflateRaw : zlib;
    inflateReset(&z);
    z.next_in = const_cast<uint8_t *>(in);
    z.avail_in = static_cast<uInt>(len);
    z.next_out = out;
    z.avail_out = CD_FRAMESIZE_RAW;
    return inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == CD_FRAMESIZE_RAW;
}

uint32_t cisoBlocks(const Bytes &f) {
    CisoHeader h;
    cisoHeaderLoad(f.data(), h);
    return static_cast<uint32_t>(h.totalBytes) / CD_FRAMESIZE_RAW;
}

// What sector n must read as. The reader's documented limits (a compressed
// sector longer than its buffer) also give zeros.
void expected(const Disc &d, uint32_t n, uint8_t *out) {
    std::memset(out, 0, CD_FRAMESIZE_RAW);
    const Bytes &f = d.image;
    switch (d.storage) {
    case RAW:
    case CUE: {
        const uint64_t at = uint64_t{n} * CD_FRAMESIZE_RAW;
        if (at + CD_FRAMESIZE_RAW <= f.size()) std::memcpy(out, f.data() + at, CD_FRAMESIZE_RAW);
        return;
    }
    case Z:
    case ZNX: {
        if ((uint64_t{n} + 1) * d.entrySize > d.side.size()) return;
        const uint8_t *e = d.side.data() + size_t{n} * d.entrySize;
        const uint32_t at = le_load32(e), len = le_load16(e + 4);
        if (len > ZSECTOR_MAX || uint64_t{at} + len > f.size()) return;
        uint8_t sector[CD_FRAMESIZE_RAW];
        if (inflateSector(f.data() + at, len, false, sector))
            std::memcpy(out, sector, CD_FRAMESIZE_RAW);
        return;
    }
    case CBN:
    case CSO: {
        if (n >= cisoBlocks(f)) return;
        const uint32_t entry = le_load32(f.data() + CISO_HEADER_SIZE + 4 * size_t{n});
        const uint32_t start = entry & CISO_OFFSET;
        if (entry & CISO_PLAIN) {
            if (uint64_t{start} + CD_FRAMESIZE_RAW <= f.size())
                std::memcpy(out, f.data() + start, CD_FRAMESIZE_RAW);
            return;
        }
        const uint32_t end =
            le_load32(f.data() + CISO_HEADER_SIZE + 4 * (size_t{n} + 1)) & CISO_OFFSET;
        if (end < start || end - start > CD_FRAMESIZE_RAW || end > f.size()) return;
        uint8_t sector[CD_FRAMESIZE_RAW];
        if (inflateSector(f.data() + start, end - start, true, sector))
            std::memcpy(out, sector, CD_FRAMESIZE_RAW);
        return;
    }
    }
}

// Whether a CISO image's header and block index are whole and usable.
bool cisoOpens(const Bytes &f) {
    if (f.size() < CISO_HEADER_SIZE) return false;
    CisoHeader h;
    cisoHeaderLoad(f.data(), h);
    const uint64_t indexBytes = 4 * (uint64_t{cisoBlocks(f)} + 1);
    return std::memcmp(h.magic, "CISO", 4) == 0 && h.blockSize == CD_FRAMESIZE_RAW &&
           CISO_HEADER_SIZE + indexBytes <= f.size();
}

void timeOf(uint32_t n, uint8_t *t) {
    const uint32_t p = n + CD_LEAD_IN;
    t[0] = static_cast<uint8_t>(p / 4500);
    t[1] = static_cast<uint8_t>(p / 75 % 60);
    t[2] = static_cast<uint8_t>(p % 75);
}

// The sector at t as the reader gives it, from its header on.
const uint8_t *readAt(const uint8_t *t) {
    FUZZ_CHECK(CDR_readTrack(t) == 0);
    const uint8_t *b = CDR_getBuffer();
    FUZZ_CHECK(b != nullptr);
    return b;
}

bool readsZeros(const uint8_t *t) {
    static const uint8_t zeros[CD_FRAMESIZE_RAW] = {};
    return std::memcmp(readAt(t), zeros + 12, CD_FRAMESIZE_RAW - 12) == 0;
}

// A closed or empty drive: zeros everywhere, the first sector included.
void checkNoDisc() {
    static const uint8_t times[][3] = {{0, 2, 0}, {0, 2, 16}, {0, 0, 0}, {0, 2, 1}};
    for (const auto &t : times)
        FUZZ_CHECK(readsZeros(t));
}

void checkSector(const Disc &d, uint32_t n, const uint8_t *t, uint64_t *hash) {
    uint8_t want[CD_FRAMESIZE_RAW];
    // Times before 00:02:00 (their n wraps) read as zeros.
    const uint32_t p = (t[0] * 60u + t[1]) * 75u + t[2];
    if (p < CD_LEAD_IN)
        std::memset(want, 0, sizeof want);
    else
        expected(d, n, want);
    const uint8_t *got = readAt(t);
    FUZZ_CHECK(std::memcmp(got, want + 12, CD_FRAMESIZE_RAW - 12) == 0);
    if (hash) *hash = hashSector(want + 12);
}

// Reads every sector the image claims (up to MAX_SECTORS) in order, a few
// past its end and before 00:02:00, then reopens and reads them again in
// reverse.
void readAll(const Disc &d) {
    const uint32_t count = std::min(d.sectors, MAX_SECTORS);
    static std::vector<uint64_t> hashes(MAX_SECTORS);
    uint8_t t[3];
    for (uint32_t n = 0; n < count; n++) {
        timeOf(n, t);
        checkSector(d, n, t, &hashes[n]);
    }
    for (uint32_t n = d.sectors; n < d.sectors + 2; n++) {
        timeOf(n, t);
        checkSector(d, n, t, nullptr);
    }
    static const uint8_t odd[][3] = {{0, 0, 0}, {0, 1, 74}, {255, 255, 255}, {0, 2, 200}};
    for (const auto &o : odd) {
        const uint32_t n = (o[0] * 60u + o[1]) * 75u + o[2] - CD_LEAD_IN;
        checkSector(d, n, o, nullptr);
    }
    // Open while open only forgets the cached sector.
    FUZZ_CHECK(CDR_open() == 0);
    for (uint32_t n = count; n-- > 0;) {
        timeOf(n, t);
        FUZZ_CHECK(hashSector(readAt(t)) == hashes[n]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = (fuzzStartPlatform(), true);
    (void)started;
    for (const std::string &path : written)
        std::remove(path.c_str());
    written.clear();
    if (size < 1) return 0;

    const uint8_t mode = data[0];
    if ((mode & 7) > CUE) {
        // An empty drive: no image chosen.
        CDR_close();
        packfile = nullptr;
        FUZZ_CHECK(CDR_open() == 0);
        checkNoDisc();
        CDR_close();
        return 0;
    }
    // Kept from run to run, with the room of its buffers: fresh buffers in
    // every run cost more than the run.
    static Disc d;
    d.storage = static_cast<Storage>(mode & 7);
    uint32_t split = 0;
    if (size >= 5) split = le_load32(data + 1);
    const uint8_t *rest = data + std::min<size_t>(size, 5);
    const size_t restSize = size - std::min<size_t>(size, 5);
    const size_t imageSize = std::min<size_t>(split, restSize);
    d.image.assign(rest, rest + imageSize);
    d.side.assign(rest + imageSize, rest + restSize);
    const bool upper = mode & UPPER, hasImage = !(mode & NO_IMAGE), hasSide = !(mode & NO_SIDE);

    static const char *const extensions[][2] = {{".bin", ".BIN"}, {".z", ".Z"},
                                                {".znx", ".ZNX"}, {".cbn", ".CBN"},
                                                {".cso", ".CSO"}, {".cue", ".CUE"}};
    const std::string name = std::string("disc") + extensions[d.storage][upper];
    std::string path = fuzzScratchPath(name.c_str());
    if (hasImage) path = writeFile(name, d.image);
    d.entrySize = d.storage == Z ? ZTABLE_ENTRY_Z : ZTABLE_ENTRY_ZNX;

    switch (d.storage) {
    case RAW:
        d.opens = hasImage;
        d.sectors =
            static_cast<uint32_t>((d.image.size() + CD_FRAMESIZE_RAW - 1) / CD_FRAMESIZE_RAW);
        break;
    case Z:
    case ZNX:
        if (hasSide) writeFile(name + ".table", d.side);
        d.opens = hasImage && hasSide;
        d.sectors = static_cast<uint32_t>((d.side.size() + d.entrySize - 1) / d.entrySize);
        break;
    case CBN:
    case CSO:
        d.opens = hasImage && cisoOpens(d.image);
        d.sectors = d.opens ? cisoBlocks(d.image) : 0;
        break;
    case CUE: {
        // The sheet names its bin; only files of this run are opened (a
        // sheet may name any path on the host).
        const std::string bin = hasSide ? writeFile("disc.bin", d.side) : "";
        std::string image, error;
        const bool taken = cueDataImage(path.c_str(), image, error);
        FUZZ_CHECK(taken == error.empty());
        FUZZ_CHECK(error.find('\n') == std::string::npos);
        if (!taken) return 0;
        std::error_code ec;
        FUZZ_CHECK(std::filesystem::is_regular_file(image, ec));
        if (!bin.empty() && std::filesystem::equivalent(image, bin, ec)) {
            d.image = d.side;
        } else if (!std::filesystem::equivalent(image, path, ec)) {
            return 0;
        }
        path = image;
        d.opens = true;
        d.sectors =
            static_cast<uint32_t>((d.image.size() + CD_FRAMESIZE_RAW - 1) / CD_FRAMESIZE_RAW);
        break;
    }
    }

    CDR_close();
    packfile = path.data();
    const long opened = CDR_open();
    fuzzForgetMessages();
    FUZZ_CHECK((opened == 0) == d.opens);
    FUZZ_CHECK(opened == 0 || opened == -1);
    if (opened == 0)
        readAll(d);
    else
        checkNoDisc();
    CDR_close();
    packfile = nullptr;
    checkNoDisc();
    return 0;
}
