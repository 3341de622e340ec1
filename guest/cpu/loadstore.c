/* Loads and stores of every width, sign extension, offsets, the RAM views,
   the scratchpad and the unaligned forms. */
#include "result.h"

uint32_t op_lwl(uint32_t address, uint32_t reg);
uint32_t op_lwr(uint32_t address, uint32_t reg);
void op_swl(uint32_t address, uint32_t reg);
void op_swr(uint32_t address, uint32_t reg);
uint32_t op_load_unaligned(uint32_t address);
void op_store_unaligned(uint32_t address, uint32_t reg);
uint32_t op_lwl_to_r0(uint32_t address);
uint32_t op_loads_to_r0(uint32_t address);

static volatile uint32_t buffer[4] __attribute__((aligned(16)));

#define B8(i) (((volatile uint8_t *)buffer)[i])
#define S8(i) (((volatile int8_t *)buffer)[i])
#define B16(i) (((volatile uint16_t *)buffer)[i])
#define S16(i) (((volatile int16_t *)buffer)[i])

static const uint32_t MEM = 0x44332211, REG = 0xaabbccdd;

/* Results of the unaligned forms for memory word MEM, register REG and the
   four byte offsets. */
static const uint32_t lwl_expected[4] = {0x11bbccdd, 0x2211ccdd, 0x332211dd, 0x44332211};
static const uint32_t lwr_expected[4] = {0x44332211, 0xaa443322, 0xaabb4433, 0xaabbcc44};
static const uint32_t swl_expected[4] = {0x443322aa, 0x4433aabb, 0x44aabbcc, 0xaabbccdd};
static const uint32_t swr_expected[4] = {0xaabbccdd, 0xbbccdd11, 0xccdd2211, 0xdd332211};

int main(void) {
    uint32_t base = (uint32_t)buffer;

    /* Widths and sign extension. */
    buffer[0] = 0x8081f0ff;
    buffer[1] = 0x7f017fff;
    CHECK_EQ(1, B8(0), 0xff);
    CHECK_EQ(2, S8(0), 0xffffffff);
    CHECK_EQ(3, S8(1), 0xfffffff0);
    CHECK_EQ(4, S8(4), 0xffffffff);
    CHECK_EQ(5, S8(5), 0x7f);
    CHECK_EQ(6, B16(1), 0x8081);
    CHECK_EQ(7, S16(1), 0xffff8081);
    CHECK_EQ(8, S16(2), 0x7fff);
    CHECK_EQ(9, buffer[0], 0x8081f0ff);

    /* Stores touch only their own bytes. */
    buffer[2] = 0x11223344;
    B8(9) = 0xaa;
    CHECK_EQ(10, buffer[2], 0x1122aa44);
    B16(5) = 0xbbcc;
    CHECK_EQ(11, buffer[2], 0xbbccaa44);
    volatile uint32_t wide = 0x12345634;
    B8(8) = (uint8_t)wide; /* SB of a register holding more than a byte */
    CHECK_EQ(12, buffer[2], 0xbbccaa34);

    /* Negative offsets. */
    buffer[3] = 0;
    volatile uint32_t *end = &buffer[3];
    end[-1] = 0xcafef00d;
    CHECK_EQ(13, buffer[2], 0xcafef00d);
    CHECK_EQ(14, ((volatile uint8_t *)end)[-4], 0x0d);

    /* The same RAM through the cached, uncached and user views. */
    volatile uint32_t *uncached = (volatile uint32_t *)(base | 0xa0000000);
    volatile uint32_t *user = (volatile uint32_t *)(base & 0x1fffffff);
    uncached[3] = 0x600dbeef;
    CHECK_EQ(15, buffer[3], 0x600dbeef);
    user[3] = 0x0badcafe;
    CHECK_EQ(16, uncached[3], 0x0badcafe);

    /* The scratchpad keeps what is written. */
    volatile uint32_t *scratch = (volatile uint32_t *)0x1f800100;
    scratch[0] = 0x89abcdef;
    CHECK_EQ(17, ((volatile uint8_t *)scratch)[1], 0xcd);
    CHECK_EQ(18, scratch[0], 0x89abcdef);

    /* Unaligned forms at each byte offset. Checks 20-35. */
    for (uint32_t k = 0; k < 4; k++) {
        buffer[0] = MEM;
        CHECK_EQ(20 + k, op_lwl(base + k, REG), lwl_expected[k]);
        CHECK_EQ(24 + k, op_lwr(base + k, REG), lwr_expected[k]);
        op_swl(base + k, REG);
        CHECK_EQ(28 + k, buffer[0], swl_expected[k]);
        buffer[0] = MEM;
        op_swr(base + k, REG);
        CHECK_EQ(32 + k, buffer[0], swr_expected[k]);
    }

    /* Pairs moving a word across a word boundary. Checks 40-47. */
    for (uint32_t k = 0; k < 4; k++) {
        buffer[0] = 0x03020100;
        buffer[1] = 0x07060504;
        uint32_t want = 0x03020100 >> (8 * k) | (k ? 0x07060504 << (32 - 8 * k) : 0);
        CHECK_EQ(40 + k, op_load_unaligned(base + k), want);
        buffer[0] = buffer[1] = 0;
        op_store_unaligned(base + k, 0x8d8c8b8a);
        uint32_t lo = 0x8d8c8b8a << (8 * k), hi = k ? 0x8d8c8b8a >> (32 - 8 * k) : 0;
        CHECK_EQ(44 + k, buffer[0], lo);
        CHECK_EQ(48 + k, buffer[1], hi);
    }

    /* r0 stays 0. */
    buffer[0] = 0xffffffff;
    CHECK_EQ(52, op_lwl_to_r0(base + 1), 0);
    CHECK_EQ(53, op_loads_to_r0(base), 0);
    return 0;
}
