/* ALU and shift instructions, one table row per case; a failing row reports
   its row number (from 1) with the value it got and the one it wanted. */
#include "result.h"

/* The routines of alu_ops.S: v0 = op(a0, a1). */
typedef uint32_t OpFn(uint32_t, uint32_t);
OpFn op_add, op_addu, op_sub, op_subu, op_and, op_or, op_xor, op_nor, op_slt, op_sltu;
OpFn op_sllv, op_srlv, op_srav;
OpFn op_sll0, op_sll1, op_sll31, op_srl0, op_srl1, op_srl31, op_sra0, op_sra1, op_sra31;
OpFn op_addi_1, op_addi_m1, op_addiu_m32768, op_addiu_32767, op_slti_m1, op_slti_100;
OpFn op_sltiu_m1, op_sltiu_100, op_andi_ffff, op_andi_8001, op_ori_8000, op_xori_ffff;
OpFn op_lui_8001, op_lui_ffff, op_to_r0, op_same_reg;

static const struct {
    OpFn *op;
    uint32_t a, b, expected;
} cases[] = {
    /* Arithmetic wraps and never traps. */
    {op_add, 0x7fffffff, 1, 0x80000000},
    {op_add, 0xffffffff, 0xffffffff, 0xfffffffe},
    {op_addu, 0x12345678, 0x11111111, 0x23456789},
    {op_addu, 0xffffffff, 1, 0},
    {op_sub, 0x80000000, 1, 0x7fffffff},
    {op_sub, 5, 7, 0xfffffffe},
    {op_subu, 0, 1, 0xffffffff},
    {op_and, 0xff00ff00, 0x0ff00ff0, 0x0f000f00},
    {op_or, 0xff00ff00, 0x0ff00ff0, 0xfff0fff0},
    {op_xor, 0xff00ff00, 0x0ff00ff0, 0xf0f0f0f0},
    {op_nor, 0xff00ff00, 0x0ff00ff0, 0x000f000f},
    {op_nor, 0, 0, 0xffffffff},
    /* Comparisons, signed and unsigned. */
    {op_slt, 0xffffffff, 0, 1},
    {op_slt, 0, 0xffffffff, 0},
    {op_slt, 0x80000000, 0x7fffffff, 1},
    {op_slt, 5, 5, 0},
    {op_sltu, 0xffffffff, 0, 0},
    {op_sltu, 0, 0xffffffff, 1},
    {op_sltu, 0x7fffffff, 0x80000000, 1},
    /* Variable shifts use the low five bits of the amount. */
    {op_sllv, 0x80000001, 1, 0x00000002},
    {op_sllv, 0x00000001, 31, 0x80000000},
    {op_sllv, 0x00000003, 33, 0x00000006},
    {op_sllv, 0x12345678, 32, 0x12345678},
    {op_srlv, 0x80000000, 31, 1},
    {op_srlv, 0x80000000, 0xffffffe4, 0x08000000},
    {op_srav, 0x80000000, 31, 0xffffffff},
    {op_srav, 0x80000000, 4, 0xf8000000},
    {op_srav, 0x40000000, 30, 1},
    {op_srav, 0x87654321, 0, 0x87654321},
    /* Constant shifts. */
    {op_sll0, 0x87654321, 0, 0x87654321},
    {op_sll1, 0xc0000001, 0, 0x80000002},
    {op_sll31, 0x00000003, 0, 0x80000000},
    {op_srl0, 0x87654321, 0, 0x87654321},
    {op_srl1, 0x80000001, 0, 0x40000000},
    {op_srl31, 0xffffffff, 0, 1},
    {op_sra0, 0x87654321, 0, 0x87654321},
    {op_sra1, 0x80000001, 0, 0xc0000000},
    {op_sra31, 0x80000000, 0, 0xffffffff},
    {op_sra31, 0x7fffffff, 0, 0},
    /* Immediates: sign-extended for arithmetic and compares, zero-extended
       for logic. */
    {op_addi_1, 0x7fffffff, 0, 0x80000000},
    {op_addi_m1, 0, 0, 0xffffffff},
    {op_addiu_m32768, 0, 0, 0xffff8000},
    {op_addiu_32767, 1, 0, 0x00008000},
    {op_slti_m1, 0xfffffffe, 0, 1},
    {op_slti_m1, 0xffffffff, 0, 0},
    {op_slti_100, 0x80000000, 0, 1},
    {op_slti_100, 100, 0, 0},
    {op_sltiu_m1, 0xfffffffe, 0, 1},
    {op_sltiu_m1, 0xffffffff, 0, 0},
    {op_sltiu_100, 0x80000000, 0, 0},
    {op_sltiu_100, 99, 0, 1},
    {op_andi_ffff, 0xffffffff, 0, 0x0000ffff},
    {op_andi_8001, 0x12348003, 0, 0x00008001},
    {op_ori_8000, 0x12340001, 0, 0x12348001},
    {op_xori_ffff, 0xffff0f0f, 0, 0xfffff0f0},
    {op_lui_8001, 0xdeadbeef, 0, 0x80010000},
    {op_lui_ffff, 0, 0, 0xffff0000},
    /* r0 stays 0 whatever is aimed at it. */
    {op_to_r0, 0x12345678, 0x11111111, 0},
    {op_same_reg, 0x40000001, 3, 0x7fffffff},
};

int main(void) {
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        CHECK_EQ(i + 1, cases[i].op(cases[i].a, cases[i].b), cases[i].expected);
    return 0;
}
