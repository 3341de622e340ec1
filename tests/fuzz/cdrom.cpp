// The CD-ROM controller through its four ports, DMA channel 3 and its events,
// on a disc that is partly random. The input is two bytes giving the length
// of an operation stream, the stream, and then raw sectors appended to a
// fixed image of data, end-of-file and XA audio sectors made once per
// process (the random sectors follow it on the disc).
//
// Operations (low nibble of the first byte; the high nibble is its argument):
//   0 port write      port arg&3, value
//   1 port reads      port arg&3, count-1
//   2 command         command byte, then arg&7 parameter bytes
//   3 set location    sector number (a few before the first stored sector)
//   4 acknowledge     5 arm the data FIFO      6 read the whole response
//   7 DMA 3           address (4 bytes), words (2), control: arg&3 picks one
//                     of three values or 4 more bytes
//   8 time            16-bit count << (arg&3) cycles (up to about a sector)
//   9 time            up to the next controller event
//   a save blob       saved, checked, loaded back: the same blob again
//   b damaged blob    saved, then arg&7 bytes patched (offset 2, value 1),
//                     loaded (a and b: the first of a run only)
//   c disc            arg&1: open the image again, else take it out
//   d start a read    mode, sector: set mode, set location and read (arg&1
//                     reads with XA) written back to back
//   e XA switches     arg bit 0 sound muted, bit 1 XA audio off
//   f port 2 reads    (count+1) * 4 reads of the data FIFO
//
// Invariants: host memory intact, the ROM image and zero page unchanged,
// every DMA writes exactly its destination (the sector data from the read
// position, zeros past the sector buffer, cut at the end of RAM) and no
// other byte of RAM, positions and counts inside their buffers, at most 8
// bytes per response, port 3 showing only a response type, the sector
// buffer holding zeros or exactly the whole disc sector its header names
// (every sector carries its own time; not after a patched blob), and a
// saved blob that passes the check of state files and loads back
// unchanged.
#include "core/psxcounters.h"
#include "core/psxhw.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "disc/cdr.h"
#include "disc/cdrom.h"
#include "disc/disc_format.h"
#include "shell/config.h"
#include "support/fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FIXED_SECTORS = 16;
constexpr size_t MAX_RANDOM_SECTORS = 3;
constexpr uint32_t BEFORE_DISC = 8; // set-location sector numbers below the first stored one
constexpr uint32_t MAX_STEP = 0x40000;
constexpr uint32_t MAX_BLOBS = 1; // saving and loading are slow: once a run

std::vector<uint8_t> fixedImage;
std::vector<uint8_t> image;
std::vector<uint8_t> ramShadow; // RAM as it must be: only DMA changes it
std::string imagePath;
bool foreign; // a patched blob was loaded: the sector buffer is not the disc's
bool dmaRan;  // RAM is compared whole only after a run that moved data

uint8_t bcd(uint32_t v) {
    return static_cast<uint8_t>((v / 10) << 4 | v % 10);
}

// Sets the BCD time in the header of the raw sector s, sector n of the disc.
void setTime(uint8_t *s, uint32_t n) {
    const uint32_t t = n + CD_LEAD_IN;
    s[12] = bcd(t / 4500);
    s[13] = bcd(t / 75 % 60);
    s[14] = bcd(t % 75);
}

