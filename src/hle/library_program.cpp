// Loading and starting executables from the disc. The execution block is
// the executable's header from pc0 on, 15 guest words: pc0, gp0, tAddr,
// tSize, dAddr, dSize, bAddr, bSize, sAddr, sSize, then the caller's sp, fp,
// gp, ra and s0 that Exec saves there for the return.
#include "core/le.h"
#include "core/psxexe.h"
#include "disc/disc_boot.h"
#include "hle/library.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

enum : uint32_t {
    PC0 = 0,
    GP0 = 4,
    S_ADDR = 32,
    S_SIZE = 36,
    SAVED_SP = 40,
    SAVED_FP = 44,
    SAVED_GP = 48,
    SAVED_RA = 52,
    SAVED_S0 = 56,
    BLOCK_WORDS = 15,
};

constexpr uint32_t EXEC_RETURN = 0x80008000; // the kernel's return hook
constexpr uint32_t LOADEXEC_BLOCK = 0x8000f000;
constexpr size_t PATH_CAP = 256;
constexpr size_t FIRST_BLOCK_WORD = 2; // pc0 among the header's words

// Loads the executable at the guest path into RAM and fills the block at
// block. "cdrom:" may be followed by a backslash or not. A file that cannot
// be read, or is no PS-X EXE, gives false and leaves the block alone.
bool load(uint32_t path, uint32_t block) {
    char guestPath[PATH_CAP];
    hleReadString(path, guestPath, sizeof guestPath);
    if (strncasecmp(guestPath, "cdrom:", 6) != 0) return false;
    const char *name = guestPath + 6;
    if (*name == '\\') name++;
    char cdromPath[PATH_CAP + 8];
    std::snprintf(cdromPath, sizeof cdromPath, "cdrom:\\%s", name);

    EXE_HEADER h{};
    if (LoadCdromFile(cdromPath, &h) != 0) return false;
    hleClearCode(h.tAddr, h.tSize); // translations of the old code must go
    if (std::memcmp(h.id, EXE_ID, sizeof EXE_ID) != 0) return false;

    uint8_t words[4 * BLOCK_WORDS];
    for (size_t i = 0; i < BLOCK_WORDS; i++)
        le_store32(words + 4 * i, h.*EXE_WORDS[FIRST_BLOCK_WORD + i]);
    hleCopyTo(block, words, sizeof words);
    return true;
}

// Starts the program of the block at block with argc and argv in a0 and a1;
// it returns through the kernel's hook, which restores what is saved here.
void exec(uint32_t block, uint32_t argc, uint32_t argv) {
    hleWrite32(block + SAVED_SP, hleReg(R_SP));
    hleWrite32(block + SAVED_FP, hleReg(R_FP));
    hleWrite32(block + SAVED_GP, hleReg(R_GP));
    hleWrite32(block + SAVED_RA, hleReg(R_RA));
    hleWrite32(block + SAVED_S0, hleReg(R_S0));
    if (const uint32_t stack = hleRead32(block + S_ADDR))
        hleReg(R_SP) = hleReg(R_FP) = stack + hleRead32(block + S_SIZE);
    hleReg(R_GP) = hleRead32(block + GP0);
    hleReg(R_S0) = block;
    hleReg(R_A0) = argc;
    hleReg(R_A1) = argv;
    hleReg(R_RA) = EXEC_RETURN;
    psxRegs->pc = hleRead32(block + PC0);
}

} // namespace

// Load(path, block): 1 once loaded, else 0.
void psxBios_Load() {
    hleReg(R_V0) = load(hleReg(R_A0), hleReg(R_A1)) ? 1 : 0;
    hleReturn();
}

// Exec(block, argc, argv)
void psxBios_Exec() {
    exec(hleReg(R_A0), hleReg(R_A1), hleReg(R_A2));
}

// LoadExec(path, stack address, stack size): loads the file into the block
// at 0xF000 and starts it with that stack. A file that does not load runs
// nothing: 0 comes back at once.
void psxBios_LoadExec() {
    const uint32_t stack = hleReg(R_A1), stackSize = hleReg(R_A2);
    if (!load(hleReg(R_A0), LOADEXEC_BLOCK)) {
        hleReg(R_V0) = 0;
        return hleReturn();
    }
    hleReg(R_V0) = 1;
    hleWrite32(LOADEXEC_BLOCK + S_ADDR, stack);
    hleWrite32(LOADEXEC_BLOCK + S_SIZE, stackSize);
    exec(LOADEXEC_BLOCK, 0, 0);
}

// FlushCache(): code may have been written anywhere in RAM.
void psxBios_FlushCache() {
    hleClearCode(0x80000000, HLE_RAM_MASK + 1);
    hleReturn();
}
