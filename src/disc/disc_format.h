// Byte layouts of disc images: raw sectors, the side table of sector-
// compressed images (".z", ".znx") and the CISO block-compressed image
// (".cbn", ".cso"). Header-only, so the host tools that write these images
// share them with the reader.
#pragma once
#include "core/le.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t CD_FRAMESIZE_RAW = 2352; // one raw sector
constexpr size_t CD_DATA_SIZE = 2048;     // Mode 2 Form 1 user data
constexpr uint32_t CD_LEAD_IN = 150;      // 00:02:00, the first stored sector
constexpr uint8_t CD_SYNC[12] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff,
                                 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};

// A disc time (minute, second, frame, binary) one frame further on: frame
// 75 carries into the second, second 60 into the minute.
inline void msfNext(uint8_t *t) {
    if (++t[2] >= 75) {
        t[2] = 0;
        if (++t[1] >= 60) {
            t[1] = 0;
            ++t[0];
        }
    }
}

// Side table: one entry per sector, offset (4 bytes) and length (2 bytes) of
// the zlib-compressed sector in the image; ".znx" entries carry 4 more bytes
// the reader skips.
constexpr size_t ZTABLE_ENTRY_Z = 6;
constexpr size_t ZTABLE_ENTRY_ZNX = 10;
constexpr size_t ZSECTOR_MAX = 2616; // longest compressed sector accepted

// CISO: a 24-byte header, then blocks + 1 index words, then the blocks.
constexpr size_t CISO_HEADER_SIZE = 24;
constexpr uint32_t CISO_PLAIN = 0x80000000u; // index bit: block stored as is
constexpr uint32_t CISO_OFFSET = 0x7fffffffu;

struct CisoHeader {
    uint8_t magic[4];    // "CISO"
    uint32_t headerSize; // not checked by the reader
    uint64_t totalBytes; // uncompressed size; blocks = low 32 bits / block size
    uint32_t blockSize;  // 2352
    uint8_t version;
    uint8_t align; // index shift; only 0 reads correctly
};

inline void cisoHeaderLoad(const uint8_t *p, CisoHeader &h) {
    std::memcpy(h.magic, p, 4);
    h.headerSize = le_load32(p + 4);
    h.totalBytes = le_load32(p + 8) | static_cast<uint64_t>(le_load32(p + 12)) << 32;
    h.blockSize = le_load32(p + 16);
    h.version = p[20];
    h.align = p[21];
}

inline void cisoHeaderStore(const CisoHeader &h, uint8_t *p) {
    std::memcpy(p, h.magic, 4);
    le_store32(p + 4, h.headerSize);
    le_store32(p + 8, static_cast<uint32_t>(h.totalBytes));
    le_store32(p + 12, static_cast<uint32_t>(h.totalBytes >> 32));
    le_store32(p + 16, h.blockSize);
    p[20] = h.version;
    p[21] = h.align;
    p[22] = p[23] = 0;
}
