// The MDEC: its two ports, the input DMA (quantisation tables, or where the
// run-length stream starts), the output DMA, which decodes everything it
// asks for at once, and the two-stage end of an output transfer. Every
// guest address is taken as an offset into RAM and wraps within it.
#include "disc/mdec.h"

#include "core/le.h"
#include "core/psxcounters.h"
#include "core/psxdma.h"
#include "core/psxhw.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "disc/mdec_decode.h"
#include "shell/config.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t MDEC_BUSY = 1u << 29;
constexpr uint32_t DMA_BUSY = 0x01000000;
constexpr uint32_t RAM_MASK = PSX_RAM_SIZE - 1;
// rlPos in a state file: the RAM offset above the host address the RAM
// had on the handheld.
constexpr uint32_t RLPOS_BASE = 0x10000000;

struct MdecState {
    uint32_t command;
    uint32_t status; // only bit 29 (busy)
    uint32_t rlPos;  // RAM offset of the next run-length halfword
    uint32_t rlSize; // bits 0-15 of the last decode command; kept only
};

MdecState mdec;
int32_t iq_y[64], iq_uv[64]; // coding order, scale factors folded in

bool isDecode(uint32_t command) {
    return (command & 0xf5ff0000) == 0x30000000;
}

// Drops translations of guest code in `bytes` bytes of RAM from `offset`,
// which may wrap past the end of RAM.
void clearCode(uint32_t offset, uint32_t bytes) {
    if (!psxCpu || !psxCpu->Clear || !bytes) return;
    const uint32_t first = std::min(bytes, PSX_RAM_SIZE - offset);
    const uint32_t start = offset & ~3u;
    psxCpu->Clear(0x80000000 | start, (offset + first - start + 3) / 4);
    if (first < bytes) psxCpu->Clear(0x80000000, (bytes - first + 3) / 4);
}

} // namespace

void mdecInit() {
    mdec.command = 0;
    mdec.status = 0;
    mdec.rlPos = 0x100000;
}

void mdecWrite0(uint32_t w) {
    mdec.command = w;
    if (isDecode(w)) mdec.rlSize = w & 0xffff;
}

void mdecWrite1(uint32_t w) {
    if (w & 0x80000000) mdec.command = mdec.status = 0;
}

uint32_t mdecRead0() {
    return mdec.command;
}

uint32_t mdecRead1() {
    return mdec.status;
}

void psxDma0(uint32_t madr, uint32_t, uint32_t chcr) {
    // Other modes transfer nothing but still end, so the channel is free
    // for the next start.
    if (chcr == 0x01000201) {
        if (mdec.command == 0x40000001) {
            for (uint32_t i = 0; i < 64; i++) {
                const int32_t scale = mdecAanScales[mdecZscan[i]];
                iq_y[i] = (psxM[(madr + i) & RAM_MASK] * scale) >> 12;
                iq_uv[i] = (psxM[(madr + 64 + i) & RAM_MASK] * scale) >> 12;
            }
        } else if (isDecode(mdec.command)) {
            mdec.rlPos = madr & (RAM_MASK & ~1u);
        }
    }
    psxDmaComplete(0);
}

void psxDma1(uint32_t madr, uint32_t bcr, uint32_t chcr) {
    if (chcr != 0x01000200) {
        psxDmaComplete(1);
        return;
    }
    // The transfer ends n / 4 cycles from now; what it asks for is decoded
    // now, at most one RAM's worth.
    const uint64_t words = static_cast<uint64_t>(bcr >> 16) * (bcr & 0xffff);
    psxEventSchedule(EVENT_MDECOUT, static_cast<uint32_t>(words / 4));
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(words * 4, PSX_RAM_SIZE));
    const bool rgb15 = mdec.command & (1u << 27);
    const uint32_t size = rgb15 ? 512 : 768;
    const uint32_t count = bytes / size;
    const bool mono = Config.mdecMono != 0;

    const uint32_t start = madr & (RAM_MASK & ~1u);
    uint32_t out = start;
    MdecMacroblock mb;
    alignas(4) uint8_t wrapped[768];
    for (uint32_t i = 0; i < count; i++) {
        const bool wide = mdecDecodeMacroblock(mb, iq_y, iq_uv, mdec.rlPos) != 0;
        // A macroblock that would run past the end of RAM goes through a
        // buffer and wraps to its start.
        const bool fits = out + size <= PSX_RAM_SIZE;
        uint8_t *dst = fits ? psxM + out : wrapped;
        if (rgb15)
            mdecColour15(mb, dst, wide, mono);
        else
            mdecColour24(mb, dst, wide, mono);
        if (!fits) {
            const uint32_t first = PSX_RAM_SIZE - out;
            std::memcpy(psxM + out, wrapped, first);
            std::memcpy(psxM, wrapped + first, size - first);
        }
        out = (out + size) & RAM_MASK;
    }
    clearCode(start, count * size);

    psxRegs->cycle += 235;
    mdec.status |= MDEC_BUSY;
}

void mdec1DMAInterrupt() {
    // First the transfer's end, then, 1/75 s later, the decoder's.
    if (psxHwLoad32(HW_DMA_CHCR(1)) & DMA_BUSY) {
        psxEventSchedule(EVENT_MDECOUT, PsxClock / 75);
        psxDmaComplete(1);
    } else {
        mdec.status &= ~MDEC_BUSY;
    }
}

int mdecFreeze(uint8_t *block, int mode) {
    if (mode == 1) {
        std::memset(block, 0, MDEC_FREEZE_SIZE);
        le_store32(block, mdec.command);
        le_store32(block + 4, mdec.status);
        le_store32(block + 8, RLPOS_BASE + mdec.rlPos);
        le_store32(block + 12, mdec.rlSize);
        for (int i = 0; i < 64; i++) {
            le_store32(block + 16 + 4 * i, static_cast<uint32_t>(iq_y[i]));
            le_store32(block + 272 + 4 * i, static_cast<uint32_t>(iq_uv[i]));
        }
        return 0;
    }
    if (mode != 0 && mode != 2) return 0;
    // rlPos: the saved form, or a plain RAM offset.
    uint32_t rlPos = le_load32(block + 8);
    if (rlPos >= RLPOS_BASE && rlPos < RLPOS_BASE + PSX_RAM_SIZE)
        rlPos -= RLPOS_BASE;
    else if (rlPos >= PSX_RAM_SIZE)
        return -1;
    if (mode == 2) return 0;

    mdec.command = le_load32(block);
    mdec.status = le_load32(block + 4);
    mdec.rlPos = rlPos;
    mdec.rlSize = le_load32(block + 12);
    for (int i = 0; i < 64; i++) {
        iq_y[i] = static_cast<int32_t>(le_load32(block + 16 + 4 * i));
        iq_uv[i] = static_cast<int32_t>(le_load32(block + 272 + 4 * i));
    }
    return 0;
}
