// A bare machine with its memory map, hardware registers and sound RAM, and
// helpers to poke guest RAM and the I/O page.
#pragma once
#include "core/machine_fixture.h"
#include "core/psxcounters.h"
#include "core/psxhw.h"
#include "core/spu.h"
#include "gpu/gpu.h"

#include <cstring>

class HwTest : public MachineTest {
  protected:
    CpuRegisterFile &r = *psxRegs;

    void SetUp() override {
        MachineTest::SetUp();
        std::memset(psxRegs, 0, sizeof *psxRegs);
        Config.hleBios = 0; // interrupts enter the guest's handler
        psxCpu = &psxInt;
        psxHwReset();
        ASSERT_EQ(SPU_init(), 0);
    }
    void TearDown() override {
        SPU_shutdown();
        GPU_vSinc = nullptr;
        GPU_dmaChain = nullptr;
        GPU_writeDataMem = GPU_readDataMem = nullptr;
        GPU_writeData = GPU_writeStatus = nullptr;
        GPU_readData = nullptr;
        MachineTest::TearDown();
    }

    static uint32_t ram32(uint32_t a) {
        uint32_t v;
        std::memcpy(&v, psxM + (a & 0x1ffffc), 4);
        return v;
    }
    static void setRam32(uint32_t a, uint32_t v) { std::memcpy(psxM + (a & 0x1ffffc), &v, 4); }
    static void fillRam(uint32_t v) {
        for (uint32_t a = 0; a < PSX_RAM_SIZE; a += 4)
            setRam32(a, v);
    }
};
