// The directory of a memory card: frames, names, links between the blocks of
// a file, and the header of a formatted card.
#include "hle/card_dir.h"

#include "core/le.h"

#include <cstring>

namespace {

// Byte offsets within a 128-byte directory frame, matching the layout in card_dir.h.
constexpr unsigned NAME_OFFSET = 10;
constexpr unsigned SIZE_OFFSET = 4;
constexpr unsigned LINK_OFFSET = 8;
// Directory frames 16 to 35 inclusive, which is 20 frames.
constexpr unsigned BROKEN_FIRST = 16, BROKEN_LAST = 35; // broken-sector list
constexpr unsigned HEADER_COPY = 63;

// A fresh frame: the state as a 32-bit word, the size, the link (0-14 or
// none) and the name; every other byte 0; the checksum.
void writeFrame(uint8_t *frame, uint32_t state, uint32_t size, uint16_t link, const char *name) {
    // The frame is zeroed first, so the name's terminating 0 and all unused bytes come from this
    // memset, and the checksum covers them as zeros.
    std::memset(frame, 0, CARD_FRAME_SIZE);
    le_store32(frame, state);
    le_store32(frame + SIZE_OFFSET, size);
    le_store16(frame + LINK_OFFSET, link);
    if (name) std::memcpy(frame + NAME_OFFSET, name, std::strlen(name));
    cardChecksum(frame);
}

} // namespace

// Must run after every other byte of the frame is final, since any later change leaves byte 127
// stale.
void cardChecksum(uint8_t *frame) {
    uint8_t sum = 0;
    for (unsigned i = 0; i < CARD_FRAME_SIZE - 1; i++)
        sum ^= frame[i];
    frame[CARD_FRAME_SIZE - 1] = sum;
}

void cardFrameName(const uint8_t *card, unsigned k, char (&out)[CARD_NAME_MAX + 1]) {
    const uint8_t *name = cardFrame(card, k) + NAME_OFFSET;
    unsigned n = 0;
    // A stored name of 20 non-zero bytes still ends up terminated, because out has room for the 0
    // at index 20.
    while (n < CARD_NAME_MAX && name[n])
        out[n] = static_cast<char>(name[n]), n++;
    out[n] = '\0';
}

unsigned cardFind(const uint8_t *card, const char *name) {
    char frameName[CARD_NAME_MAX + 1];
    // Frame 0 is the header and is skipped, so 0 can safely mean "not found".
    for (unsigned k = 1; k < CARD_BLOCKS; k++) {
        if (cardState(card, k) != CARD_FIRST) continue;
        cardFrameName(card, k, frameName);
        if (!std::strcmp(frameName, name)) return k;
    }
    return 0;
}

// The first block is always recorded. Combined with the seen check and the range check, this caps
// n at 15, the size of blocks.
unsigned cardChain(const uint8_t *card, unsigned first, unsigned (&blocks)[CARD_BLOCKS - 1]) {
    bool seen[CARD_BLOCKS] = {};
    unsigned n = 0, k = first;
    while (true) {
        blocks[n++] = k;
        seen[k] = true;
        const uint8_t state = cardState(card, k);
        const uint16_t link = le_load16(cardFrame(card, k) + LINK_OFFSET);
        if (state == CARD_LAST || link == CARD_NO_LINK) break;
        // Links hold a block index minus one, so a link of 2 leads to block 3.
        const unsigned next = link + 1u;
        if (next >= CARD_BLOCKS || seen[next]) break;
        const uint8_t nextState = cardState(card, next);
        if (nextState != CARD_MIDDLE && nextState != CARD_LAST) break;
        k = next;
    }
    return n;
}

bool cardBlank(const uint8_t *card) {
    // An "MC" header means the card is already formatted, whatever its frames hold.
    if (card[0] == 'M' && card[1] == 'C') return false;
    for (unsigned k = 1; k < CARD_BLOCKS; k++)
        if (cardInUse(card, k)) return false;
    return true;
}

void cardFormat(uint8_t *card) {
    uint8_t *header = cardFrame(card, 0);
    std::memset(header, 0, CARD_FRAME_SIZE);
    header[0] = 'M';
    header[1] = 'C';
    // The checksum is set before the header is copied to frame 63, so the copy carries it too.
    cardChecksum(header);
    for (unsigned k = 1; k < CARD_BLOCKS; k++)
        writeFrame(cardFrame(card, k), CARD_FREE, 0, CARD_NO_LINK, nullptr);
    for (unsigned k = BROKEN_FIRST; k <= BROKEN_LAST; k++)
        writeFrame(cardFrame(card, k), 0xffffffff, 0, CARD_NO_LINK, nullptr);
    std::memcpy(cardFrame(card, HEADER_COPY), header, CARD_FRAME_SIZE);
}

unsigned cardCreate(uint8_t *card, const char *name, unsigned count, unsigned &lo, unsigned &hi) {
    unsigned blocks[CARD_BLOCKS - 1];
    unsigned n = 0;
    // Example: with count 3 and blocks 2, 5 and 6 free, frame 2 gets 0x51, size 24576 and link 4,
    // frame 5 gets 0x52 and link 5, and frame 6 gets 0x53 and no link.
    for (unsigned k = 1; k < CARD_BLOCKS && n < count; k++)
        if (!cardInUse(card, k)) blocks[n++] = k;
    // A request that cannot be met returns before any frame is written.
    if (count == 0 || n < count) return 0;
    for (unsigned i = 0; i < n; i++) {
        const bool first = i == 0, last = i == n - 1;
        // When count is 1, the single block is both first and last, but it takes CARD_FIRST
        // because that test comes first.
        const uint8_t state = first ? CARD_FIRST : last ? CARD_LAST : CARD_MIDDLE;
        const uint16_t link = last ? CARD_NO_LINK : static_cast<uint16_t>(blocks[i + 1] - 1);
        writeFrame(cardFrame(card, blocks[i]), state, first ? count * CARD_BLOCK_SIZE : 0, link,
                   first ? name : nullptr);
    }
    lo = blocks[0];
    hi = blocks[n - 1];
    return blocks[0];
}

void cardDelete(uint8_t *card, unsigned first, unsigned &lo, unsigned &hi) {
    unsigned blocks[CARD_BLOCKS - 1];
    const unsigned n = cardChain(card, first, blocks);
    lo = hi = first;
    for (unsigned i = 0; i < n; i++) {
        uint8_t *frame = cardFrame(card, blocks[i]);
        // Only the high nibble changes, so 0x51 becomes 0xa1 and 0x53 becomes 0xa3.
        frame[0] = static_cast<uint8_t>(0xa0 | (frame[0] & 0x0f));
        cardChecksum(frame);
        if (blocks[i] < lo) lo = blocks[i];
        if (blocks[i] > hi) hi = blocks[i];
    }
}
