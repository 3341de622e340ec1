// The high-level BIOS's memory-card calls: 128-byte sectors, and files on
// the devices "bu00" (card 1) and "bu10" (card 2).
//
// Every change goes to the card's file at once through SaveMcd. When that
// fails (SaveMcd says so to the user), the change is undone in memory too
// and the guest gets a failure result and the cards' error event, so what
// the guest was told, the image and the file agree.
#include "core/le.h"
#include "core/mcd.h"
#include "hle/card_dir.h"
#include "hle/hle.h"
#include "hle/psxbios.h"
#include "shell/config.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The cards' events: the hardware's (a sector moved) and the software's (a
// file or card call finished), each with "done" or "error".
constexpr uint32_t EV_CARD_HW = 0xf0000011, EV_CARD_SW = 0xf4000001;
constexpr uint32_t SPEC_DONE = 0x0004, SPEC_ERROR = 0x8000;

// Flags of open: create the file (with flags >> 16 blocks, 0 meaning 1), and
// the asynchronous mode whose reads and writes return 0.
constexpr uint32_t O_CREATE = 0x0200, O_ASYNC = 0x8000;

// Descriptors: 2 is card 1's file, 3 card 2's; another open of the same card
// replaces its entry.
constexpr uint32_t FD_CONSOLE = 1, FD_CARD = 2;
constexpr unsigned CARDS = 2;
constexpr uint32_t NO_CARD = 0xffffffff;
constexpr uint32_t POSITION_MAX = 0x7fffffff;

struct CardFile {
    char name[CARD_NAME_MAX + 1];
    uint32_t flags;
    uint32_t position; // bytes from the file's start, 0 to POSITION_MAX
    uint32_t block;    // the file's first block, 1-15
    bool open;
};

// firstfile's pattern and where nextfile goes on.
struct CardSearch {
    uint32_t card; // 0, 1 or NO_CARD
    char pattern[CARD_NAME_MAX + 1];
    uint32_t next; // the next directory frame, 1-16
};

struct CardsState {
    CardFile files[CARDS];
    CardSearch search;
};

CardsState FDesc;       // current
CardsState staged;      // parsed by hleCardsLoad, applied by hleCardsCommit
uint8_t undo[MCD_SIZE]; // the image as it was before a change

uint8_t *cardData(unsigned c) {
    return c == 0 ? Mcd1Data : Mcd2Data;
}
const char *cardPath(unsigned c) {
    return c == 0 ? Config.mcd1Path : Config.mcd2Path;
}

// Before a change to card c's image.
void changeBegin(unsigned c) {
    std::memcpy(undo, cardData(c), MCD_SIZE);
}
// Writes bytes [offset, offset + length) of card c to its file; when that
// fails, undoes the change and returns false.
bool changeSave(unsigned c, uint32_t offset, uint32_t length) {
    if (SaveMcd(cardPath(c), cardData(c), offset, length) == 0) return true;
    std::memcpy(cardData(c), undo, MCD_SIZE);
    return false;
}

// Delivers the cards' events. A handler runs nested in this call; the
// caller's ra and the registers it keeps across a call are restored.
void deliverEvents(bool hardware, bool software, uint32_t spec) {
    static constexpr unsigned kept[] = {R_S0, R_S1, R_S2, R_S3, R_S4, R_S5,
                                        R_S6, R_S7, R_GP, R_SP, R_FP, R_RA};
    uint32_t saved[std::size(kept)];
    for (size_t i = 0; i < std::size(kept); i++)
        saved[i] = hleReg(kept[i]);
    if (hardware) hleDeliverEvent(EV_CARD_HW, spec);
    if (software) hleDeliverEvent(EV_CARD_SW, spec);
    for (size_t i = 0; i < std::size(kept); i++)
        hleReg(kept[i]) = saved[i];
}

void finish(uint32_t v0) {
    hleReg(R_V0) = v0;
    hleReturn();
}

// Card 1 for a port below 16, card 2 otherwise.
unsigned portCard(uint32_t port) {
    return port < 16 ? 0 : 1;
}

