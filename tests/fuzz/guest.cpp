// Guest programs: the input is code and data, placed at 0x80010000 in a
// freshly reset machine with the high-level BIOS and run there for a
// bounded time on the interpreter. Whatever it does (BIOS calls with any
// arguments, exceptions, device registers, DMA), the ROM image and the zero
// page stay as they were and host memory stays intact.
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "support/fuzz_support.h"

#include <algorithm>
#include <cstring>

constexpr uint32_t LOAD = 0x80010000;
constexpr size_t MAX_TEXT = 0x10000;
constexpr uint32_t GUEST_CYCLES = 8000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzStartMachine(true);
    fuzzGuardMemory();
    std::memcpy(psxM + (LOAD & 0x1fffff), data, std::min(size, MAX_TEXT));
    psxRegs->pc = LOAD;
    psxRegs->gpr[29] = 0x801fff00;
    const uint32_t start = psxRegs->cycle;
    while (psxRegs->cycle - start < GUEST_CYCLES)
        psxCpu->ExecuteBlock();
    fuzzCheckMemory();
    fuzzForgetMessages();
    return 0;
}
