/*
 * Installs exception handlers by copying the vector stub into place, and supplies byte-by-byte
 * memcpy, memset and memcmp.
 */
#include "system.h"

extern const uint32_t vector_stub[], vector_stub_end[];

void exception_install(void (*handler)(void)) {
    volatile uint32_t *vector = (volatile uint32_t *)0x80000080;
    exception_target = handler;
    for (const uint32_t *w = vector_stub; w != vector_stub_end; w++)
        *vector++ = *w;
}

/* The compiler may call these for struct copies and clears. */
void *memcpy(void *dst, const void *src, size_t n) {
    unsigned char *d = dst;
    const unsigned char *s = src;
    while (n--)
        *d++ = *s++;
    return dst;
}

void *memset(void *dst, int c, size_t n) {
    unsigned char *d = dst;
    while (n--)
        *d++ = (unsigned char)c;
    return dst;
}

int memcmp(const void *a, const void *b, size_t n) {
    const unsigned char *x = a, *y = b;
    for (; n; n--, x++, y++)
        if (*x != *y) return *x - *y;
    return 0;
}
