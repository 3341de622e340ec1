// The sound unit's register file and transfers. Every access to sound RAM
// goes through the current transfer address, which stays even and inside
// the 512 KiB; without sound RAM (no SPU_init yet) the accesses transfer
// nothing.
//
// Choices where the hardware facts (sound.md) leave room:
// - SPUCNT bits 0-5 reach SPUSTAT at once (the console takes up to a tick;
//   software waits for the match, so at once is always seen as applied).
// - The DMA request bits follow the applied transfer mode: mode 2 raises
//   the write request, mode 3 the read request, either one bit 7.
// - The FIFO drains into sound RAM while the mode is manual write, at once;
//   in other modes halfwords wait there (at most 32; further ones are
//   dropped). Reading the FIFO port returns the last value written.
// - Every transfer type of the transfer-control register moves data as
//   type 2 (normal) does; the register reads back as written.
#include "core/spu.h"

#include "core/le.h"
#include "core/psxcounters.h"
#include "core/psxhw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

uint16_t spureg[256];
uint8_t *spumem;
int32_t spu_sbaddr;
SpuTransferState spuTransfer;

namespace {

inline uint32_t regIndex(uint32_t a) {
    return (a & 0x1ff) >> 1;
}

inline uint16_t reg(uint32_t a) {
    return spureg[regIndex(a)];
}

inline uint16_t transferMode() {
    return (reg(SPU_REG_CONTROL) & SPU_CNT_MODE) >> 4;
}

inline void advance(uint32_t bytes) {
    spu_sbaddr = static_cast<int32_t>((static_cast<uint32_t>(spu_sbaddr) + bytes) % SPU_RAM_SIZE);
}

// A transfer of `bytes` at the current address touches sound RAM; when it
// reaches the IRQ address's 8-byte unit and SPUCNT enables the interrupt,
// the flag rises and with it IRQ9.
void irqCheck(uint64_t bytes) {
    const uint16_t cnt = reg(SPU_REG_CONTROL);
    if (spuTransfer.irq ||
        (cnt & (SPU_CNT_ENABLE | SPU_CNT_IRQ_ENABLE)) != (SPU_CNT_ENABLE | SPU_CNT_IRQ_ENABLE))
        return;
    const uint32_t unit = static_cast<uint32_t>(reg(SPU_REG_IRQ_ADDRESS)) * 8;
    const uint32_t start = static_cast<uint32_t>(spu_sbaddr);
    // The circular ranges [start, start + bytes) and [unit, unit + 8) meet.
    const bool hit = bytes >= SPU_RAM_SIZE || (unit - start) % SPU_RAM_SIZE < bytes ||
                     (start - unit) % SPU_RAM_SIZE < 8;
    if (!hit) return;
    spuTransfer.irq = true;
    psxIrqRaise(IRQ_SPU);
}

void drainFifo() {
    SpuTransferState &t = spuTransfer;
    if (t.fifoCount == 0) return;
    irqCheck(2 * t.fifoCount);
    for (uint32_t i = 0; i < t.fifoCount; i++) {
        if (spumem) le_store16(spumem + spu_sbaddr, t.fifo[i]);
        advance(2);
    }
    t.fifoCount = 0;
}

uint16_t status() {
    uint16_t s = reg(SPU_REG_CONTROL) & 0x3f;
    if (spuTransfer.irq) s |= SPU_STAT_IRQ;
    switch (transferMode()) {
    case SPU_MODE_DMA_WRITE: s |= SPU_STAT_DMA_REQUEST | SPU_STAT_DMA_WRITE_REQUEST; break;
    case SPU_MODE_DMA_READ: s |= SPU_STAT_DMA_REQUEST | SPU_STAT_DMA_READ_REQUEST; break;
    default: break;
    }
    if (spuTransfer.dmaBusy) s |= SPU_STAT_BUSY;
    return s;
}

// Runs copy(sound RAM position, bytes) over count halfwords at the transfer
// address, in pieces that end where the address wraps.
template <typename Copy> void dmaChunks(int32_t count, Copy copy) {
    if (count <= 0 || !spumem) return;
    uint64_t bytes = static_cast<uint64_t>(count) * 2;
    irqCheck(bytes);
    while (bytes) {
        const uint32_t at = static_cast<uint32_t>(spu_sbaddr);
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(bytes, SPU_RAM_SIZE - at));
        copy(spumem + at, n);
        bytes -= n;
        advance(n);
    }
}

} // namespace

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

void SPU_reset() {
    spuTransfer = SpuTransferState{};
}

