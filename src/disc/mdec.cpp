// The MDEC: its two ports, the input DMA (tables, or where the run-length
// stream starts), the output DMA, which decodes everything it asks for at
// once, output read through the data port, decoded a unit at a time as the
// guest reads it, and the two-stage end of an output transfer. Every guest
// address is taken as an offset into RAM and wraps within it.
#include "disc/mdec.h"

#include "core/le.h"
#include "core/psxcounters.h"
#include "core/psxdma.h"
#include "core/psxhw.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "disc/mdec_decode.h"
#include "disc/mdec_mono.h"
#include "shell/config.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t OUT_EMPTY = 1u << 31;
constexpr uint32_t IN_FULL = 1u << 30;
constexpr uint32_t MDEC_BUSY = 1u << 29;
constexpr uint32_t IN_REQUEST = 1u << 28;
constexpr uint32_t OUT_REQUEST = 1u << 27;
constexpr uint32_t ENABLE_IN = 1u << 30, ENABLE_OUT = 1u << 29;
constexpr uint32_t DMA_BUSY = 0x01000000;
constexpr uint32_t RAM_MASK = PSX_RAM_SIZE - 1;
// rlPos in a state file: the RAM offset above the host address the RAM
// had on the handheld.
constexpr uint32_t RLPOS_BASE = 0x10000000;
// Command bits of a decode: bit 25 sets bit 15 of 15-bit pixels, bit 26
// makes the output signed, bits 27-28 give the depth.
constexpr uint32_t SET_BIT15 = 1u << 25, SIGNED = 1u << 26;
enum Depth : uint32_t { MONO4, MONO8, RGB24, RGB15 };
constexpr uint32_t unitBytes[4] = {MDEC_MONO4_BYTES, MDEC_MONO8_BYTES, 768, 512};
// Current block: Y1-Y4, then Cr and Cb; a colour macroblock starts at Cr.
constexpr uint32_t BLOCK_CR = 4;
constexpr uint32_t TABLE_WORDS = 32;

struct MdecState {
    uint32_t command;
    uint32_t status;          // bit 29: the decoder busy after an output transfer
    uint32_t rlPos;           // RAM offset of the next run-length halfword
    uint32_t rlSize;          // bits 0-15 of the last decode command
    uint32_t control;         // the request enables last written
    uint32_t inWords;         // parameter words the command still takes
    uint32_t inAt;            // where the next table word goes
    uint32_t left;            // stream bytes of the decode not yet decoded
    uint32_t outWords, outAt; // the unit read through the data port
    uint32_t block;
};

MdecState mdec;
// Quantisation values as uploaded, coding order: luma, then colour.
uint8_t quant[128];
// The same with a fast transform's scale factors folded in, the form older
// versions keep in state files: as worked out at the upload, or as a state
// file gave them. quantRecovered: the values above were recovered from these
// (an older file), so a state file carries these alone again.
uint32_t foldedQuant[128];
bool quantRecovered;
uint8_t tableIn[4 * TABLE_WORDS];
int16_t idctTable[64];
alignas(4) uint8_t outBuf[768]; // the unit read through the data port, in its order

bool isDecode(uint32_t command) {
    return command >> 29 == 1;
}
Depth depthOf(uint32_t command) {
    return static_cast<Depth>((command >> 27) & 3);
}

