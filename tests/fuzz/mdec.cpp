// The MDEC: a sequence of operations as the guest reaches them through the
// I/O page: command words (decode, tables, anything), control writes,
// status reads, DMA 0 with quantisation tables or run-length streams (well
// formed blocks, truncated ones, raw halfwords) anywhere in RAM, DMA 1 with
// any address and block control, the end-of-transfer event, the mono
// option and the state-file block (round trips, and loads of any values).
//
// Beyond host memory: ROM, zero page and scratchpad stay unchanged; an
// output DMA writes nothing outside its block (guard bytes on both sides,
// wrapping as the MDEC wraps within RAM) and leaves the input stream alone
// where the two do not meet; a saved block loads back and saves the same.
#include "core/le.h"
#include "core/psxcounters.h"
#include "core/psxhw.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "disc/mdec.h"
#include "shell/config.h"
#include "support/fuzz_support.h"
#include "support/gpu_input.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace gpu_input;

constexpr uint32_t RAM_MASK = PSX_RAM_SIZE - 1;
constexpr int MAX_OPS = 32;
constexpr uint32_t GUARD_BYTES = 16;
constexpr uint32_t DMA_ENABLE = 0x88; // channels 0 and 1
constexpr uint16_t END_OF_BLOCK = 0xfe00;

FuzzRamWrites ram;
// The last stream placed in RAM, to check it survives output elsewhere.
uint32_t streamAt, streamBytes;
std::vector<uint8_t> stream;
constexpr uint32_t OUTPUT_BUDGET = 0x4000;
uint32_t outputBudget;

void start(uint32_t n, uint32_t madr, uint32_t bcr, uint32_t chcr) {
    psxHwWrite32(HW_DMA_MADR(n), madr);
    psxHwWrite32(HW_DMA_BCR(n), bcr);
    psxHwWrite32(HW_DMA_CHCR(n), chcr);
}

uint32_t decodeCommand(FuzzInput &in) {
    const uint8_t form = in.u8();
    return 0x30000000 | (form & 1 ? 0x08000000u : 0) | (form & 2 ? 0x02000000u : 0) | in.u16();
}

// Halfwords of a run-length stream: blocks of a DC and a few coefficients
// with their end codes (sometimes left out), or raw halfwords.
void makeStream(FuzzInput &in, std::vector<uint16_t> &out) {
    const uint8_t form = in.u8();
    if (form & 1) {
        for (int n = in.u16() % 4096; n > 0; n--)
            out.push_back(in.u16());
        return;
    }
    for (int blocks = 1 + in.u8() % 48; blocks > 0; blocks--) {
        out.push_back(in.u16()); // quantiser scale and DC
        for (int n = in.u8() % 8; n > 0; n--) {
            const uint32_t run = in.u8() % 64;
            out.push_back(static_cast<uint16_t>(run << 10 | (in.u16() & 0x3ff)));
        }
        if (!(form & 2) || in.u8() != 0) out.push_back(END_OF_BLOCK);
    }
}

void placeStream(uint32_t offset, const std::vector<uint16_t> &halfwords) {
    offset &= RAM_MASK & ~1u;
    streamAt = offset;
    streamBytes = uint32_t(std::min<size_t>(halfwords.size() * 2, PSX_RAM_SIZE));
    for (uint32_t i = 0; i < streamBytes; i++)
        ram.store8(offset + i, uint8_t(halfwords[i / 2] >> (8 * (i & 1))));
    stream.resize(streamBytes);
    for (uint32_t i = 0; i < streamBytes; i++)
        stream[i] = psxM[(offset + i) & RAM_MASK];
}

// DMA 0: tables (with the table command) or a stream (with a decode
// command, which takes its start), or whatever the command word is.
void input(FuzzInput &in) {
    const uint8_t form = in.u8();
    const uint32_t offset = in.u32() & RAM_MASK;
    if (form & 1) {
        if (form & 2) psxHwWrite32(HW_MDEC_DATA, 0x40000001);
        FuzzPattern pattern{in.u32() | 1};
        for (uint32_t i = 0; i < 128; i++)
            ram.store8(offset + i, form & 4 ? uint8_t(pattern.next()) : in.u8());
    } else {
        if (form & 2) psxHwWrite32(HW_MDEC_DATA, decodeCommand(in));
        std::vector<uint16_t> halfwords;
        makeStream(in, halfwords);
        placeStream(offset, halfwords);
    }
    if (form & 8) psxHwStore32(HW_DMA_CHCR(0), 0);
    const uint32_t madr = guestAddress(in, offset);
    const uint32_t bcr = in.u32();
    start(0, madr, bcr, form & 16 ? in.u32() : 0x01000201);
}

