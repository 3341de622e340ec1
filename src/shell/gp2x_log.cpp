// The debug log: one entry per call, prefixed with the caller's source file
// and line, flushed at once so that a crash loses nothing.
#include "shell/gp2x.h"

#include <cstdarg>

FILE *fdbg;

void DebugLog(const char *file, int line, const char *fmt, ...) {
    if (!fdbg) return;
    std::fprintf(fdbg, "%s, line %4d: ", file, line);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(fdbg, fmt, ap);
    va_end(ap);
    std::fflush(fdbg);
}
