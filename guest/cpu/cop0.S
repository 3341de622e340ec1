/* COP0 moves: plain registers, the Status and Cause write rules, PRid,
   CFC0/CTC0 and RFE outside an exception. Interrupts stay masked. */
    .set noreorder
    .set noat
#include "checks.inc"

/* CFC0 rt, rd and CTC0 rt, rd by their encodings. */
#define CFC0(rt, rd) .word 0x40400000 | ((rt) << 16) | ((rd) << 11)
#define CTC0(rt, rd) .word 0x40c00000 | ((rt) << 16) | ((rd) << 11)

    .text
    .globl main
main:
    mfc0    $t1, $15
    nop
    CHECK   1, $t1, 2

    /* Breakpoint registers hold what is written (no breakpoint is armed
       while DCIC is 0). */
    li      $t2, 0x80012344
    mtc0    $t2, $3
    li      $t3, 0xfffffffc
    mtc0    $t3, $5
    li      $t4, 0x12345678
    mtc0    $t4, $9
    li      $t5, 0x0000ffff
    mtc0    $t5, $11
    nop
    mfc0    $t1, $3
    nop
    CHECKR  2, $t1, $t2
    mfc0    $t1, $5
    nop
    CHECKR  3, $t1, $t3
    mfc0    $t1, $9
    nop
    CHECKR  4, $t1, $t4
    mfc0    $t1, $11
    nop
    CHECKR  5, $t1, $t5

    /* CTC0 and CFC0 act as MTC0 and MFC0 (t1 is $9, t2 is $10). */
    li      $t2, 0x0badf00d
    CTC0(10, 3)
    nop
    CFC0(9, 3)
    nop
    CHECK   6, $t1, 0x0badf00d

    /* Cause keeps only the software-interrupt bits and the fields the
       hardware owns; bits 10-15 cannot be written. */
    mfc0    $s0, $12                 /* Status, restored below */
    nop
    li      $t2, 0x0000ff00
    mtc0    $t2, $13
    nop
    mfc0    $t1, $13
    nop
    CHECK   7, $t1, 0x00000300
    li      $t2, 0xffffffff
    mtc0    $t2, $13
    nop
    mfc0    $t1, $13
    nop
    CHECK   8, $t1, 0xffff03ff
    mtc0    $0, $13
    nop
    mfc0    $t1, $13
    nop
    CHECK   9, $t1, 0

    /* Status is stored whole. */
    li      $t2, 0x1090ff00
    mtc0    $t2, $12
    nop
    mfc0    $t1, $12
    nop
    CHECK   10, $t1, 0x1090ff00
    CTC0(10, 12)
    nop
    CFC0(9, 12)
    nop
    CHECK   11, $t1, 0x1090ff00

    /* RFE pops the mode stack: bits 2-5 move down two places, bits 4-5
       stay. */
    li      $t2, 0x10900014
    mtc0    $t2, $12
    nop
    rfe
    mfc0    $t1, $12
    nop
    CHECK   12, $t1, 0x10900015
    li      $t2, 0x10900030
    mtc0    $t2, $12
    nop
    rfe
    mfc0    $t1, $12
    nop
    CHECK   13, $t1, 0x1090003c
    mtc0    $s0, $12
    nop

    /* r0 stays 0. */
    mfc0    $0, $15
    nop
    move    $t1, $0
    CHECK   14, $t1, 0

    jr      $ra
    move    $v0, $0

    CHECK_FAILED_ROUTINE
