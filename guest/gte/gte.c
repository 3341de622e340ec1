/* The GTE through real COP2 instructions: register transfers with their
   conversions, then RTPT, NCLIP, AVSZ3, NCDS and MVMVA on values worked out
   by hand. Operands go in with LWC2, MTC2 and CTC2 and come back with SWC2,
   MFC2 and CFC2. Each check reports its number on failure. */
#include "result.h"

/* Moves between the GTE and general registers. Each move is followed by a
   nop: MFC2 and CFC2 have a load delay, and a command must not follow a
   move into the GTE too closely. */
#define MTC2(reg, v) __asm__ volatile("mtc2 %0, $" #reg "\n\tnop" : : "r"(v))
#define CTC2(reg, v) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop" : : "r"(v))
#define MFC2(reg)                                                                                  \
    ({                                                                                             \
        uint32_t v_;                                                                               \
        __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(v_));                                  \
        v_;                                                                                        \
    })
#define CFC2(reg)                                                                                  \
    ({                                                                                             \
        uint32_t v_;                                                                               \
        __asm__ volatile("cfc2 %0, $" #reg "\n\tnop" : "=r"(v_));                                  \
        v_;                                                                                        \
    })
#define LWC2(reg, p) __asm__ volatile("lwc2 $" #reg ", 0(%0)\n\tnop" : : "r"(p) : "memory")
#define SWC2(reg, p) __asm__ volatile("swc2 $" #reg ", 0(%0)" : : "r"(p) : "memory")
/* A command: two nops let earlier moves settle first. */
#define COP2(word) __asm__ volatile("nop\n\tnop\n\t.word %0" : : "i"(word) : "memory")

#define RTPT 0x4a280030
#define NCLIP 0x4b400006
#define AVSZ3 0x4b58002d
#define NCDS 0x4ae80413
#define MVMVA(sf, mx, v, cv, lm)                                                                   \
    (0x4a000012 | (sf) << 19 | (mx) << 17 | (v) << 15 | (cv) << 13 | (lm) << 10)

#define PAIR(lo, hi) (((uint32_t)(lo)&0xffff) | (uint32_t)(hi) << 16)

static volatile uint32_t words[8];

static void transfers(void) {
    /* IR sign extension, SZ zero extension. */
    MTC2(9, 0x00008000);
    CHECK_EQ(1, MFC2(9), 0xffff8000);
    MTC2(18, 0xffff1234);
    CHECK_EQ(2, MFC2(18), 0x00001234);

    /* Leading sign bits. */
    MTC2(30, 0x00f00000);
    CHECK_EQ(3, MFC2(31), 8);
    MTC2(30, 0xfffffffe);
    CHECK_EQ(4, MFC2(31), 31);

    /* IRGB sets IR1-IR3; ORGB packs them again. */
    MTC2(28, 0x7fff);
    CHECK_EQ(5, MFC2(10), 0xf80);
    CHECK_EQ(6, MFC2(29), 0x7fff);

    /* FLAG keeps bits 12-30 and sums bits 30-23 and 18-13 into bit 31. */
    CTC2(31, 0x12345678);
    CHECK_EQ(7, CFC2(31), 0x92345000);

    /* Three pushes through SXYP fill the screen FIFO. */
    MTC2(15, 0xa);
    MTC2(15, 0xb);
    words[0] = 0xc;
    LWC2(15, &words[0]);
    SWC2(12, &words[1]);
    SWC2(13, &words[2]);
    SWC2(14, &words[3]);
    CHECK_EQ(8, words[1], 0xa);
    CHECK_EQ(9, words[2], 0xb);
    CHECK_EQ(10, words[3], 0xc);
    CHECK_EQ(11, MFC2(15), 0xc);
}

/* Three vertices through an identity rotation, translation (10, -20, 1000)
   and H = 1000: depths 1000, 2000, 4000. */
static const uint32_t vertices[6] = {
    PAIR(100, 50), 0, PAIR(-200, 30), 1000, PAIR(0, -100), 3000,
};

static void transform(void) {
    CTC2(0, 0x1000); /* R11 */
    CTC2(1, 0);
    CTC2(2, 0x1000); /* R22 */
    CTC2(3, 0);
    CTC2(4, 0x1000); /* R33 */
    CTC2(5, 10);
    CTC2(6, -20);
    CTC2(7, 1000);
    CTC2(24, 160 << 16);
    CTC2(25, 120 << 16);
    CTC2(26, 1000);
    CTC2(27, 0x20);
    CTC2(28, 0x100000);
    LWC2(0, &vertices[0]);
    LWC2(1, &vertices[1]);
    LWC2(2, &vertices[2]);
    LWC2(3, &vertices[3]);
    LWC2(4, &vertices[4]);
    LWC2(5, &vertices[5]);
    MTC2(19, 0x1234);
    COP2(RTPT);
    SWC2(12, &words[0]);
    SWC2(13, &words[1]);
    SWC2(14, &words[2]);
    CHECK_EQ(20, words[0], PAIR(270, 150));
    CHECK_EQ(21, words[1], PAIR(65, 125));
    CHECK_EQ(22, words[2], PAIR(162, 90));
    CHECK_EQ(23, MFC2(16), 0x1234);
    CHECK_EQ(24, MFC2(17), 1000);
    CHECK_EQ(25, MFC2(18), 2000);
    CHECK_EQ(26, MFC2(19), 4000);
    CHECK_EQ(27, MFC2(9), 10);
    CHECK_EQ(28, MFC2(10), -120);
    CHECK_EQ(29, MFC2(11), 4000);
    CHECK_EQ(30, MFC2(24), 0x180000); /* DQB + DQA q with q = 0x4000 */
    CHECK_EQ(31, MFC2(8), 0x180);
    CHECK_EQ(32, CFC2(31), 0);

    /* Twice the area of the projected triangle. */
    COP2(NCLIP);
    CHECK_EQ(40, MFC2(24), 9600);
    CHECK_EQ(41, CFC2(31), 0);

    /* MAC0 = 341 (1000 + 2000 + 4000), OTZ = MAC0 >> 12 (zero-extended). */
    CTC2(29, 0x155);
    MTC2(7, 0xffff0000);
    COP2(AVSZ3);
    CHECK_EQ(50, MFC2(7), 582);
    CHECK_EQ(51, MFC2(24), 341 * 7000);
    CHECK_EQ(52, CFC2(31), 0);
}

static void lighting(void) {
    /* Light directions: the vertex's second row is negative (bit 23). */
    CTC2(8, 0x1000);
    CTC2(9, 0);
    CTC2(10, 0x1000);
    CTC2(11, PAIR(0x400, 0x400));
    CTC2(12, 0x400);
    CTC2(13, 0x10);
    CTC2(14, 0x20);
    CTC2(15, 0x30);
    CTC2(16, 0x1000);
    CTC2(17, 0);
    CTC2(18, 0x1000);
    CTC2(19, 0);
    CTC2(20, 0x800);
    CTC2(21, 0x1000);
    CTC2(22, 0);
    CTC2(23, 0x100);
    MTC2(0, PAIR(0x800, -0x400));
    MTC2(1, 0x1000);
    MTC2(6, 0x2a804020);
    MTC2(8, 0x800);
    MTC2(20, 0x11111111);
    MTC2(21, 0x22222222);
    MTC2(22, 0x33333333);
    COP2(NCDS);
    CHECK_EQ(60, MFC2(25), 2177);
    CHECK_EQ(61, MFC2(26), 4);
    CHECK_EQ(62, MFC2(27), 300);
    CHECK_EQ(63, MFC2(9), 2177);
    CHECK_EQ(64, MFC2(11), 300);
    SWC2(20, &words[0]);
    SWC2(21, &words[1]);
    SWC2(22, &words[2]);
    CHECK_EQ(65, words[0], 0x22222222);
    CHECK_EQ(66, words[1], 0x33333333);
    CHECK_EQ(67, words[2], 0x2a120088);
    CHECK_EQ(68, CFC2(31), 0x80800000);
}

static void matrix(void) {
    /* L x V1 >> 12 + BK: (-99 + 1000, 325 - 50000, 0 + 7). */
    CTC2(8, PAIR(0x800, 0x100));
    CTC2(9, PAIR(0, -0x1000));
    CTC2(10, PAIR(0, 0x200));
    CTC2(11, 0);
    CTC2(12, 0);
    CTC2(13, 1000);
    CTC2(14, -50000);
    CTC2(15, 7);
    MTC2(2, PAIR(-200, 30));
    MTC2(3, 1000);
    COP2(MVMVA(1, 1, 1, 1, 0));
    CHECK_EQ(70, MFC2(25), 901);
    CHECK_EQ(71, MFC2(26), -49675);
    CHECK_EQ(72, MFC2(27), 7);
    CHECK_EQ(73, MFC2(10), 0xffff8000);
    CHECK_EQ(74, CFC2(31), 0x80800000);

    /* R x IR, unshifted, no translation, unsigned IR. */
    COP2(MVMVA(0, 0, 3, 3, 1));
    CHECK_EQ(75, MFC2(25), 901 * 4096);
    CHECK_EQ(76, MFC2(26), -0x8000 * 4096);
    CHECK_EQ(77, MFC2(9), 0x7fff);
    CHECK_EQ(78, MFC2(10), 0);
    CHECK_EQ(79, MFC2(11), 7 * 4096);
    CHECK_EQ(80, CFC2(31), 0x81800000);
}

int main(void) {
    /* Coprocessor 2 usable (Status bit 30). */
    uint32_t status;
    __asm__ volatile("mfc0 %0, $12\n\tnop" : "=r"(status));
    status |= 0x40000000;
    __asm__ volatile("mtc0 %0, $12\n\tnop\n\tnop" : : "r"(status));

    transfers();
    transform();
    lighting();
    matrix();
    return 0;
}
