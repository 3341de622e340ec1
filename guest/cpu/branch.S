/* Branches and jumps: conditions, delay slots, targets and link registers. */
    .set noreorder
    .set noat
#include "checks.inc"
    .text

/* t0 ends as 1 when the branch is taken (the delay slot runs, the next
   instruction is skipped) and 0x11 when it is not. */
    .macro BRANCH n, taken, op, args:vararg
    li      $t0, 0
    \op     \args, .Lt\@
    addiu   $t0, $t0, 1
    addiu   $t0, $t0, 0x10
.Lt\@:
    CHECK   \n, $t0, (1 + (1 - \taken) * 0x10)
    .endm

/* The same for the linking branches; ra holds the link (the address after
   the delay slot) whether the branch is taken or not, as the R3000A writes
   it. Uses checks n and n + 1. */
    .macro BRANCH_LINK n, taken, op, reg
    li      $ra, 0x1234
    li      $t0, 0
    \op     \reg, .Lt\@
    addiu   $t0, $t0, 1
.Ll\@:
    addiu   $t0, $t0, 0x10
.Lt\@:
    CHECK   \n, $t0, (1 + (1 - \taken) * 0x10)
    la      $t1, .Ll\@
    CHECKR  (\n + 1), $ra, $t1
    .endm

    .globl main
main:
    addiu   $sp, $sp, -8
    sw      $ra, 0($sp)
    li      $s0, 0
    li      $s1, 1
    li      $s2, -1
    li      $s3, 0x80000000
    li      $s4, 0x7fffffff
    li      $s5, 1

    BRANCH  1, 1, beq, $s1, $s5
    BRANCH  2, 0, beq, $s0, $s1
    BRANCH  3, 1, beq, $s2, $s2
    BRANCH  4, 0, beq, $s3, $s4
    BRANCH  5, 1, beq, $0, $0
    BRANCH  6, 0, bne, $s1, $s5
    BRANCH  7, 1, bne, $s0, $s1
    BRANCH  8, 1, bne, $s3, $s4
    BRANCH  9, 1, blez, $s0
    BRANCH  10, 1, blez, $s2
    BRANCH  11, 1, blez, $s3
    BRANCH  12, 0, blez, $s1
    BRANCH  13, 0, blez, $s4
    BRANCH  14, 0, bgtz, $s0
    BRANCH  15, 1, bgtz, $s1
    BRANCH  16, 1, bgtz, $s4
    BRANCH  17, 0, bgtz, $s2
    BRANCH  18, 0, bgtz, $s3
    BRANCH  19, 0, bltz, $s0
    BRANCH  20, 1, bltz, $s2
    BRANCH  21, 1, bltz, $s3
    BRANCH  22, 0, bltz, $s1
    BRANCH  23, 1, bgez, $s0
    BRANCH  24, 1, bgez, $s1
    BRANCH  25, 1, bgez, $s4
    BRANCH  26, 0, bgez, $s2
    BRANCH  27, 0, bgez, $s3

    BRANCH_LINK 30, 1, bltzal, $s2
    BRANCH_LINK 32, 1, bltzal, $s3
    BRANCH_LINK 34, 0, bltzal, $s0
    BRANCH_LINK 36, 0, bltzal, $s1
    BRANCH_LINK 38, 1, bgezal, $s0
    BRANCH_LINK 40, 1, bgezal, $s4
    BRANCH_LINK 42, 0, bgezal, $s2
    BRANCH_LINK 44, 0, bgezal, $s3

    /* A backward loop: the delay slot runs on every pass, the last too. */
    li      $t0, 5
    li      $t1, 0
1:  addiu   $t1, $t1, 2
    addiu   $t0, $t0, -1
    bnez    $t0, 1b
    addiu   $t1, $t1, 1
    CHECK   50, $t1, 15

    /* The condition is read before the delay slot changes its register. */
    li      $t3, 0
    li      $t0, 0
    beq     $t3, $0, 2f
    li      $t3, 5
    li      $t0, 0x10
2:  CHECK   51, $t0, 0
    CHECK   52, $t3, 5

    /* J. */
    li      $t0, 0
    j       3f
    addiu   $t0, $t0, 1
    addiu   $t0, $t0, 0x10
3:  CHECK   53, $t0, 1

    /* JAL links to the instruction after its delay slot; the delay slot
       already sees the link. */
    li      $t0, 0
    jal     leaf
    move    $t4, $ra
.Ljal_link:
    CHECK   54, $t0, 0x100
    la      $t1, .Ljal_link
    CHECKR  55, $ra, $t1
    CHECKR  56, $t4, $t1

    /* JR, with a delay slot that changes the jump register. */
    la      $t1, 4f
    li      $t0, 0
    jr      $t1
    addiu   $t1, $t1, 8
    addiu   $t0, $t0, 0x10
    addiu   $t0, $t0, 0x20
4:  CHECK   57, $t0, 0

    /* JALR with the default link register, another one, and r0. */
    la      $t1, leaf
    li      $t0, 0
    jalr    $t1
    nop
.Ljalr_link:
    la      $t2, .Ljalr_link
    CHECKR  58, $ra, $t2
    CHECK   59, $t0, 0x100

    li      $ra, 0x1234
    la      $t1, leaf_t5
    jalr    $t5, $t1
    nop
.Ljalr_t5:
    la      $t2, .Ljalr_t5
    CHECKR  60, $t5, $t2
    CHECK   61, $ra, 0x1234

    la      $t1, 5f
    jalr    $0, $t1
    nop
5:  move    $t2, $0
    CHECK   62, $t2, 0

    lw      $ra, 0($sp)
    addiu   $sp, $sp, 8
    jr      $ra
    move    $v0, $0

leaf:
    jr      $ra
    addiu   $t0, $t0, 0x100
leaf_t5:
    jr      $t5
    nop

    CHECK_FAILED_ROUTINE
