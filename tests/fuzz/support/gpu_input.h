// A reader over a fuzz input for the GPU, MDEC and XA targets: little-endian
// values taken from the front, zeros once the bytes run out, so every input
// decodes to something. Each value is one call: callers sequence them.
#pragma once
#include "core/le.h"
#include "core/psxmem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// Kept in a namespace of this header's own: other targets' helpers may
// use the same names.
namespace gpu_input {

struct FuzzInput {
    const uint8_t *data;
    size_t size;

    bool empty() const { return size == 0; }
    uint8_t u8() {
        if (!size) return 0;
        size--;
        return *data++;
    }
    uint16_t u16() {
        const uint32_t low = u8();
        return static_cast<uint16_t>(low | uint32_t(u8()) << 8);
    }
    uint32_t u24() {
        const uint32_t low = u16();
        return low | uint32_t(u8()) << 16;
    }
    uint32_t u32() {
        const uint32_t low = u16();
        return low | static_cast<uint32_t>(u16()) << 16;
    }
    // Takes up to n bytes; returns how many were available.
    size_t take(size_t n, const uint8_t *&at) {
        at = data;
        if (n > size) n = size;
        data += n;
        size -= n;
        return n;
    }
};

// A small deterministic generator for bulk data (pixels, RAM contents) so
// that inputs stay short.
struct FuzzPattern {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// A guest address for a RAM offset: one of the three views of RAM, or
// (rarely) any address at all.
inline uint32_t guestAddress(FuzzInput &in, uint32_t offset) {
    offset &= PSX_RAM_SIZE - 1;
    switch (in.u8() & 7) {
    case 0: return offset;
    case 1: return 0xa0000000 | offset;
    case 2: return in.u32();
    default: return 0x80000000 | offset;
    }
}

// RAM a run wrote (itself or through a device), cleared at its end so that
// every run starts from zero RAM.
struct FuzzRamWrites {
    std::vector<std::pair<uint32_t, uint32_t>> ranges; // offset, bytes

    // Bytes from offset on, wrapping at the end of RAM.
    void mark(uint32_t offset, uint32_t bytes) {
        offset &= PSX_RAM_SIZE - 1;
        const uint32_t first = std::min(bytes, PSX_RAM_SIZE - offset);
        ranges.push_back({offset, first});
        if (first < bytes) ranges.push_back({0, std::min(bytes - first, PSX_RAM_SIZE)});
    }
    void store32(uint32_t offset, uint32_t w) {
        offset &= (PSX_RAM_SIZE - 1) & ~3u;
        le_store32(psxM + offset, w);
        mark(offset, 4);
    }
    void store8(uint32_t offset, uint8_t b) {
        offset &= PSX_RAM_SIZE - 1;
        psxM[offset] = b;
        mark(offset, 1);
    }
    void clear() {
        for (const auto &[offset, bytes] : ranges)
            std::memset(psxM + offset, 0, bytes);
        ranges.clear();
    }
};

} // namespace gpu_input
