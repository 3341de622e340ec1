// The CD-ROM controller: four byte-wide ports with a command, parameter and
// response protocol, responses and sectors delivered by two events, DMA
// channel 3 for sector data, and the controller's save blob.
#pragma once
#include <cstddef>
#include <cstdint>
#include <zlib.h>

#include "disc/cdr.h"

// The XA-ADPCM decoder's record, kept inside the controller's state.
struct xa_decode_t {
    int32_t sampleRate;    // 37800 or 18900; 0 after an invalid rate code
    int32_t bitsPerSample; // 4, 8 or 0
    int32_t isStereo;
    int32_t sampleCount; // samples a channel: 4032 mono, 2016 stereo; half with 8 bits
    int32_t leftHistory[2];
    int32_t rightHistory[2];
    int16_t samples[16384];
};

// Decodes the XA audio sector whose subheader is at sector (2312 bytes are
// read) into xa; 0 when decoded, -1 when nothing was (a bad rate code).
// firstSector non-zero starts a stream: its format is taken from this
// sector and the histories are cleared.
int xa_decode_sector(xa_decode_t *xa, const uint8_t *sector, int firstSector);

constexpr size_t CDR_SECTOR_SIZE = 2352;   // the transfer buffer
constexpr size_t CDR_SECTOR_FILLED = 2340; // bytes of a sector from its header on

struct CdromState {
    uint8_t dataReady; // a sector has been delivered; cleared by every command write
    uint8_t intEnable; // port 2 with index 1; 0x18 keeps command responses from interrupting
    uint8_t ctrl;      // bits 0-1 port index, 0x80 busy; 0x08-0x40 status bits of port 0
    uint8_t irqType; // response waiting for its acknowledge: 0, 1 data, 2 complete, 3 ack, 5 error
    uint8_t driveStat; // 0x01 error, 0x02 motor, 0x10 lid, 0x20 reading, 0x40 seeking, 0x80 playing
    uint8_t transfer[CDR_SECTOR_SIZE]; // the current sector from its header on
    uint32_t transferPos;              // read position in transfer, 0 ... CDR_SECTOR_SIZE
    uint8_t prevTime[4];               // BCD time of the sector last asked of the reader
    uint8_t param[8];
    uint8_t result[8];
    uint8_t paramCount, paramPos;
    uint8_t resultCount, resultPos, resultReady;
    uint8_t cmd;           // last command byte written
    uint8_t transferArmed; // 0xff no sector since the read began, 0 one waits, 1 armed
    int32_t reading;       // 0, 1 data read, 2 read that passes XA sectors too
    uint8_t tnBuf[8];      // first and last track
    uint8_t tdBuf[4];      // a track's start: frame, second, minute
    uint8_t setSector[4];  // target: minute, second, frame (binary), 0
    uint8_t tdTrack;
    int32_t playing;
    int32_t track;
    int32_t mode; // 0x80 double speed, 0x40 XA, 0x20 whole sectors, 0x08 XA filter, 0x02 auto-pause
    int32_t file; // XA filter
    int32_t channel; // XA filter
    int32_t audioOn;
    int32_t readResult;
    int32_t firstSector; // 1 read started, 0 XA stream decoding, -1 XA stream refused
    xa_decode_t xa;
    int32_t initDone;
    uint8_t irq;     // response the next command event produces; 0xff none
    uint32_t eCycle; // delay of a second response, counted from its acknowledge
    int32_t seeked;
};

extern CdromState cdr;
extern CdrStat cdrstat; // the reader's last status

// The sound switch of the menu (1 at start-up): XA audio is decoded only
// while it is 0.
extern int iSoundMuted;

// Ports 0-3 at 0x1f801800-0x1f801803.
uint8_t cdrRead0();
uint8_t cdrRead1();
uint8_t cdrRead2();
uint8_t cdrRead3();
void cdrWrite0(uint8_t v);
void cdrWrite1(uint8_t v);
void cdrWrite2(uint8_t v);
void cdrWrite3(uint8_t v);

// DMA channel 3: sector data to RAM.
void psxDma3(uint32_t madr, uint32_t bcr, uint32_t chcr);

// Event handlers: command responses and sector delivery.
void cdrInterrupt();
void cdrReadInterrupt();

void cdrReset();

// The save blob: the record in its fixed byte layout (CDR_FREEZE_SIZE bytes,
// little-endian), then the read position in transfer as a 32-bit offset.
constexpr size_t CDR_FREEZE_SIZE = 39356;
constexpr size_t CDR_FREEZE_BLOB = CDR_FREEZE_SIZE + 4;
// cdrCheck says whether a blob is sound: the read position inside the
// sector buffer, parameter and response counts and positions inside theirs.
// cdrLoad applies one, clamping those values whatever they are.
void cdrSave(uint8_t *blob);
bool cdrCheck(const uint8_t *blob);
void cdrLoad(const uint8_t *blob);
// Saves (mode 1) or loads (mode 0) the blob through a state file; returns 0,
// or -1 when the file cannot be written or read (the state is then kept).
int cdrFreeze(gzFile f, int mode);