// Reads a device path: "bu00" names card 1, "bu10" card 2, the fifth
// character separates, and the file name (or pattern) follows. Returns the
// card, or NO_CARD for another device, a missing name or a name longer than
// CARD_NAME_MAX when `exact` (a pattern is only ever compared that far).
uint32_t parsePath(uint32_t a, char (&name)[CARD_NAME_MAX + 1], bool exact) {
    char path[64];
    const size_t n = hleReadString(a, path, sizeof path);
    name[0] = '\0';
    uint32_t c;
    if (!std::strncmp(path, "bu00", 4))
        c = 0;
    else if (!std::strncmp(path, "bu10", 4))
        c = 1;
    else
        return NO_CARD;
    if (n < 5) return NO_CARD;
    const size_t length = n - 5;
    if (exact && (length == 0 || length > CARD_NAME_MAX)) return NO_CARD;
    const size_t kept = std::min<size_t>(length, CARD_NAME_MAX);
    std::memcpy(name, path + 5, kept);
    name[kept] = '\0';
    return c;
}

// The open file behind descriptor fd, or null.
CardFile *openFile(uint32_t fd) {
    if (fd < FD_CARD || fd >= FD_CARD + CARDS) return nullptr;
    CardFile &f = FDesc.files[fd - FD_CARD];
    return f.open ? &f : nullptr;
}

// The blocks of an open file and its size in bytes.
uint32_t fileBlocks(const CardFile &f, unsigned c, unsigned (&blocks)[CARD_BLOCKS - 1]) {
    return cardChain(cardData(c), f.block, blocks) * CARD_BLOCK_SIZE;
}

// Bytes a transfer moves: the count, cut at the file's end and at the end of
// the guest buffer's region (`room`).
uint32_t transferSize(const CardFile &f, uint32_t size, int32_t count, uint32_t room) {
    const uint32_t left = f.position < size ? size - f.position : 0;
    return std::min({static_cast<uint32_t>(count), left, room});
}

// A pattern character against a name character: '?' stands for any one
// character, '*' for the rest of the name.
bool patternMatches(const char *pattern, const char *name) {
    for (unsigned i = 0; i < CARD_NAME_MAX; i++) {
        const char p = pattern[i], n = name[i];
        if (p == '*') return true;
        if (p == '?' && n) continue;
        if (p != n) return false;
        if (!p) return true;
    }
    return true;
}

// Goes on with the search from its next frame; on a match fills the guest's
// directory entry (name in bytes 0-19, size at byte 24) and returns it.
uint32_t searchNext(uint32_t entry) {
    CardSearch &s = FDesc.search;
    if (s.card == NO_CARD) return 0;
    const uint8_t *card = cardData(s.card);
    char name[CARD_NAME_MAX + 1];
    while (s.next < CARD_BLOCKS) {
        const unsigned k = s.next++;
        if (cardState(card, k) != CARD_FIRST) continue;
        cardFrameName(card, k, name);
        if (!patternMatches(s.pattern, name)) continue;
        unsigned blocks[CARD_BLOCKS - 1];
        const uint32_t size = cardChain(card, k, blocks) * CARD_BLOCK_SIZE;
        hleCopyTo(entry, name, std::min<size_t>(std::strlen(name) + 1, CARD_NAME_MAX));
        hleWrite32(entry + 24, size);
        return entry;
    }
    return 0;
}

// ---- Sectors ----

void psxBios__card_read() {
    const unsigned c = portCard(hleReg(R_A0));
    const uint32_t sector = hleReg(R_A1), buffer = hleReg(R_A2);
    if (sector >= MCD_SECTORS) return finish(0);
    hleCopyTo(buffer, cardData(c) + sector * MCD_SECTOR_SIZE, MCD_SECTOR_SIZE);
    deliverEvents(true, false, SPEC_DONE);
    finish(1);
}

void psxBios__card_write() {
    const unsigned c = portCard(hleReg(R_A0));
    const uint32_t sector = hleReg(R_A1), buffer = hleReg(R_A2);
    if (sector >= MCD_SECTORS) return finish(0);
    changeBegin(c);
    hleCopyFrom(cardData(c) + sector * MCD_SECTOR_SIZE, buffer, MCD_SECTOR_SIZE);
    const bool saved = changeSave(c, sector * MCD_SECTOR_SIZE, MCD_SECTOR_SIZE);
    deliverEvents(true, false, saved ? SPEC_DONE : SPEC_ERROR);
    finish(saved ? 1 : 0);
}

