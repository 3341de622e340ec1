// Stand-in for the CD-ROM controller until it is built: the ports behave as
// plain storage (a read returns the byte last written), nothing is ever
// scheduled, and DMA channel 3 completes without transferring.
#include "cdrom.h"

#include "psxdma.h"
#include "psxhw.h"

uint8_t cdrRead0() {
    return psxH[0x1800];
}
uint8_t cdrRead1() {
    return psxH[0x1801];
}
uint8_t cdrRead2() {
    return psxH[0x1802];
}
uint8_t cdrRead3() {
    return psxH[0x1803];
}
void cdrWrite0(uint8_t) {}
void cdrWrite1(uint8_t) {}
void cdrWrite2(uint8_t) {}
void cdrWrite3(uint8_t) {}

void psxDma3(uint32_t, uint32_t, uint32_t) {
    psxDmaComplete(3);
}

void cdrInterrupt() {}
void cdrReadInterrupt() {}
void cdrReset() {}
