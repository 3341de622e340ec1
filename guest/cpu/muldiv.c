/* Multiply and divide, with division by zero and the one overflowing
   quotient. Row n reports check 2n - 1 for lo and 2n for hi. */
#include "result.h"

uint64_t op_mult(uint32_t, uint32_t);
uint64_t op_multu(uint32_t, uint32_t);
uint64_t op_div(uint32_t, uint32_t);
uint64_t op_divu(uint32_t, uint32_t);
uint64_t op_mthilo(uint32_t, uint32_t);

static const struct {
    uint64_t (*op)(uint32_t, uint32_t);
    uint32_t a, b, lo, hi;
} cases[] = {
    {op_mult, 3, 7, 21, 0},
    {op_mult, 0xffffffff, 0xffffffff, 1, 0}, /* -1 * -1 */
    {op_mult, 0x80000000, 0x80000000, 0, 0x40000000},
    {op_mult, 0x80000000, 0x7fffffff, 0x80000000, 0xc0000000},
    {op_mult, 0xfffffffe, 3, 0xfffffffa, 0xffffffff}, /* -2 * 3 */
    {op_mult, 0x12345678, 0, 0, 0},
    {op_multu, 0xffffffff, 0xffffffff, 1, 0xfffffffe},
    {op_multu, 0x80000000, 2, 0, 1},
    {op_multu, 0x12345678, 0x9abcdef0, 0x242d2080, 0x0b00ea4e},
    /* Quotient toward zero, remainder with the sign of the dividend. */
    {op_div, 7, 2, 3, 1},
    {op_div, 0xfffffff9, 2, 0xfffffffd, 0xffffffff}, /* -7 / 2 */
    {op_div, 7, 0xfffffffe, 0xfffffffd, 1},          /* 7 / -2 */
    {op_div, 0xfffffff9, 0xfffffffe, 3, 0xffffffff}, /* -7 / -2 */
    {op_div, 0x80000000, 0xffffffff, 0x80000000, 0}, /* INT_MIN / -1 */
    {op_div, 0x80000000, 1, 0x80000000, 0},
    {op_div, 5, 10, 0, 5},
    {op_divu, 0xfffffff9, 2, 0x7ffffffc, 1},
    {op_divu, 0x80000000, 0xffffffff, 0, 0x80000000},
    {op_divu, 100, 7, 14, 2},
    /* Division by zero: lo = -1 for a dividend >= 0, 1 for a negative one;
       unsigned lo = all ones; hi = the dividend. */
    {op_div, 5, 0, 0xffffffff, 5},
    {op_div, 0, 0, 0xffffffff, 0},
    {op_div, 0x80000000, 0, 1, 0x80000000},
    {op_div, 0xffffffff, 0, 1, 0xffffffff},
    {op_divu, 5, 0, 0xffffffff, 5},
    {op_divu, 0x80000000, 0, 0xffffffff, 0x80000000},
    {op_mthilo, 0x11111111, 0x22222222, 0x22222222, 0x11111111},
};

int main(void) {
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        uint64_t r = cases[i].op(cases[i].a, cases[i].b);
        CHECK_EQ(2 * i + 1, (uint32_t)r, cases[i].lo);
        CHECK_EQ(2 * i + 2, (uint32_t)(r >> 32), cases[i].hi);
    }
    return 0;
}
