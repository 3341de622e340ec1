// A whole machine with the high-level BIOS installed (devices open, no
// disc), and a way to make a BIOS call from the host the way a guest stub
// does: arguments in a0-a3 (the fifth at sp + 16), t1 the function number,
// then the table's hook; the service leaves its result in v0 and pc at ra.
#pragma once
#include "core/machine_fixture.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "hle/hle.h"
#include "hle/psxbios.h"
#include "shell/components.h"

#include <cstring>
#include <initializer_list>

class HleTest : public testing::Test {
  protected:
    static constexpr uint32_t RETURN = 0x80012340; // ra of every call
    static constexpr uint32_t STACK = 0x801ff000;

    void SetUp() override {
        ConfigDefaults();
        Config.hleBios = 1;
        psxBiosBare = false;
        ASSERT_EQ(psxInit(), 0);
        ASSERT_EQ(InitComponents(), 0);
        psxReset();
        psxRegs->gpr[R_SP] = STACK;
        psxRegs->cp0[CP0_STATUS] = 0x401; // interrupts enabled, as after a boot
    }
    void TearDown() override {
        psxShutdown();
        CloseComponents();
    }

    // Calls table entry n (table 0xa0, 0xb0 or 0xc0) with the arguments
    // given; returns v0. Fails the test when the service did not return to
    // ra, unless returns is false.
    uint32_t call(uint32_t table, uint32_t n, std::initializer_list<uint32_t> args = {},
                  bool returns = true) {
        CpuRegisterFile &r = *psxRegs;
        unsigned i = 0;
        for (uint32_t a : args) {
            if (i < 4)
                r.gpr[R_A0 + i] = a;
            else
                hleWrite32(r.gpr[R_SP] + 4 * i, a);
            i++;
        }
        r.gpr[R_T1] = n;
        r.gpr[R_RA] = RETURN;
        void (**t)() = table == 0xa0 ? biosA0 : table == 0xb0 ? biosB0 : biosC0;
        EXPECT_NE(t[n & 0xff], nullptr);
        if (t[n & 0xff]) t[n & 0xff]();
        if (returns) {
            EXPECT_EQ(r.pc, RETURN) << "call " << std::hex << table << ":" << n;
        }
        return r.gpr[R_V0];
    }

    // Guest memory helpers (through the RAM array, bypassing the services).
    static uint32_t ram32(uint32_t a) {
        uint32_t v;
        std::memcpy(&v, psxM + (a & 0x1ffffc), 4);
        return v;
    }
    static void setRam32(uint32_t a, uint32_t v) { std::memcpy(psxM + (a & 0x1ffffc), &v, 4); }
    static void putString(uint32_t a, const char *s) {
        std::memcpy(psxM + (a & 0x1fffff), s, std::strlen(s) + 1);
    }
    static const char *ramString(uint32_t a) {
        return reinterpret_cast<const char *>(psxM + (a & 0x1fffff));
    }
};