// Sectors 0-15: data, data ending a file, XA audio of file 1 in several
// formats (one with a bad rate code), another channel, a form 2 video
// sector. The contents are a fixed pseudo-random pattern.
void makeFixedImage() {
    struct Sub {
        uint8_t file, channel, submode, coding;
    };
    const Sub subs[FIXED_SECTORS] = {
        {0, 0, 0x08, 0},    {0, 0, 0x08, 0},    {0, 0, 0x08, 0},    {0, 0, 0x88, 0},
        {1, 1, 0x64, 0x01}, {1, 1, 0x64, 0x04}, {1, 1, 0x64, 0x11}, {1, 1, 0x64, 0x0c},
        {1, 1, 0x64, 0x00}, {1, 2, 0x64, 0x01}, {1, 1, 0xe4, 0x05}, {1, 1, 0x22, 0},
        {0, 0, 0x08, 0},    {0, 0, 0x08, 0},    {0, 0, 0x89, 0},    {0, 0, 0x08, 0},
    };
    fixedImage.assign(FIXED_SECTORS * CD_FRAMESIZE_RAW, 0);
    uint32_t seed = 0x12345678;
    for (uint32_t n = 0; n < FIXED_SECTORS; n++) {
        uint8_t *s = fixedImage.data() + n * CD_FRAMESIZE_RAW;
        for (size_t k = 24; k < CD_FRAMESIZE_RAW; k++) {
            seed = seed * 1103515245 + 12345;
            s[k] = static_cast<uint8_t>(seed >> 16);
        }
        std::memcpy(s, CD_SYNC, sizeof CD_SYNC);
        const Sub &u = subs[n];
        const uint8_t header[8] = {0, 0, 0, 2, u.file, u.channel, u.submode, u.coding};
        std::memcpy(s + 12, header, 8);
        std::memcpy(s + 20, header + 4, 4);
        setTime(s, n);
    }
}

void insertDisc() {
    CDR_close();
    packfile = imagePath.data();
    FUZZ_CHECK(CDR_open() == 0);
}

// Guest time passes in steps that end at the controller's events.
uint32_t untilNextEvent() {
    uint32_t next = MAX_STEP;
    const CpuRegisterFile &r = *psxRegs;
    for (PsxEvent e : {EVENT_CDR, EVENT_CDREAD}) {
        if (!(r.interrupt & e.bit)) continue;
        const uint32_t passed = r.cycle - r.intCycle[e.stamp];
        const uint32_t delay = r.intCycle[e.stamp + 1];
        next = std::min(next, passed >= delay ? 1 : delay - passed);
    }
    return next;
}

void advance(uint32_t cycles) {
    while (cycles) {
        const uint32_t step = std::max<uint32_t>(1, std::min(cycles, untilNextEvent()));
        psxRegs->cycle += step;
        update_hw(step);
        cycles -= step;
    }
}

void port(uint32_t n, uint8_t v) {
    psxHwWrite8(HW_CDROM_BASE + n, v);
}
uint8_t port(uint32_t n) {
    const uint8_t type = cdr.irqType;
    const bool odd = cdr.ctrl & 1;
    const uint8_t v = psxHwRead8(HW_CDROM_BASE + n);
    if (n == 3) FUZZ_CHECK(v == (!type ? 0 : odd ? (type | 0xe0) : 0xff));
    return v;
}

void command(uint8_t cmd, const uint8_t *params, size_t count) {
    port(0, 0);
    for (size_t i = 0; i < count; i++)
        port(2, params[i]);
    port(1, cmd);
}

void setLocation(uint32_t sector) {
    const uint32_t t = sector + CD_LEAD_IN - BEFORE_DISC;
    const uint8_t params[3] = {bcd(t / 4500), bcd(t / 75 % 60), bcd(t % 75)};
    command(0x02, params, 3);
}

bool ramOffset(uint32_t a, uint32_t &offset) {
    offset = a & (PSX_RAM_SIZE - 1);
    return (a & 0xffffff) < 0x800000; // MADR keeps 24 bits; RAM and its mirrors below 8 MiB
}

