/* CPU benchmark guest: rounds of integer work - table fills, a checksum with
   data-dependent branches, word and byte copies, bit counting - for ever.
   Every round must give the first round's checksum; the progress counter
   of the result record counts the rounds. */
#include "result.h"

#define WORDS 256

static uint32_t table[WORDS];
static uint32_t copy[WORDS];

static uint32_t round_of_work(uint32_t seed) {
    for (int i = 0; i < WORDS; i++) {
        seed = seed * 1664525 + 1013904223;
        table[i] = seed ^ (seed >> 13);
    }

    uint32_t sum = 0;
    for (int i = 0; i < WORDS; i++) {
        uint32_t v = table[i];
        if (v & 1)
            sum = (sum << 5 | sum >> 27) ^ v;
        else
            sum += v >> 3;
    }

    for (int i = 0; i < WORDS; i++)
        copy[WORDS - 1 - i] = table[i];
    const volatile uint8_t *bytes = (const uint8_t *)copy;
    for (int i = 0; i < WORDS * 4; i += 7)
        sum += bytes[i];

    for (int i = 0; i < WORDS; i += 4) {
        uint32_t v = copy[i], bits = 0;
        while (v) {
            v &= v - 1;
            bits++;
        }
        sum = sum * 3 + bits;
    }
    return sum;
}

int main(void) {
    uint32_t first = round_of_work(1);
    for (uint32_t n = 1;; n++) {
        uint32_t sum = round_of_work(1);
        if (sum != first) result_fail(1, sum, first);
        result_progress(n);
    }
}
