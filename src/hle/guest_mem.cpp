// The guest-memory layer of the high-level BIOS and its state-block
// helpers.
#include "core/le.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "hle/hle.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t SCRATCH_BASE = 0x1f800000, SCRATCH_SIZE = 0x400;
constexpr uint32_t ROM_BASE = 0x1fc00000, ROM_SIZE = 0x80000;
constexpr uint32_t RAM_WINDOW = 0x800000; // 2 MiB RAM mirrored four times

} // namespace

// The first four arguments come from a0-a3; argument n from 4 on is the stack word at sp + 4n, so
// argument 4 reads sp + 16.
uint32_t hleArg(unsigned n) {
    if (n < 4) return psxRegs->gpr[R_A0 + n];
    return hleRead32(psxRegs->gpr[R_SP] + 4 * n);
}

// Masking with 0x1fffffff drops the segment bits, and HLE_RAM_MASK folds the mirrors. For example,
// 0x80612345 gives physical 0x612345, which lands at RAM offset 0x12345 with PSX_RAM_SIZE -
// 0x12345 bytes left. A region whose host pointer is null falls through and reads as unmapped.
GuestSpan hleSpan(uint32_t a) {
    const uint32_t physical = a & 0x1fffffff;
    if (physical < RAM_WINDOW && psxM) {
        const uint32_t offset = physical & HLE_RAM_MASK;
        return {psxM + offset, PSX_RAM_SIZE - offset, true};
    }
    if (physical >= SCRATCH_BASE && physical < SCRATCH_BASE + SCRATCH_SIZE && psxH) {
        const uint32_t offset = physical - SCRATCH_BASE;
        return {psxH + offset, SCRATCH_SIZE - offset, true};
    }
    if (physical >= ROM_BASE && physical < ROM_BASE + ROM_SIZE && psxR) {
        const uint32_t offset = physical - ROM_BASE;
        return {psxR + offset, ROM_SIZE - offset, false};
    }
    return {nullptr, 0, false};
}

// Translations are cleared whole words from the aligned start. For example, a = 0x80000102 with n
// = 3 gives offset 0x100, end 0x105 and words (5 + 3) / 4 = 2, which covers both words touched.
// Both the lookup table and the CPU's Clear hook are told, through the address in the 0x80000000
// segment.
void hleClearCode(uint32_t a, size_t n) {
    if (!n || (a & 0x1fffffff) >= RAM_WINDOW) return;
    const uint32_t offset = a & HLE_RAM_MASK & ~3u;
    // The end is clamped to RAM's size, so a range running past it clears only words inside RAM.
    const size_t end = std::min<size_t>((a & HLE_RAM_MASK) + n, PSX_RAM_SIZE);
    const uint32_t words = static_cast<uint32_t>((end - offset + 3) / 4);
    if (psxRecLUT) {
        for (uint32_t w = 0; w < words; w++) {
            const uint32_t g = 0x80000000u | (offset + 4 * w);
            if (uint8_t **page = psxRecLUT[g >> 16]) page[(g & 0xffff) >> 2] = nullptr;
        }
    }
    if (psxCpu && psxCpu->Clear) psxCpu->Clear(0x80000000u | offset, words);
}

// Reads are built byte by byte, so an unaligned address or a value straddling a region edge needs
// no special case.
uint8_t hleRead8(uint32_t a) {
    const GuestSpan s = hleSpan(a);
    return s.host ? *s.host : 0;
}
uint16_t hleRead16(uint32_t a) {
    return static_cast<uint16_t>(hleRead8(a) | hleRead8(a + 1) << 8);
}
uint32_t hleRead32(uint32_t a) {
    return hleRead16(a) | static_cast<uint32_t>(hleRead16(a + 2)) << 16;
}

