/*
 * Fills the words of the result record at RESULT_ADDRESS; pass and fail then spin for ever.
 */
#include "result.h"

static volatile uint32_t *const record = (volatile uint32_t *)RESULT_ADDRESS;

static void __attribute__((noreturn)) finish(void) {
    for (;;) {
    }
}

void result_pass(void) {
    record[RESULT_STATUS_OFFSET / 4] = RESULT_PASS;
    finish();
}

void result_fail(uint32_t check, uint32_t got, uint32_t expected) {
    record[RESULT_CHECK_OFFSET / 4] = check;
    record[RESULT_GOT_OFFSET / 4] = got;
    record[RESULT_EXPECTED_OFFSET / 4] = expected;
    /* Status is written last, so a reader that sees FAIL finds the detail words already set. */
    record[RESULT_STATUS_OFFSET / 4] = RESULT_FAIL;
    finish();
}

void result_progress(uint32_t n) {
    record[RESULT_PROGRESS_OFFSET / 4] = n;
}
