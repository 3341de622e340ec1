/*
 * Drives the device entry points in psxComponents in a fixed order. InitComponents selects the
 * GPU, initialises the CD-ROM, GPU, SPU and both pads, then opens the CD-ROM, SPU and pads. It
 * stops at the first negative result with a SysPrintf message and returns -1 without undoing what
 * already started. CloseComponents closes, then shuts down, in the same device order, and reports
 * close failures through SysMessage. A null slot counts as success because call turns it into 0.
 */
#include "shell/components.h"

#include "core/pad.h"
#include "core/spu.h"
#include "disc/cdr.h"
#include "gpu/gpu.h"
#include "shell/gp2x.h"

// The devices built into the program; a null slot is a device this build
// does not have yet, and is skipped.
ComponentEntryPoints psxComponents = {
    .GPU_SelectPluggin = GPU_SelectPluggin,
    .CDR_init = CDR_init,
    .CDR_open = CDR_open,
    .CDR_close = CDR_close,
    .CDR_shutdown = CDR_shutdown,
    .SPU_init = SPU_init,
    .SPU_open = SPU_open,
    .SPU_close = SPU_close,
    .SPU_shutdown = SPU_shutdown,
    .PAD1_init = PAD1_init,
    .PAD2_init = PAD2_init,
    .PAD1_open = PAD1_open,
    .PAD2_open = PAD2_open,
    .PAD1_close = PAD1_close,
    .PAD2_close = PAD2_close,
    .PAD1_shutdown = PAD1_shutdown,
    .PAD2_shutdown = PAD2_shutdown,
};

// A null fn yields 0, which callers treat as success because only negative results count as
// failure; the arguments are passed on by value.
template <typename F, typename... A> static long call(F *fn, A... args) {
    return fn ? fn(args...) : 0;
}

int InitComponents() {
    ComponentEntryPoints &c = psxComponents;
    long r;
    // This runs before GPU_init is tested, because selection binds GPU_init and GPU_done; its
    // result is ignored.
    call(c.GPU_SelectPluggin, 0);
    if ((r = call(c.CDR_init)) < 0) {
        SysPrintf("CDRinit error : %ld", r);
        return -1;
    }
    if (GPU_init) GPU_init();
    if ((r = call(c.SPU_init)) < 0) {
        SysPrintf("SPUinit error: %ld", r);
        return -1;
    }
    // The port numbers are passed as long to match the PAD init pointer type.
    if ((r = call(c.PAD1_init, 1L)) < 0) {
        SysPrintf("PAD1init error: %ld", r);
        return -1;
    }
    if ((r = call(c.PAD2_init, 2L)) < 0) {
        SysPrintf("PAD2init error: %ld", r);
        return -1;
    }
    if (call(c.CDR_open) < 0) {
        SysPrintf("Error Opening CDR Component");
        return -1;
    }
    if (call(c.SPU_open) < 0) {
        SysPrintf("Error Opening SPU Component");
        return -1;
    }
    if (call(c.PAD1_open) < 0) {
        SysPrintf("Error Opening PAD1 Component");
        return -1;
    }
    if (call(c.PAD2_open) < 0) {
        SysPrintf("Error Opening PAD2 Component");
        return -1;
    }
    return 0;
}

int CloseComponents() {
    ComponentEntryPoints &c = psxComponents;
    // A failed close is only reported; every shutdown below still runs.
    if (call(c.CDR_close) < 0) SysMessage("Error Closing CDR Plugin");
    if (call(c.SPU_close) < 0) SysMessage("Error Closing SPU Plugin");
    if (call(c.PAD1_close) < 0) SysMessage("Error Closing PAD1 Plugin");
    if (call(c.PAD2_close) < 0) SysMessage("Error Closing PAD2 Plugin");
    call(c.CDR_shutdown);
    if (GPU_done) GPU_done();
    call(c.SPU_shutdown);
    call(c.PAD1_shutdown);
    // Only PAD2_shutdown's result is returned; the results of the other shutdowns are discarded.
    return static_cast<int>(call(c.PAD2_shutdown));
}
