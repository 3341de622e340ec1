// The reciprocal table and the divisions built on it.
#include "draw_fixture.h"

namespace {

TEST(FixedTest, ReciprocalTable) {
    xInit();
    EXPECT_EQ(s_invTable[0], 0x7FFFFFFF); // 2^31 does not fit
    EXPECT_EQ(s_invTable[1], 0x40000000);
    EXPECT_EQ(s_invTable[2], 715827882);
    EXPECT_EQ(s_invTable[255], 1 << 23);
    EXPECT_EQ(s_invTable[65535], 32768);
}

TEST(FixedTest, Division) {
    xInit();
    struct Case {
        int32_t n, d, q;
    } cases[] = {
        {5, 1, 5},                              // a divisor of 1 is not scaled
        {5, 0, 0},                              // nor is 0
        {5, -1, -5},         {1, 2, 0x8000},    // 16.16
        {3, 65536, 3},                          // above 2^15 the divisor loses low bits first
        {1, 3, 21845},       {-6, 3, -131072},  // arithmetic shift of the product
        {6, -3, -131072},    {100, 100000, 65}, // index 49999, shift 16
        {4094, 4094, 65535},                    // the truncated reciprocal falls short
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " / " << c.d);
        EXPECT_EQ(xLoDivx(c.n, c.d), c.q);
    }
    int32_t f, s;
    xInv(-256, f, s);
    EXPECT_EQ(f, -(1 << 23));
    EXPECT_EQ(s, 15);
    xInv(131072, f, s);
    EXPECT_EQ(f, 65536);
    EXPECT_EQ(s, 17);
}

} // namespace
