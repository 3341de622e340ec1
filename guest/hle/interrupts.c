/* Interrupts: a handler record (SysEnqIntRP) whose handler clobbers every
   register but sp and ra runs at each vertical blank while the main loop
   holds known values in at, v1, a2-a3, t0-t9, s0-s7, fp, lo and hi, which
   survive; then HookEntryInt's jump buffer sends each interrupt to the
   program's own dispatcher, which ends with ReturnFromException, and the
   same registers survive that path too. */
#include "bios.h"
#include "result.h"
#include "sys.h"

/* Loads the known values, spins until *count reaches target and returns 0
   when every register still holds its value, else the number of the first
   that does not (1 at, 2 v1, 3-4 a2-a3, 5-14 t0-t9, 15-22 s0-s7, 23 fp,
   24 lo, 25 hi). */
uint32_t hold_registers(volatile uint32_t *count, uint32_t target);

/* A record's handler: counts through s0 (the record's word 2), then
   clobbers. */
void clobber_handler(void);

/* HookEntryInt's target: counts through s0, notes v0 and sp, acknowledges
   the blank and returns through ReturnFromException. */
void dispatcher(void);
volatile uint32_t dispatcher_v0, dispatcher_sp;

__asm__(".set push\n"
        ".set noreorder\n"
        ".set noat\n"
        ".macro SETREGS base\n"
        "  li $at, \\base + 1\n"
        "  li $v1, \\base + 2\n"
        "  li $a2, \\base + 3\n"
        "  li $a3, \\base + 4\n"
        "  li $t0, \\base + 5\n"
        "  li $t1, \\base + 6\n"
        "  li $t2, \\base + 7\n"
        "  li $t3, \\base + 8\n"
        "  li $t4, \\base + 9\n"
        "  li $t5, \\base + 10\n"
        "  li $t6, \\base + 11\n"
        "  li $t7, \\base + 12\n"
        "  li $t8, \\base + 13\n"
        "  li $t9, \\base + 14\n"
        "  li $s0, \\base + 15\n"
        "  li $s1, \\base + 16\n"
        "  li $s2, \\base + 17\n"
        "  li $s3, \\base + 18\n"
        "  li $s4, \\base + 19\n"
        "  li $s5, \\base + 20\n"
        "  li $s6, \\base + 21\n"
        "  li $s7, \\base + 22\n"
        "  li $fp, \\base + 23\n"
        "  li $v0, \\base + 24\n"
        "  mtlo $v0\n"
        "  li $v0, \\base + 25\n"
        "  mthi $v0\n"
        ".endm\n"
        ".macro CHECKREG reg, index\n"
        "  li $a1, 0x5a5a0000 + \\index\n"
        "  bne \\reg, $a1, 9f\n"
        "  li $v0, \\index\n"
        ".endm\n"

        ".text\n"
        ".globl hold_registers\n"
        "hold_registers:\n"
        "  addiu $sp, $sp, -40\n"
        "  sw $s0, 0($sp)\n"
        "  sw $s1, 4($sp)\n"
        "  sw $s2, 8($sp)\n"
        "  sw $s3, 12($sp)\n"
        "  sw $s4, 16($sp)\n"
        "  sw $s5, 20($sp)\n"
        "  sw $s6, 24($sp)\n"
        "  sw $s7, 28($sp)\n"
        "  sw $fp, 32($sp)\n"
        "  SETREGS 0x5a5a0000\n"
        "1: lw $v0, 0($a0)\n"
        "  nop\n"
        "  sltu $v0, $v0, $a1\n"
        "  bnez $v0, 1b\n"
        "  nop\n"
        "  CHECKREG $at, 1\n"
        "  CHECKREG $v1, 2\n"
        "  CHECKREG $a2, 3\n"
        "  CHECKREG $a3, 4\n"
        "  CHECKREG $t0, 5\n"
        "  CHECKREG $t1, 6\n"
        "  CHECKREG $t2, 7\n"
        "  CHECKREG $t3, 8\n"
        "  CHECKREG $t4, 9\n"
        "  CHECKREG $t5, 10\n"
        "  CHECKREG $t6, 11\n"
        "  CHECKREG $t7, 12\n"
        "  CHECKREG $t8, 13\n"
        "  CHECKREG $t9, 14\n"
        "  CHECKREG $s0, 15\n"
        "  CHECKREG $s1, 16\n"
        "  CHECKREG $s2, 17\n"
        "  CHECKREG $s3, 18\n"
        "  CHECKREG $s4, 19\n"
        "  CHECKREG $s5, 20\n"
        "  CHECKREG $s6, 21\n"
        "  CHECKREG $s7, 22\n"
        "  CHECKREG $fp, 23\n"
        "  mflo $a0\n"
        "  CHECKREG $a0, 24\n"
        "  mfhi $a0\n"
        "  CHECKREG $a0, 25\n"
        "  move $v0, $zero\n"
        "9: lw $s0, 0($sp)\n"
        "  lw $s1, 4($sp)\n"
        "  lw $s2, 8($sp)\n"
        "  lw $s3, 12($sp)\n"
        "  lw $s4, 16($sp)\n"
        "  lw $s5, 20($sp)\n"
        "  lw $s6, 24($sp)\n"
        "  lw $s7, 28($sp)\n"
        "  lw $fp, 32($sp)\n"
        "  jr $ra\n"
        "  addiu $sp, $sp, 40\n"

        ".globl clobber_handler\n"
        "clobber_handler:\n"
        "  lw $t0, 0($s0)\n"
        "  nop\n"
        "  addiu $t0, $t0, 1\n"
        "  sw $t0, 0($s0)\n"
        "  SETREGS 0x0bad0000\n"
        "  li $a0, 0x0bad0026\n"
        "  li $a1, 0x0bad0027\n"
        "  li $gp, 0x0bad0028\n"
        "  jr $ra\n"
        "  li $v0, 0x0bad0029\n"

        ".globl dispatcher\n"
        "dispatcher:\n"
        "  lw $t0, 0($s0)\n"
        "  nop\n"
        "  addiu $t0, $t0, 1\n"
        "  sw $t0, 0($s0)\n"
        "  la $t0, dispatcher_v0\n"
        "  sw $v0, 0($t0)\n"
        "  la $t0, dispatcher_sp\n"
        "  sw $sp, 0($t0)\n"
        "  SETREGS 0x0bad0000\n"
        "  lui $t0, 0x1f80\n"
        "  li $t1, 0xfffffffe\n"
        "  sw $t1, 0x1070($t0)\n"
        "  li $t2, 0xb0\n"
        "  jr $t2\n"
        "  li $t1, 0x17\n"
        ".set pop\n");