void SPU_writeRegister(uint32_t a, uint16_t v) {
    a &= ~1u;
    if (a == SPU_REG_STATUS) return; // read-only
    spureg[regIndex(a)] = v;
    switch (a) {
    case SPU_REG_TRANSFER_ADDRESS:
        spu_sbaddr = static_cast<int32_t>(static_cast<uint32_t>(v) * 8 % SPU_RAM_SIZE);
        break;
    case SPU_REG_DATA:
        if (spuTransfer.fifoCount < SPU_FIFO_SIZE) spuTransfer.fifo[spuTransfer.fifoCount++] = v;
        if (transferMode() == SPU_MODE_MANUAL_WRITE) drainFifo();
        break;
    case SPU_REG_CONTROL:
        if (!(v & SPU_CNT_IRQ_ENABLE)) spuTransfer.irq = false; // acknowledged
        if (transferMode() == SPU_MODE_MANUAL_WRITE) drainFifo();
        break;
    default: break;
    }
}

uint16_t SPU_readRegister(uint32_t a) {
    a &= ~1u;
    if (a == SPU_REG_STATUS) return status();
    return spureg[regIndex(a)];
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

void SPU_setDMABusy(bool busy) {
    spuTransfer.dmaBusy = busy;
}

void SPU_playADPCMchannel(xa_decode_t *) {}

void SPU_async(int32_t) {}

long SPU_freeze(uint32_t mode, SPUFreeze_t *blob) {
    uint8_t *b = blob->bytes;
    uint8_t *t = b + SPU_FREEZE_TRANSFER;
    if (mode == 1) {
        le_store32(b + SPU_FREEZE_TRANSFER_ADDRESS, static_cast<uint32_t>(spu_sbaddr));
        std::memset(b + 4, 0, 8);
        for (uint32_t i = 0; i < 256; i++)
            le_store16(b + SPU_FREEZE_REGISTERS + 2 * i, spureg[i]);
        if (spumem)
            std::memcpy(b + SPU_FREEZE_SOUND_RAM, spumem, SPU_RAM_SIZE);
        else
            std::memset(b + SPU_FREEZE_SOUND_RAM, 0, SPU_RAM_SIZE);
        le_store32(t, SPU_FREEZE_TRANSFER_MARKER);
        le_store16(t + 4, static_cast<uint16_t>((spuTransfer.dmaBusy ? 1 : 0) |
                                                (spuTransfer.irq ? 2 : 0)));
        le_store16(t + 6, static_cast<uint16_t>(spuTransfer.fifoCount));
        for (uint32_t i = 0; i < SPU_FIFO_SIZE; i++)
            le_store16(t + 8 + 2 * i, i < spuTransfer.fifoCount ? spuTransfer.fifo[i] : 0);
        std::memset(b + SPU_FREEZE_RESERVED, 0, SPU_FREEZE_SIZE - SPU_FREEZE_RESERVED);
    } else if (mode == 0) {
        // A state file is outside input: the address is kept inside sound RAM.
        spu_sbaddr =
            static_cast<int32_t>(le_load32(b + SPU_FREEZE_TRANSFER_ADDRESS) & (SPU_RAM_SIZE - 2));
        for (uint32_t i = 0; i < 256; i++)
            spureg[i] = le_load16(b + SPU_FREEZE_REGISTERS + 2 * i);
        if (spumem) std::memcpy(spumem, b + SPU_FREEZE_SOUND_RAM, SPU_RAM_SIZE);
        spuTransfer = SpuTransferState{};
        if (le_load32(t) == SPU_FREEZE_TRANSFER_MARKER) {
            const uint16_t flags = le_load16(t + 4);
            spuTransfer.dmaBusy = flags & 1;
            spuTransfer.irq = flags & 2;
            spuTransfer.fifoCount = std::min<uint32_t>(le_load16(t + 6), SPU_FIFO_SIZE);
            for (uint32_t i = 0; i < spuTransfer.fifoCount; i++)
                spuTransfer.fifo[i] = le_load16(t + 8 + 2 * i);
        }
    } else {
        le_store32(b + SPU_FREEZE_SIZE_FIELD, SPU_FREEZE_SIZE);
    }
    return 1;
}

bool SPU_freezeCheck(const SPUFreeze_t *blob) {
    const uint8_t *b = blob->bytes;
    const uint32_t address = le_load32(b + SPU_FREEZE_TRANSFER_ADDRESS);
    if (address >= SPU_RAM_SIZE || address % 2 != 0) return false;
    const uint8_t *t = b + SPU_FREEZE_TRANSFER;
    const uint32_t marker = le_load32(t);
    if (marker == 0) return true; // made before the section: nothing to check
    return marker == SPU_FREEZE_TRANSFER_MARKER && (le_load16(t + 4) & ~3u) == 0 &&
           le_load16(t + 6) <= SPU_FIFO_SIZE;
}
