/* What the kernel checks share: system calls, Status, the interrupt
   registers and a bounded wait. */
#ifndef VIREO_GUEST_HLE_SYS_H
#define VIREO_GUEST_HLE_SYS_H

#include <stdint.h>

#define IREG (*(volatile uint32_t *)0x1f801070)
#define IMASK (*(volatile uint32_t *)0x1f801074)
#define RCNT_VALUE(n) (*(volatile uint32_t *)(0x1f801100 + 0x10 * (n)))
#define RCNT_MODE(n) (*(volatile uint32_t *)(0x1f801104 + 0x10 * (n)))
#define RCNT_TARGET(n) (*(volatile uint32_t *)(0x1f801108 + 0x10 * (n)))

/* Events of the root counters (3 = vertical blank): class and spec. */
#define RCNT_CLASS(n) (0xf2000000u + (n))
#define RCNT_SPEC 0x0002
#define EV_MODE_CALL 0x1000
#define EV_MODE_MARK 0x2000

/* A loop bound well past the few frames a check waits for. */
#define SPIN_LIMIT 3000000u

/* System call n: 1 enters a critical section (interrupts off), 2 leaves it. */
static inline void sys_call(uint32_t n) {
    register uint32_t a0 __asm__("$a0") = n;
    __asm__ volatile("syscall" : "+r"(a0)::"memory");
}
static inline void enter_critical(void) {
    sys_call(1);
}
static inline void leave_critical(void) {
    sys_call(2);
}

static inline uint32_t get_status(void) {
    uint32_t v;
    __asm__ volatile("mfc0 %0, $12\n\tnop" : "=r"(v));
    return v;
}

#endif
