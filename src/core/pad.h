// The controllers behind the serial port, in the plug-in style of the other
// devices: a standard digital pad on port 1 that reports keystate, nothing
// on port 2.
#pragma once
#include <cstdint>

// The pad word of port 1: active-low buttons in bits 0-15 (0 = pressed),
// written once per frame by the input mapping. Bits: 0 Select, 3 Start,
// 4 Up, 5 Right, 6 Down, 7 Left, 8 L2, 9 R2, 10 L1, 11 R1, 12 Triangle,
// 13 Circle, 14 Cross, 15 Square.
extern uint32_t keystate;

constexpr uint8_t PSE_PAD_TYPE_STANDARD = 4;

struct PadDataS {
    uint8_t controllerType; // 4 = standard digital pad
    uint16_t buttonStatus;  // 1 = released
};

long PAD1_init(long port);
long PAD2_init(long port);
long PAD1_open();
long PAD2_open();
long PAD1_close();
long PAD2_close();
long PAD1_shutdown();
long PAD2_shutdown();

// Starts an exchange and returns its first reply byte.
uint8_t PAD1_startPoll(int port);
uint8_t PAD2_startPoll(int port);
// Returns the next reply byte (0xff past the end); v is the byte the guest
// sent.
uint8_t PAD1_poll(uint8_t v);
uint8_t PAD2_poll(uint8_t v);

// 0 with the pad filled in; -1 when the port has no controller.
long PAD1_readPort1(PadDataS *pad);
long PAD2_readPort2(PadDataS *pad);
