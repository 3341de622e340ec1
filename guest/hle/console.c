/* The console calls: printf with conversions, flags, widths and arguments
   past the fourth (on the stack), both forms of puts and putchar, and
   getchar with no input. The lines are checked on standard output by the
   test that runs this program. */
#include "bios.h"
#include "result.h"

int main(void) {
    int n = bios_printf("hle printf %d %i %u %x %X %o %c %s|%5d|%-4s|%05d|%%\n", -42, 7,
                        3000000000u, 0xbeef, 0xbeef, 8, 'Z', "str", 12, "ab", -3);
    CHECK_EQ(1, n, 66);
    bios_printf("args %d %d %d %d %d %d %d %d\n", 1, 2, 3, 4, 5, 6, 7, 8);
    bios_puts("hle puts A0");
    bios_b_puts("hle puts B0");
    bios_putchar('p');
    bios_b_putchar('q');
    bios_putchar('\n');
    CHECK_EQ(2, bios_getchar(), -1);
    CHECK_EQ(3, bios_b_getchar(), -1);
    return 0;
}