void psxBios__bu_init() {
    deliverEvents(true, true, SPEC_DONE);
    hleReturn();
}

void psxBios__card_info() {
    deliverEvents(false, true, SPEC_DONE);
    finish(1);
}

void psxBios__card_load() {
    deliverEvents(false, true, SPEC_DONE);
    finish(1);
}

// The card ports need no set-up, starting or stopping here.
void psxBios_InitCARD() {
    hleReturn();
}
void psxBios_StartCARD() {
    hleReturn();
}
void psxBios_StopCARD() {
    hleReturn();
}
void psxBios__new_card() {
    hleReturn();
}
void psxBios__96_init() {
    hleReturn();
}
void psxBios__96_remove() {
    hleReturn();
}

// ---- Files ----

void psxBios_open() {
    char name[CARD_NAME_MAX + 1];
    const uint32_t c = parsePath(hleReg(R_A0), name, true);
    const uint32_t flags = hleReg(R_A1);
    if (c == NO_CARD) return finish(0xffffffff);
    uint8_t *card = cardData(c);
    unsigned first = cardFind(card, name);
    if (!first && (flags & O_CREATE)) {
        const unsigned count = flags >> 16 ? flags >> 16 : 1;
        if (count >= CARD_BLOCKS) return finish(0xffffffff);
        changeBegin(c);
        // A card that was never formatted gets its directory first, so the
        // file stays readable by anything that reads cards.
        const bool format = cardBlank(card);
        if (format) cardFormat(card);
        unsigned lo, hi;
        first = cardCreate(card, name, count, lo, hi);
        if (!first) {
            std::memcpy(card, undo, MCD_SIZE);
            return finish(0xffffffff);
        }
        // A formatted card's whole directory block, else the new frames.
        const uint32_t from = format ? 0 : lo * CARD_FRAME_SIZE;
        const uint32_t to = format ? CARD_BLOCK_SIZE : (hi + 1) * CARD_FRAME_SIZE;
        if (!changeSave(c, from, to - from)) return finish(0xffffffff);
    }
    if (!first) return finish(0xffffffff);
    CardFile &f = FDesc.files[c];
    std::memcpy(f.name, name, sizeof f.name);
    f.flags = flags;
    f.position = 0;
    f.block = first;
    f.open = true;
    finish(FD_CARD + c);
}

void psxBios_lseek() {
    CardFile *f = openFile(hleReg(R_A0));
    const int32_t offset = static_cast<int32_t>(hleReg(R_A1));
    const uint32_t whence = hleReg(R_A2);
    if (!f) return finish(0xffffffff);
    int64_t base;
    if (whence == 0) {
        base = 0;
    } else if (whence == 1) {
        base = f->position;
    } else if (whence == 2) {
        unsigned blocks[CARD_BLOCKS - 1];
        base = fileBlocks(*f, static_cast<unsigned>(f - FDesc.files), blocks);
    } else {
        return finish(0xffffffff);
    }
    const int64_t position = base + offset;
    if (position < 0 || position > POSITION_MAX) return finish(0xffffffff);
    f->position = static_cast<uint32_t>(position);
    finish(f->position);
}

// Calls fn(image offset, bytes done, piece length) for each piece of the n
// bytes from f's position on that lies within one block of the file.
template <typename Fn>
void forEachPiece(const CardFile &f, const unsigned *blocks, uint32_t n, Fn &&fn) {
    for (uint32_t done = 0; done < n;) {
        const uint32_t at = f.position + done, offset = at % CARD_BLOCK_SIZE;
        const uint32_t chunk = std::min(n - done, CARD_BLOCK_SIZE - offset);
        fn(blocks[at / CARD_BLOCK_SIZE] * CARD_BLOCK_SIZE + offset, done, chunk);
        done += chunk;
    }
}

