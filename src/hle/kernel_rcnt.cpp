// Root-counter services: counter n's registers (n = a0 & 3; 3 is the
// vertical blank, which has none) and its interrupt enable.
#include "core/psxcounters.h"
#include "core/psxhw.h"
#include "hle/hle.h"
#include "hle/kernel.h"
#include "hle/psxbios.h"

namespace {

constexpr uint32_t VBLANK_COUNTER = 3;

uint32_t counter() {
    return hleReg(R_A0) & 3;
}

// The counter's bit in the interrupt mask.
uint32_t irqBit(uint32_t n) {
    return n == VBLANK_COUNTER ? IRQ_VBLANK : IRQ_RCNT0 << n;
}

// a1 target, a2 mode flags: 0x1000 interrupt at the target, 0x100 count to
// the target and wrap (else to 0xffff), 0x10 the counter's stop bit, 0x1
// the counter's other clock (system clock / 8 for counter 2).
void psxBios_SetRCnt() {
    const uint32_t n = counter();
    if (n == VBLANK_COUNTER) return hleReturn();
    const uint32_t flags = hleReg(R_A2);
    uint32_t mode = 0;
    if (flags & 0x1000) mode |= 0x50;
    if (flags & 0x100) mode |= 0x08;
    if (flags & 0x10) mode |= 0x01;
    if (flags & 0x1) mode |= n == 2 ? 0x200 : 0x100;
    // The mode write sets the counter's target from both registers.
    psxHwWrite32(HW_RCNT_TARGET(n), hleReg(R_A1));
    psxHwWrite32(HW_RCNT_MODE(n), mode);
    hleReturn();
}

void psxBios_GetRCnt() {
    const uint32_t n = counter();
    hleReg(R_V0) = n == VBLANK_COUNTER ? 0 : psxHwRead16(HW_RCNT_VALUE(n));
    hleReturn();
}

void psxBios_StartRCnt() {
    psxHwWrite32(HW_IMASK, psxHwRead32(HW_IMASK) | irqBit(counter()));
    hleReg(R_V0) = 1;
    hleReturn();
}

void psxBios_StopRCnt() {
    psxHwWrite32(HW_IMASK, psxHwRead32(HW_IMASK) & ~irqBit(counter()));
    hleReturn();
}

void psxBios_ResetRCnt() {
    const uint32_t n = counter();
    if (n != VBLANK_COUNTER) {
        psxHwWrite32(HW_RCNT_VALUE(n), 0);
        psxHwWrite32(HW_RCNT_TARGET(n), 0);
        psxHwWrite32(HW_RCNT_MODE(n), 0);
    }
    hleReturn();
}

// a0 counter, a1 value: swaps the counter's word of the table at 0x8600.
void psxBios_ChangeClearRCnt() {
    const uint32_t a = 0x8600 + 4 * counter();
    hleReg(R_V0) = hleRead32(a);
    hleWrite32(a, hleReg(R_A1));
    hleReturn();
}

} // namespace

void hleRcntInstall() {
    biosB0[0x02] = psxBios_SetRCnt;
    biosB0[0x03] = psxBios_GetRCnt;
    biosB0[0x04] = psxBios_StartRCnt;
    biosB0[0x05] = psxBios_StopRCnt;
    biosB0[0x06] = psxBios_ResetRCnt;
    biosC0[0x0a] = psxBios_ChangeClearRCnt;
}
