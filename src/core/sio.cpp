// The serial port: one reply byte for every byte the guest writes, from the
// pad on port 1, nothing on port 2, or the memory card of the selected port.
// Each byte but the last of an exchange is acknowledged by the serial-port
// interrupt a little later.
#include "core/sio.h"

#include "core/le.h"
#include "core/psxcounters.h"
#include "shell/config.h"

#include <cstring>

uint16_t StatReg = 0x0005;
uint16_t ModeReg;
uint16_t CtrlReg;
uint16_t BaudReg;
SioExchange sio;

namespace {

constexpr uint16_t STAT_RX_READY = 0x0002; // a reply byte is waiting
constexpr uint16_t STAT_IRQ = 0x0200;
constexpr uint16_t STAT_RESET = 0x0005; // transmit ready and empty
constexpr uint16_t CTRL_ACK = 0x0010;
constexpr uint16_t CTRL_RESET = 0x0040;

constexpr uint8_t MCD_END_GOOD = 0x47;
constexpr uint8_t MCD_END_BAD_SECTOR = 0xff;

// One byte's exchange: eight bits at the 250 kHz the pads and cards are
// driven at (a baud reload of 0x88 clock cycles per bit).
constexpr uint32_t BYTE_CYCLES = 8 * 0x88;

// Schedules the acknowledge of the byte just written.
void scheduleSio() {
    if (!Config.sioIrqAlways) psxEventSchedule(EVENT_SIO, BYTE_CYCLES);
}

// The port the control register selects: 1, 2, or 0 for none.
int selectedPort() {
    switch (CtrlReg & 0x2002) {
    case 0x0002: return 1;
    case 0x2002: return 2;
    default: return 0;
    }
}

uint8_t *selectedCard() {
    switch (selectedPort()) {
    case 1: return Mcd1Data;
    case 2: return Mcd2Data;
    default: return nullptr;
    }
}

uint32_t sector() {
    return static_cast<uint32_t>(sio.adrH) << 8 | sio.adrL;
}

// The card and sector the exchange addresses, or null when no card is
// selected or the sector lies beyond the card.
uint8_t *addressedSector() {
    uint8_t *card = selectedCard();
    if (!card || sector() >= MCD_SECTORS) return nullptr;
    return card + sector() * MCD_SECTOR_SIZE;
}

uint8_t startPoll() {
    switch (selectedPort()) {
    case 1: return PAD1_startPoll(1);
    case 2: return PAD2_startPoll(2);
    default: return sio.buf[0];
    }
}

uint8_t poll(uint8_t v, uint8_t old) {
    switch (selectedPort()) {
    case 1: return PAD1_poll(v);
    case 2: return PAD2_poll(v);
    default: return old;
    }
}

// Fills the reply to the first data byte of a card read or write.
void cardTransferStart(uint8_t v) {
    uint8_t *buf = sio.buf;
    const uint8_t *data = addressedSector();
    if (sio.rdwr == 1) {
        buf[0] = 0x5c;
        buf[1] = 0x5d;
        buf[2] = sio.adrH;
        buf[3] = sio.adrL;
        if (data)
            std::memcpy(buf + 4, data, MCD_SECTOR_SIZE);
        else
            std::memset(buf + 4, 0, MCD_SECTOR_SIZE);
        uint8_t sum = sio.adrH ^ sio.adrL;
        for (uint32_t i = 0; i < MCD_SECTOR_SIZE; i++)
            sum ^= buf[4 + i];
        buf[132] = sum;
        buf[133] = data ? MCD_END_GOOD : MCD_END_BAD_SECTOR;
        sio.bufcount = 133;
    } else {
        buf[0] = sio.adrL;
        buf[1] = v;
        buf[129] = 0x5c;
        buf[130] = 0x5d;
        buf[131] = data ? MCD_END_GOOD : MCD_END_BAD_SECTOR;
        sio.bufcount = 131;
    }
}

// The last reply byte of a card write has been read: store the sector and
// write it to the card's file.
void cardWriteDone() {
    uint8_t *data = addressedSector();
    if (!data) return;
    std::memcpy(data, sio.buf + 1, MCD_SECTOR_SIZE);
    const bool port1 = selectedPort() == 1;
    SaveMcd(port1 ? Config.mcd1Path : Config.mcd2Path, port1 ? Mcd1Data : Mcd2Data,
            sector() * MCD_SECTOR_SIZE, MCD_SECTOR_SIZE);
}

// Moves to the next reply byte of a card exchange; bytes past the last one
// keep answering with it.
void cardNextByte() {
    if (sio.parp < sio.bufcount) sio.parp++;
}

void padWrite(uint8_t v) {
    if (sio.padst == 1) {
        scheduleSio();
        if (!(v & 0x40)) { // not a controller command
            sio.padst = 0;
            return;
        }
        sio.padst = 2;
        sio.parp = 1;
        sio.buf[1] = poll(v, sio.buf[1]);
        const uint8_t id = sio.buf[1];
        sio.bufcount = (id & 0x0f) == 0 ? 34 : ((id & 0x0f) + 1) * 2;
        if (id == 0x41 && v == 0x43) sio.buf[1] = 0x43;
        if (id == 0x41 && v == 0x45) sio.buf[1] = 0xf3;
        return;
    }
    // padst 2: the controller's data bytes. The last one is not acknowledged.
    if (sio.parp >= sio.bufcount) { // only after a state load with odd indices
        sio.padst = 0;
        return;
    }
    sio.parp++;
    sio.buf[sio.parp] = poll(v, sio.buf[sio.parp]);
    if (sio.parp == sio.bufcount) {
        sio.padst = 0;
        return;
    }
    scheduleSio();
}

void cardWrite(uint8_t v) {
    switch (sio.mcdst) {
    case 0:
        if (v == 0x01) { // controller start
            StatReg |= STAT_RX_READY;
            sio.buf[0] = startPoll();
            sio.bufcount = 2;
            sio.padst = 1;
            sio.parp = 0;
            scheduleSio();
        } else if (v == 0x81) { // memory card start
            sio.buf[0] = 0x00;
            sio.buf[1] = 0x00;
            sio.buf[2] = 0x5a;
            sio.buf[3] = 0x5d;
            sio.bufcount = 3;
            StatReg |= STAT_RX_READY;
            sio.mcdst = 1;
            sio.parp = 0;
            sio.rdwr = 0;
            scheduleSio();
        }
        return;
    case 1:
        scheduleSio();
        if (sio.rdwr) {
            cardNextByte();
            return;
        }
        sio.parp = 1;
        if (v == 'R')
            sio.rdwr = 1;
        else if (v == 'W')
            sio.rdwr = 2;
        else
            sio.mcdst = 0;
        return;
    case 2:
        scheduleSio();
        sio.adrH = v;
        sio.buf[0] = 0;
        sio.bufcount = 1;
        sio.parp = 0;
        sio.mcdst = 3;
        return;
    case 3:
        scheduleSio();
        sio.buf[0] = sio.adrH;
        sio.adrL = v;
        sio.bufcount = 1;
        sio.parp = 0;
        sio.mcdst = 4;
        return;
    case 4:
        scheduleSio();
        sio.parp = 0;
        sio.mcdst = 5;
        cardTransferStart(v);
        return;
    case 5:
        cardNextByte();
        // Data bytes 2-128 of a write; the checksum the guest sends after
        // them is neither stored nor compared.
        if (sio.rdwr == 2 && sio.parp < 128) sio.buf[sio.parp + 1] = v;
        scheduleSio();
        return;
    default: return;
    }
}

} // namespace

