// Stand-in for the MDEC decoder until it is built: its ports behave as plain
// storage (a read returns the word last written), and DMA channels 0 and 1
// complete without transferring.
#include "disc/mdec.h"

#include "core/psxdma.h"
#include "core/psxhw.h"

#include <cstring>

void mdecInit() {}
void mdecWrite0(uint32_t) {}
void mdecWrite1(uint32_t) {}
uint32_t mdecRead0() {
    return psxHwLoad32(HW_MDEC_DATA);
}
uint32_t mdecRead1() {
    return psxHwLoad32(HW_MDEC_STATUS);
}

void psxDma0(uint32_t, uint32_t, uint32_t) {
    psxDmaComplete(0);
}
void psxDma1(uint32_t, uint32_t, uint32_t) {
    psxDmaComplete(1);
}

void mdec1DMAInterrupt() {}

int mdecFreeze(uint8_t *block, int mode) {
    if (mode == 1) std::memset(block, 0, MDEC_FREEZE_SIZE);
    return 0;
}
