// The CD-ROM controller. A command written to port 1 answers after a fixed
// delay through EVENT_CDR; a read delivers one sector per sector period
// through EVENT_CDREAD. Every response waits for the guest's acknowledge
// (7 on port 3 with index 1) before the next one is given. Sector data
// leaves through port 2 or DMA channel 3, and never from outside transfer.
#include "disc/cdrom.h"

#include "core/le.h"
#include "core/psxcounters.h"
#include "core/psxdma.h"
#include "core/psxhw.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "core/spu.h"
#include "disc/disc_boot.h"
#include "disc/disc_format.h"
#include "shell/config.h"

#include <algorithm>
#include <cstring>

CdromState cdr;
CdrStat cdrstat;
int iSoundMuted = 1;

namespace {

// Delays, in clock cycles.
constexpr uint32_t RESPONSE_DELAY = 0x800;
constexpr uint32_t PAUSE_DELAY = 0x40000;
// A sector read while the last response waits for its acknowledge is held
// and looked at again this often, so it follows the acknowledge closely.
constexpr uint32_t HELD_SECTOR_RETRY = 0x400;

// ctrl bits.
constexpr uint8_t CTRL_INDEX = 0x03, CTRL_BUSY = 0x80;
// driveStat bits.
constexpr uint8_t STAT_ERROR = 0x01, STAT_MOTOR = 0x02, STAT_LID = 0x10, STAT_READ = 0x20,
                  STAT_SEEK = 0x40, STAT_PLAY = 0x80;
// irqType values.
constexpr uint8_t IRQ_DATA = 1, IRQ_COMPLETE = 2, IRQ_ACK = 3, IRQ_ERROR = 5;
// irq codes beyond the command numbers: second responses and the read start.
constexpr uint8_t IRQ_NONE = 0xff, IRQ_READ_START = 0xfa;
// Subheader submode bits (transfer[6]).
constexpr uint8_t SUB_AUDIO = 0x04, SUB_EOF = 0x80;

uint8_t btoi(uint8_t b) {
    return static_cast<uint8_t>((b >> 4) * 10 + (b & 15));
}
uint8_t itob(uint32_t i) {
    return static_cast<uint8_t>((i / 10) << 4 | i % 10);
}

uint32_t sectorPeriod() {
    return (cdr.mode & 0x80) ? PsxCDClock / 2 : PsxCDClock;
}

bool indexOdd() {
    return cdr.ctrl & 1;
}

void readTrack() {
    for (int i = 0; i < 3; i++)
        cdr.prevTime[i] = itob(cdr.setSector[i]);
    cdr.readResult = static_cast<int32_t>(CDR_readTrack(cdr.setSector));
}

void stopReading() {
    if (cdr.reading) {
        cdr.reading = 0;
        psxEventCancel(EVENT_CDREAD);
    }
}

void stopActivity() {
    if (cdr.playing) {
        if (!Config.noCdAudio) CDR_stop();
        cdr.driveStat &= ~STAT_PLAY;
        cdr.playing = 0;
    }
    stopReading();
}

// Play from the set location, or from the start of the current track when
// none is set.
void play() {
    if (cdr.setSector[0] || cdr.setSector[1] || cdr.setSector[2]) {
        if (!Config.noCdAudio) CDR_play(cdr.setSector);
    } else if (CDR_getTN(cdr.tnBuf) != -1) {
        if (cdr.track > cdr.tnBuf[1]) cdr.track = cdr.tnBuf[1];
        if (CDR_getTD(static_cast<uint8_t>(cdr.track), cdr.tdBuf) != -1) {
            std::swap(cdr.tdBuf[0], cdr.tdBuf[2]); // minute, second, frame
            if (!Config.noCdAudio) CDR_play(cdr.tdBuf);
        }
    }
    cdr.playing = 1;
}

// A response of `count` bytes, the first the drive status, of the given type.
void answer(uint8_t type, uint8_t count = 1) {
    cdr.resultReady = 1;
    cdr.resultPos = 0;
    cdr.resultCount = count;
    cdr.result[0] = cdr.driveStat;
    cdr.irqType = type;
}

void answerBytes(uint8_t type, const char (&bytes)[9]) {
    answer(type, 8);
    std::memcpy(cdr.result, bytes, 8);
}

// A reader failure turns the response into an error.
void answerError() {
    answer(IRQ_ERROR);
    cdr.result[0] |= STAT_ERROR;
}

// Get status: the drive status, amended by the reader's lid and disc.
void answerStatus() {
    answer(IRQ_ACK);
    const bool lidWasOpen = cdrstat.Status & STAT_LID;
    if (CDR_getStatus(&cdrstat) == -1) return;
    if (cdrstat.Type == 0xff) cdr.irqType = IRQ_ERROR;
    if (cdrstat.Status & STAT_LID) {
        cdr.result[0] = (cdr.result[0] | 0x11) & ~STAT_MOTOR;
        cdr.irqType = IRQ_ERROR;
    } else if (lidWasOpen) {
        cdr.driveStat |= STAT_MOTOR;
        cdr.result[0] |= STAT_MOTOR;
        CheckCdrom(); // a disc was put in
    }
}

// Position: track 1, index 1, the time relative to the track (which starts
// at 00:02:00, so two seconds less, borrowing from the minute and never
// below 00:00), then the absolute time.
void answerPosition() {
    answer(IRQ_ACK, 8);
    const uint32_t seconds = btoi(cdr.prevTime[0]) * 60u + btoi(cdr.prevTime[1]);
    const uint32_t relative = seconds >= 2 ? seconds - 2 : 0;
    const uint8_t bytes[8] = {1,
                              1,
                              itob(relative / 60),
                              itob(relative % 60),
                              cdr.prevTime[2],
                              cdr.prevTime[0],
                              cdr.prevTime[1],
                              cdr.prevTime[2]};
    std::memcpy(cdr.result, bytes, 8);
}

// A second response comes eCycle after the first is acknowledged.
void secondResponse(uint8_t irq) {
    cdr.eCycle = RESPONSE_DELAY;
    cdr.irq = irq;
}

// Builds the response for irq; false when there is none (no interrupt).
bool respond(uint8_t irq) {
    switch (irq) {
    case 0x00: // sync
    case 0x02: // set location
    case 0x0b: // mute
    case 0x0c: // demute
    case 0x0d: // set filter
    case 0x0e: // set mode
        cdr.driveStat |= STAT_MOTOR;
        answer(IRQ_ACK);
        break;
    case 0x01: answerStatus(); break;
    case 0x03: // play
        answer(IRQ_ACK);
        cdr.result[0] = cdr.driveStat | STAT_MOTOR;
        cdr.driveStat |= STAT_PLAY | STAT_MOTOR;
        break;
    case 0x04: // forward
    case 0x05: // backward
    case 0x07: // standby
        cdr.driveStat |= STAT_MOTOR;
        answer(IRQ_COMPLETE);
        break;
    case 0x08: // stop
        cdr.driveStat &= ~STAT_MOTOR;
        answer(IRQ_COMPLETE);
        break;
    case 0x09: // pause, first response
        answer(IRQ_ACK);
        cdr.ctrl |= CTRL_BUSY;
        secondResponse(0x29);
        break;
    case 0x0a: // init, first response
        cdr.driveStat = STAT_MOTOR;
        answer(IRQ_ACK);
        secondResponse(0x2a);
        break;
    case 0x0f: { // get parameters
        cdr.driveStat |= STAT_MOTOR;
        answer(IRQ_ACK, 6);
        const uint8_t bytes[5] = {static_cast<uint8_t>(cdr.mode), static_cast<uint8_t>(cdr.file),
                                  static_cast<uint8_t>(cdr.channel), 0, 0};
        std::memcpy(cdr.result + 1, bytes, sizeof bytes);
        break;
    }
    case 0x10: // the last sector's header and subheader
        answer(IRQ_ACK, 8);
        std::memcpy(cdr.result, cdr.transfer, 8);
        break;
    case 0x11: answerPosition(); break;
    case 0x13: // track numbers
        cdr.driveStat |= STAT_MOTOR;
        if (CDR_getTN(cdr.tnBuf) == -1) {
            answerError();
            break;
        }
        answer(IRQ_ACK, 3);
        cdr.result[1] = itob(cdr.tnBuf[0]);
        cdr.result[2] = itob(cdr.tnBuf[1]);
        break;
    case 0x14: // track start
        cdr.driveStat |= STAT_MOTOR;
        cdr.tdTrack = btoi(cdr.param[0]);
        if (CDR_getTD(cdr.tdTrack, cdr.tdBuf) == -1) {
            answerError();
            break;
        }
        answer(IRQ_ACK, 4);
        cdr.result[1] = itob(cdr.tdBuf[2]);
        cdr.result[2] = itob(cdr.tdBuf[1]);
        cdr.result[3] = itob(cdr.tdBuf[0]);
        break;
    case 0x15: // seek (data)
    case 0x16: // seek (audio)
        cdr.driveStat |= STAT_MOTOR | STAT_SEEK;
        answer(IRQ_ACK);
        cdr.result[0] &= ~STAT_SEEK;
        if (irq == 0x15) cdr.seeked = 1;
        secondResponse(irq + 0x20);
        break;
    case 0x19: // test
        switch (cdr.param[0]) {
        case 0x20: {
            answer(IRQ_ACK, 4);
            const uint8_t version[4] = {0x94, 0x09, 0x19, 0xc0};
            std::memcpy(cdr.result, version, sizeof version);
            break;
        }
        case 0x22: answerBytes(IRQ_ACK, "for US/A"); break;
        case 0x23: answerBytes(IRQ_ACK, "CXD1782B"); break;
        case 0x24: answerBytes(IRQ_ACK, "CXD2516Q"); break;
        case 0x25: answerBytes(IRQ_ACK, "CXD1199B"); break;
        default: cdr.irqType = IRQ_ACK; break; // no response bytes
        }
        break;
    case 0x1a: // disc id
        answerBytes(IRQ_COMPLETE, "\x08\0\0\0SCEA");
        break;
    case 0x1c: // reset
        cdr.driveStat = STAT_MOTOR;
        answer(IRQ_ACK);
        break;
    case 0x1e: // table of contents, first response
        cdr.driveStat |= STAT_MOTOR;
        answer(IRQ_ACK);
        secondResponse(0x3e);
        break;
    case 0x29: // pause done
        cdr.driveStat = (cdr.driveStat & ~STAT_READ) | STAT_MOTOR;
        answer(IRQ_COMPLETE);
        break;
    case 0x2a: // init done
        cdr.initDone = 1;
        answer(IRQ_COMPLETE);
        break;
    case 0x35: // seek done
    case 0x36:
        cdr.driveStat = (cdr.driveStat | STAT_MOTOR) & ~STAT_SEEK;
        answer(IRQ_COMPLETE);
        break;
    case 0x3e: // table of contents done
        cdr.driveStat |= STAT_MOTOR;
        answer(IRQ_COMPLETE);
        break;
    case IRQ_READ_START:
        if (!cdr.reading) return false;
        cdr.driveStat |= STAT_MOTOR;
        answer(IRQ_ACK);
        if (!cdr.seeked) {
            cdr.seeked = 1;
            cdr.driveStat |= STAT_SEEK;
        }
        cdr.driveStat |= STAT_READ;
        readTrack();
        psxEventSchedule(EVENT_CDREAD, sectorPeriod());
        break;
    case IRQ_NONE: return false;
    default: cdr.irqType = IRQ_COMPLETE; break;
    }
    return true;
}

// Whether the sector in transfer goes to the XA decoder.
bool xaWanted() {
    return !iSoundMuted && cdr.audioOn == 1 && (cdr.mode & 0x40) && !Config.noXaAudio &&
           cdr.firstSector != -1 && (cdr.transfer[6] & SUB_AUDIO) && cdr.transfer[4] == cdr.file &&
           (!(cdr.mode & 0x08) || cdr.transfer[5] == cdr.channel);
}

void acknowledge() {
    cdr.irqType = 0;
    if (cdr.irq == IRQ_NONE) {
        cdr.irq = 0;
        return;
    }
    if (cdr.irq != 0) psxEventSchedule(EVENT_CDR, cdr.eCycle);
    // The drive reads on at its own pace: a sector already on its way keeps
    // its time.
    if (cdr.reading && !cdr.resultReady && !(psxRegs->interrupt & EVENT_CDREAD.bit))
        psxEventSchedule(EVENT_CDREAD, sectorPeriod());
}

// Guest RAM behind address a and the bytes from there to the end of RAM;
// null when a does not address RAM.
uint8_t *ramAt(uint32_t a, uint32_t &room) {
    const uint8_t *page = psxMemRLUT[a >> 16];
    if (page < psxM || page >= psxM + PSX_RAM_SIZE) return nullptr;
    const uint32_t offset = static_cast<uint32_t>(page - psxM) + (a & 0xffff);
    room = PSX_RAM_SIZE - offset;
    return psxM + offset;
}

} // namespace

