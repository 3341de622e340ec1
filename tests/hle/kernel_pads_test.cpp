// Pads as the interrupt processing fills them: PAD_init's word with port
// 1's button bytes swapped into bits 0-15 and the empty port 2 all
// released; InitPAD's buffers with status, id and data, 0xff for the empty
// port; buffers at bad guest addresses clipped or dropped.
#include "hle_fixture.h"

#include "core/pad.h"
#include "core/psxhw.h"

#include <vector>

namespace {

class HlePads : public HleTest {
  protected:
    void SetUp() override {
        HleTest::SetUp();
        keystate = 0xbffe; // Select and Cross pressed
    }
    void TearDown() override {
        keystate = 0;
        HleTest::TearDown();
    }
    static void blank() {
        psxHwStore32(HW_IREG, IRQ_VBLANK);
        psxRegs->pc = 0x80030000;
        psxException(0x400, 0);
    }
};

} // namespace

TEST_F(HlePads, PadInitWord) {
    constexpr uint32_t word = 0x80020000;
    psxRegs->cp0[CP0_STATUS] = 0;
    call(0xb0, 0x15, {0x20000001, word});
    EXPECT_EQ(ram32(word), 0xffffffffu);
    EXPECT_EQ(psxRegs->cp0[CP0_STATUS] & 0x401, 0x401u);
    EXPECT_EQ(psxHwLoad32(HW_IMASK) & IRQ_VBLANK, IRQ_VBLANK);
    blank();
    EXPECT_EQ(ram32(word), 0xfffffebfu);
    EXPECT_EQ(call(0xb0, 0x16), 0xffffffffu);
}

TEST_F(HlePads, InitPadBuffers) {
    constexpr uint32_t buf1 = 0x80020000, buf2 = 0x80020100;
    std::memset(psxM + 0x20000, 0x55, 0x200);
    EXPECT_EQ(call(0xb0, 0x12, {buf1, 34, buf2, 34}), 1u);
    call(0xb0, 0x13);
    blank();
    const uint8_t *p1 = psxM + 0x20000, *p2 = psxM + 0x20100;
    const std::vector<uint8_t> port1(p1, p1 + 5), port2(p2, p2 + 2);
    EXPECT_EQ(port1, (std::vector<uint8_t>{0x00, 0x41, 0xfe, 0xbf, 0x55}));
    EXPECT_EQ(port2, (std::vector<uint8_t>{0xff, 0x55}));

    call(0xb0, 0x14);
    std::memset(psxM + 0x20000, 0x55, 0x200);
    blank();
    EXPECT_EQ(p1[0], 0x55) << "StopPAD: no more updates";
    EXPECT_EQ(p2[0], 0x55);
}

// Buffers in the ROM or unmapped are dropped; one at the end of RAM is cut
// there.
TEST_F(HlePads, BuffersAtBadAddresses) {
    const std::vector<uint8_t> rom(psxR, psxR + 0x80000);
    std::memset(psxM + 0x1ffff0, 0x55, 16);
    call(0xb0, 0x15, {0, 0xbfc00100});
    call(0xb0, 0x12, {0x801ffffe, 34, 0x1f000000, 34});
    blank();
    EXPECT_EQ(std::vector<uint8_t>(psxR, psxR + 0x80000), rom);
    EXPECT_EQ(psxM[0x1ffffe], 0x00);
    EXPECT_EQ(psxM[0x1fffff], 0x41);
    EXPECT_EQ(psxM[0], 0x00) << "nothing wrapped to the start of RAM";
}