// DMA 1: the decoded macroblocks land in their block of RAM and nowhere
// else.
void output(FuzzInput &in) {
    const uint8_t form = in.u8();
    const uint32_t madr = guestAddress(in, in.u32());
    // Mostly whole macroblocks in blocks of 32 words, any block control
    // now and then; at most outputBudget bytes a run (output costs some
    // 50 us a macroblock here).
    uint32_t bcr = (form & 0x87) == 0x87 ? in.u32() : uint32_t(1 + in.u8() % 24) << 16 | 0x20;
    if (uint64_t(bcr >> 16) * (bcr & 0xffff) * 4 > outputBudget)
        bcr = (outputBudget / 128) << 16 | 0x20;
    outputBudget -= (bcr >> 16) * (bcr & 0xffff) * 4;
    const uint32_t chcr = form & 8 ? in.u32() : 0x01000200;
    if (form & 16) psxHwStore32(HW_DMA_CHCR(1), 0);

    // What the transfer may write: whole macroblocks from the address
    // taken as a RAM offset, wrapping.
    // The channel keeps CHCR's writable bits; a write starts it unless its
    // transfer is still under way (busy, its end an event to come), when it
    // is enabled; it moves output in block mode only.
    const uint32_t chcrBefore = psxHwLoad32(HW_DMA_CHCR(1));
    const bool inFlight = (chcrBefore & 0x01000000) && (psxRegs->interrupt & EVENT_MDECOUT.bit);
    const bool runs =
        !inFlight && (psxHwLoad32(HW_DPCR) & 0x80) && (chcr & 0x71770703) == 0x01000200;
    // The unit by the command's depth (read from the state block: the data
    // port would hand out output): 4-bit, 8-bit, 24-bit, 15-bit.
    static uint8_t state[MDEC_FREEZE_SIZE];
    FUZZ_CHECK(mdecFreeze(state, 1) == 0);
    constexpr uint32_t unitBytes[4] = {32, 64, 768, 512};
    const uint32_t size = unitBytes[(le_load32(state) >> 27) & 3];
    const uint64_t words = uint64_t(bcr >> 16) * (bcr & 0xffff);
    const uint32_t bytes = uint32_t(std::min<uint64_t>(words * 4, PSX_RAM_SIZE));
    const uint32_t written = runs ? bytes / size * size : 0;
    const uint32_t first = madr & RAM_MASK & ~1u;
    const bool guarded = written + 2 * GUARD_BYTES <= PSX_RAM_SIZE;
    FuzzPattern pattern{madr | 1};
    uint8_t guard[2 * GUARD_BYTES];
    if (guarded) {
        for (uint32_t i = 0; i < 2 * GUARD_BYTES; i++) {
            guard[i] = uint8_t(pattern.next());
            const uint32_t at =
                i < GUARD_BYTES ? first - GUARD_BYTES + i : first + written + i - GUARD_BYTES;
            ram.store8(at, guard[i]);
        }
    }
    // The stream as it is now (the guards may have overwritten some of it).
    for (uint32_t i = 0; i < streamBytes; i++)
        stream[i] = psxM[(streamAt + i) & RAM_MASK];
    ram.mark(first, written);
    // The stream survives when the output does not reach it.
    const uint32_t gap = (streamAt - first) & RAM_MASK;
    const bool streamApart = gap >= written && gap + streamBytes <= PSX_RAM_SIZE;

    start(1, madr, bcr, chcr);

    if (guarded) {
        for (uint32_t i = 0; i < 2 * GUARD_BYTES; i++) {
            const uint32_t at =
                i < GUARD_BYTES ? first - GUARD_BYTES + i : first + written + i - GUARD_BYTES;
            FUZZ_CHECK(psxM[at & RAM_MASK] == guard[i]);
        }
    }
    if (streamApart)
        for (uint32_t i = 0; i < streamBytes; i++)
            FUZZ_CHECK(psxM[(streamAt + i) & RAM_MASK] == stream[i]);
}

