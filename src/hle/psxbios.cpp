// The high-level BIOS's kernel and library services are installed here; until
// they exist the hook table stays empty and exceptions fall through to the
// guest's handler address.
#include "hle/psxbios.h"

#include "shell/gp2x.h"

void (*psxHLEt[256])();

void psxBiosInit() {
    for (auto &hook : psxHLEt)
        hook = nullptr;
}

void psxBiosShutdown() {}

void psxBiosException() {
    static bool reported;
    if (!reported) {
        reported = true;
        DEBUG_LOG("high-level BIOS services are not available; exception left to the guest\n\n");
    }
}
