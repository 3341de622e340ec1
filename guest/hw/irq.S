/* The interrupt handler of the hardware checks. Runs with k0 and k1, and t0
   saved in irq_log. */
    .set noreorder
    .set noat

    .section .bss
    .align 2
    .globl irq_log
irq_log: .space 28

    .text
    .globl irq_handler
irq_handler:
    la      $k0, irq_log
    sw      $t0, 24($k0)
    lui     $k1, 0x1f80
    lw      $t0, 0x1070($k1)        /* IREG */
    lw      $k1, 0x1074($k1)        /* IMASK */
    nop
    and     $t0, $t0, $k1
    sw      $t0, 4($k0)
    lw      $k1, 8($k0)
    nop
    or      $k1, $k1, $t0
    sw      $k1, 8($k0)
    nor     $t0, $t0, $zero
    lui     $k1, 0x1f80
    sw      $t0, 0x1070($k1)        /* acknowledge */
    lw      $t0, 0x1070($k1)
    nop
    sw      $t0, 12($k0)
    lw      $k1, 0($k0)
    nop
    addiu   $k1, $k1, 1
    sw      $k1, 0($k0)
    mfc0    $k1, $13
    nop
    sw      $k1, 16($k0)
    mfc0    $k1, $14
    nop
    sw      $k1, 20($k0)
    lw      $t0, 24($k0)
    mfc0    $k0, $14
    nop
    jr      $k0
    rfe
