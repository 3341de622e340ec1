// The high-level BIOS's kernel: reset, the hook routines, dispatch of the
// A0/B0/C0 calls, boot, return from executed programs, the exception entry
// and the kernel's state block. Events, threads, interrupts, root counters
// and pads have their own files.
#include "core/le.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "disc/disc_boot.h"
#include "hle/hle.h"
#include "hle/kernel.h"
#include "hle/psxbios.h"
#include "shell/config.h"
#include "shell/gp2x.h"

#include <cstring>
#include <initializer_list>

void (*psxHLEt[256])();
void (*biosA0[256])();
void (*biosB0[256])();
void (*biosC0[256])();

bool psxBiosBare;

namespace {

// Guest words the kernel plants: hook instructions and the tables' stand-ins.
constexpr uint32_t HOOK = 0xec000000;
enum : uint32_t {
    HOOK_RETURN = 0, // pc = ra
    HOOK_A0 = 1,
    HOOK_B0 = 2,
    HOOK_C0 = 3,
    HOOK_BOOTSTRAP = 4,
    HOOK_EXEC_RETURN = 5,
};
constexpr uint32_t B0_TABLE = 0x874, C0_TABLE = 0x674;

// The words of an execution block (Load's header copy, from pc0 on) that
// Exec saves the caller's registers in.
enum : uint32_t {
    EXEC_SAVED_SP = 40,
    EXEC_SAVED_FP = 44,
    EXEC_SAVED_GP = 48,
    EXEC_SAVED_RA = 52,
    EXEC_SAVED_S0 = 56,
};

// The entry of every call nothing answers: logs the table and number, then
// returns to ra with v0 unchanged.
template <char Table> void psxBios_dummy() {
    DEBUG_LOG("* %c0 0x%x unimplemented*\n\n", Table, hleReg(R_T1) & 0xff);
    hleReturn();
}

void psxBios_GetB0Table() {
    hleReg(R_V0) = B0_TABLE;
    hleReturn();
}

void psxBios_GetC0Table() {
    hleReg(R_V0) = C0_TABLE;
    hleReturn();
}

// ---- Hooks ----

void hleDummy() {
    hleReturn();
}

template <void (**Table)(), char Name> void hleDispatch() {
    const uint32_t i = hleReg(R_T1) & 0xff;
    if (Table[i]) {
        Table[i]();
    } else {
        DEBUG_LOG("* %c0 0x%x unimplemented*\n\n", Name, i);
        hleReturn();
    }
}

void hleBootstrap() {
    if (LoadCdrom() != 0) hleReturn();
}

// A program started by Exec returned to the hook at 0x8000; s0 is its
// execution block, where Exec saved the caller's registers.
void hleExecRet() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t block = r.gpr[R_S0];
    DEBUG_LOG("ExecRet %x: %x\n", block, hleRead32(block + EXEC_SAVED_RA));
    r.gpr[R_RA] = hleRead32(block + EXEC_SAVED_RA);
    r.gpr[R_SP] = hleRead32(block + EXEC_SAVED_SP);
    r.gpr[R_FP] = hleRead32(block + EXEC_SAVED_FP);
    r.gpr[R_GP] = hleRead32(block + EXEC_SAVED_GP);
    r.gpr[R_S0] = hleRead32(block + EXEC_SAVED_S0);
    r.gpr[R_V0] = 1;
    hleReturn();
}

// The kernel's words in guest RAM: table stand-ins, the card device name
// and the hooks.
void plantGuestWords() {
    hleWrite32(0x68c, 0x00000c80); // entry 6 of the C0 table
    hleWrite32(B0_TABLE, 0x000043d0);
    hleWrite32(0x150, 0x160);
    hleWrite32(0x154, 0x320);
    hleWrite32(0x160, 0x248);
    hleCopyTo(0x248, "bu", 3);
    hleTablesPlant();

    static_assert((HOOK | HOOK_BOOTSTRAP) == HLE_RESET_WORD);
    le_store32(psxR, HOOK | HOOK_BOOTSTRAP); // the reset vector
    hleWrite32(0xa0, HOOK | HOOK_A0);
    hleWrite32(0xb0, HOOK | HOOK_B0);
    hleWrite32(0xc0, HOOK | HOOK_C0);
    hleWrite32(0x8000, HOOK | HOOK_EXEC_RETURN);
    for (uint32_t a : {0x0u, 0x7a0u, 0x884u, 0x894u, 0x898u, 0x4c54u, 0x4c58u})
        hleWrite32(a, HOOK | HOOK_RETURN);
}

// ---- State block ----

// The kernel's part, parsed by hleKernelLoad and applied by its commit.
struct KernelState {
    HlePadBuffers pads;
    HleInterruptState interrupts;
    HleThread threads[HLE_THREADS];
    uint32_t curThread;
};
KernelState staged;

void putWords(HleBlobWriter &w, const uint32_t *v, size_t n) {
    for (size_t i = 0; i < n; i++)
        hleBlobPut32(w, v[i]);
}
void getWords(HleBlobReader &r, uint32_t *v, size_t n) {
    for (size_t i = 0; i < n; i++)
        v[i] = hleBlobGet32(r);
}

