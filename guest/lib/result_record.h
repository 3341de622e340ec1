/* The result record through which a guest program reports its verdict.
   Plain defines: included by guest C and assembly and by the host reader. */
#ifndef VIREO_RESULT_RECORD_H
#define VIREO_RESULT_RECORD_H

/* Eight words in low RAM, below the program text at 0x80010000 and clear of
   the exception vectors and of the words the high-level BIOS uses. */
#define RESULT_ADDRESS 0x8000e000
#define RESULT_MAGIC 0x4f455256 /* "VREO" in memory */

/* Byte offsets of the fields. */
#define RESULT_MAGIC_OFFSET 0
#define RESULT_STATUS_OFFSET 4
#define RESULT_CHECK_OFFSET 8     /* number of the failing check (1, 2, ...) */
#define RESULT_GOT_OFFSET 12      /* detail: the value the check saw */
#define RESULT_EXPECTED_OFFSET 16 /* detail: the value it wanted */
#define RESULT_PROGRESS_OFFSET 20 /* free counter a long program may advance */
#define RESULT_SIZE 32

/* Values of the status word. */
#define RESULT_NONE 0 /* nothing reported (RAM starts zeroed) */
#define RESULT_RUNNING 1
#define RESULT_PASS 2
#define RESULT_FAIL 3

/* Check number reported by the start-up code for an exception the program
   did not expect; got = Cause, expected = EPC. */
#define RESULT_CHECK_EXCEPTION 0xe0e0

#endif
