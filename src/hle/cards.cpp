// The high-level BIOS's memory-card calls: 128-byte sectors, and files on
// the devices "bu00" (card 1) and "bu10" (card 2).
#include "hle/hle.h"
#include "hle/psxbios.h"

void hleCardsInstall() {
    // TODO(cards)
}
void hleCardsReset() {}
void hleCardsSave(HleBlobWriter &) {}
bool hleCardsLoad(HleBlobReader &) {
    return true;
}
void hleCardsCommit() {}