uint8_t cdrRead0() {
    uint8_t v = cdr.ctrl;
    if (cdr.resultReady)
        v |= 0x20;
    else
        v &= ~0x20;
    if (cdr.dataReady) v |= 0x40;
    v |= 0x18;
    cdr.ctrl = v;
    return v;
}

void cdrWrite0(uint8_t v) {
    cdr.ctrl = (cdr.ctrl & ~CTRL_INDEX) | v;
    if (v == 0) {
        cdr.resultReady = 0;
        cdr.paramPos = 0;
        cdr.paramCount = 0;
    }
}

// Reads past the response (7 on port 2 readies it again) go on through the
// record and stop at its end, where they read as zeros.
uint8_t cdrRead1() {
    if (!cdr.resultReady) return 0;
    const uint8_t v = cdr.resultPos < sizeof cdr.result ? cdr.result[cdr.resultPos] : 0;
    if (cdr.resultPos < sizeof cdr.result) cdr.resultPos++;
    if (cdr.resultPos >= cdr.resultCount) cdr.resultReady = 0;
    return v;
}

// A command: its immediate action now, its response after a delay. An
// unacknowledged response keeps its type until the acknowledge, so the new
// response waits for it.
void cdrWrite1(uint8_t v) {
    cdr.dataReady = 0;
    cdr.cmd = v;
    if (indexOdd() || v >= 0x1f) return;

    uint8_t irq = v;
    uint32_t delay = RESPONSE_DELAY;
    switch (v) {
    case 0x12:
    case 0x17:
    case 0x18:
    case 0x1d: return; // not answered at all
    case 0x02:         // set location
        stopReading();
        for (int i = 0; i < 3; i++)
            cdr.setSector[i] = btoi(cdr.param[i]);
        cdr.setSector[3] = 0;
        cdr.seeked = 0;
        break;
    case 0x03: play(); break;
    case 0x04:
        if (cdr.track < 170) cdr.track++;
        break;
    case 0x05:
        if (cdr.track > 1) cdr.track--;
        break;
    case 0x06: // read
    case 0x1b: // read with XA
        stopReading();
        cdr.reading = v == 0x06 ? 1 : 2;
        cdr.firstSector = 1;
        cdr.transferArmed = 0xff;
        irq = IRQ_READ_START;
        break;
    case 0x07:
    case 0x08:
    case 0x0a:
    case 0x1c: stopActivity(); break;
    case 0x09:
        stopActivity();
        delay = PAUSE_DELAY;
        break;
    case 0x0b: cdr.audioOn = 0; break;
    case 0x0c: cdr.audioOn = 1; break;
    case 0x0d:
        cdr.file = cdr.param[0];
        cdr.channel = cdr.param[1];
        break;
    case 0x0e: cdr.mode = cdr.param[0]; break;
    default: break;
    }
    cdr.ctrl |= CTRL_BUSY;
    cdr.irq = irq;
    psxEventSchedule(EVENT_CDR, delay);
}

