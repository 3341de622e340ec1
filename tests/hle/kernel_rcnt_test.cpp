// Root-counter services: SetRCnt's mode bits and cached target, the
// counter number taken as a0 & 3 (3 = vertical blank, no registers), the
// interrupt-mask bits of StartRCnt and StopRCnt, ResetRCnt.
#include "hle_fixture.h"

#include "core/psxcounters.h"
#include "core/psxhw.h"

TEST_F(HleTest, SetRCntModeBits) {
    const struct {
        uint32_t a0, target, flags;
        uint32_t n, mode;
    } cases[] = {
        {1, 1000, 0x1100, 1, 0x58}, {1, 1000, 0x0010, 1, 0x01}, {2, 0x12345, 0x0101, 2, 0x208},
        {0, 5, 0x0001, 0, 0x100},   {1, 7, 0x0001, 1, 0x100},   {6, 300, 0x1100, 2, 0x58},
        {0, 9, 0x1111, 0, 0x159},   {2, 9, 0x0000, 2, 0x00},
    };
    for (const auto &c : cases) {
        // Each case gives a0 and the counter it lands on, n = a0 & 3; a0 = 6 lands on counter 2.
        call(0xb0, 0x02, {c.a0, c.target, c.flags});
        // The mode write sets bit 10 (no interrupt request).
        EXPECT_EQ(psxRcntPeek(c.n, 1), c.mode | 0x400) << std::hex << c.a0 << " " << c.flags;
        // Only the low 16 bits of the target are kept, so 0x12345 reads back as 0x2345.
        EXPECT_EQ(psxRcntPeek(c.n, 2), c.target & 0xffff);
    }

    // Counter 3 has no registers: nothing changes.
    uint8_t before[0x30];
    std::memcpy(before, psxH + (HW_RCNT_BASE & 0xffff), sizeof before);
    // A0 = 7 also lands on counter 3, since 7 & 3 = 3.
    call(0xb0, 0x02, {3, 1, 0x1100});
    call(0xb0, 0x02, {7, 1, 0x1100});
    call(0xb0, 0x06, {3});
    EXPECT_EQ(std::memcmp(before, psxH + (HW_RCNT_BASE & 0xffff), sizeof before), 0);

    // Resetting counter 1 leaves only bit 10 in its mode and clears its target.
    call(0xb0, 0x06, {1});
    EXPECT_EQ(psxRcntPeek(1, 1), 0x400u);
    EXPECT_EQ(psxRcntPeek(1, 2), 0u);
}

TEST_F(HleTest, CounterValueAndInterruptBits) {
    psxHwWrite16(HW_RCNT_VALUE(2), 0x4321);
    EXPECT_EQ(call(0xb0, 0x03, {2}), 0x4321u);
    // A0 = 6 reads counter 2's value; counter 3 reads as 0.
    EXPECT_EQ(call(0xb0, 0x03, {6}), 0x4321u);
    EXPECT_EQ(call(0xb0, 0x03, {3}), 0u);

    const struct {
        uint32_t a0, bit;
    } bits[] = {{0, 0x10}, {1, 0x20}, {2, 0x40}, {3, 0x01}, {7, 0x01}, {0xfffffffc, 0x10}};
    for (const auto &b : bits) {
        // The mask starts at 0x200, so start must set only its own bit and stop must clear only
        // that bit; 0xfffffffc & 3 = 0 gives bit 0x10.
        psxHwWrite32(HW_IMASK, 0x200);
        EXPECT_EQ(call(0xb0, 0x04, {b.a0}), 1u);
        EXPECT_EQ(psxHwLoad32(HW_IMASK), 0x200 | b.bit) << b.a0;
        call(0xb0, 0x05, {b.a0});
        EXPECT_EQ(psxHwLoad32(HW_IMASK), 0x200u) << b.a0;
    }
}

TEST_F(HleTest, ChangeClearRCntSwapsItsWord) {
    EXPECT_EQ(call(0xc0, 0x0a, {1, 5}), 0u);
    EXPECT_EQ(call(0xc0, 0x0a, {5, 7}), 5u) << "counter 5 & 3 = 1";
    // The words sit at 0x8600 + 4 * n: counter 1 at 0x8604, and 0x8614, where an unmasked 5 would
    // land, stays 0.
    EXPECT_EQ(ram32(0x8604), 7u);
    EXPECT_EQ(ram32(0x8614), 0u);
}
