// Disc identification and booting without a BIOS. Every routine reads the
// volume descriptor and the directories again through the disc image
// reader; nothing is kept between calls but the label. Directory records
// and SYSTEM.CNF come from the disc, so every length is checked against the
// buffer it indexes, and executables land in guest RAM only.
#include "disc/disc_boot.h"

#include "core/psxmem.h"
#include "core/r3000a.h"
#include "disc/cdr.h"
#include "disc/disc_format.h"
#include "shell/config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

char CdromLabel[12];
char CdromId[10];

namespace {

constexpr size_t USER_DATA = 12; // user data, from the start of the reader's buffer
constexpr size_t SECTOR_DATA = 2048;
constexpr size_t DIR_SIZE = 2 * SECTOR_DATA; // a directory: its first two sectors
constexpr size_t RECORD_NAME = 33;           // the name, after the record's fixed fields
constexpr size_t NAME_MAX = 255;             // longest boot name kept

// ISO 9660 offsets.
constexpr size_t PVD_LABEL = 40, PVD_LABEL_SIZE = 11, PVD_ROOT = 158;
constexpr size_t REC_EXTENT = 2, REC_FLAGS = 25, REC_NAME_LENGTH = 32;
constexpr uint8_t FLAG_DIRECTORY = 0x02;

// The user data of the sector at time, or null when it cannot be read. It
// lives in the reader's buffer until the next read.
const uint8_t *readSector(const uint8_t *time) {
    if (CDR_readTrack(time) == -1) return nullptr;
    const uint8_t *buffer = CDR_getBuffer();
    return buffer ? buffer + USER_DATA : nullptr;
}

// The directory whose first sector is at time: two sectors of user data.
bool readDirectory(uint8_t *time, uint8_t *dir) {
    for (size_t half = 0; half < DIR_SIZE; half += SECTOR_DATA) {
        if (half) msfNext(time);
        const uint8_t *data = readSector(time);
        if (!data) return false;
        std::memcpy(dir + half, data, SECTOR_DATA);
    }
    return true;
}

// The root directory, through the primary volume descriptor at 00:02:16;
// its label goes to label when one is given.
bool readRoot(uint8_t *dir, char *label) {
    uint8_t time[3] = {0, 2, 16};
    const uint8_t *pvd = readSector(time);
    if (!pvd) return false;
    if (label) {
        std::memcpy(label, pvd + PVD_LABEL, PVD_LABEL_SIZE);
        label[PVD_LABEL_SIZE] = '\0';
    }
    mmssdd(pvd + PVD_ROOT, time);
    return readDirectory(time, dir);
}

enum class BootName { Found, NotFound, NoConfig, ReadError };

// The boot executable named by SYSTEM.CNF: its start in time and its name
// in name (NAME_MAX + 1 bytes).
BootName findBootName(const uint8_t *root, uint8_t *time, char *name) {
    name[0] = '\0';
    if (GetCdromFile(root, time, "SYSTEM.CNF;1") == -1) return BootName::NoConfig;
    const uint8_t *data = readSector(time);
    if (!data) return BootName::ReadError;
    // The file's first sector as text, ended where the sector ends.
    char text[SECTOR_DATA + 1];
    std::memcpy(text, data, SECTOR_DATA);
    text[SECTOR_DATA] = '\0';

    if (std::sscanf(text, "BOOT = cdrom:\\%255s", name) == 1 && GetCdromFile(root, time, name) == 0)
        return BootName::Found;
    if (std::sscanf(text, "BOOT = cdrom:%255s", name) == 1 && GetCdromFile(root, time, name) == 0)
        return BootName::Found;
    if (const char *from = std::strstr(text, "cdrom:")) {
        std::snprintf(name, NAME_MAX + 1, "%s", from);
        if (GetCdromFile(root, time, name) == 0) return BootName::Found;
    }
    return BootName::NotFound;
}

bool readHeader(const uint8_t *time, EXE_HEADER &header) {
    const uint8_t *data = readSector(time);
    if (!data) return false;
    psxExeHeaderLoad(header, data);
    return true;
}

// RAM offset of guest address a, or -1 when a is not in RAM.
int64_t ramOffset(uint32_t a) {
    const uint8_t *page = psxMemRLUT[a >> 16];
    if (page < psxM || page >= psxM + PSX_RAM_SIZE) return -1;
    return (page - psxM) + (a & 0xffff);
}

// Loads the text that follows the header sector at time to tAddr, sector
// by sector, the last one partly when tSize is not a multiple of 2048.
// Sectors bound for anything but RAM are skipped unread; the text stops at
// the end of RAM (it does not wrap into a mirror) and at the top of the
// address space (it does not wrap round to address 0). The back-end is told
// of every word a sector's bytes touch, an unaligned start included.
int loadText(uint8_t *time, const EXE_HEADER &h) {
    uint32_t address = h.tAddr;
    for (uint32_t left = h.tSize; left;) {
        msfNext(time);
        const uint32_t n = std::min<uint32_t>(left, SECTOR_DATA);
        const int64_t offset = ramOffset(address);
        if (offset >= 0) {
            const uint8_t *data = readSector(time);
            if (!data) return -1;
            const uint32_t room = PSX_RAM_SIZE - static_cast<uint32_t>(offset);
            const uint32_t copied = std::min(n, room);
            std::memcpy(psxM + offset, data, copied);
            if (psxCpu && psxCpu->Clear)
                psxCpu->Clear(address & ~3u, ((address & 3) + copied + 3) / 4);
            if (n >= room) break;
        }
        left -= n;
        if (address > UINT32_MAX - SECTOR_DATA) break;
        address += SECTOR_DATA;
    }
    return 0;
}

} // namespace