void psxBios_read() {
    CardFile *f = openFile(hleReg(R_A0));
    const uint32_t buffer = hleReg(R_A1);
    const int32_t count = static_cast<int32_t>(hleReg(R_A2));
    if (!f || count < 0) return finish(0xffffffff);
    const unsigned c = static_cast<unsigned>(f - FDesc.files);
    unsigned blocks[CARD_BLOCKS - 1];
    const uint32_t size = fileBlocks(*f, c, blocks);
    const GuestSpan room = hleSpan(buffer);
    const uint32_t n = transferSize(*f, size, count, room.writable ? room.left : 0);
    forEachPiece(*f, blocks, n, [&](uint32_t image, uint32_t done, uint32_t chunk) {
        hleCopyTo(buffer + done, cardData(c) + image, chunk);
    });
    f->position += n;
    const uint32_t flags = f->flags;
    deliverEvents(true, true, SPEC_DONE);
    finish(flags & O_ASYNC ? 0 : n);
}

// Descriptor 1 is the guest's console.
void consoleWrite(uint32_t buffer, int32_t count) {
    if (count < 0) return finish(0xffffffff);
    const GuestSpan from = hleSpan(buffer);
    const uint32_t n = std::min(static_cast<uint32_t>(count), from.host ? from.left : 0);
    char chunk[256];
    for (uint32_t done = 0; done < n;) {
        const uint32_t part = std::min<uint32_t>(n - done, sizeof chunk);
        hleCopyFrom(chunk, buffer + done, part);
        hleConsoleWrite(chunk, part);
        done += part;
    }
    finish(n);
}

void psxBios_write() {
    const uint32_t fd = hleReg(R_A0), buffer = hleReg(R_A1);
    const int32_t count = static_cast<int32_t>(hleReg(R_A2));
    if (fd == FD_CONSOLE) return consoleWrite(buffer, count);
    CardFile *f = openFile(fd);
    if (!f || count < 0) return finish(0xffffffff);
    const unsigned c = static_cast<unsigned>(f - FDesc.files);
    unsigned blocks[CARD_BLOCKS - 1];
    const uint32_t size = fileBlocks(*f, c, blocks);
    const GuestSpan room = hleSpan(buffer);
    const uint32_t n = transferSize(*f, size, count, room.host ? room.left : 0);
    // The blocks of a file need not be in order: the bytes saved run from
    // the lowest changed to the highest.
    uint32_t lo = MCD_SIZE, hi = 0;
    changeBegin(c);
    forEachPiece(*f, blocks, n, [&](uint32_t image, uint32_t done, uint32_t chunk) {
        hleCopyFrom(cardData(c) + image, buffer + done, chunk);
        lo = std::min(lo, image);
        hi = std::max(hi, image + chunk);
    });
    const bool saved = n == 0 || changeSave(c, lo, hi - lo);
    if (saved) f->position += n;
    const uint32_t flags = f->flags;
    deliverEvents(true, true, saved ? SPEC_DONE : SPEC_ERROR);
    finish(!saved ? 0xffffffff : flags & O_ASYNC ? 0 : n);
}

void psxBios_close() {
    const uint32_t fd = hleReg(R_A0);
    CardFile *f = openFile(fd);
    if (!f) return finish(0xffffffff);
    f->open = false;
    finish(fd);
}

void psxBios_firstfile() {
    char pattern[CARD_NAME_MAX + 1];
    const uint32_t c = parsePath(hleReg(R_A0), pattern, false);
    CardSearch &s = FDesc.search;
    s.card = c;
    std::memcpy(s.pattern, pattern, sizeof s.pattern);
    s.next = 1;
    finish(searchNext(hleReg(R_A1)));
}

void psxBios_nextfile() {
    finish(searchNext(hleReg(R_A0)));
}

void psxBios_delete() {
    char name[CARD_NAME_MAX + 1];
    const uint32_t c = parsePath(hleReg(R_A0), name, true);
    if (c == NO_CARD) return finish(0);
    uint8_t *card = cardData(c);
    const unsigned first = cardFind(card, name);
    if (!first) return finish(0);
    changeBegin(c);
    unsigned lo, hi;
    cardDelete(card, first, lo, hi);
    if (!changeSave(c, lo * CARD_FRAME_SIZE, (hi + 1 - lo) * CARD_FRAME_SIZE)) return finish(0);
    // A descriptor open on the deleted file would write into free blocks.
    CardFile &f = FDesc.files[c];
    if (f.open && f.block == first) f.open = false;
    finish(1);
}

