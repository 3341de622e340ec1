/* What the start-up code and support library give a guest program besides
   the result record. */
#ifndef VIREO_SYSTEM_H
#define VIREO_SYSTEM_H

#include <stddef.h>
#include <stdint.h>

/* sp and gp as the loader handed them to the program. */
extern uint32_t crt0_entry_sp, crt0_entry_gp;

/* Copies the vector stub to 0x80000080 and points it at handler, an
   assembly routine entered as the exception vector is (k0 and k1 free, every
   other register live). The start-up code installs a handler that reports an
   unexpected exception as a failure. */
void exception_install(void (*handler)(void));
/* The stub's target, for a handler that is installed already. */
extern void (*volatile exception_target)(void);
/* The start-up code's handler. */
void unexpected_exception(void);

void *memcpy(void *dst, const void *src, size_t n);
void *memset(void *dst, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);

#endif