// The state block: a save loads back and saves the same; a block of any
// values either loads or is refused with the decoder unchanged.
void freeze(FuzzInput &in) {
    static uint8_t block[MDEC_FREEZE_SIZE], again[MDEC_FREEZE_SIZE];
    FUZZ_CHECK(mdecFreeze(block, 1) == 0);
    FUZZ_CHECK(mdecFreeze(block, 2) == 0);
    FUZZ_CHECK(mdecFreeze(block, 0) == 0);
    FUZZ_CHECK(mdecFreeze(again, 1) == 0);
    FUZZ_CHECK(std::memcmp(block, again, MDEC_FREEZE_SIZE) == 0);
    if (!(in.u8() & 1)) return;
    for (int i = 0; i < 16; i++)
        block[i] = in.u8();
    FuzzPattern pattern{in.u32() | 1};
    for (uint32_t i = 16; i < 528; i++)
        block[i] = uint8_t(pattern.next());
    static uint8_t before[MDEC_FREEZE_SIZE];
    FUZZ_CHECK(mdecFreeze(before, 1) == 0);
    const int checked = mdecFreeze(block, 2);
    const int loaded = mdecFreeze(block, 0);
    FUZZ_CHECK(checked == loaded && (loaded == 0 || loaded == -1));
    FUZZ_CHECK(mdecFreeze(again, 1) == 0);
    if (loaded == -1)
        FUZZ_CHECK(std::memcmp(before, again, MDEC_FREEZE_SIZE) == 0);
    else
        FUZZ_CHECK(std::memcmp(block, again, 8) == 0 &&
                   std::memcmp(block + 12, again + 12, MDEC_FREEZE_SIZE - 12) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = [] {
        fuzzStartMachine(false);
        fuzzGuardMemory();
        return true;
    }();
    (void)started;
    // Every run starts from the same decoder: zero tables, reset.
    static uint8_t zero[MDEC_FREEZE_SIZE];
    FUZZ_CHECK(mdecFreeze(zero, 0) == 0);
    mdecInit();
    Config.mdecMono = 0;
    streamBytes = 0;
    outputBudget = OUTPUT_BUDGET;
    for (uint32_t n = 0; n < 2; n++) {
        psxHwStore32(HW_DMA_MADR(n), 0);
        psxHwStore32(HW_DMA_BCR(n), 0);
        psxHwStore32(HW_DMA_CHCR(n), 0);
    }
    psxHwStore32(HW_DPCR, 0x07654300 | DMA_ENABLE);
    psxHwStore32(HW_DICR, 0);
    psxHwStore32(HW_IREG, 0);

    FuzzInput in{data, size};
    for (int op = 0; op < MAX_OPS && !in.empty(); op++) {
        switch (in.u8() % 12) {
        case 0: psxHwWrite32(HW_MDEC_DATA, in.u32()); break;
        case 1: psxHwWrite32(HW_MDEC_DATA, decodeCommand(in)); break;
        case 2: psxHwWrite32(HW_MDEC_DATA, 0x40000001); break;
        case 3: psxHwWrite32(HW_MDEC_STATUS, in.u8() & 1 ? 0x80000000 : in.u32()); break;
        case 4:
            (void)psxHwRead32(HW_MDEC_DATA);
            (void)psxHwRead32(HW_MDEC_STATUS);
            break;
        case 5:
        case 6: input(in); break;
        case 7:
        case 8: output(in); break;
        case 9: mdec1DMAInterrupt(); break;
        case 10: {
            const uint8_t which = in.u8();
            if (which & 0x80) {
                Config.mdecMono = which & 1;
                break;
            }
            const uint32_t n = which & 1;
            const uint32_t reg[4] = {HW_DMA_MADR(n), HW_DMA_BCR(n), HW_DMA_CHCR(n), HW_DPCR};
            psxHwWrite32(reg[(which >> 1) & 3], in.u32());
            break;
        }
        default: freeze(in); break;
        }
    }
    fuzzCheckMemory();
    for (int i = 0; i < 0x400; i++)
        FUZZ_CHECK(psxH[i] == 0);
    ram.clear();
    fuzzForgetMessages();
    return 0;
}
