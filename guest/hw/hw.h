/* Hardware registers and the interrupt handler shared by the hardware
   checks. */
#ifndef VIREO_GUEST_HW_H
#define VIREO_GUEST_HW_H

#include <stdint.h>

#define HW32(a) (*(volatile uint32_t *)(a))
#define HW16(a) (*(volatile uint16_t *)(a))

#define IREG HW32(0x1f801070)
#define IMASK HW32(0x1f801074)
#define DMA_MADR(n) HW32(0x1f801080 + 0x10 * (n))
#define DMA_BCR(n) HW32(0x1f801084 + 0x10 * (n))
#define DMA_CHCR(n) HW32(0x1f801088 + 0x10 * (n))
#define DPCR HW32(0x1f8010f0)
#define DICR HW32(0x1f8010f4)
#define RCNT_VALUE(n) HW32(0x1f801100 + 0x10 * (n))
#define RCNT_MODE(n) HW32(0x1f801104 + 0x10 * (n))
#define RCNT_TARGET(n) HW32(0x1f801108 + 0x10 * (n))
#define SPU_ADDR HW16(0x1f801da6)
#define SPU_DATA HW16(0x1f801da8)

#define IRQ_VBLANK 0x01
#define IRQ_DMA 0x08
#define IRQ_RCNT1 0x20
#define IRQ_RCNT2 0x40

#define DMA_BUSY 0x01000000

/* What irq_handler saw: entries, the enabled pending bits of the last entry
   and of all entries, IREG after its acknowledge, Cause and EPC. */
struct irq_log {
    uint32_t count, pending, seen, after, cause, epc, saved;
};
extern volatile struct irq_log irq_log;

/* Entered through the exception vector: records an interrupt in irq_log,
   acknowledges the enabled pending bits and returns to EPC. */
void irq_handler(void);

static inline uint32_t get_status(void) {
    uint32_t v;
    __asm__ volatile("mfc0 %0, $12\n\tnop" : "=r"(v));
    return v;
}
static inline void set_status(uint32_t v) {
    __asm__ volatile("mtc0 %0, $12\n\tnop" ::"r"(v));
}

/* Interrupts on (IEc and the hardware line) or off. */
static inline void interrupts_on(void) {
    set_status(get_status() | 0x401);
}
static inline void interrupts_off(void) {
    set_status(get_status() & ~1u);
}

/* Spins until the register at p has one of bits set, at most about twenty
   frames; returns the register's last value. */
static inline uint32_t wait_bits(volatile uint32_t *p, uint32_t bits) {
    uint32_t v = 0;
    for (uint32_t n = 200000; n && !((v = *p) & bits); n--)
        ;
    return v;
}

#endif