// Output is waiting for the data port: a decode with its stream given,
// part of a unit unread or stream left to decode.
bool outputPending() {
    return isDecode(mdec.command) && mdec.inWords == 0 &&
           (mdec.outAt < mdec.outWords || mdec.left > 0);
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

// A quantisation value with a scale factor folded in, as older versions
// keep it.
uint32_t folded(uint8_t q, uint32_t k) {
    return (q * static_cast<uint32_t>(mdecAanScales[mdecZscan[k & 63]])) >> 12;
}

void applyQuantTables() {
    const uint32_t n = mdec.command & 1 ? 128 : 64;
    std::memcpy(quant, tableIn, n);
    for (uint32_t k = 0; k < n; k++)
        foldedQuant[k] = folded(quant[k], k);
    quantRecovered = false;
}

// Hands the transform the uploaded table, or the standard one while none
// was uploaded (an older state file holds zeros).
void useIdctTable() {
    const bool none = std::all_of(idctTable, idctTable + 64, [](int16_t v) { return v == 0; });
    mdecSetIdctTable(none ? mdecStandardIdct : idctTable);
}

void applyIdctTable() {
    for (uint32_t i = 0; i < 64; i++)
        idctTable[i] = static_cast<int16_t>(le_load16(tableIn + 2 * i));
    useIdctTable();
}

// One parameter word of the command in progress.
void takeWord(uint32_t w) {
    mdec.inWords--;
    if (isDecode(mdec.command)) {
        // Run-length words through the port are counted, not decoded: only
        // a stream in RAM is.
        mdec.left = 0;
        return;
    }
    le_store32(tableIn + 4 * mdec.inAt, w);
    mdec.inAt = (mdec.inAt + 1) % TABLE_WORDS;
    if (mdec.inWords) return;
    if (mdec.command >> 29 == 2)
        applyQuantTables();
    else
        applyIdctTable();
}

// Signed output flips the top bit of each component; bit 15 is set on
// request.
void finishColour(uint8_t *out, Depth depth) {
    if (depth == RGB24) {
        if (mdec.command & SIGNED)
            for (uint32_t i = 0; i < 768; i++)
                out[i] ^= 0x80;
        return;
    }
    const uint16_t flip =
        (mdec.command & SIGNED ? 0x4210 : 0) | (mdec.command & SET_BIT15 ? 0x8000 : 0);
    if (!flip) return;
    for (uint32_t i = 0; i < 512; i += 2)
        le_store16(out + i, static_cast<uint16_t>(le_load16(out + i) ^ flip));
}

// Decodes the next unit of the stream into `out`: a colour macroblock as
// 16 rows of 16 pixels, or a luma block in mono. Returns its size.
uint32_t decodeUnit(uint8_t *out) {
    const Depth depth = depthOf(mdec.command);
    uint32_t pos = mdec.rlPos;
    if (depth == MONO4 || depth == MONO8) {
        mdecMonoBlock(out, quant, pos, depth == MONO8, mdec.command & SIGNED);
        mdec.block = (mdec.block + 1) & 3;
    } else {
        MdecMacroblock mb;
        const bool wide = mdecDecodeMacroblock(mb, quant, quant + 64, pos) != 0;
        const bool mono = Config.mdecMono != 0;
        // Only the fast 15-bit conversion reads flat blocks' first samples
        // alone.
        if (depth == RGB24 || wide || mono) mdecFillFlat(mb);
        if (depth == RGB15)
            mdecColour15(mb, out, wide, mono, true);
        else
            mdecColour24(mb, out, wide, mono, true);
        finishColour(out, depth);
        mdec.block = BLOCK_CR;
    }
    mdec.left -= std::min(mdec.left, (pos - mdec.rlPos) & RAM_MASK);
    mdec.rlPos = pos;
    return unitBytes[depth];
}

// The next unit for the data port. A colour macroblock goes out as its
// four 8 x 8 blocks (top left, top right, bottom left, bottom right), each
// row by row.
void fillPort() {
    alignas(4) uint8_t rows[768];
    const uint32_t bytes = decodeUnit(rows);
    const Depth depth = depthOf(mdec.command);
    if (depth == MONO4 || depth == MONO8) {
        std::memcpy(outBuf, rows, bytes);
    } else {
        const uint32_t pixel = depth == RGB15 ? 2 : 3;
        for (uint32_t b = 0; b < 4; b++)
            for (uint32_t k = 0; k < 64; k++) {
                const uint32_t from = 16 * (8 * (b >> 1) + k / 8) + 8 * (b & 1) + k % 8;
                std::memcpy(outBuf + pixel * (64 * b + k), rows + pixel * from, pixel);
            }
    }
    mdec.outWords = bytes / 4;
    mdec.outAt = 0;
}

} // namespace

void mdecInit() {
    mdec.command = 0;
    mdec.status = 0;
    mdec.rlPos = 0x100000;
    mdec.control = mdec.inWords = mdec.inAt = mdec.left = mdec.outWords = mdec.outAt = 0;
    mdec.block = BLOCK_CR;
    // Power on: no tables uploaded; the transform takes the standard one.
    std::memset(quant, 0, sizeof quant);
    std::memset(foldedQuant, 0, sizeof foldedQuant);
    quantRecovered = false;
    std::memset(idctTable, 0, sizeof idctTable);
    useIdctTable();
}