// Sector data; past the end of the sector buffer it reads as zeros.
uint8_t cdrRead2() {
    if (!cdr.transferArmed || cdr.transferPos >= CDR_SECTOR_SIZE) return 0;
    return cdr.transfer[cdr.transferPos++];
}

void cdrWrite2(uint8_t v) {
    if (indexOdd()) {
        if (v == 7) {
            cdr.ctrl &= ~CTRL_INDEX;
            cdr.resultReady = 1;
            cdr.paramPos = 0;
            cdr.paramCount = 0;
        } else {
            cdr.intEnable = v;
        }
    } else if (cdr.paramPos < sizeof cdr.param) {
        cdr.param[cdr.paramPos++] = v;
        cdr.paramCount++;
    }
}

uint8_t cdrRead3() {
    if (!cdr.irqType) return 0;
    return indexOdd() ? cdr.irqType | 0xe0 : 0xff;
}

void cdrWrite3(uint8_t v) {
    if (indexOdd()) {
        if (v == 7) acknowledge();
    } else if (v == 0x80 && cdr.transferArmed == 0) {
        // Whole sectors start at the header, data sectors at the user data.
        cdr.transferArmed = 1;
        cdr.transferPos = (cdr.mode & 0x20) ? 0 : 12;
    }
}

void cdrInterrupt() {
    if (cdr.irqType) { // the last response is not acknowledged yet
        psxEventSchedule(EVENT_CDR, RESPONSE_DELAY);
        return;
    }
    const uint8_t irq = cdr.irq;
    cdr.irq = IRQ_NONE;
    cdr.ctrl &= ~CTRL_BUSY;
    if (respond(irq) && cdr.irqType && cdr.intEnable != 0x18) psxIrqRaise(IRQ_CDROM);
}

