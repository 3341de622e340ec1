// PS-X EXE files. The target knows which files are good (a whole header
// sector, text inside RAM, all of it in the file): a bad one is refused
// with RAM (read-only during the call) and the registers untouched; a good
// one lands its text exactly where its header says and starts at pc0.
#include "core/psxexe.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "support/fuzz_support.h"

#include <cstring>
#include <sys/mman.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = (fuzzStartMachine(true), true);
    (void)started;
    EXE_HEADER h{};
    bool good = size >= EXE_SECTOR_SIZE;
    if (good) {
        psxExeHeaderLoad(h, data);
        good = !psxExeTextProblem(h) && size - EXE_SECTOR_SIZE >= h.tSize;
    }
    const CpuRegisterFile regs = *psxRegs;
    if (!good) mprotect(psxM, PSX_RAM_SIZE, PROT_READ);
    const int result = psxExeLoadImage(data, size, "fuzz.exe");
    if (!good) mprotect(psxM, PSX_RAM_SIZE, PROT_READ | PROT_WRITE);
    fuzzForgetMessages();
    FUZZ_CHECK((result == 0) == good);
    if (!good) {
        FUZZ_CHECK(std::memcmp(&regs, psxRegs, sizeof regs) == 0);
        return 0;
    }
    FUZZ_CHECK(psxRegs->pc == h.pc0 && psxRegs->gpr[28] == h.gp0);
    FUZZ_CHECK(psxRegs->gpr[29] == (h.sAddr ? h.sAddr : EXE_DEFAULT_STACK));
    FUZZ_CHECK(std::memcmp(psxM + (h.tAddr & 0x1fffff), data + EXE_SECTOR_SIZE, h.tSize) == 0);
    return 0;
}