void sioWrite8(uint8_t v) {
    if (sio.padst == 1 || sio.padst == 2)
        padWrite(v);
    else
        cardWrite(v);
}

uint8_t sioRead8() {
    if (!(StatReg & STAT_RX_READY)) return 0;
    const uint8_t ret = sio.buf[sio.parp];
    if (sio.parp == sio.bufcount) { // the last reply byte: the exchange ends
        StatReg &= ~STAT_RX_READY;
        if (sio.mcdst == 5) {
            sio.mcdst = 0;
            if (sio.rdwr == 2) cardWriteDone();
        }
        if (sio.padst == 2) sio.padst = 0;
        if (sio.mcdst == 1) { // the card's four-byte header has been read
            sio.mcdst = 2;
            StatReg |= STAT_RX_READY;
        }
    }
    return ret;
}

void sioWriteCtrl16(uint16_t v) {
    CtrlReg = v & ~CTRL_ACK;
    if (v & CTRL_ACK) StatReg &= ~STAT_IRQ;
    if ((v & CTRL_RESET) || CtrlReg == 0) {
        sio.padst = 0;
        sio.mcdst = 0;
        sio.parp = 0;
        StatReg = STAT_RESET;
        psxEventCancel(EVENT_SIO);
    }
}

void sioInterrupt() {
    StatReg |= STAT_IRQ;
    psxIrqRaise(IRQ_SIO);
}