void cdrReadInterrupt() {
    if (!cdr.reading) return;
    if (cdr.irqType) { // the sector waits for the acknowledge
        psxEventSchedule(EVENT_CDREAD, HELD_SECTOR_RETRY);
        return;
    }
    cdr.dataReady = 1;
    cdr.driveStat = (cdr.driveStat | STAT_READ | STAT_MOTOR) & ~STAT_SEEK;
    answer(IRQ_DATA);

    const uint8_t *sector = CDR_getBuffer();
    if (sector)
        std::memcpy(cdr.transfer, sector, CDR_SECTOR_FILLED);
    else
        std::memset(cdr.transfer, 0, CDR_SECTOR_FILLED);

    if (xaWanted()) {
        if (xa_decode_sector(&cdr.xa, cdr.transfer + 4, cdr.firstSector) == 0) {
            SPU_playADPCMchannel(&cdr.xa);
            cdr.firstSector = 0;
        } else {
            cdr.firstSector = -1;
        }
    }

    msfNext(cdr.setSector);
    cdr.transferArmed = 0;
    if ((cdr.transfer[6] & SUB_EOF) && (cdr.mode & 0x02)) {
        // Pause at the end of the file: the pause response follows this
        // sector's acknowledge, and the read is over.
        secondResponse(0x09);
        cdr.reading = 0;
    } else {
        readTrack();
        psxEventSchedule(EVENT_CDREAD, sectorPeriod());
    }
    psxIrqRaise(IRQ_CDROM);
}

