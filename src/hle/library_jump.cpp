// Non-local jumps. The buffer is 12 guest words: ra, sp, fp, s0-s7, gp (the
// layout the kernel's interrupt hook uses as well).
#include "hle/library.h"

namespace {

// The registers of a jump buffer, in its order.
constexpr unsigned SAVED[12] = {R_RA, R_SP, R_FP, R_S0, R_S1, R_S2,
                                R_S3, R_S4, R_S5, R_S6, R_S7, R_GP};

} // namespace

// setjmp(buffer): saves the registers; returns 0.
void psxBios_setjmp() {
    const uint32_t buffer = hleReg(R_A0);
    for (unsigned i = 0; i < 12; i++)
        hleWrite32(buffer + 4 * i, hleReg(SAVED[i]));
    hleReg(R_V0) = 0;
    hleReturn();
}

// longjmp(buffer, value): loads the registers and returns value from the
// setjmp that filled the buffer.
void psxBios_longjmp() {
    const uint32_t buffer = hleReg(R_A0), value = hleReg(R_A1);
    for (unsigned i = 0; i < 12; i++)
        hleReg(SAVED[i]) = hleRead32(buffer + 4 * i);
    hleReg(R_V0) = value;
    hleReturn();
}