// The state block as a whole starts with these.
constexpr uint32_t STATE_MAGIC = 0x42454c48; // "HLEB"
constexpr uint32_t STATE_VERSION = 1;

} // namespace

void hleKernelInstall() {
    hleEventsInstall();
    hleThreadsInstall();
    hleInterruptsInstall();
    hleRcntInstall();
    hlePadsInstall();
    biosB0[0x56] = psxBios_GetC0Table;
    biosB0[0x57] = psxBios_GetB0Table;
}

void hleKernelReset() {
    hlePads = {};
    hleInterruptsReset();
    hleThreadsReset();
}

void hleKernelSave(HleBlobWriter &w) {
    hleBlobPut32(w, hlePads.buf);
    hleBlobPut32(w, hlePads.buf1);
    hleBlobPut32(w, hlePads.buf2);
    putWords(w, hleInt.sysIntRP, HLE_INT_SLOTS);
    hleBlobPut32(w, hleInt.jmpInt);
    putWords(w, hleInt.reg, 32);
    hleBlobPut32(w, hleInt.lo);
    hleBlobPut32(w, hleInt.hi);
    hleBlobPut32(w, hleInt.epc);
    hleBlobPut32(w, hleCurThread);
    for (const HleThread &t : hleThreads) {
        hleBlobPut32(w, t.status);
        putWords(w, t.reg, 32);
        hleBlobPut32(w, t.pc);
    }
}

bool hleKernelLoad(HleBlobReader &r) {
    KernelState s = {};
    s.pads.buf = hleBlobGet32(r);
    s.pads.buf1 = hleBlobGet32(r);
    s.pads.buf2 = hleBlobGet32(r);
    getWords(r, s.interrupts.sysIntRP, HLE_INT_SLOTS);
    s.interrupts.jmpInt = hleBlobGet32(r);
    getWords(r, s.interrupts.reg, 32);
    s.interrupts.lo = hleBlobGet32(r);
    s.interrupts.hi = hleBlobGet32(r);
    s.interrupts.epc = hleBlobGet32(r);
    s.curThread = hleBlobGet32(r);
    bool sound = r.ok && s.curThread < HLE_THREADS;
    for (HleThread &t : s.threads) {
        t.status = hleBlobGet32(r);
        getWords(r, t.reg, 32);
        t.pc = hleBlobGet32(r);
        sound = sound && t.status <= 2;
    }
    if (!sound || !r.ok) return false;
    staged = s;
    return true;
}

void hleKernelCommit() {
    hlePads = staged.pads;
    hleInt = staged.interrupts;
    std::memcpy(hleThreads, staged.threads, sizeof hleThreads);
    hleCurThread = staged.curThread;
}

void psxBiosInit() {
    for (int i = 0; i < 256; i++)
        biosA0[i] = biosB0[i] = biosC0[i] = psxHLEt[i] = nullptr;
    hleKernelReset();
    hleLibraryReset();
    hleCardsReset();
    hleLibraryInstall(false);
    if (!Config.hleBios || psxBiosBare) return;

    psxHLEt[HOOK_RETURN] = hleDummy;
    psxHLEt[HOOK_A0] = hleDispatch<biosA0, 'A'>;
    psxHLEt[HOOK_B0] = hleDispatch<biosB0, 'B'>;
    psxHLEt[HOOK_C0] = hleDispatch<biosC0, 'C'>;
    psxHLEt[HOOK_BOOTSTRAP] = hleBootstrap;
    psxHLEt[HOOK_EXEC_RETURN] = hleExecRet;

    for (int i = 0; i < 256; i++) {
        if (!biosA0[i]) biosA0[i] = psxBios_dummy<'A'>;
        if (!biosB0[i]) biosB0[i] = psxBios_dummy<'B'>;
        if (!biosC0[i]) biosC0[i] = psxBios_dummy<'C'>;
    }
    hleLibraryInstall(true);
    hleCardsInstall();
    hleKernelInstall();

    hleEventsReset();
    plantGuestWords();
}

void psxBiosShutdown() {}

void psxBiosException() {
    if (psxBiosBare) return; // the guest's own handler at the vector
    hleException();
}

size_t psxBiosStateSave(uint8_t *out, size_t size) {
    HleBlobWriter w{out, size, 0, true};
    hleBlobPut32(w, STATE_MAGIC);
    hleBlobPut32(w, STATE_VERSION);
    hleKernelSave(w);
    hleLibrarySave(w);
    hleCardsSave(w);
    return w.ok ? w.pos : 0;
}

int psxBiosStateCheck(const uint8_t *in, size_t size) {
    HleBlobReader r{in, size, 0, true};
    if (hleBlobGet32(r) != STATE_MAGIC || hleBlobGet32(r) != STATE_VERSION) return -1;
    if (!hleKernelLoad(r) || !hleLibraryLoad(r) || !hleCardsLoad(r) || !r.ok) return -1;
    return 0;
}

int psxBiosStateLoad(const uint8_t *in, size_t size) {
    if (psxBiosStateCheck(in, size) != 0) return -1;
    hleKernelCommit();
    hleLibraryCommit();
    hleCardsCommit();
    return 0;
}
