// GTE register transfers: the conversions on writes and reads of the data
// registers, the control moves, rt = 0, and the memory transfers.
#include "gte_fixture.h"

using namespace gtetest;

namespace {

constexpr uint32_t T0 = 8, T1 = 9, BASE = 10; // general registers used
constexpr uint32_t DATA = 0x80020000;

struct WriteCase {
    const char *name;
    uint32_t reg, written, read;
};

const WriteCase writeCases[] = {
    {"VXY0 as written", GTE_VXY0, 0x80017fff, 0x80017fff},
    {"VZ0 sign-extends", GTE_VZ0, 0x12345678, 0x00005678},
    {"VZ1 negative", GTE_VZ1, 0x7fff8001, 0xffff8001},
    {"VZ2", GTE_VZ2, 0xffff8000, 0xffff8000},
    {"RGB", GTE_RGB, 0xdeadbeef, 0xdeadbeef},
    {"OTZ zero-extends", GTE_OTZ, 0xffff8234, 0x00008234},
    {"IR0 sign-extends", GTE_IR0, 0x00008000, 0xffff8000},
    {"IR1 drops the high half", GTE_IR1, 0x12347fff, 0x00007fff},
    {"IR2 negative", GTE_IR2, 0x0000ffff, 0xffffffff},
    {"IR3 positive with a high half", GTE_IR3, 0xabcd0001, 0x00000001},
    {"SXY0", GTE_SXY0, 0xfc00fc00, 0xfc00fc00},
    {"SXY2", GTE_SXY2, 0x03ff0001, 0x03ff0001},
    {"SZ0 zero-extends", GTE_SZ0, 0xffff1234, 0x00001234},
    {"SZ3 keeps 16 bits", GTE_SZ3, 0x0001ffff, 0x0000ffff},
    {"RGB2", GTE_RGB2, 0x01020304, 0x01020304},
    {"RES1", GTE_RES1, 0xcafef00d, 0xcafef00d},
    {"MAC0", GTE_MAC0, 0x80000000, 0x80000000},
    {"MAC3", GTE_MAC3, 0xfffffffe, 0xfffffffe},
    {"LZCR ignores writes", GTE_LZCR, 0x00000011, 0},
    {"LZCS reads back as written", GTE_LZCS, 0x00f00000, 0x00f00000},
    {"IRGB reads back as IR1-IR3 packed", GTE_IRGB, 0xffff8421, 0x00000421},
    {"SXYP reads as SXY2", GTE_SXYP, 0x80017fff, 0x80017fff},
};

TEST_F(GteTest, MoveToAndFromDataRegistersConverts) {
    for (const WriteCase &k : writeCases) {
        SCOPED_TRACE(k.name);
        r.gpr[T0] = k.written;
        gteMTC2(MTC2(T0, k.reg));
        gteMFC2(MFC2(T1, k.reg));
        EXPECT_EQ(r.gpr[T1], k.read);
        EXPECT_EQ(r.code, MFC2(T1, k.reg));
    }
}

TEST_F(GteTest, LoadAndStoreDataRegistersConvert) {
    r.gpr[BASE] = DATA + 0x100;
    for (const WriteCase &k : writeCases) {
        SCOPED_TRACE(k.name);
        psxMemWrite32(DATA + 0x80, k.written);
        gteLWC2(LWC2(k.reg, -0x80, BASE), 0x80010104);
        gteSWC2(SWC2(k.reg, 0x7ffc, BASE), 0x80010108);
        EXPECT_EQ(psxMemRead32(DATA + 0x80fc), k.read);
        EXPECT_EQ(r.pc, 0x80010108u);
        EXPECT_EQ(r.code, SWC2(k.reg, 0x7ffc, BASE));
    }
}

// The single 16-bit control values read back sign-extended (H too, though
// the commands take it unsigned); FLAG keeps bits 12-30 and sets bit 31
// from bits 30-23 and 18-13; the others are plain words.
const WriteCase controlCases[] = {
    {"R11R12 as written", GTE_R11R12, 0x80017fff, 0x80017fff},
    {"R33 sign-extends", GTE_R33, 0x12348000, 0xffff8000},
    {"TRX as written", GTE_TRX, 0x80000001, 0x80000001},
    {"L33 positive", GTE_L33, 0xffff7fff, 0x00007fff},
    {"RBK as written", GTE_RBK, 0xdeadbeef, 0xdeadbeef},
    {"LB3 sign-extends", GTE_LB3, 0x0000ffff, 0xffffffff},
    {"RFC as written", GTE_RFC, 0x00abcdef, 0x00abcdef},
    {"OFX as written", GTE_OFX, 0xfedcba98, 0xfedcba98},
    {"H sign-extends", GTE_H, 0x8057e810, 0xffffe810},
    {"DQA sign-extends", GTE_DQA, 0x6f2cf6d5, 0xfffff6d5},
    {"DQB as written", GTE_DQB, 0x803ff5b9, 0x803ff5b9},
    {"ZSF3 sign-extends", GTE_ZSF3, 0xc664f100, 0xfffff100},
    {"ZSF4 positive", GTE_ZSF4, 0x12340123, 0x00000123},
    {"FLAG drops bits 0-11, summary from bit 13", GTE_FLAG, 0x00002fff, 0x80002000},
    {"FLAG bit 12 gives no summary", GTE_FLAG, 0x00001000, 0x00001000},
    {"FLAG bit 16 gives the summary", GTE_FLAG, 0x00010000, 0x80010000},
    {"FLAG bit 30 gives the summary", GTE_FLAG, 0x40000000, 0xc0000000},
    {"FLAG bits 19-22 give no summary", GTE_FLAG, 0x00780000, 0x00780000},
    {"FLAG bit 31 alone does not stay", GTE_FLAG, 0x80000fff, 0x00000000},
    {"FLAG all bits", GTE_FLAG, 0xffffffff, 0xfffff000},
};

TEST_F(GteTest, ControlRegistersConvert) {
    for (const WriteCase &k : controlCases) {
        SCOPED_TRACE(k.name);
        r.gpr[T0] = k.written;
        gteCTC2(CTC2(T0, k.reg));
        gteCFC2(CFC2(T1, k.reg));
        EXPECT_EQ(r.gpr[T1], k.read);
        EXPECT_EQ(r.code, CFC2(T1, k.reg));
    }
}

TEST_F(GteTest, RegisterZeroTransfers) {
    d[GTE_MAC1] = 0x12345678;
    c[GTE_H] = 0x9abc;
    gteMFC2(MFC2(0, GTE_MAC1));
    gteCFC2(CFC2(0, GTE_H));
    EXPECT_EQ(r.gpr[0], 0u);

    // A read of ORGB into r0 does not rebuild ORGB.
    d[GTE_ORGB] = 0x5555;
    setIR(0xf80, 0xf80, 0xf80);
    gteMFC2(MFC2(0, GTE_ORGB));
    EXPECT_EQ(d[GTE_ORGB], 0x5555u);

    // Moves from r0 store zero.
    gteMTC2(MTC2(0, GTE_MAC1));
    gteCTC2(CTC2(0, GTE_H));
    EXPECT_EQ(d[GTE_MAC1], 0u);
    EXPECT_EQ(c[GTE_H], 0u);

    // The memory transfers name GTE register 0; r0 as the base is 0.
    psxMemWrite32(0x100, 0x11112222);
    gteLWC2(LWC2(0, 0x100, 0), 0);
    EXPECT_EQ(d[GTE_VXY0], 0x11112222u);
    EXPECT_EQ(r.gpr[0], 0u);
    gteSWC2(SWC2(0, 0x104, 0), 0);
    EXPECT_EQ(psxMemRead32(0x104), 0x11112222u);
}

TEST_F(GteTest, IrgbSetsIrAndOrgbPacksIt) {
    r.gpr[T0] = 0x7fff;
    gteMTC2(MTC2(T0, GTE_IRGB));
    EXPECT_EQ(d[GTE_IR1], 0xf80u);
    EXPECT_EQ(d[GTE_IR2], 0xf80u);
    EXPECT_EQ(d[GTE_IR3], 0xf80u);
    gteMFC2(MFC2(T1, GTE_ORGB));
    EXPECT_EQ(r.gpr[T1], 0x7fffu);

    // Five bits per component; bit 15 and the high half are ignored.
    r.gpr[T0] = 0xffff8000 | 3 << 10 | 2 << 5 | 1;
    gteMTC2(MTC2(T0, GTE_IRGB));
    EXPECT_EQ(d[GTE_IR1], 0x080u);
    EXPECT_EQ(d[GTE_IR2], 0x100u);
    EXPECT_EQ(d[GTE_IR3], 0x180u);
}

// ORGB (and IRGB) read each IR / 0x80 limited to 0..0x1f; writes to ORGB
// change nothing.
TEST_F(GteTest, OrgbPacksSaturatedIr) {
    struct {
        int32_t ir1, ir2, ir3;
        uint32_t orgb;
    } cases[] = {
        {0x7f, 0x80, 0x100, 0 | 1 << 5 | 2 << 10},
        {-0x80, 0x7fff, 0x1000, 0 | 0x1f << 5 | 0x1f << 10},
        {0, -1, 0xfff, 0 | 0 << 5 | 0x1f << 10},
        {0xf80, 0xf7f, -0x8000, 0x1f | 0x1e << 5 | 0 << 10},
    };
    for (const auto &k : cases) {
        setIR(k.ir1, k.ir2, k.ir3);
        gteMFC2(MFC2(T1, GTE_ORGB));
        EXPECT_EQ(r.gpr[T1], k.orgb);
        gteMFC2(MFC2(T1, GTE_IRGB));
        EXPECT_EQ(r.gpr[T1], k.orgb);
    }
    r.gpr[T0] = 0x1234;
    gteMTC2(MTC2(T0, GTE_ORGB));
    setIR(0, 0, 0);
    r.gpr[BASE] = DATA;
    gteSWC2(SWC2(GTE_ORGB, 0, BASE), 0);
    EXPECT_EQ(psxMemRead32(DATA), 0u);
}

TEST_F(GteTest, LzcsCountsLeadingSignBits) {
    struct {
        uint32_t v, count;
    } cases[] = {
        {0, 32},          {0xffffffff, 32}, {1, 31},         {0x40000000, 1},
        {0x80000000, 1},  {0xfffffffe, 31}, {0x7fffffff, 1}, {0x0000ffff, 16},
        {0xffff0000, 16}, {0xc0000000, 2},  {0x00800000, 8}, {0xff7fffff, 8},
    };
    for (const auto &k : cases) {
        r.gpr[T0] = k.v;
        gteMTC2(MTC2(T0, GTE_LZCS));
        EXPECT_EQ(d[GTE_LZCR], k.count) << std::hex << k.v;
        EXPECT_EQ(d[GTE_LZCS], k.v);
    }
    // A write to LZCR changes nothing.
    r.gpr[T0] = 99;
    gteMTC2(MTC2(T0, GTE_LZCR));
    EXPECT_EQ(d[GTE_LZCR], 8u);
}

TEST_F(GteTest, SxypPushesTheScreenFifo) {
    d[GTE_SXY0] = 0x10;
    d[GTE_SXY1] = 0x11;
    d[GTE_SXY2] = 0x12;
    r.gpr[T0] = 0xa;
    gteMTC2(MTC2(T0, GTE_SXYP));
    EXPECT_EQ(d[GTE_SXY0], 0x11u);
    EXPECT_EQ(d[GTE_SXY1], 0x12u);
    EXPECT_EQ(d[GTE_SXY2], 0xau);
    EXPECT_EQ(d[GTE_SXYP], 0xau);

    r.gpr[BASE] = DATA;
    psxMemWrite32(DATA, 0xb);
    psxMemWrite32(DATA + 4, 0xc);
    gteLWC2(LWC2(GTE_SXYP, 0, BASE), 0);
    gteLWC2(LWC2(GTE_SXYP, 4, BASE), 0);
    EXPECT_EQ(d[GTE_SXY0], 0xau);
    EXPECT_EQ(d[GTE_SXY1], 0xbu);
    EXPECT_EQ(d[GTE_SXY2], 0xcu);
    EXPECT_EQ(d[GTE_SXYP], 0xcu);
}

// The memory transfers keep the general register rt, store the pc they are
// given, and stay within the memory map whatever the address.
TEST_F(GteTest, MemoryTransfersUseTheMemoryMap) {
    r.gpr[BASE] = DATA + 8;
    r.gpr[GTE_MAC1] = 0x5555; // the general register named like the GTE one
    psxMemWrite32(DATA, 0x76543210);
    gteLWC2(LWC2(GTE_MAC1, -8, BASE), 0x80011000);
    EXPECT_EQ(d[GTE_MAC1], 0x76543210u);
    EXPECT_EQ(r.gpr[GTE_MAC1], 0x5555u);
    EXPECT_EQ(r.pc, 0x80011000u);
    EXPECT_EQ(r.code, LWC2(GTE_MAC1, -8, BASE));

    // Unaligned addresses reach the word below; RAM is mirrored.
    gteLWC2(LWC2(GTE_MAC2, -5, BASE), 0);
    EXPECT_EQ(d[GTE_MAC2], 0x76543210u);
    r.gpr[BASE] = DATA & 0x1fffff;
    gteLWC2(LWC2(GTE_MAC3, 0, BASE), 0);
    EXPECT_EQ(d[GTE_MAC3], 0x76543210u);

    // Unmapped pages read as zero and drop stores.
    r.gpr[BASE] = 0x40000000;
    gteLWC2(LWC2(GTE_MAC1, 0, BASE), 0);
    EXPECT_EQ(d[GTE_MAC1], 0u);
    d[GTE_MAC1] = 0xfeedface;
    gteSWC2(SWC2(GTE_MAC1, 0, BASE), 0);
    EXPECT_EQ(psxMemRead32(0x40000000), 0u);

    // The address wraps at 32 bits.
    r.gpr[BASE] = 0xfffffffc;
    gteSWC2(SWC2(GTE_MAC1, 0x0008, BASE), 0);
    EXPECT_EQ(psxMemRead32(4), 0xfeedfaceu);
}

} // namespace
