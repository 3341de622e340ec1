// The guest's console: putchar, puts and printf print on the host's
// standard output when Config.consoleOutput is set; getchar has no input.
#include "hle/format.h"
#include "hle/library.h"
#include "shell/config.h"

#include <cstdio>

void hleConsoleWrite(const char *s, size_t n) {
    if (!Config.consoleOutput || !n) return;
    // Flushed at once, so the guest's lines and the emulator's own messages
    // appear in the order they were made.
    std::fwrite(s, 1, n, stdout);
    std::fflush(stdout);
}

// putchar(c)
void psxBios_putchar() {
    const char c = static_cast<char>(hleReg(R_A0));
    hleConsoleWrite(&c, 1);
    hleReturn();
}

// puts(s): the string (up to the output cap) and a new line.
void psxBios_puts() {
    const GuestString s = hleString(hleReg(R_A0), HLE_OUTPUT_CAP);
    if (s.p) hleConsoleWrite(reinterpret_cast<const char *>(s.p), s.len);
    hleConsoleWrite("\n", 1);
    hleReturn();
}

// printf(format, ...): the arguments after the format are a1-a3, then the
// words from sp + 16. Returns the count of characters printed.
void psxBios_printf() {
    char out[HLE_OUTPUT_CAP];
    const size_t n = hleFormat(hleReg(R_A0), hleArg, 1, out, sizeof out);
    hleConsoleWrite(out, n);
    hleReg(R_V0) = static_cast<uint32_t>(n);
    hleReturn();
}

// getchar(): there is no console input, so always the end of input (-1);
// the host's standard input is never read.
void psxBios_getchar() {
    hleReg(R_V0) = 0xffffffff;
    hleReturn();
}