// Writes go through hleCopyTo, so the ROM and unmapped addresses drop them and RAM writes clear
// translations.
void hleWrite8(uint32_t a, uint32_t v) {
    const uint8_t byte = static_cast<uint8_t>(v);
    hleCopyTo(a, &byte, 1);
}
void hleWrite16(uint32_t a, uint32_t v) {
    uint8_t bytes[2];
    le_store16(bytes, static_cast<uint16_t>(v));
    hleWrite8(a, bytes[0]);
    hleWrite8(a + 1, bytes[1]);
}
void hleWrite32(uint32_t a, uint32_t v) {
    hleWrite16(a, v & 0xffff);
    hleWrite16(a + 2, v >> 16);
}

// Only the part inside the source's region is copied, and the rest is zero-filled. For example,
// src 0x1f8003fe with n = 4 copies 2 scratchpad bytes, zeros 2 and returns 2.
size_t hleCopyFrom(void *dst, uint32_t src, size_t n) {
    const GuestSpan s = hleSpan(src);
    const size_t got = s.host ? std::min<size_t>(n, s.left) : 0;
    if (got) std::memcpy(dst, s.host, got);
    std::memset(static_cast<uint8_t *>(dst) + got, 0, n - got);
    return got;
}

size_t hleCopyTo(uint32_t dst, const void *src, size_t n) {
    const GuestSpan s = hleSpan(dst);
    if (!s.host || !s.writable) return 0;
    const size_t put = std::min<size_t>(n, s.left);
    std::memmove(s.host, src, put);
    hleClearCode(dst, put);
    return put;
}

size_t hleFill(uint32_t dst, uint8_t value, size_t n) {
    const GuestSpan s = hleSpan(dst);
    if (!s.host || !s.writable) return 0;
    const size_t put = std::min<size_t>(n, s.left);
    std::memset(s.host, value, put);
    hleClearCode(dst, put);
    return put;
}

// The count is clipped to the destination's region first, then to the source's region. Bytes the
// source cannot supply are written as zeros but still counted in the return.
size_t hleMove(uint32_t dst, uint32_t src, size_t n) {
    const GuestSpan d = hleSpan(dst), s = hleSpan(src);
    if (!d.host || !d.writable) return 0;
    const size_t put = std::min<size_t>(n, d.left);
    const size_t got = s.host ? std::min<size_t>(put, s.left) : 0;
    if (got) std::memmove(d.host, s.host, got);
    std::memset(d.host + got, 0, put - got);
    hleClearCode(dst, put);
    return put;
}

size_t hleReadString(uint32_t a, char *out, size_t cap) {
    const GuestSpan s = hleSpan(a);
    // Keeping the limit at cap - 1 leaves room for the terminator; an unmapped address gives limit
    // 0 and an empty string.
    const size_t limit = s.host ? std::min<size_t>(cap - 1, s.left) : 0;
    size_t n = 0;
    while (n < limit && s.host[n])
        out[n] = static_cast<char>(s.host[n]), n++;
    out[n] = '\0';
    return n;
}

void hleBlobPutBytes(HleBlobWriter &w, const void *data, size_t n) {
    // Once ok is false every later put writes nothing, so a too-small buffer makes the whole save
    // fail rather than end short. Because pos never exceeds size, size - pos cannot wrap.
    if (!w.ok || w.size - w.pos < n) {
        w.ok = false;
        return;
    }
    std::memcpy(w.p + w.pos, data, n);
    w.pos += n;
}
void hleBlobPut32(HleBlobWriter &w, uint32_t v) {
    uint8_t bytes[4];
    le_store32(bytes, v);
    hleBlobPutBytes(w, bytes, 4);
}
void hleBlobGetBytes(HleBlobReader &r, void *data, size_t n) {
    // A failed read zero-fills its output, so callers may keep reading and check ok once at the
    // end.
    if (!r.ok || r.size - r.pos < n) {
        r.ok = false;
        std::memset(data, 0, n);
        return;
    }
    std::memcpy(data, r.p + r.pos, n);
    r.pos += n;
}
uint32_t hleBlobGet32(HleBlobReader &r) {
    uint8_t bytes[4];
    hleBlobGetBytes(r, bytes, 4);
    return le_load32(bytes);
}
