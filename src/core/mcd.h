// The two memory cards: 128 KiB images in memory and the files behind them.
#pragma once
#include <cstdint>

constexpr uint32_t MCD_SIZE = 0x20000; // 1024 sectors of 128 bytes
constexpr uint32_t MCD_SECTOR_SIZE = 128;
constexpr uint32_t MCD_SECTORS = MCD_SIZE / MCD_SECTOR_SIZE;

extern uint8_t Mcd1Data[MCD_SIZE];
extern uint8_t Mcd2Data[MCD_SIZE];

// LoadMcd for card 1 with path1, then card 2 with path2.
void LoadMcds(char *path1, char *path2);
// Loads card `mcd` (1 or 2) from `path` (a 256-byte buffer; an empty path is
// replaced in place by the default name), creating a blank card file when
// there is none. On failure the card keeps its contents and the user is told.
void LoadMcd(int mcd, char *path);
// Writes bytes [offset, offset + length) of the card image `data` to its file
// at `path`, durably. A write that fails is reported, stays pending and is
// written again by the next SaveMcd for the same card. Returns 0 once
// everything pending reached the disk, -1 otherwise. An empty path is a card
// with no file (vireo-run without a card option): nothing is written and the
// result is 0.
int SaveMcd(const char *path, const uint8_t *data, uint32_t offset, uint32_t length);