void mmssdd(const uint8_t *lba, uint8_t *time) {
    const uint32_t x = le_load32(lba) + 150;
    time[0] = static_cast<uint8_t>(x / 4500);
    time[1] = static_cast<uint8_t>(x % 4500 / 75);
    time[2] = static_cast<uint8_t>(x % 75);
}

int GetCdromFile(const uint8_t *mdir, uint8_t *time, const char *filename) {
    char path[NAME_MAX + 1];
    std::snprintf(path, sizeof path, "%s", filename);
    const char *rest = path;
    uint8_t sub[DIR_SIZE];
    const uint8_t *dir = mdir;

    for (size_t at = 0;;) {
        if (at + RECORD_NAME > DIR_SIZE) return -1;
        const uint8_t *record = dir + at;
        const size_t length = record[0], nameLength = record[REC_NAME_LENGTH];
        if (length == 0) return -1;
        if (at + length > DIR_SIZE || at + RECORD_NAME + nameLength > DIR_SIZE) return -1;
        const char *name = reinterpret_cast<const char *>(record + RECORD_NAME);
        const size_t restLength = std::strlen(rest);

        if (record[REC_FLAGS] & FLAG_DIRECTORY) {
            if (restLength > nameLength && !strncasecmp(name, rest, nameLength) &&
                rest[nameLength] == '\\') {
                mmssdd(record + REC_EXTENT, time);
                if (!readDirectory(time, sub)) return -1;
                rest += nameLength + 1;
                dir = sub;
                at = 0;
                continue;
            }
        } else if (restLength <= nameLength && !strncasecmp(name, rest, restLength)) {
            mmssdd(record + REC_EXTENT, time);
            return 0;
        }
        at += length;
    }
}

int CheckCdrom() {
    uint8_t root[DIR_SIZE], time[3];
    char name[NAME_MAX + 1];
    if (!readRoot(root, CdromLabel)) return -1;
    switch (findBootName(root, time, name)) {
    case BootName::ReadError: return -1;
    case BootName::NotFound: return 0;
    case BootName::Found:
    case BootName::NoConfig: break;
    }
    // European boot names: SLES, SCES.
    if (Config.autoRegion) Config.palMode = std::strstr(name, "ES") ? 1 : 0;
    if (CdromLabel[0] == ' ') std::snprintf(CdromLabel, sizeof CdromLabel, "%s", CdromId);
    return 0;
}

int LoadCdrom() {
    if (!Config.hleBios) {
        psxRegs->pc = psxRegs->gpr[31];
        return 0;
    }
    uint8_t root[DIR_SIZE], time[3];
    char name[NAME_MAX + 1];
    if (!readRoot(root, nullptr)) return -1;
    switch (findBootName(root, time, name)) {
    case BootName::Found: break;
    case BootName::NoConfig:
        if (GetCdromFile(root, time, "PSX.EXE;1") == -1) return -1;
        break;
    case BootName::NotFound:
    case BootName::ReadError: return -1;
    }
    EXE_HEADER header;
    if (!readHeader(time, header)) return -1;
    psxExeSetRegisters(header);
    return loadText(time, header);
}

int LoadCdromFile(const char *filename, EXE_HEADER *header) {
    char name[NAME_MAX + 1];
    if (std::sscanf(filename, "cdrom:\\%255s", name) != 1) return -1;
    uint8_t root[DIR_SIZE], time[3];
    if (!readRoot(root, nullptr)) return -1;
    if (GetCdromFile(root, time, name) == -1) return -1;
    if (!readHeader(time, *header)) return -1;
    return loadText(time, *header);
}
