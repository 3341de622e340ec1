// The directory of a memory card in the standard 128 KiB layout, as the
// card-file calls read and write it. The card is 16 blocks of 8 KiB. Block 0
// holds the directory: frame 0 is the "MC" header, frames 1-15 (128 bytes
// each) describe data blocks 1-15:
//   bytes 0-3    allocation state (32-bit): 0x51 first block of a file, 0x52
//                a middle block, 0x53 its last block; 0xa0 free; 0xa1-0xa3
//                deleted first, middle, last
//   bytes 4-7    the file's size in bytes (first block only)
//   bytes 8-9    the index (0-14) of the file's next block, 0xffff for none
//   bytes 10-30  the file name, up to 20 characters and a 0 (first block only)
//   byte 127     the exclusive-or of bytes 0-126
// Frames 16-35 list broken sectors (none: 0xffffffff, link 0xffff) and frame
// 63 repeats the header. Block k of the card holds the data of frame k.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t CARD_BLOCK_SIZE = 8192;
constexpr uint32_t CARD_FRAME_SIZE = 128;
constexpr unsigned CARD_BLOCKS = 16;   // block 0 is the directory
constexpr unsigned CARD_NAME_MAX = 20; // characters, without the 0

enum : uint8_t {
    CARD_FIRST = 0x51,
    CARD_MIDDLE = 0x52,
    CARD_LAST = 0x53,
    CARD_FREE = 0xa0,
};
constexpr uint16_t CARD_NO_LINK = 0xffff;

// Frame k (0-63 of block 0) of a card image.
inline uint8_t *cardFrame(uint8_t *card, unsigned k) {
    return card + CARD_FRAME_SIZE * k;
}
inline const uint8_t *cardFrame(const uint8_t *card, unsigned k) {
    return card + CARD_FRAME_SIZE * k;
}
inline uint8_t cardState(const uint8_t *card, unsigned k) {
    return cardFrame(card, k)[0];
}
// A block in use by some file (states 0x50-0x5f). Every other state, deleted
// or free or never formatted, is free to take.
inline bool cardInUse(const uint8_t *card, unsigned k) {
    return (cardState(card, k) & 0xf0) == 0x50;
}

// Sets byte 127 of a frame to the exclusive-or of the others.
void cardChecksum(uint8_t *frame);
// The name in frame k: at most CARD_NAME_MAX characters, always terminated.
void cardFrameName(const uint8_t *card, unsigned k, char (&out)[CARD_NAME_MAX + 1]);
// The first block (1-15) of the file called name, or 0 when there is none.
unsigned cardFind(const uint8_t *card, const char *name);
// Follows the file that starts at block first (state 0x51): fills blocks
// with its blocks in order and returns how many there are. The walk stops at
// a missing or bad link (outside 1-15, a block that is not a middle or last
// block in use, a block seen already), so it always ends.
unsigned cardChain(const uint8_t *card, unsigned first, unsigned (&blocks)[CARD_BLOCKS - 1]);

// A card whose block 0 carries no "MC" header and no block in use: nothing
// on it can be lost by formatting its directory.
bool cardBlank(const uint8_t *card);
// Writes a formatted directory into block 0: the header frame, 15 free
// frames, an empty broken-sector list and the header's copy in frame 63.
void cardFormat(uint8_t *card);

// Takes `count` free blocks (lowest first) for a new file called name and
// writes their frames: the first with the name and the size, links from
// each block to the next. Returns the lowest and highest frame written in
// lo and hi, and the first block; 0 (nothing changed) when fewer than
// `count` blocks are free.
unsigned cardCreate(uint8_t *card, const char *name, unsigned count, unsigned &lo, unsigned &hi);
// Marks the file that starts at block first deleted (each block's state
// becomes 0xa0 | its low nibble; sizes, names and links stay, so the file
// could be found again) and fixes the checksums. Returns the lowest and
// highest frame changed in lo and hi.
void cardDelete(uint8_t *card, unsigned first, unsigned &lo, unsigned &hi);
