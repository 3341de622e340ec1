// Card files and the card file system. The input describes a card file
// (its size and header, or a path that is no readable file) holding an
// image whose directory block is a blank card, a formatted one, one with
// files, or the input's own bytes, each with patches; then directory calls
// on the loaded card as the high-level BIOS makes them, with names from the
// input.
//
// Invariants: LoadMcd never changes the file it reads; a file it cannot read
// leaves the card as it was, one it reads becomes the card (zeros past a
// short file's end); a missing file becomes a blank card file. A chain walk
// ends with distinct blocks 1-15, each linked from the one before. A created
// file is found, and its chain has the length asked; a deleted one is not
// found; both rewrite only the frames they report, with right checksums;
// their writes (SaveMcd) reach the file.
#include "core/le.h"
#include "core/mcd.h"
#include "hle/card_dir.h"
#include "support/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t HEAD = 5; // kind, base, operations, size change (16 bits)
constexpr size_t DIR_BYTES = CARD_BLOCK_SIZE;

enum Kind : uint8_t {
    PLAIN,      // the image alone
    HEADER64,   // behind a 64-byte header
    HEADER3904, // behind a 3904-byte header
    SHORT,      // shorter than an image
    LONG,       // longer, by a size that means no header
    FOLDER,     // a directory: opens, but does not read
    MISSING,    // no file: a blank one is made
    NO_FOLDER,  // no file, in a folder that is not there either
    KINDS
};

enum Base : uint8_t { ZEROS, FORMATTED, WITH_FILES, RAW, BASES };

std::string cardPath, folderPath, lostPath, asidePath;
uint8_t formatted[DIR_BYTES], withFiles[DIR_BYTES];
std::vector<uint8_t> image(MCD_SIZE);
std::vector<uint8_t> file;
uint8_t old[MCD_SIZE]; // what the card holds before each load
uint8_t zeros[MCD_SIZE];

void start() {
    fuzzStartPlatform();
    cardPath = fuzzScratchPath("card.mcr");
    folderPath = fuzzScratchPath("card-folder.mcr");
    lostPath = fuzzScratchPath("no-such-folder/card.mcr");
    asidePath = fuzzScratchPath("card-aside.mcr");
    mkdir(folderPath.c_str(), 0755);
    for (size_t i = DIR_BYTES; i < MCD_SIZE; i++)
        image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    std::memset(old, 0xe5, MCD_SIZE);
    cardFormat(formatted);
    // Files as a card shows them after use: one of 1 block, one of 3, one
    // deleted, a file of 2 blocks out of order.
    std::memcpy(withFiles, formatted, DIR_BYTES);
    unsigned lo, hi;
    cardCreate(withFiles, "BESLES-00000ONE", 1, lo, hi);
    cardCreate(withFiles, "BESLES-00000BIG", 3, lo, hi);
    const unsigned gone = cardCreate(withFiles, "GONE", 2, lo, hi);
    cardCreate(withFiles, "LAST", 1, lo, hi);
    cardDelete(withFiles, gone, lo, hi);
    cardCreate(withFiles, "SPLIT", 4, lo, hi);
}

bool checksumRight(const uint8_t *frame) {
    uint8_t sum = 0;
    for (unsigned i = 0; i < CARD_FRAME_SIZE - 1; i++)
        sum ^= frame[i];
    return sum == frame[CARD_FRAME_SIZE - 1];
}

// The bytes of a regular file (empty for anything else), into a buffer kept
// from run to run.
const std::vector<uint8_t> &readAll(const std::string &path) {
    static std::vector<uint8_t> data;
    data.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        data.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = pread(fd, data.data() + done, data.size() - done, done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        data.resize(done);
    }
    close(fd);
    return data;
}

