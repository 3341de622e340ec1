// The high-level BIOS's kernel: the hook routines, dispatch of the A0/B0/C0
// calls, boot, return from executed programs, exceptions and interrupts,
// events, threads, interrupt records and the root-counter services.
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "disc/disc_boot.h"
#include "hle/hle.h"
#include "hle/psxbios.h"
#include "shell/config.h"
#include "shell/gp2x.h"

#include <cstring>

void (*psxHLEt[256])();
void (*biosA0[256])();
void (*biosB0[256])();
void (*biosC0[256])();

HlePadBuffers hlePads;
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

void psxBios_dummy() {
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

void hleExecRet() {
    // TODO(kernel): restore from the execution block at s0.
    hleReturn();
}

} // namespace

void hleKernelInstall() {
    // TODO(kernel): B0 and C0 kernel services.
}

void hleKernelReset() {}
void hleKernelSave(HleBlobWriter &) {}
bool hleKernelLoad(HleBlobReader &) {
    return true;
}
void hleKernelCommit() {}

void hleRunHandler(uint32_t) {}
void hleDeliverEvent(uint32_t, uint32_t) {}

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
        if (!biosA0[i]) biosA0[i] = psxBios_dummy;
        if (!biosB0[i]) biosB0[i] = psxBios_dummy;
        if (!biosC0[i]) biosC0[i] = psxBios_dummy;
    }
    hleLibraryInstall(true);
    hleCardsInstall();
    hleKernelInstall();

    // TODO(kernel): the event area, the guest RAM words and the hook words.
}

void psxBiosShutdown() {}

void psxBiosException() {
    // TODO(kernel)
}

size_t psxBiosStateSave(uint8_t *out, size_t size) {
    HleBlobWriter w{out, size, 0, true};
    hleKernelSave(w);
    hleLibrarySave(w);
    hleCardsSave(w);
    return w.ok ? w.pos : 0;
}

int psxBiosStateLoad(const uint8_t *in, size_t size) {
    HleBlobReader r{in, size, 0, true};
    if (!hleKernelLoad(r) || !hleLibraryLoad(r) || !hleCardsLoad(r) || !r.ok) return -1;
    hleKernelCommit();
    hleLibraryCommit();
    hleCardsCommit();
    return 0;
}
