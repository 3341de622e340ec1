/* Load, Exec and LoadExec of a child program from the disc this program
   boots from (PSX.EXE, with CHILD.EXE beside it: disc/child.S). The child
   records its start registers at 0x80180000 and returns; the kernel's
   return hook brings back this program's registers and v0 = 1. */
#include "bios.h"
#include "result.h"

#define CHILD_TEXT 0x80100000u
#define CHILD_ENTRY 0x80100004u
#define CHILD_GP 0x80108000u
#define MARKER 0xc41d0001u
#define EXEC_BLOCK 0x8000f000u

/* What the child saw: magic, a0, a1, s0, sp, gp, ra, and its run count. */
struct record {
    uint32_t magic, a0, a1, s0, sp, gp, ra, runs;
};
#define RECORD ((volatile struct record *)0x80180000)
#define CHILD_MAGIC 0x43484c44u

/* LoadExec with its result (A0 0x51): 0 when the file did not load. */
int load_exec(const char *path, uint32_t stack, uint32_t size);
__asm__("    .set push\n"
        "    .set noreorder\n"
        "    .text\n"
        "    .globl load_exec\n"
        "load_exec:\n"
        "    li    $t2, 0xa0\n"
        "    jr    $t2\n"
        "    li    $t1, 0x51\n"
        "    .set pop\n");

static struct bios_exec block;
static char *argv[] = {"one", "two", 0};

int main(void) {
    volatile uint32_t *text = (volatile uint32_t *)CHILD_TEXT;

    /* A missing file gives 0 and leaves the block alone. */
    block.pc0 = 0x1234;
    CHECK_EQ(1, bios_Load("cdrom:\\MISSING.EXE;1", &block), 0);
    CHECK_EQ(2, block.pc0, 0x1234);

    CHECK_EQ(3, bios_Load("cdrom:\\CHILD.EXE;1", &block), 1);
    CHECK_EQ(4, block.pc0, CHILD_ENTRY);
    CHECK_EQ(5, block.gp0, CHILD_GP);
    CHECK_EQ(6, block.tAddr, CHILD_TEXT);
    CHECK_EQ(7, text[0], MARKER);
    /* "cdrom:" without the backslash names the same file. */
    text[0] = 0;
    CHECK_EQ(8, bios_Load("cdrom:CHILD.EXE;1", &block), 1);
    CHECK_EQ(9, text[0], MARKER);

    /* Exec: the child starts with argc, argv, the block in s0 and its own
       gp, returns to the hook, and this program goes on. */
    RECORD->runs = 0;
    int result = bios_Exec(&block, 2, argv);
    CHECK_EQ(10, result, 1);
    CHECK_EQ(11, RECORD->magic, CHILD_MAGIC);
    CHECK_EQ(12, RECORD->a0, 2);
    CHECK_EQ(13, RECORD->a1, argv);
    CHECK_EQ(14, RECORD->s0, &block);
    CHECK_EQ(15, RECORD->gp, CHILD_GP);
    CHECK_EQ(16, RECORD->ra, 0x80008000);
    CHECK_EQ(17, RECORD->runs, 1);

    /* LoadExec of a missing file runs nothing. */
    CHECK_EQ(20, load_exec("cdrom:\\MISSING.EXE;1", 0x801e0000, 0x1000), 0);
    CHECK_EQ(21, RECORD->runs, 1);

    /* LoadExec of the child: its stack is the one given. */
    CHECK_EQ(22, load_exec("cdrom:\\CHILD.EXE;1", 0x801e0000, 0x1000), 1);
    CHECK_EQ(23, RECORD->runs, 2);
    CHECK_EQ(24, RECORD->sp, 0x801e1000);
    CHECK_EQ(25, RECORD->s0, EXEC_BLOCK);
    CHECK_EQ(26, RECORD->a0, 0);
    return 0;
}
