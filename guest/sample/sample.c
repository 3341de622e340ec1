/* The bundled sample: a little of everything a program does - arithmetic,
   tables, recursion, sorting, strings and calls through pointers - each
   checked against a known answer. It draws nothing. */
#include "result.h"
#include "system.h"

static uint32_t crc32(const uint8_t *p, uint32_t n) {
    uint32_t crc = 0xffffffff;
    while (n--) {
        crc ^= *p++;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xedb88320 & -(crc & 1));
    }
    return ~crc;
}

static uint32_t fib(uint32_t n) {
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

static uint32_t gcd(uint32_t a, uint32_t b) {
    while (b) {
        uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

static uint32_t isqrt(uint32_t n) {
    uint32_t x = n, y = x / 2 + 1; /* x + 1 would wrap for n = 0xffffffff */
    while (y < x) {
        x = y;
        y = (x + n / x) / 2;
    }
    return x;
}

static int32_t square(int32_t v) {
    return v * v;
}
static int32_t negate(int32_t v) {
    return -v;
}
static int32_t (*const transforms[])(int32_t) = {square, negate};

struct Record {
    uint32_t key;
    char name[12];
    int16_t delta;
};

static uint32_t values[64];

int main(void) {
    /* The loader's stack, and the global pointer the packer leaves at 0. */
    CHECK_EQ(1, crt0_entry_sp, 0x801fff00);
    CHECK_EQ(2, crt0_entry_gp, 0);

    static const uint8_t digits[] = "123456789";
    CHECK_EQ(3, crc32(digits, 9), 0xcbf43926);
    CHECK_EQ(4, fib(20), 6765);
    CHECK_EQ(5, gcd(1071, 462), 21);
    CHECK_EQ(6, isqrt(1000000), 1000);
    CHECK_EQ(7, isqrt(0xffffffff), 65535);

    /* Insertion sort of pseudo-random values: ordered, same sum. */
    uint32_t seed = 12345, sum = 0;
    for (int i = 0; i < 64; i++) {
        seed = seed * 1103515245 + 12345;
        values[i] = seed >> 8;
        sum += values[i];
    }
    for (int i = 1; i < 64; i++) {
        uint32_t v = values[i];
        int j = i - 1;
        for (; j >= 0 && values[j] > v; j--)
            values[j + 1] = values[j];
        values[j + 1] = v;
    }
    uint32_t sorted = 1, after = values[0];
    for (int i = 1; i < 64; i++) {
        sorted &= values[i - 1] <= values[i];
        after += values[i];
    }
    CHECK_EQ(8, sorted, 1);
    CHECK_EQ(9, after, sum);

    /* Structures copied and compared bytewise, strings built by hand. */
    struct Record a = {0xfeedface, "vireo", -5}, b;
    b = a;
    CHECK_EQ(10, memcmp(&a, &b, sizeof a), 0);
    b.name[0] = 'V';
    CHECK_EQ(11, memcmp(&a, &b, sizeof a) > 0, 1);
    char text[16];
    memset(text, '-', sizeof text);
    memcpy(text + 2, b.name, 6);
    CHECK_EQ(12, text[1] == '-' && text[2] == 'V' && text[7] == '\0' && text[8] == '-', 1);
    CHECK_EQ(13, (uint32_t)(int32_t)b.delta, 0xfffffffb);

    /* Calls through a table of function pointers. */
    int32_t v = 12;
    for (int i = 0; i < 2; i++)
        v = transforms[i](v);
    CHECK_EQ(14, (uint32_t)v, (uint32_t)-144);
    return 0;
}
