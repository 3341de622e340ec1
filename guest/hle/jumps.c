/* setjmp and longjmp through the BIOS: a longjmp made with every saved
   register changed, sp moved and a frame deeper brings back s0-s7, fp, gp,
   sp and the return into setjmp's caller with the value given. */
#include "bios.h"
#include "result.h"

/* What jump_probe saw after the longjmp: v0, s0-s7, fp, gp, sp; and the
   sp it had when it called setjmp. */
struct probe {
    uint32_t v0, s[8], fp, gp, sp;
    uint32_t sp_at_setjmp;
};

void jump_probe(uint32_t *jmpbuf, struct probe *out);

/* jump_probe(jmpbuf, out): loads known values into s0-s7, fp and gp, calls
   setjmp; on its first return clears them, moves sp and calls longjmp(5)
   from a nested frame; on the second return stores what it finds. Restores
   the caller's registers before it returns. */
__asm__(
    "    .set push\n"
    "    .set noreorder\n"
    "    .text\n"
    "    .globl jump_probe\n"
    "    .type jump_probe, @function\n"
    "jump_probe:\n"
    "    addiu $sp, $sp, -80\n"
    "    sw    $ra, 76($sp)\n"
    "    sw    $s0, 16($sp)\n"
    "    sw    $s1, 20($sp)\n"
    "    sw    $s2, 24($sp)\n"
    "    sw    $s3, 28($sp)\n"
    "    sw    $s4, 32($sp)\n"
    "    sw    $s5, 36($sp)\n"
    "    sw    $s6, 40($sp)\n"
    "    sw    $s7, 44($sp)\n"
    "    sw    $fp, 48($sp)\n"
    "    sw    $gp, 52($sp)\n"
    "    sw    $a0, 56($sp)\n"
    "    sw    $a1, 60($sp)\n"
    "    sw    $sp, 48($a1)\n" /* out->sp_at_setjmp */
    "    li    $s0, 0x10000010\n"
    "    li    $s1, 0x11000011\n"
    "    li    $s2, 0x12000012\n"
    "    li    $s3, 0x13000013\n"
    "    li    $s4, 0x14000014\n"
    "    li    $s5, 0x15000015\n"
    "    li    $s6, 0x16000016\n"
    "    li    $s7, 0x17000017\n"
    "    li    $fp, 0x1f00001f\n"
    "    li    $gp, 0x1c00001c\n"
    "    jal   bios_setjmp\n"
    "    nop\n"
    "    bnez  $v0, 2f\n"
    "    nop\n"
    /* First return: clobber everything and jump back from deeper down. */
    "    move  $s0, $zero\n"
    "    move  $s1, $zero\n"
    "    move  $s2, $zero\n"
    "    move  $s3, $zero\n"
    "    move  $s4, $zero\n"
    "    move  $s5, $zero\n"
    "    move  $s6, $zero\n"
    "    move  $s7, $zero\n"
    "    move  $fp, $zero\n"
    "    move  $gp, $zero\n"
    "    lw    $a0, 56($sp)\n"
    "    addiu $sp, $sp, -256\n"
    "    jal   bios_longjmp\n"
    "    li    $a1, 5\n"
    "1:  b     1b\n" /* longjmp does not return */
    "    nop\n"
    "2:  lw    $t0, 60($sp)\n"
    "    sw    $v0, 0($t0)\n"
    "    sw    $s0, 4($t0)\n"
    "    sw    $s1, 8($t0)\n"
    "    sw    $s2, 12($t0)\n"
    "    sw    $s3, 16($t0)\n"
    "    sw    $s4, 20($t0)\n"
    "    sw    $s5, 24($t0)\n"
    "    sw    $s6, 28($t0)\n"
    "    sw    $s7, 32($t0)\n"
    "    sw    $fp, 36($t0)\n"
    "    sw    $gp, 40($t0)\n"
    "    sw    $sp, 44($t0)\n"
    "    lw    $s0, 16($sp)\n"
    "    lw    $s1, 20($sp)\n"
    "    lw    $s2, 24($sp)\n"
    "    lw    $s3, 28($sp)\n"
    "    lw    $s4, 32($sp)\n"
    "    lw    $s5, 36($sp)\n"
    "    lw    $s6, 40($sp)\n"
    "    lw    $s7, 44($sp)\n"
    "    lw    $fp, 48($sp)\n"
    "    lw    $gp, 52($sp)\n"
    "    lw    $ra, 76($sp)\n"
    "    jr    $ra\n"
    "    addiu $sp, $sp, 80\n"
    "    .size jump_probe, .-jump_probe\n"
    "    .set pop\n");

static uint32_t jmpbuf[12];
static struct probe seen;

int main(void) {
    jump_probe(jmpbuf, &seen);
    CHECK_EQ(1, seen.v0, 5);
    for (int i = 0; i < 8; i++)
        CHECK_EQ(2 + i, seen.s[i], (0x10u + i) << 24 | (0x10u + i));
    CHECK_EQ(10, seen.fp, 0x1f00001f);
    CHECK_EQ(11, seen.gp, 0x1c00001c);
    CHECK_EQ(12, seen.sp, seen.sp_at_setjmp);
    /* The buffer's layout: ra, sp, fp, s0-s7, gp. */
    CHECK_EQ(13, jmpbuf[1], seen.sp_at_setjmp);
    CHECK_EQ(14, jmpbuf[2], 0x1f00001f);
    CHECK_EQ(15, jmpbuf[3], 0x10000010);
    CHECK_EQ(16, jmpbuf[10], 0x17000017);
    CHECK_EQ(17, jmpbuf[11], 0x1c00001c);

    /* setjmp alone returns 0. */
    CHECK_EQ(20, bios_setjmp(jmpbuf), 0);
    return 0;
}
