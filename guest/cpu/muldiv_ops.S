/* Multiply and divide: each routine sets hi and lo to a marker first, runs
   one instruction on a0, a1 and returns lo in v0 and hi in v1 (a 64-bit
   result hi:lo in C). */
    .set noreorder
    .set noat
    .text

#define MARK 0x5a5a5a5a

#define MULDIV(name, insn...)                                                                        \
    .globl name; name:                                                                             \
    li $t0, MARK; mthi $t0; mtlo $t0;                                                                 \
    insn;                                                                               \
    mflo $v0; mfhi $v1;                                                                              \
    jr $ra; nop

MULDIV(op_mult, mult $a0, $a1)
MULDIV(op_multu, multu $a0, $a1)
/* The three-operand form with $0 is the bare instruction, with no check
   for a zero divisor. */
MULDIV(op_div, div $0, $a0, $a1)
MULDIV(op_divu, divu $0, $a0, $a1)

/* Moves: hi = a0, lo = a1. */
    .globl op_mthilo
op_mthilo:
    mthi    $a0
    mtlo    $a1
    mflo    $v0
    mfhi    $v1
    jr      $ra
    nop
