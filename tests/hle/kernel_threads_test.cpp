// Threads: a switch saves the running thread's registers and loads the
// other's; indices out of range, free threads and the running one give 0
// and change nothing (by index or by handle 0xFF000000 + index); OpenTh gives -1 once threads 1-7
// are in use.
#include "hle_fixture.h"

#include "hle/kernel.h"

TEST_F(HleTest, ChangeThSwitchesRegisterSets) {
    CpuRegisterFile &r = *psxRegs;
    EXPECT_EQ(call(0xb0, 0x0e, {0x80020000, 0x80030000, 0x80040000}), 1u);
    for (uint32_t i = 1; i < 32; i++)
        r.gpr[i] = 0x5a5a0000 + i;
    static constexpr unsigned kept[] = {R_AT, R_T0, R_S0, R_S1, R_S2, R_S3, R_S4,
                                        R_S5, R_S6, R_S7, R_GP, R_SP, R_FP};

    call(0xb0, 0x10, {1}, false);
    EXPECT_EQ(r.pc, 0x80020000u);
    EXPECT_EQ(r.gpr[R_SP], 0x80030000u);
    EXPECT_EQ(r.gpr[R_GP], 0x80040000u);
    EXPECT_EQ(r.gpr[R_T0], 0u) << "a new thread starts with clear registers";
    EXPECT_EQ(hleCurThread, 1u);

    // The thread switches back from 0x8002003c, naming the main thread by
    // the console's handle form.
    r.gpr[R_S3] = 0x3333;
    r.gpr[R_A0] = 0xff000000;
    r.gpr[R_RA] = 0x80020040;
    biosB0[0x10]();
    EXPECT_EQ(r.pc, RETURN) << "main resumes at its ra";
    EXPECT_EQ(r.gpr[R_V0], 1u);
    for (unsigned i : kept)
        EXPECT_EQ(r.gpr[i], 0x5a5a0000 + i) << "r" << i;
    EXPECT_EQ(hleCurThread, 0u);

    call(0xb0, 0x10, {1}, false);
    EXPECT_EQ(r.pc, 0x80020040u) << "the thread resumes at its ra";
    EXPECT_EQ(r.gpr[R_S3], 0x3333u);
    EXPECT_EQ(r.gpr[R_V0], 1u);
    EXPECT_EQ(r.gpr[R_ZERO], 0u);
}

TEST_F(HleTest, ThreadIndicesOutOfRange) {
    for (uint32_t i = 1; i < 8; i++)
        EXPECT_EQ(call(0xb0, 0x0e, {0x80020000, 0x80030000, 0}), i);
    EXPECT_EQ(call(0xb0, 0x0e, {0x80020000, 0x80030000, 0}), 0xffffffffu) << "all in use";
    EXPECT_EQ(call(0xb0, 0x0f, {5}), 1u);
    const HleThread before[8] = {hleThreads[0], hleThreads[1], hleThreads[2], hleThreads[3],
                                 hleThreads[4], hleThreads[5], hleThreads[6], hleThreads[7]};
    const CpuRegisterFile regs = *psxRegs;
    for (uint32_t i : {0u, 5u, 8u, 0x100u, 0xff000005u, 0xff000100u, 0xffffffffu}) {
        EXPECT_EQ(call(0xb0, 0x10, {i}), 0u) << i;
        EXPECT_EQ(psxRegs->gpr[R_SP], regs.gpr[R_SP]);
    }
    for (uint32_t i : {5u, 8u, 0xffffffffu})
        EXPECT_EQ(call(0xb0, 0x0f, {i}), 0u) << i;
    EXPECT_EQ(hleCurThread, 0u);
    EXPECT_EQ(std::memcmp(before, hleThreads, sizeof before), 0);
}
