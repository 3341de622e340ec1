/* Root-counter services: SetRCnt's mode bits in the counter registers,
   GetRCnt counting, a counter event whose handler runs at each counter
   interrupt once StartRCnt enables it, StopRCnt and ResetRCnt, and
   ChangeClearRCnt's table. */
#include "bios.h"
#include "result.h"
#include "sys.h"

static volatile uint32_t counter_calls;

static void on_counter(void) {
    counter_calls++;
}

static uint32_t spin(uint32_t n) {
    volatile uint32_t k = 0;
    while (k < n)
        k++;
    return k;
}

int main(void) {
    /* Interrupt at the target and wrap there (0x1100); the other clock.
       A mode write sets bit 10 (no interrupt request). */
    bios_SetRCnt(1, 1000, 0x1100);
    CHECK_EQ(1, RCNT_MODE(1), 0x458);
    CHECK_EQ(2, RCNT_TARGET(1), 1000);
    bios_SetRCnt(0, 500, 0x0011);
    CHECK_EQ(3, RCNT_MODE(0), 0x501);
    bios_SetRCnt(2, 500, 0x0001);
    CHECK_EQ(4, RCNT_MODE(2), 0x600);
    bios_ResetRCnt(0);
    CHECK_EQ(5, RCNT_MODE(0), 0x400);
    CHECK_EQ(6, RCNT_TARGET(0), 0);
    CHECK_EQ(7, bios_GetRCnt(3), 0);

    /* Counter 2 at the system clock counts up. */
    bios_SetRCnt(2, 0, 0);
    uint32_t a = bios_GetRCnt(2);
    spin(2000);
    uint32_t b = bios_GetRCnt(2);
    CHECK_EQ(8, a != b, 1);
    CHECK_EQ(9, b <= 0xffff, 1);

    /* Its event: the handler runs at each interrupt. */
    uint32_t ev = bios_OpenEvent(RCNT_CLASS(2), RCNT_SPEC, EV_MODE_CALL, on_counter);
    CHECK_EQ(10, ev, 0x0142);
    bios_EnableEvent(ev);
    bios_SetRCnt(2, 0x2000, 0x1100);
    CHECK_EQ(11, bios_StartRCnt(2), 1);
    CHECK_EQ(12, IMASK & 0x40, 0x40);
    leave_critical();
    for (uint32_t n = 0; n < SPIN_LIMIT && counter_calls < 5; n++)
        ;
    CHECK_EQ(13, counter_calls >= 5, 1);
    CHECK_EQ(14, IREG & 0x40, 0); /* acknowledged after the handler */

    /* Stopped: no more calls. */
    bios_StopRCnt(2);
    CHECK_EQ(15, IMASK & 0x40, 0);
    uint32_t calls = counter_calls;
    spin(200000);
    CHECK_EQ(16, counter_calls, calls);

    /* The vertical blank's bit is IMASK bit 0. */
    bios_StartRCnt(3);
    CHECK_EQ(17, IMASK & 1, 1);
    bios_StopRCnt(3);
    CHECK_EQ(18, IMASK & 1, 0);

    CHECK_EQ(19, bios_ChangeClearRCnt(1, 5), 0);
    CHECK_EQ(20, bios_ChangeClearRCnt(1, 7), 5);
    CHECK_EQ(21, *(volatile uint32_t *)0x80008604, 7);
    return 0;
}
