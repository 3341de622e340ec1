// The kernel at machine reset: its words in RAM and ROM, full tables, the
// unanswered-call log, and nothing of it with a BIOS image.
#include "debug_log_capture.h"
#include "hle_fixture.h"

#include "core/le.h"

#include <cstdio>
#include <string>

TEST_F(HleTest, ResetPlantsTheKernelWordsAndHooks) {
    const struct {
        uint32_t address, value;
    } words[] = {
        {0x68c, 0x00000c80},  {0x874, 0x000043d0},  {0x150, 0x160},       {0x154, 0x320},
        {0x160, 0x248},       {0x0a0, 0xec000001},  {0x0b0, 0xec000002},  {0x0c0, 0xec000003},
        {0x8000, 0xec000005}, {0x0000, 0xec000000}, {0x07a0, 0xec000000}, {0x0884, 0xec000000},
        {0x0894, 0xec000000}, {0x0898, 0xec000000}, {0x4c54, 0xec000000}, {0x4c58, 0xec000000},
    };
    for (const auto &w : words)
        EXPECT_EQ(ram32(w.address), w.value) << std::hex << w.address;
    EXPECT_STREQ(ramString(0x248), "bu");
    EXPECT_EQ(le_load32(psxR), 0xec000004u) << "the reset vector boots through the hook";
    for (int n = 0; n < 6; n++)
        EXPECT_NE(psxHLEt[n], nullptr) << n;
    for (int i = 0; i < 256; i++) {
        EXPECT_NE(biosA0[i], nullptr) << i;
        EXPECT_NE(biosB0[i], nullptr) << i;
        EXPECT_NE(biosC0[i], nullptr) << i;
    }
}

TEST_F(HleTest, UnansweredCallsAreLoggedWithTableAndNumber) {
    psxRegs->gpr[R_V0] = 0x1234;
    const std::string log = captureDebugLog([&] {
        EXPECT_EQ(call(0xb0, 0x5a), 0x1234u) << "v0 unchanged";
        call(0xa0, 0xff);
        call(0xc0, 0x1f);
    });
    EXPECT_NE(log.find(": * B0 0x5a unimplemented*\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find(": * A0 0xff unimplemented*\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find(": * C0 0x1f unimplemented*\n\n"), std::string::npos) << log;
}

TEST_F(HleTest, GetTableAddresses) {
    EXPECT_EQ(call(0xb0, 0x56), 0x674u);
    EXPECT_EQ(call(0xb0, 0x57), 0x874u);
}

// A program started by Exec returns to the hook at 0x8000 with s0 at its
// execution block; the caller's registers come back from the block.
TEST_F(HleTest, ExecReturnRestoresTheCallerFromTheBlock) {
    constexpr uint32_t block = 0x80030000;
    const uint32_t saved[] = {0x801ff000, 0x801ff010, 0x80090000, 0x80012345, 0x5550};
    for (uint32_t i = 0; i < 5; i++)
        setRam32(block + 40 + 4 * i, saved[i]);
    psxRegs->gpr[R_S0] = block;
    psxHLEt[5]();
    const CpuRegisterFile &r = *psxRegs;
    EXPECT_EQ(r.gpr[R_SP], saved[0]);
    EXPECT_EQ(r.gpr[R_FP], saved[1]);
    EXPECT_EQ(r.gpr[R_GP], saved[2]);
    EXPECT_EQ(r.gpr[R_RA], saved[3]);
    EXPECT_EQ(r.gpr[R_S0], saved[4]);
    EXPECT_EQ(r.gpr[R_V0], 1u);
    EXPECT_EQ(r.pc, saved[3]);
}

// With a BIOS image the image runs: no kernel service, hook or word.
TEST(HleWithBiosImage, InstallsNoKernel) {
    ConfigDefaults();
    Config.hleBios = 0;
    psxBiosBare = false;
    char dir[] = "/tmp/vireo-hle-bios-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::snprintf(Config.biosDir, sizeof Config.biosDir, "%s", dir);
    const std::string path = std::string(dir) + Config.biosName;
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const uint32_t boot[3] = {0x3c088003, 0x01000008, 0}; // lui t0, 0x8003; jr t0; nop
    uint8_t bytes[sizeof boot];
    for (int i = 0; i < 3; i++)
        le_store32(bytes + 4 * i, boot[i]);
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);

    ASSERT_EQ(psxInit(), 0);
    psxReset();
    EXPECT_EQ(Config.hleBios, 0);
    EXPECT_EQ(le_load32(psxR), 0x3c088003u) << "the image's reset vector";
    EXPECT_EQ(psxMemRead32(0x800000b0), 0u);
    EXPECT_EQ(psxMemRead32(0x80008000), 0u);
    EXPECT_EQ(psxHLEt[2], nullptr);
    EXPECT_EQ(biosB0[0x08], nullptr);
    EXPECT_EQ(biosC0[0x02], nullptr);
    psxShutdown();
    std::remove(path.c_str());
    rmdir(dir);
}