void dma(uint32_t madr, uint32_t bcr, uint32_t chcr) {
    static uint8_t sector[CDR_SECTOR_SIZE];
    static const uint8_t zeros[0x40000] = {};
    // The channel keeps CHCR's writable bits and starts when busy, enabled
    // (DPCR is set so) and, in sync mode 0, triggered; it then moves data
    // in the two modes a program reads the drive with.
    const uint32_t stored = chcr & 0x71770703;
    const bool starts =
        (stored & 0x01000000) && (((stored >> 9) & 3) != 0 || (stored & 0x10000000));
    const bool moves =
        starts && (stored == 0x11000000 || stored == 0x11400100) && cdr.transferArmed;
    const uint32_t pos = cdr.transferPos;
    const uint32_t size = (bcr & 0xffff) * 4;
    std::memcpy(sector, cdr.transfer, sizeof sector);
    uint32_t offset;
    const bool ram = ramOffset(madr & ~3u, offset);
    dmaRan = true;
    psxHwWrite32(HW_DMA_MADR(3), madr);
    psxHwWrite32(HW_DMA_BCR(3), bcr);
    psxHwWrite32(HW_DMA_CHCR(3), chcr);
    const uint32_t n = moves && ram ? std::min<uint32_t>(size, PSX_RAM_SIZE - offset) : 0;
    if (n) {
        const uint32_t data = std::min<uint32_t>(n, CDR_SECTOR_SIZE - pos);
        FUZZ_CHECK(std::memcmp(psxM + offset, sector + pos, data) == 0);
        FUZZ_CHECK(std::memcmp(psxM + offset + data, zeros, n - data) == 0);
        std::memcpy(ramShadow.data() + offset, psxM + offset, n);
    }
    if (moves) FUZZ_CHECK(cdr.transferPos == std::min<uint32_t>(pos + size, CDR_SECTOR_SIZE));
    FUZZ_CHECK((psxHwLoad32(HW_DMA_CHCR(3)) & 0x01000000) == (starts ? 0 : (stored & 0x01000000)));
    // A channel left waiting would start at the next DPCR write: stop it.
    psxHwWrite32(HW_DMA_CHCR(3), 0);
}

// The sector buffer holds zeros or a whole sector of the disc, the one its
// header names: the reader gives full sectors or nothing.
void checkTransfer() {
    static const uint8_t zeros[CDR_SECTOR_SIZE] = {};
    if (foreign) return;
    const uint8_t *t = cdr.transfer;
    FUZZ_CHECK(std::memcmp(t + CDR_SECTOR_FILLED, zeros, CDR_SECTOR_SIZE - CDR_SECTOR_FILLED) == 0);
    if (std::memcmp(t, zeros, CDR_SECTOR_FILLED) == 0) return;
    auto binary = [](uint8_t b) { return (b >> 4) * 10u + (b & 15); };
    const uint32_t time = (binary(t[0]) * 60 + binary(t[1])) * 75 + binary(t[2]);
    FUZZ_CHECK(time >= CD_LEAD_IN);
    const size_t at = (time - CD_LEAD_IN) * size_t{CD_FRAMESIZE_RAW};
    FUZZ_CHECK(at + CD_FRAMESIZE_RAW <= image.size());
    FUZZ_CHECK(std::memcmp(t, image.data() + at + 12, CDR_SECTOR_FILLED) == 0);
}

void checkBounds() {
    FUZZ_CHECK(cdr.transferPos <= CDR_SECTOR_SIZE);
    FUZZ_CHECK(cdr.paramCount <= sizeof cdr.param && cdr.paramPos <= sizeof cdr.param);
    FUZZ_CHECK(cdr.resultCount <= sizeof cdr.result && cdr.resultPos <= sizeof cdr.result);
}

uint8_t blob[CDR_FREEZE_BLOB], again[CDR_FREEZE_BLOB];

// Saving and loading back changes nothing, and a saved blob passes the
// check state files are loaded with.
void saveRoundTrip() {
    cdrSave(blob);
    FUZZ_CHECK(cdrCheck(blob));
    cdrLoad(blob);
    cdrSave(again);
    FUZZ_CHECK(std::memcmp(blob, again, CDR_FREEZE_BLOB) == 0);
}

struct Input {
    const uint8_t *p, *end;
    bool more() const { return p < end; }
    uint8_t byte() { return p < end ? *p++ : 0; }
    uint32_t word16() { return byte() | byte() << 8; }
    uint32_t word32() { return word16() | word16() << 16; }
};

