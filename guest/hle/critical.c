/* System calls: entering a critical section turns interrupts off (Status
   IEc and the hardware line), leaving turns them on; each returns to the
   instruction after the syscall. A vertical blank while interrupts are off
   is taken once they are on again. */
#include "bios.h"
#include "result.h"
#include "sys.h"

/* Counts the instructions after the syscall that run: exactly one each. */
static uint32_t syscall_then_count(uint32_t n) {
    register uint32_t a0 __asm__("$a0") = n;
    uint32_t count = 0;
    __asm__ volatile(".set noreorder\n\t"
                     "syscall\n\t"
                     "addiu %1, %1, 1\n\t"
                     ".set reorder"
                     : "+r"(a0), "+r"(count)::"memory");
    return count;
}

int main(void) {
    CHECK_EQ(1, syscall_then_count(1), 1);
    CHECK_EQ(2, get_status() & 0x401, 0);
    CHECK_EQ(3, syscall_then_count(2), 1);
    CHECK_EQ(4, get_status() & 0x401, 0x401);
    /* Other numbers change nothing. */
    CHECK_EQ(5, syscall_then_count(0), 1);
    CHECK_EQ(6, get_status() & 0x401, 0x401);

    uint32_t blank = bios_OpenEvent(RCNT_CLASS(3), RCNT_SPEC, EV_MODE_MARK, 0);
    bios_EnableEvent(blank);
    bios_StartRCnt(3);
    enter_critical();
    for (uint32_t n = 0; n < SPIN_LIMIT && !(IREG & 1); n++)
        ;
    CHECK_EQ(7, IREG & 1, 1); /* a blank is pending */
    CHECK_EQ(8, bios_TestEvent(blank), 0);
    leave_critical();
    uint32_t seen = 0;
    for (uint32_t n = 0; n < SPIN_LIMIT && !seen; n++)
        seen = bios_TestEvent(blank);
    CHECK_EQ(9, seen, 1);
    return 0;
}
