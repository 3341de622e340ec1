// The sound-unit store. Every access to sound RAM goes through the transfer
// address, which stays even and inside the 512 KiB; without sound RAM (no
// SPU_init yet) the accesses transfer nothing.
#include "core/spu.h"

#include "core/le.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

uint16_t spureg[256];
uint8_t *spumem;
int32_t spu_sbaddr;

static inline uint32_t regIndex(uint32_t a) {
    return (a & 0x1ff) >> 1;
}

static inline void advance(uint32_t bytes) {
    spu_sbaddr = static_cast<int32_t>((static_cast<uint32_t>(spu_sbaddr) + bytes) % SPU_RAM_SIZE);
}

long SPU_init() {
    if (!spumem) spumem = static_cast<uint8_t *>(std::calloc(1, SPU_RAM_SIZE));
    return spumem ? 0 : -1;
}

long SPU_open() {
    return 0;
}

long SPU_close() {
    return 0;
}

long SPU_shutdown() {
    std::free(spumem);
    spumem = nullptr;
    return 0;
}

void SPU_writeRegister(uint32_t a, uint16_t v) {
    spureg[regIndex(a)] = v;
    if (a == SPU_REG_TRANSFER_ADDRESS) {
        spu_sbaddr = static_cast<int32_t>(v) * 8;
    } else if (a == SPU_REG_DATA) {
        if (spumem) le_store16(spumem + spu_sbaddr, v);
        advance(2);
    }
}

uint16_t SPU_readRegister(uint32_t a) {
    if (a == SPU_REG_TRANSFER_ADDRESS) return static_cast<uint16_t>(spu_sbaddr / 8);
    if (a == SPU_REG_DATA) {
        const uint16_t v = spumem ? le_load16(spumem + spu_sbaddr) : 0;
        advance(2);
        return v;
    }
    return spureg[regIndex(a)];
}

// Runs copy(sound RAM position, bytes) over count halfwords at the transfer
// address, in pieces that end where the address wraps.
template <typename Copy> static void dmaChunks(int32_t count, Copy copy) {
    if (count <= 0 || !spumem) return;
    uint64_t bytes = static_cast<uint64_t>(count) * 2;
    while (bytes) {
        const uint32_t at = static_cast<uint32_t>(spu_sbaddr);
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(bytes, SPU_RAM_SIZE - at));
        copy(spumem + at, n);
        bytes -= n;
        advance(n);
    }
}

void SPU_writeDMAMem(const uint16_t *src, int32_t count) {
    const uint8_t *from = reinterpret_cast<const uint8_t *>(src);
    dmaChunks(count, [&](uint8_t *sound, uint32_t n) {
        std::memcpy(sound, from, n);
        from += n;
    });
}

void SPU_readDMAMem(uint16_t *dst, int32_t count) {
    uint8_t *to = reinterpret_cast<uint8_t *>(dst);
    dmaChunks(count, [&](uint8_t *sound, uint32_t n) {
        std::memcpy(to, sound, n);
        to += n;
    });
}

void SPU_playADPCMchannel(xa_decode_t *) {}

void SPU_async(int32_t) {}

long SPU_freeze(uint32_t mode, SPUFreeze_t *blob) {
    uint8_t *b = blob->bytes;
    if (mode == 1) {
        le_store32(b + SPU_FREEZE_TRANSFER_ADDRESS, static_cast<uint32_t>(spu_sbaddr));
        std::memset(b + 4, 0, 8);
        for (uint32_t i = 0; i < 256; i++)
            le_store16(b + SPU_FREEZE_REGISTERS + 2 * i, spureg[i]);
        if (spumem)
            std::memcpy(b + SPU_FREEZE_SOUND_RAM, spumem, SPU_RAM_SIZE);
        else
            std::memset(b + SPU_FREEZE_SOUND_RAM, 0, SPU_RAM_SIZE);
        std::memset(b + SPU_FREEZE_RESERVED, 0, SPU_FREEZE_SIZE - SPU_FREEZE_RESERVED);
    } else if (mode == 0) {
        // A state file is outside input: the address is kept inside sound RAM.
        spu_sbaddr =
            static_cast<int32_t>(le_load32(b + SPU_FREEZE_TRANSFER_ADDRESS) & (SPU_RAM_SIZE - 2));
        for (uint32_t i = 0; i < 256; i++)
            spureg[i] = le_load16(b + SPU_FREEZE_REGISTERS + 2 * i);
        if (spumem) std::memcpy(spumem, b + SPU_FREEZE_SOUND_RAM, SPU_RAM_SIZE);
    } else {
        le_store32(b + SPU_FREEZE_SIZE_FIELD, SPU_FREEZE_SIZE);
    }
    return 1;
}

bool SPU_freezeCheck(const SPUFreeze_t *blob) {
    const uint32_t address = le_load32(blob->bytes + SPU_FREEZE_TRANSFER_ADDRESS);
    return address < SPU_RAM_SIZE && address % 2 == 0;
}