void mdecWrite0(uint32_t w) {
    if (mdec.inWords) {
        takeWord(w);
        return;
    }
    mdec.command = w;
    mdec.outWords = mdec.outAt = mdec.left = mdec.inAt = 0;
    switch (w >> 29) {
    case 1: // decode
        mdec.rlSize = w & 0xffff;
        mdec.inWords = mdec.rlSize;
        mdec.left = 4 * mdec.rlSize;
        mdec.block = depthOf(w) >= RGB24 ? BLOCK_CR : 0;
        break;
    case 2: mdec.inWords = w & 1 ? 32 : 16; break; // quantisation: luma, or luma and colour
    case 3: mdec.inWords = TABLE_WORDS; break;     // IDCT
    default: break;
    }
}

void mdecWrite1(uint32_t w) {
    if (w & 0x80000000) {
        mdec.command = mdec.status = 0;
        mdec.inWords = mdec.inAt = mdec.left = mdec.outWords = mdec.outAt = 0;
        mdec.block = BLOCK_CR;
    }
    mdec.control = w & (ENABLE_IN | ENABLE_OUT);
}

uint32_t mdecRead0() {
    // Without output the port gives back the command.
    if (!outputPending()) return mdec.command;
    if (mdec.outAt >= mdec.outWords) fillPort();
    return le_load32(outBuf + 4 * mdec.outAt++);
}

uint32_t mdecRead1() {
    const bool out = outputPending();
    uint32_t s = mdec.status & MDEC_BUSY;
    if (!out) s |= OUT_EMPTY;
    // All the stream is in while its output waits.
    if (out) s |= IN_FULL;
    if (mdec.inWords) s |= MDEC_BUSY;
    if (mdec.inWords && (mdec.control & ENABLE_IN)) s |= IN_REQUEST;
    if (out && (mdec.control & ENABLE_OUT)) s |= OUT_REQUEST;
    s |= (mdec.command >> 2) & 0x07800000; // depth, signed, bit 15
    s |= (mdec.block & 7) << 16;
    // Words remaining minus one: those a command waits for, or those of
    // the stream not yet decoded; none gives 0xffff. After a reset, 0.
    if (mdec.command) {
        const uint32_t remaining =
            isDecode(mdec.command) && !mdec.inWords ? (mdec.left + 3) / 4 : mdec.inWords;
        s |= (remaining - 1) & 0xffff;
    }
    return s;
}

