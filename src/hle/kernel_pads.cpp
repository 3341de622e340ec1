// Pad set-up calls and the polling that fills their buffers at each
// interrupt: PAD_init's word and InitPAD's two buffers, kept as guest
// addresses (0 = none).
#include "core/pad.h"
#include "core/psxhw.h"
#include "hle/hle.h"
#include "hle/kernel.h"
#include "hle/psxbios.h"

HlePadBuffers hlePads;

namespace {

constexpr uint8_t PAD_READ = 0x42;
constexpr uint8_t PAD_NEGCON = 0x23;
constexpr uint8_t PAD_NONE = 0xff; // what an empty port answers
constexpr uint32_t PAD_DATA_MAX = 32;

struct PadPort {
    uint8_t (*start)(int);
    uint8_t (*poll)(uint8_t);
    int port;
};
constexpr PadPort ports[2] = {{PAD1_startPoll, PAD1_poll, 1}, {PAD2_startPoll, PAD2_poll, 2}};

// A port's buttons as PAD_init's word holds them: the first button byte in
// bits 8-15, the second in bits 0-7. A negCon's analog I and II count as
// pressed (bits 6 and 7 clear) from 0x21 on.
uint32_t pollButtons(const PadPort &p) {
    p.start(p.port);
    const uint8_t id = p.poll(PAD_READ);
    p.poll(0);
    const uint32_t high = p.poll(0);
    uint32_t word = high << 8 | p.poll(0);
    if (id == PAD_NEGCON) {
        p.poll(0);
        if (p.poll(0) >= 0x21) word &= ~0x40u;
        if (p.poll(0) >= 0x21) word &= ~0x80u;
    }
    return word;
}

// InitPAD's buffer format: byte 0 = 0, byte 1 = the id, then the
// controller's data, 2 * (id & 0xf) bytes (32 for 0). An empty port gets
// byte 0 = 0xff and nothing else.
void pollBuffer(const PadPort &p, uint32_t buf) {
    p.start(p.port);
    const uint8_t id = p.poll(PAD_READ);
    if (id == PAD_NONE) {
        hleWrite8(buf, 0xff);
        return;
    }
    uint8_t data[2 + PAD_DATA_MAX] = {0, id};
    p.poll(0);
    const uint32_t n = (id & 0xf) ? 2u * (id & 0xf) : PAD_DATA_MAX;
    for (uint32_t i = 0; i < n; i++)
        data[2 + i] = p.poll(0);
    hleCopyTo(buf, data, 2 + n);
}

// The pads are polled at interrupts: the vertical blank must be enabled and
// interrupts on.
void enablePadInterrupts() {
    psxHwWrite16(HW_IMASK, static_cast<uint16_t>(psxHwRead16(HW_IMASK) | IRQ_VBLANK));
    psxRegs->cp0[CP0_STATUS] |= 0x401;
}

// a0 buffer 1, a1 its length, a2 buffer 2, a3 its length; returns 1.
void psxBios_InitPAD() {
    hlePads.buf1 = hleReg(R_A0);
    hlePads.buf2 = hleReg(R_A2);
    hleReg(R_V0) = 1;
    hleReturn();
}

void psxBios_StartPAD() {
    enablePadInterrupts();
    hleReturn();
}

void psxBios_StopPAD() {
    hlePads.buf1 = hlePads.buf2 = 0;
    hleReturn();
}

// a0 type, a1 the word that receives both ports' buttons.
void psxBios_PAD_init() {
    enablePadInterrupts();
    hleWrite32(hleReg(R_A1), 0xffffffff);
    hlePads.buf = hleReg(R_A1);
    hleReturn();
}

void psxBios_PAD_dr() {
    hleReg(R_V0) = 0xffffffff;
    hleReturn();
}

void psxBios_ChangeClearPad() {
    hleReturn();
}

} // namespace

void hlePadsPoll() {
    if (const uint32_t buf = hlePads.buf) {
        uint32_t word = pollButtons(ports[0]);
        hleWrite32(buf, word);
        word |= pollButtons(ports[1]) << 16;
        hleWrite32(buf, word);
    }
    if (hlePads.buf1) pollBuffer(ports[0], hlePads.buf1);
    if (hlePads.buf2) pollBuffer(ports[1], hlePads.buf2);
}

void hlePadsInstall() {
    biosB0[0x12] = psxBios_InitPAD;
    biosB0[0x13] = psxBios_StartPAD;
    biosB0[0x14] = psxBios_StopPAD;
    biosB0[0x15] = psxBios_PAD_init;
    biosB0[0x16] = psxBios_PAD_dr;
    biosB0[0x5b] = psxBios_ChangeClearPad;
}
