// The interrupt controller and the DMA interrupt register.
#include "hw_fixture.h"

namespace {

using IrqTest = HwTest;

// A write clears the bits written as 0, whatever IMASK enables: a program
// polls sources it does not let interrupt it, and acknowledging another
// source must not lose them.
TEST_F(IrqTest, AcknowledgeClearsTheBitsWrittenAsZero) {
    // Each case sets IMASK and IREG, writes v to IREG with a 16- or 32-bit write and reads IREG
    // back. In the first case IREG holds 0x0085 and 0xfffe is written: bits 7 and 2, which IMASK
    // does not enable, stay set, and only bit 0 is cleared, giving 0x0084.
    struct Case {
        const char *name;
        int width;
        int sioAlways, spuAlways;
        uint32_t imask, ireg, v, expected;
    } cases[] = {
        {"a masked bit written as 1 stays", 16, 0, 0, 0x0001, 0x0085, 0xfffe, 0x0084},
        {"bit written as 1 and enabled stays", 16, 0, 0, 0x0005, 0x0005, 0xfffe, 0x0004},
        {"sound unit stays pending", 16, 0, 1, 0x0201, 0x0001, 0xfffe, 0x0200},
        {"sound unit acknowledged", 16, 0, 1, 0x0201, 0x0201, 0xfdff, 0x0001},
        {"sound unit masked, still pending", 32, 0, 1, 0x0001, 0x0000, 0xffffffff, 0x0200},
        {"serial port stays pending", 32, 1, 0, 0x0080, 0x0000, 0xffffffff, 0x0080},
        {"32-bit write", 32, 0, 0, 0x07ff, 0x0070, 0xffffffdf, 0x0050},
        {"16-bit write clears the upper half", 16, 0, 0, 0xffffffff, 0x00010001, 0xffff, 0x0001},
        {"mask of 0 clears nothing", 32, 0, 0, 0x0000, 0x07ff, 0xffffffff, 0x07ff},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are set in every case, so neither carries over from the case before. The
        // sound-unit cases show bit 0x200 reading back set after any write that leaves it as 1,
        // even when it was not pending before; written as 0, it clears.
        Config.sioIrqAlways = c.sioAlways;
        Config.spuIrqAlways = c.spuAlways;
        psxHwStore32(HW_IMASK, c.imask);
        // These direct stores only set up the starting state; the write through the memory map
        // below is the one under test.
        psxHwStore32(HW_IREG, c.ireg);
        if (c.width == 16)
            psxMemWrite16(HW_IREG, c.v);
        else
            psxMemWrite32(HW_IREG, c.v);
        EXPECT_EQ(psxMemRead32(HW_IREG), c.expected);
    }
}

TEST_F(IrqTest, MaskWriteRequestsAnInterruptTest) {
    for (int width : {16, 32}) {
        // Cleared for each width so the check sees only the request made by this mask write.
        r.interrupt = 0;
        if (width == 16)
            psxMemWrite16(HW_IMASK, 0x0041);
        else
            psxMemWrite32(HW_IMASK, 0x0041);
        EXPECT_EQ(psxMemRead32(HW_IMASK), 0x0041u);
        EXPECT_EQ(r.interrupt, EVENT_TESTIRQ);
    }
}

TEST_F(IrqTest, ResetLeavesTheAlwaysPendingSourcesSet) {
    struct Case {
        int sioAlways, spuAlways;
        uint32_t ireg;
    } cases[] = {{0, 0, 0}, {0, 1, 0x200}, {1, 0, 0x80}, {1, 1, 0x280}};
    for (const Case &c : cases) {
        Config.sioIrqAlways = c.sioAlways;
        Config.spuIrqAlways = c.spuAlways;
        // A scratchpad byte set before the reset shows that the reset clears it as well as the
        // registers.
        psxH[0x10] = 0x55; // scratchpad
        psxHwStore32(HW_IMASK, 0xff);
        psxHwReset();
        EXPECT_EQ(psxHwLoad32(HW_IREG), c.ireg);
        EXPECT_EQ(psxHwLoad32(HW_IMASK), 0u);
        EXPECT_EQ(psxH[0x10], 0);
    }
}

TEST_F(IrqTest, DicrWriteKeepsLowBitsAndAcknowledgesFlags) {
    struct Case {
        // In the first case the write's 1 at bit 26 acknowledges that flag, and the written bits
        // 16 to 23, 0x84, replace the old 0x04.
        uint32_t before, v, after;
    } cases[] = {
        {0x84040000, 0x04840000, 0x80840000}, // channel 2's flag acknowledged, bit 31 kept
        {0x0f000000, 0x00000000, 0x0f000000}, // a 0 keeps a flag
        {0x00ffffff, 0x00001234, 0x00001234}, // the low bits take the value
        {0xff00ffff, 0xff000000, 0x00000000}, // every flag acknowledged
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        psxHwStore32(HW_DICR, c.before);
        psxMemWrite32(HW_DICR, c.v);
        EXPECT_EQ(psxMemRead32(HW_DICR), c.after);
    }
}

} // namespace