// Copies sector data from the read position to RAM; what lies past the end
// of the sector buffer arrives as zeros, and RAM ends the copy.
void psxDma3(uint32_t madr, uint32_t bcr, uint32_t chcr) {
    if ((chcr == 0x11000000 || chcr == 0x11400100) && cdr.transferArmed) {
        const uint32_t size = (bcr & 0xffff) * 4;
        uint32_t room;
        if (uint8_t *ram = ramAt(madr & ~3u, room)) {
            const uint32_t n = std::min(size, room);
            const uint32_t data = std::min<uint32_t>(n, CDR_SECTOR_SIZE - cdr.transferPos);
            std::memcpy(ram, cdr.transfer + cdr.transferPos, data);
            std::memset(ram + data, 0, n - data);
            if (psxCpu && psxCpu->Clear) psxCpu->Clear(madr & ~3u, n / 4);
        }
        cdr.transferPos = std::min<uint32_t>(cdr.transferPos + size, CDR_SECTOR_SIZE);
    }
    psxDmaComplete(3);
}

void cdrReset() {
    std::memset(&cdr, 0, sizeof cdr);
    cdr.track = 1;
    cdr.file = 1;
    cdr.channel = 1;
}

namespace {

// The blob's byte layout, walked once for saving and once for loading.
// Offsets not named here are unused and saved as zero.
template <typename Field> void cdrLayout(Field &&f) {
    f(0, cdr.dataReady);
    f(2, cdr.intEnable);
    f(4, cdr.ctrl);
    f(5, cdr.irqType);
    f(6, cdr.driveStat);
    f(7, cdr.transfer);
    // 2360-2363 held a host pointer: always zero, so that both hosts save the
    // same bytes. The read position follows the record as an offset.
    f(2364, cdr.prevTime);
    f(2368, cdr.param);
    f(2376, cdr.result);
    f(2384, cdr.paramCount);
    f(2385, cdr.paramPos);
    f(2386, cdr.resultCount);
    f(2387, cdr.resultPos);
    f(2388, cdr.resultReady);
    f(2389, cdr.cmd);
    f(2390, cdr.transferArmed);
    f(2392, cdr.reading);
    f(2396, cdr.tnBuf);
    f(2404, cdr.tdBuf);
    f(2408, cdr.setSector);
    f(2416, cdr.tdTrack);
    f(2420, cdr.playing);
    f(2424, cdr.track);
    f(2428, cdr.mode);
    f(2432, cdr.file);
    f(2436, cdr.channel);
    f(2440, cdr.audioOn);
    f(2448, cdr.readResult);
    f(2452, cdr.firstSector);
    f(2456, cdr.xa.sampleRate);
    f(2460, cdr.xa.bitsPerSample);
    f(2464, cdr.xa.isStereo);
    f(2468, cdr.xa.sampleCount);
    f(2472, cdr.xa.leftHistory);
    f(2480, cdr.xa.rightHistory);
    f(2488, cdr.xa.samples);
    f(35256, cdr.initDone);
    f(35260, cdr.irq);
    f(35264, cdr.eCycle);
    f(35268, cdr.seeked);
}
static_assert(2488 + sizeof(xa_decode_t::samples) == 35256);

struct SaveField {
    uint8_t *blob;
    void operator()(size_t at, uint8_t &v) const { blob[at] = v; }
    void operator()(size_t at, uint32_t &v) const { le_store32(blob + at, v); }
    void operator()(size_t at, int32_t &v) const {
        le_store32(blob + at, static_cast<uint32_t>(v));
    }
    void operator()(size_t at, int16_t &v) const {
        le_store16(blob + at, static_cast<uint16_t>(v));
    }
    template <typename T, size_t N> void operator()(size_t at, T (&a)[N]) const {
        for (size_t i = 0; i < N; i++)
            (*this)(at + i * sizeof(T), a[i]);
    }
};

struct LoadField {
    const uint8_t *blob;
    void operator()(size_t at, uint8_t &v) const { v = blob[at]; }
    void operator()(size_t at, uint32_t &v) const { v = le_load32(blob + at); }
    void operator()(size_t at, int32_t &v) const { v = static_cast<int32_t>(le_load32(blob + at)); }
    void operator()(size_t at, int16_t &v) const { v = static_cast<int16_t>(le_load16(blob + at)); }
    template <typename T, size_t N> void operator()(size_t at, T (&a)[N]) const {
        for (size_t i = 0; i < N; i++)
            (*this)(at + i * sizeof(T), a[i]);
    }
};

} // namespace

