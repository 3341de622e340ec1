// The serial port at 0x1f801040: the byte exchange with the controllers and
// memory cards on its two ports, its registers, event and save blob.
#pragma once
#include <cstdint>
#include <zlib.h>

#include "core/mcd.h"
#include "core/pad.h"

extern uint16_t StatReg; // bit 0 tx ready, 1 reply waiting, 2 tx empty, 9 irq
extern uint16_t ModeReg;
extern uint16_t CtrlReg; // bit 1 port selected, bit 13 port 2
extern uint16_t BaudReg;

// The exchange in progress.
struct SioExchange {
    uint8_t buf[256]; // reply bytes
    int32_t bufcount; // index of the last reply byte
    int32_t parp;     // index of the byte the next read returns
    int32_t padst;    // controller: 0 idle, 1 after the start byte, 2 transferring
    int32_t mcdst;    // card: 0 idle, 1 command, 2/3 address, 4 first data, 5 transfer
    int32_t rdwr;     // card operation: 0 none, 1 read, 2 write
    uint8_t adrH, adrL;
};
extern SioExchange sio;

constexpr uint32_t SIO_FREEZE_SIZE = 4396;

// Byte written to / read from the data register.
void sioWrite8(uint8_t v);
uint8_t sioRead8();
// Write of the control register.
void sioWriteCtrl16(uint16_t v);
// The serial event: raises the serial-port interrupt.
void sioInterrupt();
// True while a memory-card exchange is in progress; the timing routine then
// raises the interrupt at every update.
inline bool sioCardBusy() {
    return sio.mcdst != 0;
}
// The port's state blob of SIO_FREEZE_SIZE bytes: sioSave fills it;
// sioCheck says whether one is sound (exchange states in range and
// 0 <= parp <= bufcount < 256, so no exchange leaves buf); sioLoad applies
// one, clamping the indices into buf whatever they are.
void sioSave(uint8_t *blob);
bool sioCheck(const uint8_t *blob);
void sioLoad(const uint8_t *blob);
// Saves (mode 1) or loads (mode 0) the blob through a state file; returns 0,
// or -1 when the file cannot be written or read.
int sioFreeze(gzFile f, int mode);