namespace {

// The save blob: the reply buffer, eleven 32-bit fields, 4096 reserved zeros.
constexpr size_t FREEZE_FIELDS = 256;
constexpr size_t FREEZE_RESERVED = FREEZE_FIELDS + 11 * 4;
static_assert(FREEZE_RESERVED + 4096 == SIO_FREEZE_SIZE);
enum : size_t {
    F_STAT,
    F_MODE,
    F_CTRL,
    F_BAUD,
    F_BUFCOUNT,
    F_PARP,
    F_MCDST,
    F_RDWR,
    F_ADRH,
    F_ADRL,
    F_PADST
};

uint32_t field(const uint8_t *blob, size_t n) {
    return le_load32(blob + FREEZE_FIELDS + 4 * n);
}

int32_t clampIndex(uint32_t v, int32_t max) {
    return v > static_cast<uint32_t>(max) ? max : static_cast<int32_t>(v);
}

} // namespace

void sioSave(uint8_t *blob) {
    std::memset(blob, 0, SIO_FREEZE_SIZE);
    std::memcpy(blob, sio.buf, sizeof sio.buf);
    const uint32_t fields[11] = {
        StatReg,
        ModeReg,
        CtrlReg,
        BaudReg,
        static_cast<uint32_t>(sio.bufcount),
        static_cast<uint32_t>(sio.parp),
        static_cast<uint32_t>(sio.mcdst),
        static_cast<uint32_t>(sio.rdwr),
        sio.adrH,
        sio.adrL,
        static_cast<uint32_t>(sio.padst),
    };
    for (size_t i = 0; i < 11; i++)
        le_store32(blob + FREEZE_FIELDS + 4 * i, fields[i]);
}

bool sioCheck(const uint8_t *blob) {
    // Every state the exchange can be in reads and writes buf at parp or
    // parp + 1 only while parp < bufcount, or at fixed places below 134.
    const uint32_t bufcount = field(blob, F_BUFCOUNT), parp = field(blob, F_PARP);
    return bufcount < sizeof sio.buf && parp <= bufcount && field(blob, F_MCDST) <= 5 &&
           field(blob, F_RDWR) <= 2 && field(blob, F_PADST) <= 2;
}

void sioLoad(const uint8_t *blob) {
    std::memcpy(sio.buf, blob, sizeof sio.buf);
    StatReg = static_cast<uint16_t>(field(blob, F_STAT));
    ModeReg = static_cast<uint16_t>(field(blob, F_MODE));
    CtrlReg = static_cast<uint16_t>(field(blob, F_CTRL));
    BaudReg = static_cast<uint16_t>(field(blob, F_BAUD));
    // The indices address the reply buffer: keep 0 <= parp <= bufcount < 256
    // whatever the blob says.
    sio.bufcount = clampIndex(field(blob, F_BUFCOUNT), sizeof sio.buf - 1);
    sio.parp = clampIndex(field(blob, F_PARP), sio.bufcount);
    sio.mcdst = static_cast<int32_t>(field(blob, F_MCDST));
    sio.rdwr = static_cast<int32_t>(field(blob, F_RDWR));
    sio.adrH = static_cast<uint8_t>(field(blob, F_ADRH));
    sio.adrL = static_cast<uint8_t>(field(blob, F_ADRL));
    sio.padst = static_cast<int32_t>(field(blob, F_PADST));
}

int sioFreeze(gzFile f, int mode) {
    uint8_t blob[SIO_FREEZE_SIZE];
    if (mode == 1) {
        sioSave(blob);
        return gzwrite(f, blob, SIO_FREEZE_SIZE) == static_cast<int>(SIO_FREEZE_SIZE) ? 0 : -1;
    }
    if (mode != 0) return 0;
    if (gzread(f, blob, SIO_FREEZE_SIZE) != static_cast<int>(SIO_FREEZE_SIZE)) return -1;
    sioLoad(blob);
    return 0;
}
