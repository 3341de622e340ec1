/* The BIOS's strings, memory, characters and numbers, called the way SDK
   code calls them: results, returned addresses inside the caller's
   buffers, overlapping moves, comparison signs and a strtok walk. */
#include "bios.h"
#include "result.h"
#include "system.h"

static char buf[64];
static char other[64];

static int sign(int v) {
    return (v > 0) - (v < 0);
}

/* Copies a literal into buf (the program's own copy, not the BIOS's). */
static char *fill(char *dst, const char *s) {
    int i = 0;
    do
        dst[i] = s[i];
    while (s[i++]);
    return dst;
}

static int same(const char *a, const char *b) {
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

static void strings(void) {
    CHECK_EQ(1, bios_strcpy(buf, "emu"), buf);
    CHECK_EQ(2, same(buf, "emu"), 1);
    CHECK_EQ(3, bios_strcat(buf, "lator"), buf);
    CHECK_EQ(4, same(buf, "emulator"), 1);
    CHECK_EQ(5, bios_strncat(buf, "s!!", 1), buf);
    CHECK_EQ(6, bios_strlen(buf), 9);
    CHECK_EQ(7, bios_strncpy(other, "abc", 6), other);
    CHECK_EQ(8, other[3] | other[4] | other[5], 0);

    /* Positions come back as addresses inside the caller's string. */
    fill(buf, "path/to/file.exe");
    CHECK_EQ(10, bios_strchr(buf, '/'), buf + 4);
    CHECK_EQ(11, bios_strrchr(buf, '/'), buf + 7);
    CHECK_EQ(12, bios_index(buf, 't'), buf + 2);
    CHECK_EQ(13, bios_rindex(buf, 't'), buf + 5);
    CHECK_EQ(14, bios_strchr(buf, 'z'), 0);
    CHECK_EQ(15, bios_strchr(buf, 0), buf + 16);
    CHECK_EQ(16, bios_strpbrk(buf, "./"), buf + 4);
    CHECK_EQ(17, bios_strstr(buf, "file"), buf + 8);
    CHECK_EQ(18, bios_strstr(buf, "files"), 0);
    CHECK_EQ(19, bios_strspn(buf, "apth"), 4);
    CHECK_EQ(20, bios_strcspn(buf, "."), 12);

    /* Only the sign of a comparison counts. */
    CHECK_EQ(30, sign(bios_strcmp("abc", "abc")), 0);
    CHECK_EQ(31, sign(bios_strcmp("abc", "abd")), -1);
    CHECK_EQ(32, sign(bios_strcmp("b", "abc")), 1);
    CHECK_EQ(33, sign(bios_strcmp("ab", "abc")), -1);
    CHECK_EQ(34, sign(bios_strcmp("\xe0", "a")), 1);
    CHECK_EQ(35, sign(bios_strncmp("abcX", "abcY", 3)), 0);
    CHECK_EQ(36, sign(bios_strncmp("abcX", "abcY", 4)), -1);

    /* strtok: three tokens in turn, then 0 (and 0 again). */
    fill(buf, " one,two  three ");
    CHECK_EQ(40, bios_strtok(buf, " ,"), buf + 1);
    CHECK_EQ(41, bios_strtok(0, " ,"), buf + 5);
    CHECK_EQ(42, bios_strtok(0, " ,"), buf + 10);
    CHECK_EQ(43, bios_strtok(0, " ,"), 0);
    CHECK_EQ(44, bios_strtok(0, " ,"), 0);
    CHECK_EQ(45, same(buf + 5, "two"), 1);
}

static void memory(void) {
    /* Overlapping moves in both directions. */
    fill(buf, "0123456789");
    CHECK_EQ(50, bios_memmove(buf + 2, buf, 6), buf + 2);
    CHECK_EQ(51, same(buf, "0101234589"), 1);
    fill(buf, "0123456789");
    CHECK_EQ(52, bios_memmove(buf, buf + 3, 7), buf);
    CHECK_EQ(53, same(buf, "3456789789"), 1);
    fill(buf, "0123456789");
    bios_bcopy(buf, buf + 1, 8); /* source first */
    CHECK_EQ(54, same(buf, "0012345679"), 1);

    CHECK_EQ(55, bios_memcpy(other, "xyz", 4), other);
    CHECK_EQ(56, same(other, "xyz"), 1);
    CHECK_EQ(57, bios_memset(buf, 'q', 3), buf);
    CHECK_EQ(58, buf[2] == 'q' && buf[3] == '2', 1);
    bios_bzero(buf, 2);
    CHECK_EQ(59, buf[0] | buf[1], 0);
    CHECK_EQ(60, buf[2], 'q');

    fill(buf, "abc\0x");
    fill(other, "abc\0y");
    buf[4] = 'x';
    other[4] = 'y';
    CHECK_EQ(61, sign(bios_memcmp(buf, other, 5)), -1);
    CHECK_EQ(62, sign(bios_memcmp(buf, other, 4)), 0);
    CHECK_EQ(63, sign(bios_bcmp(other, buf, 5)), 1);
    CHECK_EQ(64, bios_memchr(buf, 'x', 5), buf + 4);
    CHECK_EQ(65, bios_memchr(buf, 'x', 4), 0);
}

static void numbers(void) {
    CHECK_EQ(70, bios_abs(-12), 12);
    CHECK_EQ(71, bios_labs(0x80000000), 0x80000000);
    CHECK_EQ(72, bios_atoi("  -1234x"), -1234);
    CHECK_EQ(73, bios_atol("+77"), 77);
    CHECK_EQ(74, bios_atoi("z1"), 0);
    CHECK_EQ(75, bios_toupper('q'), 'Q');
    CHECK_EQ(76, bios_toupper('%'), '%');
    CHECK_EQ(77, bios_tolower(0x100 | 'M'), 'm');
    CHECK_EQ(78, bios_tolower(0xc9), 0xc9);

    /* The generator: the same seed, the same values, all in 0-32767. */
    bios_srand(99);
    int first = bios_rand(), second = bios_rand();
    bios_srand(99);
    CHECK_EQ(80, bios_rand(), first);
    CHECK_EQ(81, bios_rand(), second);
    int differ = 0;
    for (int i = 0; i < 200; i++) {
        int r = bios_rand();
        CHECK_EQ(82, (unsigned)r <= 0x7fff, 1);
        differ |= r != first;
    }
    CHECK_EQ(83, differ, 1);
}

int main(void) {
    strings();
    memory();
    numbers();
    return 0;
}