void cdrSave(uint8_t *blob) {
    std::memset(blob, 0, CDR_FREEZE_BLOB);
    cdrLayout(SaveField{blob});
    le_store32(blob + CDR_FREEZE_SIZE, cdr.transferPos);
}

bool cdrCheck(const uint8_t *blob) {
    if (le_load32(blob + CDR_FREEZE_SIZE) > CDR_SECTOR_SIZE) return false;
    for (size_t at : {2384, 2385, 2386, 2387}) // parameter and response counts and positions
        if (blob[at] > 8) return false;
    return true;
}

void cdrLoad(const uint8_t *blob) {
    cdrLayout(LoadField{blob});
    // Positions index the controller's own buffers, whatever the file says.
    cdr.transferPos = std::min<uint32_t>(le_load32(blob + CDR_FREEZE_SIZE), CDR_SECTOR_SIZE);
    for (uint8_t *i : {&cdr.paramCount, &cdr.paramPos, &cdr.resultCount, &cdr.resultPos})
        *i = std::min<uint8_t>(*i, 8);
}

int cdrFreeze(gzFile f, int mode) {
    static uint8_t blob[CDR_FREEZE_BLOB];
    if (mode == 1) {
        cdrSave(blob);
        return gzwrite(f, blob, CDR_FREEZE_BLOB) == static_cast<int>(CDR_FREEZE_BLOB) ? 0 : -1;
    }
    if (mode != 0) return 0;
    if (gzread(f, blob, CDR_FREEZE_BLOB) != static_cast<int>(CDR_FREEZE_BLOB)) return -1;
    cdrLoad(blob);
    return 0;
}
