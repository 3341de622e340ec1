// The high-level BIOS's library calls: strings and memory, characters and
// numbers, jumps, the heap, the console, programs, the GPU and pad set-up.
#include "hle/hle.h"
#include "hle/psxbios.h"

void hleConsoleWrite(const char *, size_t) {}

void hleLibraryInstall(bool) {
    // TODO(library)
}
void hleLibraryReset() {}
void hleLibrarySave(HleBlobWriter &) {}
bool hleLibraryLoad(HleBlobReader &) {
    return true;
}
void hleLibraryCommit() {}
