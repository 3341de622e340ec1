// The GPU calls: uploads through the data port and by DMA land whole in
// VRAM, an odd pixel count included, and leave the GPU ready for the next
// command; command words, packet lists and the status word.
#include "core/psxhw.h"
#include "gpu/gpu.h"
#include "hle/hle_fixture.h"

namespace {

enum : uint32_t {
    GPU_DW = 0x46,
    MEM2VRAM = 0x47,
    SEND_GPU = 0x48,
    GPU_CW = 0x49,
    GPU_CWB = 0x4a,
    SEND_PACKETS = 0x4b,
    SYS_A0_4C = 0x4c,
    GET_STATUS = 0x4d,
};

constexpr uint32_t DATA = 0x80100000, LIST = 0x80100800;

uint16_t vram(int x, int y) {
    return GPU_FrameBuffer[y * GPU_VRAM_WIDTH + x];
}

using HleLibraryGpu = HleTest;

TEST_F(HleLibraryGpu, UploadsSendEveryPixel) {
    struct Case {
        uint32_t fn, w, h;
    } cases[] = {
        {GPU_DW, 3, 3},   {GPU_DW, 4, 2},    {MEM2VRAM, 5, 7},
        {MEM2VRAM, 3, 1}, {MEM2VRAM, 16, 4}, {MEM2VRAM, 33, 3},
    };
    int x = 0;
    for (const Case &c : cases) {
        const uint32_t pixels = c.w * c.h;
        for (uint32_t i = 0; i < pixels + 1; i++) {
            const uint16_t p = static_cast<uint16_t>(0x1000 + 64 * x + i);
            std::memcpy(psxM + (DATA & 0x1fffff) + 2 * i, &p, 2);
        }
        call(0xa0, c.fn, {static_cast<uint32_t>(x), 10, c.w, c.h, DATA});
        // The next upload is read as a command, not as pixels still owed.
        const uint16_t marker = 0x7abc;
        std::memcpy(psxM + (DATA & 0x1fffff), &marker, 2);
        call(0xa0, GPU_DW, {static_cast<uint32_t>(x), 100, 1, 1, DATA});
        EXPECT_EQ(vram(x, 100), marker) << std::hex << c.fn << " " << c.w << "x" << c.h;
        for (uint32_t i = 0; i < pixels; i++)
            ASSERT_EQ(vram(x + static_cast<int>(i % c.w), 10 + static_cast<int>(i / c.w)),
                      0x1000 + 64 * x + i)
                << std::hex << c.fn << " " << c.w << "x" << c.h << " pixel " << std::dec << i;
        x += 64;
    }
}

TEST_F(HleLibraryGpu, CommandWordsAndPacketLists) {
    // An upload of two pixels as three command words and one data word.
    const uint32_t words[4] = {0xa0000000, 200 | 20 << 16, 2 | 1 << 16, 0x22221111};
    for (uint32_t i = 0; i < 4; i++)
        setRam32(DATA + 4 * i, words[i]);
    call(0xa0, GPU_CWB, {DATA, 0xffffffff}); // a negative count sends nothing
    call(0xa0, GPU_CWB, {DATA, 4});
    EXPECT_EQ(vram(200, 20), 0x1111);
    EXPECT_EQ(vram(201, 20), 0x2222);

    for (uint32_t w : {0xa0000000u, 210u | 20u << 16, 1u | 1u << 16, 0x3333u})
        call(0xa0, GPU_CW, {w});
    EXPECT_EQ(vram(210, 20), 0x3333);

    // A one-packet list: a fill of 4 x 2 pixels in red, then the end mark.
    setRam32(LIST, 3u << 24 | 0xffffff);
    const uint32_t packet[3] = {0x020000ff, 224 | 20 << 16, 4 | 2 << 16};
    for (uint32_t i = 0; i < 3; i++)
        setRam32(LIST + 4 + 4 * i, packet[i]);
    call(0xa0, SEND_PACKETS, {LIST});
    EXPECT_EQ(vram(224, 20), 0x001f);
    EXPECT_EQ(vram(227, 21), 0x001f);
    EXPECT_EQ(vram(228, 21), 0);

    // GP1 0x03 turns the display off: status bit 23.
    call(0xa0, SEND_GPU, {0x03000001});
    EXPECT_EQ(call(0xa0, GET_STATUS), gpuReadStatus()); // as the status port reads
    EXPECT_NE(GPU_GP1 & 0x00800000, 0u);

    call(0xa0, SYS_A0_4C);
    EXPECT_EQ(psxHwRead32(0x1f8010a8), 0x401u);
}

TEST_F(HleLibraryGpu, HugeRectanglesStayBounded) {
    // 0xffff x 0xffff pixels from the last bytes of RAM: cut at what VRAM
    // holds, read as zeros past the end of RAM.
    call(0xa0, GPU_DW, {0, 0, 0xffff, 0xffff, 0x801ffffc});
    call(0xa0, MEM2VRAM, {0, 0, 0xffff, 0xffff, 0x801ffffc});
    call(0xa0, GPU_DW, {0, 0, 8, 8, 0x1f000000});
    call(0xa0, GPU_CWB, {0x801ffffc, 0x7fffffff});
}

} // namespace
