/* The vertical-blank interrupt: seen in IREG with interrupts off, then
   taken through the handler at 0x80000080 and acknowledged there. */
#include "hw.h"
#include "result.h"
#include "system.h"

extern const char _start[], __bss_start[];

int main(void) {
    exception_install(irq_handler);

    /* Polled: the blank shows in IREG whatever IMASK says, and a write with
       its bit clear acknowledges it. */
    IMASK = 0;
    IREG = 0;
    CHECK_EQ(1, wait_bits(&IREG, IRQ_VBLANK) & IRQ_VBLANK, IRQ_VBLANK);
    CHECK_EQ(2, irq_log.count, 0);
    IMASK = IRQ_VBLANK;
    IREG = ~(uint32_t)IRQ_VBLANK;
    CHECK_EQ(3, IREG & IRQ_VBLANK, 0);

    /* Taken: three blanks through the handler. */
    interrupts_on();
    for (uint32_t n = 1000000; n && irq_log.count < 3; n--)
        ;
    interrupts_off();
    CHECK_EQ(4, irq_log.count >= 3, 1);
    CHECK_EQ(5, irq_log.seen, IRQ_VBLANK);
    CHECK_EQ(6, irq_log.cause & 0x7c, 0);      /* an interrupt */
    CHECK_EQ(7, irq_log.cause & 0x400, 0x400); /* on the hardware line */
    CHECK_EQ(8, irq_log.after & IRQ_VBLANK, 0);
    CHECK_EQ(9, irq_log.epc >= (uint32_t)_start && irq_log.epc < (uint32_t)__bss_start, 1);

    /* Masked: no more entries. */
    uint32_t count = irq_log.count;
    IMASK = 0;
    interrupts_on();
    IREG = 0;
    wait_bits(&IREG, IRQ_VBLANK);
    CHECK_EQ(10, IREG & IRQ_VBLANK, IRQ_VBLANK);
    interrupts_off();
    CHECK_EQ(11, irq_log.count, count);
    return 0;
}
