/* Loads in the delay slot of a taken branch: the first instruction at the
   target sees the register as it was before the load; when that instruction
   also writes the register, the load is dropped. Everywhere else a load's
   value is visible to the next instruction. */
    .set noreorder
    .set noat
#include "checks.inc"

    .data
    .align 2
word_a:    .word 0x12345678
word_b:    .word 0x9abcdef0
ptr_to_b:  .word word_b
store_to:  .word 0

    .text
    .globl main
main:
    la      $t6, word_a
    la      $t7, store_to

    /* lw r5, 0(r6) before addu r7, r5, r0: r7 gets the old r5. */
    move    $6, $t6
    li      $5, 0x1111
    beq     $0, $0, 1f
    lw      $5, 0($6)
    nop
1:  addu    $7, $5, $0
    move    $t1, $5
    move    $t2, $7
    CHECK   1, $t2, 0x1111
    CHECK   2, $t1, 0x12345678

    /* The same before addu r5, r5, r5: the load is dropped. */
    li      $5, 0x1111
    beq     $0, $0, 1f
    lw      $5, 0($6)
    nop
1:  addu    $5, $5, $5
    move    $t1, $5
    CHECK   3, $t1, 0x2222

    /* A target that only writes the register keeps its own value. */
    li      $t1, 0x1111
    b       1f
    lw      $t1, 0($t6)
    nop
1:  lui     $t1, 0x7777
    CHECK   4, $t1, 0x77770000

    /* A target that does not touch it: the load lands. */
    li      $t1, 0x1111
    b       1f
    lw      $t1, 0($t6)
    nop
1:  addu    $t2, $t3, $t3
    CHECK   5, $t1, 0x12345678

    /* A store at the target stores the old value. */
    li      $t1, 0x1111
    b       1f
    lw      $t1, 0($t6)
    nop
1:  sw      $t1, 0($t7)
    lw      $t2, 0($t7)
    CHECK   6, $t2, 0x1111
    CHECK   7, $t1, 0x12345678

    /* The register as a base address at the target: the old address. */
    move    $t1, $t6
    la      $t3, ptr_to_b
    b       1f
    lw      $t1, 0($t3)
    nop
1:  lw      $t2, 0($t1)
    CHECK   8, $t2, 0x12345678
    la      $t3, word_b
    CHECKR  9, $t1, $t3

    /* After a jump, with a byte load and a shift at the target. */
    li      $t1, 0x1111
    j       1f
    lbu     $t1, 0($t6)
    nop
1:  sll     $t2, $t1, 4
    CHECK   10, $t2, 0x11110
    CHECK   11, $t1, 0x78

    /* MFC0 counts as a load. */
    li      $t3, 0xabcd
    mtc0    $t3, $3
    li      $t1, 0x1111
    b       1f
    mfc0    $t1, $3
    nop
1:  addu    $t2, $t1, $0
    CHECK   12, $t2, 0x1111
    CHECK   13, $t1, 0xabcd

    /* A branch not taken: its delay slot is an ordinary instruction. */
    li      $t1, 0x1111
    bne     $0, $0, 1f
    lw      $t1, 0($t6)
    addu    $t2, $t1, $0
1:  CHECK   14, $t2, 0x12345678

    /* No branch at all: the next instruction sees the loaded value. */
    li      $t1, 0x1111
    lw      $t1, 0($t6)
    addu    $t2, $t1, $0
    CHECK   15, $t2, 0x12345678

    jr      $ra
    move    $v0, $0

    CHECK_FAILED_ROUTINE
