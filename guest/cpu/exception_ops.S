/* The exception handler under test and the code that raises exceptions. */
    .set noreorder
    .set noat
    .text

/* Records Cause, EPC and Status in exception_log, counts, clears Cause and
   returns with RFE: past a SYSCALL, to EPC otherwise, or to the address
   the test left in exception_log.resume. Uses k0 and k1 only. */
    .globl test_handler
test_handler:
    la      $k0, exception_log
    mfc0    $k1, $13
    nop
    sw      $k1, 0($k0)
    mfc0    $k1, $14
    nop
    sw      $k1, 4($k0)
    mfc0    $k1, $12
    nop
    sw      $k1, 8($k0)
    lw      $k1, 12($k0)
    nop
    addiu   $k1, $k1, 1
    sw      $k1, 12($k0)
    mtc0    $0, $13
    lw      $k1, 16($k0)
    nop
    beqz    $k1, 1f
    sw      $0, 16($k0)
    jr      $k1
    rfe
1:  lw      $k1, 0($k0)
    mfc0    $k0, $14
    andi    $k1, $k1, 0x7c
    addiu   $k1, $k1, -0x20
    bnez    $k1, 2f
    nop
    addiu   $k0, $k0, 4
2:  jr      $k0
    rfe

    .globl get_status, set_status
get_status:
    mfc0    $v0, $12
    jr      $ra
    nop
set_status:
    mtc0    $a0, $12
    jr      $ra
    nop

/* A plain SYSCALL. */
    .globl do_syscall, syscall_site
do_syscall:
syscall_site:
    syscall
    jr      $ra
    nop

/* A SYSCALL in the delay slot of a taken branch: the handler resumes at the
   local label 1 through exception_log.resume. Returns 0 unless the branch
   target or the instruction after the delay slot ran. */
    .globl do_syscall_in_delay_slot, syscall_branch_site
do_syscall_in_delay_slot:
    la      $t1, exception_log
    la      $t0, 1f
    sw      $t0, 16($t1)
    move    $v0, $0
syscall_branch_site:
    beq     $0, $0, 2f
    syscall
    li      $v0, 0x77
2:  li      $v0, 0x66
1:  jr      $ra
    nop

/* Software interrupt 0 raised by a write to Cause with interrupts enabled
   and its mask bit set. */
    .globl raise_by_cause, cause_write_next
raise_by_cause:
    mfc0    $t2, $12
    li      $t0, 0x10900101
    mtc0    $t0, $12
    li      $t1, 0x100
    mtc0    $t1, $13
cause_write_next:
    nop
    mtc0    $t2, $12
    jr      $ra
    nop

/* Software interrupt 1 pending in Cause, raised by the Status write that
   enables it. */
    .globl raise_by_status, status_write_next
raise_by_status:
    mfc0    $t2, $12
    li      $t1, 0x200
    mtc0    $t1, $13
    li      $t0, 0x10900201
    mtc0    $t0, $12
status_write_next:
    nop
    mtc0    $t2, $12
    jr      $ra
    nop
