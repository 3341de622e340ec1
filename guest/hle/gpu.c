/* The GPU calls, checked by reading VRAM back through the data port with a
   VRAM-to-CPU copy: GPU_dw, mem2vram with an odd pixel count (the GPU must
   not be left waiting for a last pixel), command words one by one and as a
   block, a packet list, and the status word. */
#include "bios.h"
#include "result.h"

#define GP0 (*(volatile uint32_t *)0x1f801810)
#define GP1 (*(volatile uint32_t *)0x1f801814)

static uint16_t pixels[64] __attribute__((aligned(4)));
static uint16_t back[64] __attribute__((aligned(4)));
static uint32_t list[4] __attribute__((aligned(4)));

/* Reads the w x h rectangle at (x, y) into back. */
static void read_back(int x, int y, int w, int h) {
    GP0 = 0xc0000000;
    GP0 = (uint32_t)y << 16 | (uint32_t)x;
    GP0 = (uint32_t)h << 16 | (uint32_t)w;
    uint32_t *words = (uint32_t *)back;
    for (int i = 0; i < (w * h + 1) / 2; i++)
        words[i] = GP0;
}

static void pattern(int n, uint16_t base) {
    for (int i = 0; i < n; i++)
        pixels[i] = (uint16_t)(base + i * 0x101);
}

/* Fails check when one of the first n pixels in back differs from pixels. */
static void compare(uint32_t check, int n) {
    for (int i = 0; i < n; i++)
        CHECK_EQ(check, back[i], pixels[i]);
}

int main(void) {
    /* 4 x 2 through the data port. */
    pattern(8, 0x0102);
    bios_GPU_dw(100, 50, 4, 2, pixels);
    read_back(100, 50, 4, 2);
    compare(1, 8);

    /* 7 x 5 = 35 pixels by DMA: 18 words, one block of 16 and two more. */
    pattern(35, 0x2000);
    bios_mem2vram(200, 60, 7, 5, pixels);
    /* The next upload is taken as a command, then both read back whole. */
    pattern(9, 0x4000);
    bios_GPU_dw(300, 70, 3, 3, pixels);
    read_back(300, 70, 3, 3);
    compare(2, 9);
    pattern(35, 0x2000);
    read_back(200, 60, 7, 5);
    compare(3, 35);

    /* A fill in red by single command words, then by a block of them. */
    bios_GPU_cw(0x020000ff);
    bios_GPU_cw(80u << 16 | 320);
    bios_GPU_cw(2u << 16 | 16);
    read_back(320, 80, 16, 2);
    CHECK_EQ(4, back[0], 0x001f);
    CHECK_EQ(5, back[31], 0x001f);
    static const uint32_t green[3] = {0x0200ff00, 90u << 16 | 320, 1u << 16 | 16};
    bios_GPU_cwb(green, 3);
    read_back(320, 90, 16, 1);
    CHECK_EQ(6, back[15], 0x03e0);

    /* A one-packet list: a fill in blue, then the end mark. */
    list[0] = 3u << 24 | 0xffffff;
    list[1] = 0x02ff0000;
    list[2] = 100u << 16 | 320;
    list[3] = 1u << 16 | 16;
    bios_GPU_SendPackets(list);
    read_back(320, 100, 16, 1);
    CHECK_EQ(7, back[0], 0x7c00);

    /* GP1 0x03 turns the display off and on: status bit 23. */
    bios_SendGPU(0x03000001);
    uint32_t status = bios_GPU_GetGPUStatus();
    CHECK_EQ(8, status >> 23 & 1, 1);
    CHECK_EQ(9, status, GP1);
    bios_SendGPU(0x03000000);
    CHECK_EQ(10, bios_GPU_GetGPUStatus() >> 23 & 1, 0);
    return 0;
}
