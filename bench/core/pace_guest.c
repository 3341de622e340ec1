/* Pace benchmark guest: times three loops of known instructions with root
   counter 2 at the system clock and prints the cycles each took, so the
   cycles vireo charges per instruction can be set beside the console's:
   - cache: the timers program's delay loop (nop, addiu, bnez, nop) for
     1000 instructions; the console runs it from its instruction cache at
     one instruction a cycle;
   - ram: a word of RAM read, added to and written back, 500 times (six
     instructions a round, one load and one store), the kind of loop whose
     RAM waits the console pays;
   - copy: 256 words copied from RAM to RAM (six instructions a word).
   Run it with the high-level BIOS: vireo-run --exe bench-pace.exe --hle. */
#include "bios.h"
#include "result.h"

#define RCNT2_VALUE (*(volatile uint32_t *)0x1f801120)
#define RCNT2_MODE (*(volatile uint32_t *)0x1f801124)

static volatile uint32_t word;
static uint32_t from[256], to[256];

static uint32_t cache_loop(void) {
    uint32_t n = 250;
    __asm__ volatile(".set noreorder\n"
                     "1: nop\n"
                     "   addiu %0, %0, -1\n"
                     "   bnez %0, 1b\n"
                     "   nop\n"
                     ".set reorder\n"
                     : "+r"(n));
    return n;
}

static uint32_t ram_loop(void) {
    uint32_t n = 500, v;
    __asm__ volatile(".set noreorder\n"
                     "1: lw %1, 0(%2)\n"
                     "   nop\n"
                     "   addu %1, %1, %0\n"
                     "   addiu %0, %0, -1\n"
                     "   bnez %0, 1b\n"
                     "   sw %1, 0(%2)\n"
                     ".set reorder\n"
                     : "+r"(n), "=&r"(v)
                     : "r"(&word)
                     : "memory");
    return n;
}

static uint32_t copy_loop(void) {
    uint32_t *s = from, *d = to, n = 256, v;
    __asm__ volatile(".set noreorder\n"
                     "1: lw %3, 0(%0)\n"
                     "   addiu %0, %0, 4\n"
                     "   sw %3, 0(%1)\n"
                     "   addiu %2, %2, -1\n"
                     "   bnez %2, 1b\n"
                     "   addiu %1, %1, 4\n"
                     ".set reorder\n"
                     : "+r"(s), "+r"(d), "+r"(n), "=&r"(v)
                     :
                     : "memory");
    return n;
}

/* Cycles one call of loop takes, less the two counter reads around it. */
static uint32_t timed(uint32_t (*loop)(void)) {
    const uint32_t start = RCNT2_VALUE & 0xffff;
    loop();
    const uint32_t end = RCNT2_VALUE & 0xffff;
    return (end - start) & 0xffff;
}

int main(void) {
    RCNT2_MODE = 0;    /* the system clock, free running */
    timed(cache_loop); /* once first: the code is in place */
    bios_printf("pace: cache %u cycles for 1000 instructions, ram %u cycles for 3000, copy %u "
                "cycles for 1536\n",
                timed(cache_loop), timed(ram_loop), timed(copy_loop));
    return 0;
}
