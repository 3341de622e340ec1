/* Start-up code: entered at the load address with sp and gp from the
   loader. Sets up gp, clears .bss, marks the result record as running,
   installs the default exception handler, calls main and reports its
   return value: 0 passes, anything else is the number of the failing check. */
#include "result_record.h"

    .set noreorder

    .section .data
    .align 2
    .globl crt0_entry_sp, crt0_entry_gp, exception_target
crt0_entry_sp: .word 0
crt0_entry_gp: .word 0
exception_target: .word unexpected_exception

    .section .text.start, "ax"
    .globl _start
    .ent _start
_start:
    lui     $t0, %hi(crt0_entry_sp)
    sw      $sp, %lo(crt0_entry_sp)($t0)
    lui     $t0, %hi(crt0_entry_gp)
    sw      $gp, %lo(crt0_entry_gp)($t0)
    la      $gp, _gp

    la      $t0, __bss_start
    la      $t1, __bss_end
    beq     $t0, $t1, 2f
    nop
1:  addiu   $t0, $t0, 4
    bne     $t0, $t1, 1b
    sw      $zero, -4($t0)
2:
    li      $t0, RESULT_ADDRESS
    li      $t1, RESULT_MAGIC
    li      $t2, RESULT_RUNNING
    sw      $t2, RESULT_STATUS_OFFSET($t0)
    sw      $zero, RESULT_CHECK_OFFSET($t0)
    sw      $zero, RESULT_GOT_OFFSET($t0)
    sw      $zero, RESULT_EXPECTED_OFFSET($t0)
    sw      $zero, RESULT_PROGRESS_OFFSET($t0)
    sw      $t1, RESULT_MAGIC_OFFSET($t0)

    la      $a0, unexpected_exception
    jal     exception_install
    addiu   $sp, $sp, -16             /* o32 argument save area for callees */

    move    $a0, $zero                /* main(0, 0) */
    jal     main
    move    $a1, $zero

    bnez    $v0, 3f
    move    $a0, $v0
    j       result_pass
    nop
3:  move    $a1, $zero
    j       result_fail
    move    $a2, $zero
    .end _start

/* Copied to the exception vector: jumps to exception_target using k0 only. */
    .text
    .globl vector_stub, vector_stub_end
vector_stub:
    lui     $k0, %hi(exception_target)
    lw      $k0, %lo(exception_target)($k0)
    nop
    jr      $k0
    nop
vector_stub_end:

    .globl unexpected_exception
    .ent unexpected_exception
unexpected_exception:
    mfc0    $a1, $13                 /* Cause */
    mfc0    $a2, $14                 /* EPC */
    li      $a0, RESULT_CHECK_EXCEPTION
    j       result_fail
    nop
    .end unexpected_exception