// The card file: written in place (a tmpfs file keeps its pages) and cut to
// its size.
void writeCard(const std::vector<uint8_t> &bytes) {
    const int fd = open(cardPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    bool ok = fd >= 0 &&
              pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
              ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
    if (fd >= 0) close(fd);
    if (!ok) fuzzFail("card file written", __FILE__, __LINE__);
}

// A name from the input: a length (0-20) and that many bytes, cut at a 0.
const char *takeName(const uint8_t *&p, const uint8_t *end, char (&name)[CARD_NAME_MAX + 1]) {
    size_t n = p < end ? *p++ % (CARD_NAME_MAX + 1) : 0;
    n = std::min<size_t>(n, static_cast<size_t>(end - p));
    std::memcpy(name, p, n);
    name[n] = '\0';
    p += n;
    return name;
}

// Directory frames that differ between a and b lie within [lo, hi] and have
// right checksums.
void checkChanged(const uint8_t *before, const uint8_t *after, unsigned lo, unsigned hi) {
    for (unsigned k = 0; k < DIR_BYTES / CARD_FRAME_SIZE; k++) {
        if (std::memcmp(cardFrame(before, k), cardFrame(after, k), CARD_FRAME_SIZE) == 0) continue;
        FUZZ_CHECK(k >= lo && k <= hi);
        FUZZ_CHECK(checksumRight(cardFrame(after, k)));
    }
}

// Walks the chain from first and checks it.
unsigned checkedChain(const uint8_t *card, unsigned first, unsigned (&blocks)[CARD_BLOCKS - 1]) {
    const unsigned n = cardChain(card, first, blocks);
    FUZZ_CHECK(n >= 1 && n <= CARD_BLOCKS - 1);
    FUZZ_CHECK(blocks[0] == first);
    bool seen[CARD_BLOCKS] = {};
    for (unsigned i = 0; i < n; i++) {
        FUZZ_CHECK(blocks[i] >= 1 && blocks[i] < CARD_BLOCKS && !seen[blocks[i]]);
        seen[blocks[i]] = true;
        if (i == 0) continue;
        const uint8_t state = cardState(card, blocks[i]);
        FUZZ_CHECK(state == CARD_MIDDLE || state == CARD_LAST);
        FUZZ_CHECK(le_load16(cardFrame(card, blocks[i - 1]) + 8) + 1u == blocks[i]);
        FUZZ_CHECK(cardState(card, blocks[i - 1]) != CARD_LAST);
    }
    return n;
}

// Writes frames lo-hi of the card to its file and checks they arrived; or,
// while the file is away, that the write fails.
void saveFrames(const char *path, size_t header, unsigned lo, unsigned hi, bool away) {
    const uint32_t offset = lo * CARD_FRAME_SIZE, length = (hi + 1 - lo) * CARD_FRAME_SIZE;
    if (away) {
        FUZZ_CHECK(SaveMcd(path, Mcd1Data, offset, length) == -1);
        return;
    }
    FUZZ_CHECK(SaveMcd(path, Mcd1Data, offset, length) == 0);
    const std::vector<uint8_t> &now = readAll(path);
    FUZZ_CHECK(now.size() >= header + offset + length);
    FUZZ_CHECK(std::memcmp(now.data() + header + offset, Mcd1Data + offset, length) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = (start(), true);
    (void)started;
    if (size < HEAD) return 0;
    const Kind kind = static_cast<Kind>(data[0] % KINDS);
    const Base base = static_cast<Base>(data[1] % BASES);
    const unsigned operations = data[2] % 16;
    const uint32_t change = le_load16(data + 3);
    const uint8_t *p = data + HEAD, *end = data + size;

    // The operations come first; what follows describes the image.
    const uint8_t *ops = p;
    for (unsigned i = 0; i < operations && end - p >= 2; i++) {
        p += 2; // operation, argument
        char name[CARD_NAME_MAX + 1];
        takeName(p, end, name);
    }
    const uint8_t *opsEnd = p;

    // The image: its directory block from the base, patched, or the input's
    // own bytes; its data blocks a pattern.
    if (base == ZEROS) std::memset(image.data(), 0, DIR_BYTES);
    if (base == FORMATTED) std::memcpy(image.data(), formatted, DIR_BYTES);
    if (base == WITH_FILES) std::memcpy(image.data(), withFiles, DIR_BYTES);
    if (base == RAW) {
        const size_t n = std::min<size_t>(end - p, DIR_BYTES);
        std::memcpy(image.data(), p, n);
        std::memset(image.data() + n, 0, DIR_BYTES - n);
    } else {
        // Patches: frame, offset in it, length - 1, bytes.
        while (end - p >= 4) {
            const size_t at = p[0] % 64 * CARD_FRAME_SIZE + p[1] % CARD_FRAME_SIZE;
            const size_t n = std::min<size_t>(
                {p[2] % 16 + 1u, static_cast<size_t>(end - p - 3), DIR_BYTES - at});
            std::memcpy(image.data() + at, p + 3, n);
            p += 3 + n;
        }
    }

    // The file.
    size_t header = 0;
    const char *path = cardPath.c_str();
    file.clear();
    switch (kind) {
    case HEADER64:
    case HEADER3904:
        header = kind == HEADER64 ? 64 : 3904;
        file.assign(header, 0x4d);
        file.insert(file.end(), image.begin(), image.end());
        break;
    case SHORT:
        file.assign(image.begin(), image.begin() + (change * 2 + (data[0] >> 7)) % MCD_SIZE);
        break;
    case LONG: {
        size_t extra = change % 8192 + 1;
        if (extra == 64 || extra == 3904) extra++;
        file.assign(image.begin(), image.end());
        file.insert(file.end(), extra, 0x4c);
        break;
    }
    case FOLDER: path = folderPath.c_str(); break;
    case MISSING: unlink(cardPath.c_str()); break;
    case NO_FOLDER: path = lostPath.c_str(); break;
    default: file.assign(image.begin(), image.end()); break;
    }
    const bool regular = kind != FOLDER && kind != MISSING && kind != NO_FOLDER;
    if (regular) writeCard(file);

    // The card holds other contents before the load.
    std::memcpy(Mcd1Data, old, MCD_SIZE);
    char pathBuffer[256];
    std::snprintf(pathBuffer, sizeof pathBuffer, "%s", path);
    LoadMcd(1, pathBuffer);
    fuzzForgetMessages();
    FUZZ_CHECK(std::strcmp(pathBuffer, path) == 0);

    if (regular) {
        FUZZ_CHECK(readAll(path) == file);
        const size_t n = std::min<size_t>(file.size() - header, MCD_SIZE);
        FUZZ_CHECK(std::memcmp(Mcd1Data, file.data() + header, n) == 0);
        FUZZ_CHECK(std::memcmp(Mcd1Data + n, zeros, MCD_SIZE - n) == 0);
    } else if (kind == MISSING) {
        const std::vector<uint8_t> &made = readAll(path);
        FUZZ_CHECK(made.size() == MCD_SIZE && std::memcmp(made.data(), zeros, MCD_SIZE) == 0);
        FUZZ_CHECK(std::memcmp(Mcd1Data, zeros, MCD_SIZE) == 0);
    } else {
        FUZZ_CHECK(std::memcmp(Mcd1Data, old, MCD_SIZE) == 0);
        FUZZ_CHECK(access(lostPath.c_str(), F_OK) != 0);
    }
    // Only a card with a file takes writes.
    const bool writable = regular || kind == MISSING;
    // The file can be away while the calls write (a folder in its place):
    // the writes fail and stay pending until it is back.
    const bool away = writable && (data[0] & 0x40);
    if (away && (rename(path, asidePath.c_str()) != 0 || mkdir(path, 0755) != 0))
        fuzzFail("card file put away", __FILE__, __LINE__);

    // The directory calls.
    uint8_t *card = Mcd1Data;
    static uint8_t before[DIR_BYTES];
    p = ops;
    for (unsigned i = 0; i < operations && opsEnd - p >= 2; i++) {
        const uint8_t op = p[0], arg = p[1];
        p += 2;
        char name[CARD_NAME_MAX + 1];
        takeName(p, opsEnd, name);
        unsigned blocks[CARD_BLOCKS - 1];
        unsigned lo = 0, hi = 0;
        std::memcpy(before, card, DIR_BYTES);
        switch (op % 4) {
        case 0: { // a frame's name, and the chain from its block
            const unsigned k = arg % CARD_BLOCKS;
            char frameName[CARD_NAME_MAX + 1];
            cardFrameName(card, k, frameName);
            const size_t length = std::strlen(frameName);
            FUZZ_CHECK(length <= CARD_NAME_MAX);
            FUZZ_CHECK(std::memcmp(frameName, cardFrame(card, k) + 10, length) == 0);
            if (k >= 1) checkedChain(card, k, blocks);
            break;
        }
        case 1: { // find
            const unsigned first = cardFind(card, name);
            FUZZ_CHECK(first < CARD_BLOCKS);
            if (first) {
                FUZZ_CHECK(cardState(card, first) == CARD_FIRST);
                char frameName[CARD_NAME_MAX + 1];
                cardFrameName(card, first, frameName);
                FUZZ_CHECK(std::strcmp(frameName, name) == 0);
                checkedChain(card, first, blocks);
            }
            break;
        }
        case 2: { // open with create: a new file where the name is not found
            if (!name[0] || cardFind(card, name)) break;
            const unsigned count = arg % (CARD_BLOCKS - 1) + 1;
            const bool blank = cardBlank(card);
            if (blank) cardFormat(card);
            unsigned free = 0;
            for (unsigned k = 1; k < CARD_BLOCKS; k++)
                free += !cardInUse(card, k);
            const unsigned first = cardCreate(card, name, count, lo, hi);
            if (free < count) {
                FUZZ_CHECK(first == 0);
                FUZZ_CHECK(blank || std::memcmp(before, card, DIR_BYTES) == 0);
                break;
            }
            FUZZ_CHECK(first >= 1 && first < CARD_BLOCKS);
            FUZZ_CHECK(cardFind(card, name) == first);
            FUZZ_CHECK(checkedChain(card, first, blocks) == count);
            FUZZ_CHECK(le_load32(cardFrame(card, first) + 4) == count * CARD_BLOCK_SIZE);
            for (unsigned b = 0; b < count; b++)
                FUZZ_CHECK(!cardInUse(before, blocks[b]) || blank);
            if (blank) {
                lo = 0;
                hi = DIR_BYTES / CARD_FRAME_SIZE - 1;
            }
            checkChanged(before, card, lo, hi);
            if (writable) saveFrames(path, header, lo, hi, away);
            break;
        }
        case 3: { // delete
            const unsigned first = cardFind(card, name);
            if (!first) break;
            unsigned chain[CARD_BLOCKS - 1];
            const unsigned n = checkedChain(card, first, chain);
            cardDelete(card, first, lo, hi);
            FUZZ_CHECK(cardFind(card, name) != first);
            for (unsigned b = 0; b < n; b++)
                FUZZ_CHECK(!cardInUse(card, chain[b]));
            checkChanged(before, card, lo, hi);
            if (writable) saveFrames(path, header, lo, hi, away);
            break;
        }
        }
    }
    // The file back: the next load writes what is pending first, then
    // reads the card back as it is in memory.
    if (away) {
        if (rmdir(path) != 0 || rename(asidePath.c_str(), path) != 0)
            fuzzFail("card file back", __FILE__, __LINE__);
        static uint8_t kept[MCD_SIZE];
        std::memcpy(kept, Mcd1Data, MCD_SIZE);
        std::snprintf(pathBuffer, sizeof pathBuffer, "%s", path);
        LoadMcd(1, pathBuffer);
        FUZZ_CHECK(std::memcmp(kept, Mcd1Data, MCD_SIZE) == 0);
    }
    fuzzForgetMessages();
    return 0;
}
