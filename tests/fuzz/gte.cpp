// GTE commands on any register values. Input: the command word (4 bytes;
// its function, sf, lm and MVMVA fields), then the 64 registers (data 0-31,
// control 0-31) as little-endian words, written through the moves as a
// program writes them. Beyond running clean under the sanitizers, every
// command must leave FLAG's summary bit as the OR of its error bits and its
// low 12 bits clear, IR1-IR3 within a signed half, the depth FIFO within
// 16 bits, and give the same registers when run again from the same start.
#include "core/le.h"
#include "core/r3000a.h"
#include "gte/gte.h"
#include "support/fuzz_support.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t T0 = 8;

using Command = void (*)(uint32_t);
struct Entry {
    uint32_t funct;
    Command run;
};
const Entry commands[] = {
    {0x01, [](uint32_t c) { gteRTPS(c); }},  {0x06, [](uint32_t c) { gteNCLIP(c); }},
    {0x0c, [](uint32_t c) { gteOP(c); }},    {0x10, [](uint32_t c) { gteDPCS(c); }},
    {0x11, [](uint32_t c) { gteINTPL(c); }}, {0x12, [](uint32_t c) { gteMVMVA(c); }},
    {0x13, [](uint32_t c) { gteNCDS(c); }},  {0x14, [](uint32_t c) { gteCDP(c); }},
    {0x16, [](uint32_t c) { gteNCDT(c); }},  {0x1b, [](uint32_t c) { gteNCCS(c); }},
    {0x1c, [](uint32_t c) { gteCC(c); }},    {0x1e, [](uint32_t c) { gteNCS(c); }},
    {0x20, [](uint32_t c) { gteNCT(c); }},   {0x28, [](uint32_t c) { gteSQR(c); }},
    {0x29, [](uint32_t c) { gteDCPL(c); }},  {0x2a, [](uint32_t c) { gteDPCT(c); }},
    {0x2d, [](uint32_t c) { gteAVSZ3(c); }}, {0x2e, [](uint32_t c) { gteAVSZ4(c); }},
    {0x30, [](uint32_t c) { gteRTPT(c); }},  {0x3d, [](uint32_t c) { gteGPF(c); }},
    {0x3e, [](uint32_t c) { gteGPL(c); }},   {0x3f, [](uint32_t c) { gteNCCT(c); }},
};

void writeRegister(uint32_t reg, uint32_t v) {
    psxRegs->gpr[T0] = v;
    const uint32_t move = (reg < 32 ? 0x48800000u : 0x48c00000u) | T0 << 16 | (reg & 31) << 11;
    if (reg < 32)
        gteMTC2(move);
    else
        gteCTC2(move);
}

uint32_t readRegister(uint32_t reg) {
    const uint32_t move = (reg < 32 ? 0x48000000u : 0x48400000u) | T0 << 16 | (reg & 31) << 11;
    if (reg < 32)
        gteMFC2(move);
    else
        gteCFC2(move);
    return psxRegs->gpr[T0];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = (fuzzStartMachine(false), true);
    (void)started;
    if (size < 4) return 0;
    const uint32_t word = le_load32(data);
    const Entry *entry = nullptr;
    for (const Entry &e : commands)
        if (e.funct == (word & 63)) entry = &e;
    if (!entry) return 0;
    const uint32_t code = 0x4a000000u | (word & 0x01ffffffu);
    for (uint32_t reg = 0; reg < 64; reg++) {
        uint8_t bytes[4] = {};
        if (4 + 4 * reg < size)
            std::memcpy(bytes, data + 4 + 4 * reg, std::min<size_t>(4, size - 4 - 4 * reg));
        writeRegister(reg, le_load32(bytes));
    }
    uint32_t d[32], c[32];
    std::memcpy(d, psxRegs->cp2d, sizeof d);
    std::memcpy(c, psxRegs->cp2c, sizeof c);

    entry->run(code);
    uint32_t after[64];
    for (uint32_t reg = 0; reg < 64; reg++)
        after[reg] = readRegister(reg);

    const uint32_t flag = after[32 + GTE_FLAG];
    FUZZ_CHECK(((flag >> 31) != 0) == ((flag & 0x7f87e000u) != 0));
    FUZZ_CHECK((flag & 0xfffu) == 0);
    for (uint32_t ir = GTE_IR1; ir <= GTE_IR3; ir++) {
        const auto v = static_cast<int32_t>(after[ir]);
        FUZZ_CHECK(v >= -0x8000 && v <= 0x7fff);
    }
    for (uint32_t sz = GTE_SZ0; sz <= GTE_SZ3; sz++)
        FUZZ_CHECK(after[sz] <= 0xffff);

    // The same start gives the same registers.
    std::memcpy(psxRegs->cp2d, d, sizeof d);
    std::memcpy(psxRegs->cp2c, c, sizeof c);
    entry->run(code);
    for (uint32_t reg = 0; reg < 64; reg++)
        FUZZ_CHECK(readRegister(reg) == after[reg]);
    return 0;
}
