// Port 1: a standard digital pad whose buttons are keystate. Port 2: no
// controller, so every byte after the start byte reads 0xff.
#include "core/pad.h"

uint32_t keystate = 0xffff; // nothing held until the input mapping says otherwise

namespace {

// Reply of the pad for the current exchange: 0x00, id 0x41, 0x5a, then the
// two button bytes.
struct PadReply {
    uint8_t bytes[5];
    int32_t next; // index of the byte the next poll returns
    int32_t last; // index of the last byte
};

PadReply pad1 = {{}, 5, 4};

} // namespace

long PAD1_init(long) {
    keystate = 0xffff;
    return 0;
}
long PAD2_init(long) {
    return 0;
}
long PAD1_open() {
    return 0;
}
long PAD2_open() {
    return 0;
}
long PAD1_close() {
    return 0;
}
long PAD2_close() {
    return 0;
}
long PAD1_shutdown() {
    return 0;
}
long PAD2_shutdown() {
    return 0;
}

long PAD1_readPort1(PadDataS *pad) {
    pad->controllerType = PSE_PAD_TYPE_STANDARD;
    pad->buttonStatus = static_cast<uint16_t>(keystate);
    return 0;
}

long PAD2_readPort2(PadDataS *) {
    return -1;
}

uint8_t PAD1_startPoll(int) {
    PadDataS pad;
    PAD1_readPort1(&pad);
    pad1.bytes[0] = 0x00;
    pad1.bytes[1] = 0x41; // digital pad, two data halfwords follow
    pad1.bytes[2] = 0x5a;
    pad1.bytes[3] = static_cast<uint8_t>(pad.buttonStatus);
    pad1.bytes[4] = static_cast<uint8_t>(pad.buttonStatus >> 8);
    pad1.last = 4;
    pad1.next = 1;
    return pad1.bytes[0];
}

uint8_t PAD1_poll(uint8_t) {
    if (pad1.next > pad1.last) return 0xff;
    return pad1.bytes[pad1.next++];
}

uint8_t PAD2_startPoll(int) {
    return 0x00;
}

uint8_t PAD2_poll(uint8_t) {
    return 0xff;
}