// ---- State block ----

constexpr uint32_t STATE_TAG = 0x44524143; // "CARD"
constexpr uint32_t STATE_VERSION = 1;
constexpr size_t NAME_FIELD = 24; // a name and its 0, padded

bool terminated(const char *s, size_t n) {
    return std::memchr(s, 0, n) != nullptr;
}

void putName(HleBlobWriter &w, const char (&name)[CARD_NAME_MAX + 1]) {
    char field[NAME_FIELD] = {};
    std::memcpy(field, name, sizeof name);
    hleBlobPutBytes(w, field, sizeof field);
}

bool getName(HleBlobReader &r, char (&name)[CARD_NAME_MAX + 1]) {
    char field[NAME_FIELD];
    hleBlobGetBytes(r, field, sizeof field);
    if (!terminated(field, sizeof name)) return false;
    std::memcpy(name, field, sizeof name);
    return true;
}

} // namespace

void hleCardsInstall() {
    biosA0[0x00] = biosB0[0x32] = psxBios_open;
    biosA0[0x01] = biosB0[0x33] = psxBios_lseek;
    biosA0[0x02] = biosB0[0x34] = psxBios_read;
    biosA0[0x03] = biosB0[0x35] = psxBios_write;
    biosA0[0x04] = biosB0[0x36] = psxBios_close;
    biosA0[0x70] = psxBios__bu_init;
    biosA0[0x71] = psxBios__96_init;
    biosA0[0x72] = psxBios__96_remove;
    biosA0[0xab] = psxBios__card_info;
    biosA0[0xac] = psxBios__card_load;
    biosB0[0x42] = psxBios_firstfile;
    biosB0[0x43] = psxBios_nextfile;
    biosB0[0x45] = psxBios_delete;
    biosB0[0x4a] = psxBios_InitCARD;
    biosB0[0x4b] = psxBios_StartCARD;
    biosB0[0x4c] = psxBios_StopCARD;
    biosB0[0x4e] = psxBios__card_write;
    biosB0[0x4f] = psxBios__card_read;
    biosB0[0x50] = psxBios__new_card;
}

void hleCardsReset() {
    FDesc = CardsState{};
    FDesc.search.card = NO_CARD;
    FDesc.search.next = CARD_BLOCKS;
}

void hleCardsSave(HleBlobWriter &w) {
    hleBlobPut32(w, STATE_TAG);
    hleBlobPut32(w, STATE_VERSION);
    for (const CardFile &f : FDesc.files) {
        hleBlobPut32(w, f.open ? 1 : 0);
        hleBlobPut32(w, f.flags);
        hleBlobPut32(w, f.position);
        hleBlobPut32(w, f.block);
        putName(w, f.name);
    }
    hleBlobPut32(w, FDesc.search.card);
    hleBlobPut32(w, FDesc.search.next);
    putName(w, FDesc.search.pattern);
}

bool hleCardsLoad(HleBlobReader &r) {
    CardsState s{};
    if (hleBlobGet32(r) != STATE_TAG || hleBlobGet32(r) != STATE_VERSION) return false;
    for (CardFile &f : s.files) {
        const uint32_t open = hleBlobGet32(r);
        f.flags = hleBlobGet32(r);
        f.position = hleBlobGet32(r);
        f.block = hleBlobGet32(r);
        if (!getName(r, f.name) || open > 1 || f.position > POSITION_MAX) return false;
        f.open = open == 1;
        if (f.open && (f.block < 1 || f.block >= CARD_BLOCKS || !f.name[0])) return false;
    }
    s.search.card = hleBlobGet32(r);
    s.search.next = hleBlobGet32(r);
    if (!getName(r, s.search.pattern)) return false;
    if (s.search.card != NO_CARD && s.search.card >= CARDS) return false;
    if (s.search.next < 1 || s.search.next > CARD_BLOCKS) return false;
    if (!r.ok) return false;
    staged = s;
    return true;
}

void hleCardsCommit() {
    FDesc = staged;
}
