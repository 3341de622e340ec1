/* Root counters with a target: counter 2 at the full rate raises its
   interrupt, polled, then in repeat mode through the handler; a counter
   without its interrupt bits wraps at the target silently; a stopped
   counter keeps its value. */
#include "hw.h"
#include "result.h"
#include "system.h"

int main(void) {
    exception_install(irq_handler);
    IMASK = 0;
    IREG = 0;

    /* Target 0x4000, interrupt at the target. */
    RCNT_TARGET(2) = 0x4000;
    RCNT_MODE(2) = 0x0018;
    RCNT_VALUE(2) = 0;
    CHECK_EQ(1, wait_bits(&IREG, IRQ_RCNT2) & IRQ_RCNT2, IRQ_RCNT2);
    uint32_t highest = 0;
    for (int i = 0; i < 2000; i++) {
        uint32_t v = RCNT_VALUE(2) & 0xffff;
        if (v > highest) highest = v;
    }
    CHECK_EQ(2, highest < 0x4000, 1);
    CHECK_EQ(3, highest > 0, 1);

    /* One-shot mode gave its one interrupt: repeat mode for the handler. */
    RCNT_MODE(2) = 0x0058;
    IMASK = IRQ_RCNT2;
    interrupts_on();
    for (uint32_t n = 1000000; n && irq_log.count < 3; n--)
        ;
    interrupts_off();
    CHECK_EQ(4, irq_log.count >= 3, 1);
    CHECK_EQ(5, irq_log.seen, IRQ_RCNT2);
    CHECK_EQ(6, irq_log.cause & 0x47c, 0x400);

    /* Counter 1: target 0x8000 without an interrupt. */
    IMASK = 0;
    IREG = 0;
    RCNT_TARGET(1) = 0x8000;
    RCNT_MODE(1) = 0x0008;
    RCNT_VALUE(1) = 0;
    highest = 0;
    for (int i = 0; i < 2000; i++) {
        uint32_t v = RCNT_VALUE(1) & 0xffff;
        if (v > highest) highest = v;
    }
    CHECK_EQ(7, highest < 0x8000, 1);
    CHECK_EQ(8, IREG & IRQ_RCNT1, 0);

    /* Counter 2 stopped. */
    RCNT_MODE(2) = 0x0001;
    uint32_t before = RCNT_VALUE(2);
    for (volatile int i = 0; i < 20000; i++)
        ;
    CHECK_EQ(9, RCNT_VALUE(2), before);
    return 0;
}
