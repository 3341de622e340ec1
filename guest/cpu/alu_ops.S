/* One routine per ALU form: result = op(a0, a1), returned in v0. Immediate
   forms use the constants their names give. */
    .set noreorder
    .set noat
    .text

#define RTYPE(name, insn)                                                                         \
    .globl name; name: jr $ra; insn $v0, $a0, $a1
#define ITYPE(name, insn, imm)                                                                    \
    .globl name; name: jr $ra; insn $v0, $a0, imm

RTYPE(op_add, add)
RTYPE(op_addu, addu)
RTYPE(op_sub, sub)
RTYPE(op_subu, subu)
RTYPE(op_and, and)
RTYPE(op_or, or)
RTYPE(op_xor, xor)
RTYPE(op_nor, nor)
RTYPE(op_slt, slt)
RTYPE(op_sltu, sltu)

/* Variable shifts: the amount is a1, the value a0. */
    .globl op_sllv, op_srlv, op_srav
op_sllv: jr $ra; sllv $v0, $a0, $a1
op_srlv: jr $ra; srlv $v0, $a0, $a1
op_srav: jr $ra; srav $v0, $a0, $a1

/* Constant shifts, amounts 0, 1, 31 (a1 unused). */
    .globl op_sll0, op_sll1, op_sll31, op_srl0, op_srl1, op_srl31, op_sra0, op_sra1, op_sra31
op_sll0: jr $ra; sll $v0, $a0, 0
op_sll1: jr $ra; sll $v0, $a0, 1
op_sll31: jr $ra; sll $v0, $a0, 31
op_srl0: jr $ra; srl $v0, $a0, 0
op_srl1: jr $ra; srl $v0, $a0, 1
op_srl31: jr $ra; srl $v0, $a0, 31
op_sra0: jr $ra; sra $v0, $a0, 0
op_sra1: jr $ra; sra $v0, $a0, 1
op_sra31: jr $ra; sra $v0, $a0, 31

ITYPE(op_addi_1, addi, 1)
ITYPE(op_addi_m1, addi, -1)
ITYPE(op_addiu_m32768, addiu, -32768)
ITYPE(op_addiu_32767, addiu, 32767)
ITYPE(op_slti_m1, slti, -1)
ITYPE(op_slti_100, slti, 100)
ITYPE(op_sltiu_m1, sltiu, -1)
ITYPE(op_sltiu_100, sltiu, 100)
ITYPE(op_andi_ffff, andi, 0xffff)
ITYPE(op_andi_8001, andi, 0x8001)
ITYPE(op_ori_8000, ori, 0x8000)
ITYPE(op_xori_ffff, xori, 0xffff)

    .globl op_lui_8001, op_lui_ffff
op_lui_8001: jr $ra; lui $v0, 0x8001
op_lui_ffff: jr $ra; lui $v0, 0xffff

/* Writes to r0 are discarded: every form aimed at r0, then r0 is read. */
    .globl op_to_r0
op_to_r0:
    addu    $0, $a0, $a1
    addiu   $0, $a0, 1
    lui     $0, 0x1234
    sll     $0, $a0, 1
    sllv    $0, $a0, $a1
    ori     $0, $a0, 0xffff
    slt     $0, $a1, $a0
    nor     $0, $a0, $a1
    jr      $ra
    move    $v0, $0

/* Source and destination the same register. */
    .globl op_same_reg
op_same_reg:
    move    $v0, $a0
    addu    $v0, $v0, $v0
    jr      $ra
    subu    $v0, $v0, $a1
