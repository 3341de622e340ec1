/* Reporting a verdict: see guest/README.md for the convention. */
#ifndef VIREO_RESULT_H
#define VIREO_RESULT_H

#include "result_record.h"

#include <stdint.h>

/* Record the verdict and spin for ever (the host stops the run). */
void result_pass(void) __attribute__((noreturn));
void result_fail(uint32_t check, uint32_t got, uint32_t expected) __attribute__((noreturn));

/* Advance the progress counter of a long-running program. */
void result_progress(uint32_t n);

/* Fails check n unless got equals expected. */
#define CHECK_EQ(n, got, expected)                                                                 \
    do {                                                                                           \
        uint32_t got_ = (uint32_t)(got), expected_ = (uint32_t)(expected);                         \
        if (got_ != expected_) result_fail((n), got_, expected_);                                  \
    } while (0)

#endif
