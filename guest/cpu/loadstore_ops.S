/* Unaligned loads and stores: a0 = address, a1 = register value. The loads
   return the merged register in v0; the stores write memory. */
    .set noreorder
    .set noat
    .text

    .globl op_lwl, op_lwr, op_swl, op_swr, op_load_unaligned, op_store_unaligned, op_lwl_to_r0
    .globl op_loads_to_r0
op_lwl:
    move    $v0, $a1
    lwl     $v0, 0($a0)
    jr      $ra
    nop
op_lwr:
    move    $v0, $a1
    lwr     $v0, 0($a0)
    jr      $ra
    nop
op_swl:
    jr      $ra
    swl     $a1, 0($a0)
op_swr:
    jr      $ra
    swr     $a1, 0($a0)

/* The usual pairs for a word at any address. */
op_load_unaligned:
    lwr     $v0, 0($a0)
    lwl     $v0, 3($a0)
    jr      $ra
    nop
op_store_unaligned:
    swr     $a1, 0($a0)
    jr      $ra
    swl     $a1, 3($a0)

/* Loads aimed at r0 leave it 0. */
op_lwl_to_r0:
    lwl     $0, 0($a0)
    lwr     $0, 0($a0)
    nop
    jr      $ra
    move    $v0, $0
op_loads_to_r0:
    lw      $0, 0($a0)
    lb      $0, 0($a0)
    lbu     $0, 0($a0)
    lh      $0, 0($a0)
    lhu     $0, 0($a0)
    nop
    jr      $ra
    move    $v0, $0
