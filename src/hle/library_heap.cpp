// The BIOS heap: one region of guest RAM cut into blocks, each a 16-byte
// header (status, data size, next header, previous header; 1 = in use)
// followed by its data. Blocks follow each other in address order, so a walk
// only ever moves forward and ends within the heap whatever the guest has
// written over the headers.
#include "hle/library.h"

#include <algorithm>

namespace {

constexpr uint32_t HEADER = 16;
constexpr uint32_t IN_USE = 1, FREE = 0;
constexpr uint32_t RAM_SIZE = HLE_RAM_MASK + 1;

struct Block {
    uint32_t at; // header address
    uint32_t status, size, next, prev;
};

Block readBlock(uint32_t at) {
    return {at, hleRead32(at), hleRead32(at + 4), hleRead32(at + 8), hleRead32(at + 12)};
}

void writeBlock(const Block &b) {
    hleWrite32(b.at, b.status);
    hleWrite32(b.at + 4, b.size);
    hleWrite32(b.at + 8, b.next);
    hleWrite32(b.at + 12, b.prev);
}

// A block whose data stay inside the heap.
bool sound(const Block &b) {
    return b.size <= hleLib.heapEnd - b.at - HEADER;
}

// The header after b, or 0 at the end of the heap or at a link that does
// not lead forward to a header inside the heap.
uint32_t following(const Block &b) {
    if (!b.next || b.next < b.at + HEADER || b.next > hleLib.heapEnd - HEADER) return 0;
    return b.next;
}

// Merges the block after b into b when both are free and adjacent.
void mergeNext(Block &b) {
    const uint32_t at = following(b);
    if (!at || at != b.at + HEADER + b.size) return;
    const Block n = readBlock(at);
    if (n.status == IN_USE || !sound(n)) return;
    b.size += HEADER + n.size;
    b.next = following(n);
    if (b.next) hleWrite32(b.next + 12, b.at);
    writeBlock(b);
}

} // namespace

// InitHeap(address, size): one free block of size bytes at address, cut
// short where it would pass the end of RAM. An address outside RAM, or too
// near its end for a header, leaves no heap.
void psxBios_InitHeap() {
    const uint32_t address = hleReg(R_A0), size = hleReg(R_A1);
    hleLib.heapStart = hleLib.heapEnd = 0;
    const uint32_t offset = address & HLE_RAM_MASK;
    if ((address & 0x1fffffff) < 0x800000 && offset + HEADER <= RAM_SIZE) {
        const uint32_t start = 0x80000000u | offset;
        const uint32_t data = std::min(size, RAM_SIZE - offset - HEADER) & ~3u;
        hleLib.heapStart = start;
        hleLib.heapEnd = start + HEADER + data;
        writeBlock({start, FREE, data, 0, 0});
    }
    hleReturn();
}

// malloc(size): the first free block that holds size rounded up to 4; a block
// with room to spare is split, the rest becoming a free block of its own.
// 0 when there is no heap or no block fits.
void psxBios_malloc() {
    const uint32_t request = hleReg(R_A0);
    hleReg(R_V0) = 0;
    if (!hleLib.heapStart || request > RAM_SIZE) return hleReturn();
    const uint32_t size = std::max<uint32_t>((request + 3) & ~3u, 4);
    for (uint32_t at = hleLib.heapStart; at;) {
        Block b = readBlock(at);
        if (!sound(b)) break;
        if (b.status != IN_USE && b.size >= size) {
            // Split only when the rest holds a header and some data.
            if (b.size - size >= HEADER + 4) {
                const Block rest{b.at + HEADER + size, FREE, b.size - size - HEADER, following(b),
                                 b.at};
                writeBlock(rest);
                if (rest.next) hleWrite32(rest.next + 12, rest.at);
                b.size = size;
                b.next = rest.at;
            }
            b.status = IN_USE;
            writeBlock(b);
            hleReg(R_V0) = b.at + HEADER;
            break;
        }
        at = following(b);
    }
    hleReturn();
}

// free(address): the block whose data start at address becomes free and
// joins its free neighbours. Anything else is left alone.
void psxBios_free() {
    const uint32_t address = hleReg(R_A0);
    if (hleLib.heapStart && (address & 0x1fffffff) < 0x800000) {
        const uint32_t target = 0x80000000u | (address & HLE_RAM_MASK);
        uint32_t previous = 0;
        for (uint32_t at = hleLib.heapStart; at && at + HEADER <= target;) {
            Block b = readBlock(at);
            if (!sound(b)) break;
            if (at + HEADER == target) {
                if (b.status == IN_USE) {
                    b.status = FREE;
                    writeBlock(b);
                    mergeNext(b);
                    if (previous) {
                        Block p = readBlock(previous);
                        if (p.status != IN_USE) mergeNext(p);
                    }
                }
                break;
            }
            previous = at;
            at = following(b);
        }
    }
    hleReturn();
}

// calloc(count, size): malloc of count x size bytes, cleared; 0 when the
// product does not fit in RAM or nothing fits.
void psxBios_calloc() {
    const uint64_t total = static_cast<uint64_t>(hleReg(R_A0)) * hleReg(R_A1);
    if (total > RAM_SIZE) {
        hleReg(R_V0) = 0;
        return hleReturn();
    }
    hleReg(R_A0) = static_cast<uint32_t>(total);
    psxBios_malloc();
    if (const uint32_t block = hleReg(R_V0)) hleFill(block, 0, static_cast<size_t>(total));
}

// realloc(address, size): a new block holding the old one's data up to the
// smaller size, the old block freed; address 0 is malloc, size 0 is free
// (returning 0). When nothing fits the old block stays and 0 is returned.
void psxBios_realloc() {
    const uint32_t old = hleReg(R_A0), size = hleReg(R_A1);
    if (!old) {
        hleReg(R_A0) = size;
        return psxBios_malloc();
    }
    if (!size) {
        psxBios_free();
        hleReg(R_V0) = 0;
        return;
    }
    hleReg(R_A0) = size;
    psxBios_malloc();
    const uint32_t block = hleReg(R_V0);
    if (!block) return;
    const uint32_t oldSize = hleRead32(old - HEADER + 4);
    hleMove(block, old, std::min(oldSize, size));
    hleReg(R_A0) = old;
    psxBios_free();
    hleReg(R_V0) = block;
}
