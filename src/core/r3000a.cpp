#include "core/r3000a.h"

#include "core/psxhw.h"
#include "core/psxmem.h"
#include "hle/psxbios.h"
#include "shell/config.h"
#include "shell/gp2x.h"

#include <cstring>

static CpuRegisterFile registerFile;
CpuRegisterFile *psxRegs = &registerFile;
CpuBackend *psxCpu;

// Only a MIPS32 host has the recompiler; elsewhere the interpreter runs
// whatever the configuration asks for.
static CpuBackend *selectBackend() {
#if defined(VIREO_HAVE_RECOMPILER)
    extern CpuBackend psxRec;
    return Config.useInterpreter ? &psxInt : &psxRec;
#else
    static bool noted;
    if (!Config.useInterpreter && !noted) {
        noted = true;
        DEBUG_LOG("no recompiler on this host; running the interpreter\n\n");
    }
    return &psxInt;
#endif
}

uint8_t psxExecuteStop;

int psxInit() {
    psxCpu = selectBackend();
    if (psxMemInit() == -1) return -1;
    psxRegs = &registerFile;
    return psxCpu->Init();
}

void psxReset() {
    psxCpu->Reset();
    psxMemReset();

    std::memset(psxRegs, 0, sizeof *psxRegs);
    psxRegs->cp0[CP0_PRID] = 2;
    psxRegs->pc = 0xbfc00000;
    psxRegs->cp0[CP0_STATUS] = 0x10900000;

    psxHwReset();
    psxBiosInit();

    if (!Config.hleBios) {
        // A BIOS image that never reaches the executable's entry (a damaged
        // or foreign file) must not hang the boot: give up after about
        // fifteen seconds of guest time.
        constexpr uint64_t limit = 500'000'000;
        uint64_t ran = 0;
        while (psxRegs->pc != 0x80030000 && ran < limit) {
            uint32_t before = psxRegs->cycle;
            psxCpu->ExecuteBlock();
            ran += psxRegs->cycle - before + 1;
        }
        if (psxRegs->pc != 0x80030000)
            SysPrintf("BIOS did not start: %s%s", Config.biosDir, Config.biosName);
    }
}

void psxShutdown() {
    psxMemShutdown();
    psxBiosShutdown();
    if (psxCpu) psxCpu->Shutdown();
}

uint32_t psxException(uint32_t code, uint32_t inDelaySlot) {
    CpuRegisterFile &r = *psxRegs;
    r.cp0[CP0_CAUSE] = code;
    if (inDelaySlot) {
        DEBUG_LOG("bd set!!!\n"); // a diagnostic: nothing the player must read
        r.cp0[CP0_CAUSE] |= 0x80000000;
        r.cp0[CP0_EPC] = r.pc - 4;
    } else {
        r.cp0[CP0_EPC] = r.pc;
    }
    r.pc = (r.cp0[CP0_STATUS] & (1u << 22)) ? 0xbfc00180 : 0x80000080;
    r.cp0[CP0_STATUS] = (r.cp0[CP0_STATUS] & ~0x3fu) | ((r.cp0[CP0_STATUS] & 0x0f) << 2);

    if (Config.hleBios) {
        psxBiosException();
    } else {
        // A GTE command interrupted before it ran would run again after the
        // return; clearing bit 25 turns it into a plain COP2 move.
        uint32_t epc = r.cp0[CP0_EPC] & ~3u;
        uint8_t *word = psxMemRLUT[epc >> 16] + (epc & 0xffff);
        uint32_t op = *reinterpret_cast<uint32_t *>(word);
        if ((op >> 25) == 0x25) {
            uint8_t *page = psxMemWLUT[epc >> 16];
            if (page) {
                // The word changed under any translation of it.
                *reinterpret_cast<uint32_t *>(page + (epc & 0xffff)) = op & ~(1u << 25);
                if (psxCpu && psxCpu->Clear) psxCpu->Clear(epc, 1);
            }
        }
    }
    return r.pc;
}
