/* SYSCALL, RFE and software interrupts through a handler the program
   installs at the exception vector. */
#include "result.h"
#include "system.h"

volatile struct { uint32_t cause, epc, status, count, resume; } exception_log;

void test_handler(void);
uint32_t get_status(void);
void set_status(uint32_t);
void do_syscall(void);
uint32_t do_syscall_in_delay_slot(void);
void raise_by_cause(void);
void raise_by_status(void);
extern const uint32_t syscall_site[], syscall_branch_site[], cause_write_next[],
    status_write_next[];

/* A SYSCALL with the mode bits low6 in Status: the handler sees them pushed,
   RFE brings them back. Checks base to base + 5. */
static void syscall_with_mode(uint32_t base, uint32_t low6, uint32_t pushed, uint32_t after) {
    uint32_t saved = get_status();
    uint32_t count = exception_log.count;
    set_status((saved & ~0x3fu) | low6);
    do_syscall();
    uint32_t now = get_status();
    set_status(saved);
    CHECK_EQ(base, exception_log.count, count + 1);
    CHECK_EQ(base + 1, exception_log.cause & 0x8000007c, 0x20);
    CHECK_EQ(base + 2, exception_log.epc, (uint32_t)syscall_site);
    CHECK_EQ(base + 3, exception_log.status & 0x3f, pushed);
    CHECK_EQ(base + 4, now & 0x3f, after);
    CHECK_EQ(base + 5, now & ~0x3fu, saved & ~0x3fu);
}

int main(void) {
    exception_install(test_handler);
    CHECK_EQ(1, *(volatile uint32_t *)0x80000080 != 0, 1);

    /* The oldest mode pair is dropped on entry and kept by RFE. */
    syscall_with_mode(10, 0x15, 0x14, 0x15);
    syscall_with_mode(20, 0x0d, 0x34, 0x3d);
    syscall_with_mode(30, 0x00, 0x00, 0x00);

    /* In a delay slot: EPC is the branch, Cause.BD is set, and neither the
       branch target nor the next instruction runs. */
    uint32_t count = exception_log.count;
    CHECK_EQ(40, do_syscall_in_delay_slot(), 0);
    CHECK_EQ(41, exception_log.count, count + 1);
    CHECK_EQ(42, exception_log.cause & 0x8000007c, 0x80000020);
    CHECK_EQ(43, exception_log.epc, (uint32_t)syscall_branch_site);

    /* Software interrupts: entered as interrupts (code 0) at the instruction
       after the write, with the pending bit in Cause. */
    count = exception_log.count;
    raise_by_cause();
    CHECK_EQ(50, exception_log.count, count + 1);
    CHECK_EQ(51, exception_log.cause & 0x37c, 0x100);
    CHECK_EQ(52, exception_log.epc, (uint32_t)cause_write_next);
    CHECK_EQ(53, exception_log.status & 0x3f, 0x04);

    raise_by_status();
    CHECK_EQ(54, exception_log.count, count + 2);
    CHECK_EQ(55, exception_log.cause & 0x37c, 0x200);
    CHECK_EQ(56, exception_log.epc, (uint32_t)status_write_next);

    /* With interrupts disabled nothing is raised. */
    uint32_t saved = get_status();
    set_status(0x10900300);
    __asm__ volatile("mtc0 %0, $13" ::"r"(0x300));
    set_status(saved);
    __asm__ volatile("mtc0 $0, $13");
    CHECK_EQ(57, exception_log.count, count + 2);
    return 0;
}
