/* The child program that programs.c loads and starts from the disc. Its
   text starts with a marker word (the parent checks it arrived), then the
   entry point. It records what it was started with at 0x80180000, counts
   its runs, changes fp, gp and sp (the return restores them; s0 stays, as
   the calling convention wants, since the return finds the block through
   it) and returns to the caller's ra with v0 = 0x77. */
    .set noreorder
    .text

    .globl marker
marker:
    .word   0xc41d0001

    .globl _start
_start:
    lui     $t0, 0x8018
    li      $t1, 0x43484c44        /* "DLHC": the record is valid */
    sw      $t1, 0($t0)
    sw      $a0, 4($t0)
    sw      $a1, 8($t0)
    sw      $s0, 12($t0)
    sw      $sp, 16($t0)
    sw      $gp, 20($t0)
    sw      $ra, 24($t0)
    lw      $t1, 28($t0)
    nop
    addiu   $t1, $t1, 1
    sw      $t1, 28($t0)

    li      $fp, 0x0bad0bad
    li      $gp, 0x0bad0bad
    li      $sp, 0x80170000
    jr      $ra
    li      $v0, 0x77
