/* Threads: OpenTh gives indices 1-7 and -1 once all are in use; ChangeTh
   switches to a thread with its own stack and back, each side resuming
   where it called ChangeTh with 1 returned; ChangeTh to the running thread,
   a closed thread or an index out of range returns 0; CloseTh frees once. */
#include "bios.h"
#include "result.h"
#include "sys.h"

static uint32_t stack[2][256];
static volatile uint32_t runs, switched_back;
static volatile uint32_t thread_sp;

static void worker(void) {
    uint32_t here;
    thread_sp = (uint32_t)&here;
    for (;;) {
        runs++;
        switched_back = bios_ChangeTh(0);
    }
}

int main(void) {
    int t = bios_OpenTh(worker, (uint32_t)&stack[0][252], 0);
    CHECK_EQ(1, t, 1);
    CHECK_EQ(2, bios_ChangeTh(0), 0); /* the running thread */
    CHECK_EQ(3, bios_ChangeTh(t), 1);
    CHECK_EQ(4, runs, 1);
    CHECK_EQ(5, thread_sp < (uint32_t)&stack[0][252] && thread_sp > (uint32_t)&stack[0][0], 1);
    CHECK_EQ(6, bios_ChangeTh(t), 1);
    CHECK_EQ(7, runs, 2);
    CHECK_EQ(8, switched_back, 1); /* the worker's own ChangeTh(0) returned 1 */

    CHECK_EQ(9, bios_CloseTh(t), 1);
    CHECK_EQ(10, bios_CloseTh(t), 0);
    CHECK_EQ(11, bios_ChangeTh(t), 0);
    CHECK_EQ(12, bios_ChangeTh(8), 0);
    CHECK_EQ(13, bios_ChangeTh(0xffffffffu), 0);
    CHECK_EQ(14, bios_CloseTh(8), 0);

    for (int i = 1; i < 8; i++)
        CHECK_EQ(15, bios_OpenTh(worker, (uint32_t)&stack[1][252], 0), i);
    CHECK_EQ(16, bios_OpenTh(worker, (uint32_t)&stack[1][252], 0), 0xffffffffu);
    CHECK_EQ(17, bios_CloseTh(3), 1);
    CHECK_EQ(18, bios_OpenTh(worker, (uint32_t)&stack[1][252], 0), 3);
    return 0;
}