void run(Input in) {
    uint32_t blobs = 0;
    while (in.more()) {
        const uint8_t op = in.byte();
        const uint8_t arg = op >> 4;
        switch (op & 0x0f) {
        case 0x0: port(arg & 3, in.byte()); break;
        case 0x1:
            for (uint32_t n = in.byte() + 1u; n; n--)
                port(arg & 3);
            break;
        case 0x2: {
            const uint8_t cmd = in.byte();
            uint8_t params[8];
            const size_t count = arg & 7;
            for (size_t i = 0; i < count; i++)
                params[i] = in.byte();
            command(cmd, params, count);
            break;
        }
        case 0x3: setLocation(in.byte()); break;
        case 0x4:
            port(0, 1);
            port(3, 7);
            break;
        case 0x5:
            port(0, 0);
            port(3, 0x80);
            break;
        case 0x6: {
            uint32_t count = 0;
            while ((port(0) & 0x20) && count <= 64) {
                port(1);
                count++;
            }
            FUZZ_CHECK(count <= sizeof cdr.result);
            break;
        }
        case 0x7: {
            const uint32_t madr = in.word32();
            const uint32_t bcr = in.word16();
            static constexpr uint32_t controls[3] = {0x11000000, 0x11400100, 0x01000201};
            const uint32_t chcr = (arg & 3) < 3 ? controls[arg & 3] : in.word32();
            dma(madr, bcr, chcr);
            break;
        }
        case 0x8: advance(in.word16() << (arg & 3)); break;
        case 0x9: advance(untilNextEvent()); break;
        case 0xa:
            if (blobs++ < MAX_BLOBS) saveRoundTrip();
            break;
        case 0xb:
            if (blobs++ >= MAX_BLOBS) break;
            cdrSave(blob);
            for (uint32_t n = arg & 7; n; n--) {
                const uint32_t at = in.word16() * 3 % CDR_FREEZE_BLOB; // reaches the whole blob
                blob[at] = in.byte();
            }
            foreign = true;
            cdrLoad(blob);
            break;
        case 0xc:
            if (arg & 1)
                insertDisc();
            else
                CDR_close();
            break;
        case 0xd: {
            const uint8_t mode = in.byte();
            command(0x0e, &mode, 1);
            setLocation(in.byte());
            command(arg & 1 ? 0x1b : 0x06, nullptr, 0);
            break;
        }
        case 0xe:
            iSoundMuted = arg & 1;
            Config.noXaAudio = (arg >> 1) & 1;
            break;
        case 0xf:
            for (uint32_t n = (in.byte() + 1u) * 4; n; n--)
                port(2);
            break;
        }
        checkBounds();
        checkTransfer();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = [] {
        fuzzStartMachine(false);
        fuzzGuardMemory();
        makeFixedImage();
        ramShadow.assign(psxM, psxM + PSX_RAM_SIZE);
        imagePath = fuzzScratchPath("disc.bin");
        return true;
    }();
    (void)started;
    if (size < 2) return 0;
    const size_t opsSize = std::min<size_t>(data[0] | data[1] << 8, size - 2);
    const uint8_t *ops = data + 2;
    const size_t tail = std::min(size - 2 - opsSize, MAX_RANDOM_SECTORS * CD_FRAMESIZE_RAW);

    image = fixedImage;
    image.insert(image.end(), ops + opsSize, ops + opsSize + tail);
    // Every whole sector carries its own time, so that a delivered sector
    // tells where it came from.
    for (size_t n = FIXED_SECTORS; (n + 1) * CD_FRAMESIZE_RAW <= image.size(); n++)
        setTime(image.data() + n * CD_FRAMESIZE_RAW, static_cast<uint32_t>(n));
    fuzzWriteFile("disc.bin", image.data(), image.size());
    insertDisc();

    psxHwReset();
    psxRegs->interrupt = 0;
    psxHwStore32(HW_DPCR, 0x8000);
    psxHwStore32(HW_DICR, 1u << 19);
    iSoundMuted = 0;
    Config.noXaAudio = 0;
    foreign = false;
    dmaRan = false;

    run(Input{ops, ops + opsSize});

    if (dmaRan) FUZZ_CHECK(std::memcmp(ramShadow.data(), psxM, PSX_RAM_SIZE) == 0);
    fuzzCheckMemory();
    fuzzForgetMessages();
    return 0;
}