static volatile uint32_t record_count, hook_count;
static uint32_t record[4];
static uint32_t jump_buffer[12];
static uint32_t dispatcher_stack[256];

int main(void) {
    record[1] = (uint32_t)clobber_handler;
    record[2] = (uint32_t)&record_count;
    CHECK_EQ(1, bios_SysEnqIntRP(8, record), 0xffffffffu);
    CHECK_EQ(2, bios_SysEnqIntRP(0, record), 0);
    bios_StartRCnt(3);
    leave_critical();
    CHECK_EQ(3, hold_registers(&record_count, 3), 0);
    CHECK_EQ(4, bios_SysDeqIntRP(0, record), 0);
    uint32_t seen = record_count;
    for (volatile uint32_t n = 0; n < 200000; n++)
        ;
    CHECK_EQ(5, record_count, seen);

    uint32_t stack_top = (uint32_t)&dispatcher_stack[252];
    jump_buffer[0] = (uint32_t)dispatcher;
    jump_buffer[1] = stack_top;
    jump_buffer[3] = (uint32_t)&hook_count;
    bios_HookEntryInt(jump_buffer);
    CHECK_EQ(6, hold_registers(&hook_count, 3), 0);
    CHECK_EQ(7, dispatcher_v0, 1);
    CHECK_EQ(8, dispatcher_sp, stack_top);
    bios_ResetEntryInt();
    seen = hook_count;
    for (volatile uint32_t n = 0; n < 200000; n++)
        ;
    CHECK_EQ(9, hook_count, seen);
    return 0;
}