void psxDma0(uint32_t madr, uint32_t bcr, uint32_t chcr) {
    // Other modes transfer nothing but still end, so the channel is free
    // for the next start.
    if (chcr == 0x01000201) {
        if (isDecode(mdec.command)) {
            // The stream is taken from RAM as it is decoded.
            mdec.rlPos = madr & (RAM_MASK & ~1u);
            mdec.inWords = 0;
        } else {
            const uint64_t words = static_cast<uint64_t>(bcr >> 16) * (bcr & 0xffff);
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(words, mdec.inWords));
            for (uint32_t i = 0; i < n; i++) {
                uint32_t w = 0;
                for (uint32_t j = 0; j < 4; j++)
                    w |= uint32_t{psxM[(madr + 4 * i + j) & RAM_MASK]} << (8 * j);
                takeWord(w);
            }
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
    // now, at most one RAM's worth. A unit half read through the port is
    // dropped.
    const uint64_t words = static_cast<uint64_t>(bcr >> 16) * (bcr & 0xffff);
    psxEventSchedule(EVENT_MDECOUT, static_cast<uint32_t>(words / 4));
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(words * 4, PSX_RAM_SIZE));
    const uint32_t size = unitBytes[depthOf(mdec.command)];
    const uint32_t count = bytes / size;
    mdec.outWords = mdec.outAt = 0;

    const uint32_t start = madr & (RAM_MASK & ~1u);
    uint32_t out = start;
    alignas(4) uint8_t wrapped[768];
    for (uint32_t i = 0; i < count; i++) {
        // A unit that would run past the end of RAM goes through a buffer
        // and wraps to its start.
        const bool fits = out + size <= PSX_RAM_SIZE;
        decodeUnit(fits ? psxM + out : wrapped);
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

namespace {

// The block's layout: the four words of the first state, the quantisation
// tables with the scale factors of a fast transform folded in (as older
// versions use them), then (in bytes that older files hold as zero, which
// load as an idle decoder) the rest of the state, the table being uploaded,
// the IDCT table, the unit read through the data port and the quantisation
// tables as uploaded.
constexpr size_t AT_IQ_Y = 16, AT_IQ_UV = 272, AT_MORE = 528;
constexpr size_t AT_TABLE_IN = AT_MORE + 28, AT_IDCT = AT_TABLE_IN + 128, AT_OUT = AT_IDCT + 128;
constexpr size_t AT_QUANT = AT_OUT + sizeof outBuf;
static_assert(AT_QUANT + sizeof quant <= MDEC_FREEZE_SIZE);

// The quantisation values of a file whose uploaded form is missing (older
// files), recovered from the folded ones: the smallest value that folds to
// what the file holds, else the nearest.
void unfoldQuant(const uint8_t *block, uint8_t *q) {
    for (uint32_t k = 0; k < 128; k++) {
        const uint32_t want = le_load32(block + (k < 64 ? AT_IQ_Y : AT_IQ_UV - 256) + 4 * k);
        uint32_t best = 0, miss = UINT32_MAX;
        for (uint32_t v = 0; v < 256 && miss; v++) {
            const uint32_t f = folded(static_cast<uint8_t>(v), k);
            const uint32_t d = f > want ? f - want : want - f;
            if (d < miss) best = v, miss = d;
        }
        q[k] = static_cast<uint8_t>(best);
    }
}

} // namespace

int mdecFreeze(uint8_t *block, int mode) {
    uint32_t *more[] = {&mdec.control,  &mdec.inWords, &mdec.inAt, &mdec.left,
                        &mdec.outWords, &mdec.outAt,   &mdec.block};
    if (mode == 1) {
        std::memset(block, 0, MDEC_FREEZE_SIZE);
        le_store32(block, mdec.command);
        le_store32(block + 4, mdec.status);
        le_store32(block + 8, RLPOS_BASE + mdec.rlPos);
        le_store32(block + 12, mdec.rlSize);
        for (int i = 0; i < 64; i++) {
            le_store32(block + AT_IQ_Y + 4 * i, foldedQuant[i]);
            le_store32(block + AT_IQ_UV + 4 * i, foldedQuant[64 + i]);
            le_store16(block + AT_IDCT + 2 * i, static_cast<uint16_t>(idctTable[i]));
        }
        for (size_t i = 0; i < 7; i++)
            le_store32(block + AT_MORE + 4 * i, *more[i]);
        std::memcpy(block + AT_TABLE_IN, tableIn, sizeof tableIn);
        std::memcpy(block + AT_OUT, outBuf, sizeof outBuf);
        if (!quantRecovered) std::memcpy(block + AT_QUANT, quant, sizeof quant);
        return 0;
    }
    if (mode != 0 && mode != 2) return 0;
    // rlPos: the saved form, or a plain RAM offset.
    uint32_t rlPos = le_load32(block + 8);
    if (rlPos >= RLPOS_BASE && rlPos < RLPOS_BASE + PSX_RAM_SIZE)
        rlPos -= RLPOS_BASE;
    else if (rlPos >= PSX_RAM_SIZE)
        return -1;
    uint32_t loaded[7];
    for (size_t i = 0; i < 7; i++)
        loaded[i] = le_load32(block + AT_MORE + 4 * i);
    const uint32_t inWords = loaded[1], inAt = loaded[2], left = loaded[3], outWords = loaded[4],
                   outAt = loaded[5], current = loaded[6];
    if (inWords > 0xffff || inAt >= TABLE_WORDS || left > 4 * 0xffff ||
        outWords > sizeof outBuf / 4 || outAt > outWords || current > 5)
        return -1;
    if (mode == 2) return 0;

    mdec.command = le_load32(block);
    mdec.status = le_load32(block + 4);
    mdec.rlPos = rlPos;
    mdec.rlSize = le_load32(block + 12);
    for (int i = 0; i < 64; i++) {
        idctTable[i] = static_cast<int16_t>(le_load16(block + AT_IDCT + 2 * i));
    }
    for (size_t i = 0; i < 7; i++)
        *more[i] = loaded[i];
    std::memcpy(tableIn, block + AT_TABLE_IN, sizeof tableIn);
    std::memcpy(outBuf, block + AT_OUT, sizeof outBuf);
    const uint8_t *q = block + AT_QUANT;
    for (uint32_t k = 0; k < 128; k++)
        foldedQuant[k] = le_load32(block + (k < 64 ? AT_IQ_Y : AT_IQ_UV - 256) + 4 * k);
    quantRecovered = std::all_of(q, q + sizeof quant, [](uint8_t v) { return v == 0; });
    if (quantRecovered)
        unfoldQuant(block, quant);
    else
        std::memcpy(quant, q, sizeof quant);
    useIdctTable();
    return 0;
}
