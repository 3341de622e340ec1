// The disc's file system as the boot code reads it: the volume descriptor,
// directories, SYSTEM.CNF and executables, through disc identification,
// boot, load by name and the directory walk on a directory of the input.
// The input is compact:
//   byte 0        bit 0 automatic region, bit 1 a BIOS image runs (boot only
//                 returns), bits 4-7 k: the walk also runs on the user data
//                 of sectors 16 + k and 17 + k as a directory
//   byte 1        length of a path, then the path ("SUB\FILE.EXE;1"), looked
//                 up by the walk and loaded as "cdrom:\" + path
//   then          sectors from 16 on, each a 2-byte little-endian length and
//                 that many bytes of its user data (the rest zeros)
// which the target wraps into a raw image (sectors 0-15 empty). The machine
// is started once: ROM and zero page never change; RAM changes only where
// the CPU back-end is told code was loaded (and, for a load by name, only
// inside its header's text); a boot that fails and every other call leave
// the registers as they were; every walk ends. RAM and registers are put
// back after each run.
#include "core/le.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "disc/cdr.h"
#include "disc/disc_boot.h"
#include "disc/disc_format.h"
#include "shell/config.h"
#include "support/fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t FIRST = 16;       // first sector the input gives
constexpr size_t MAX_SECTORS = 64; // sectors the input may give
constexpr uint8_t AUTO_REGION = 0x01, BIOS_IMAGE = 0x02;

struct Clear {
    uint32_t address, words;
};
std::vector<Clear> clears; // what the back-end was told, in call order

void recordClear(uint32_t address, uint32_t words) {
    clears.push_back({address, words});
}
CpuBackend recorder = {nullptr, nullptr, nullptr, nullptr, recordClear, nullptr};

std::vector<uint8_t> ramCopy; // RAM as every run finds it

uint8_t bcd(uint32_t v) {
    return static_cast<uint8_t>((v / 10) << 4 | v % 10);
}

// A raw Mode 2 Form 1 sector around 2048 bytes of user data (no EDC/ECC:
// nothing reads them).
void rawSector(uint8_t *s, uint32_t lba, const uint8_t *user, size_t n) {
    std::memcpy(s, CD_SYNC, sizeof CD_SYNC);
    const uint32_t t = lba + CD_LEAD_IN;
    s[12] = bcd(t / 4500);
    s[13] = bcd(t / 75 % 60);
    s[14] = bcd(t % 75);
    s[15] = 2;
    s[18] = s[22] = 0x08; // data
    std::memcpy(s + 24, user, n);
}

// The input's sectors as a raw image in out (its room kept from run to run:
// a fresh large buffer per run costs more than the run); the sectors before
// FIRST are empty.
void image(const uint8_t *p, size_t size, std::vector<uint8_t> &out) {
    out.assign(FIRST * CD_FRAMESIZE_RAW, 0);
    for (uint32_t lba = FIRST; size >= 2 && lba < FIRST + MAX_SECTORS; lba++) {
        const size_t n = std::min<size_t>({le_load16(p), CD_DATA_SIZE, size - 2});
        out.resize(out.size() + CD_FRAMESIZE_RAW);
        rawSector(out.data() + out.size() - CD_FRAMESIZE_RAW, lba, p + 2, n);
        p += 2 + n;
        size -= 2 + n;
    }
}

// Every clear of a load by name lies inside its header's text (word-rounded,
// without wrapping round the address space).
void checkTextClears(size_t from, const EXE_HEADER &h) {
    const uint64_t lo = h.tAddr & ~3u, hi = (uint64_t{h.tAddr} + h.tSize + 3) & ~uint64_t{3};
    for (size_t i = from; i < clears.size(); i++)
        FUZZ_CHECK(clears[i].address >= lo && clears[i].address + 4ull * clears[i].words <= hi);
}

// RAM differs from its copy only where clears say; puts it back.
void checkRam() {
    for (const Clear &c : clears) {
        const uint32_t at = c.address & (PSX_RAM_SIZE - 1);
        FUZZ_CHECK(at + 4ull * c.words <= PSX_RAM_SIZE);
        std::memcpy(psxM + at, ramCopy.data() + at, 4ull * c.words);
    }
    FUZZ_CHECK(std::memcmp(psxM, ramCopy.data(), PSX_RAM_SIZE) == 0);
}

bool sameRegisters(const CpuRegisterFile &r) {
    return std::memcmp(&r, psxRegs, sizeof r) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = (fuzzStartMachine(true), fuzzGuardMemory(),
                           ramCopy.assign(psxM, psxM + PSX_RAM_SIZE), true);
    (void)started;
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    const size_t nameLength = std::min<size_t>(data[1], size - 2);
    const std::string name(reinterpret_cast<const char *>(data + 2), nameLength);
    static std::vector<uint8_t> disc((FIRST + MAX_SECTORS) * CD_FRAMESIZE_RAW);
    image(data + 2 + nameLength, size - 2 - nameLength, disc);
    std::string path = fuzzWriteFile("fs.bin", disc.data(), disc.size());

    CDR_close();
    packfile = path.data();
    FUZZ_CHECK(CDR_open() == 0);
    const CpuRegisterFile regs = *psxRegs;
    const EmulatorConfig config = Config;
    CpuBackend *const cpu = psxCpu;
    psxCpu = &recorder;
    clears.clear();

    Config.autoRegion = flags & AUTO_REGION;
    const int checked = CheckCdrom();
    FUZZ_CHECK(checked == 0 || checked == -1);
    FUZZ_CHECK(CdromLabel[sizeof CdromLabel - 1] == '\0');
    FUZZ_CHECK(sameRegisters(regs) && clears.empty());

    Config.hleBios = !(flags & BIOS_IMAGE);
    const int booted = LoadCdrom();
    FUZZ_CHECK(booted == 0 || booted == -1);
    if (booted == -1) FUZZ_CHECK(sameRegisters(regs));
    if (!Config.hleBios) {
        FUZZ_CHECK(booted == 0 && psxRegs->pc == regs.gpr[31] && clears.empty());
        psxRegs->pc = regs.pc;
        FUZZ_CHECK(sameRegisters(regs));
    }
    *psxRegs = regs;
    Config.hleBios = 1;

    EXE_HEADER header;
    const size_t before = clears.size();
    const int loaded = LoadCdromFile(("cdrom:\\" + name).c_str(), &header);
    FUZZ_CHECK(loaded == 0 || loaded == -1);
    FUZZ_CHECK(sameRegisters(regs));
    if (loaded == 0)
        checkTextClears(before, header);
    else
        FUZZ_CHECK(clears.size() == before);

    // The walk on a directory taken straight from the input.
    uint8_t dir[2 * CD_DATA_SIZE] = {}, time[3] = {0xee, 0xee, 0xee};
    const size_t k = flags >> 4;
    for (size_t half = 0; half < 2; half++) {
        const size_t at = (FIRST + k + half) * CD_FRAMESIZE_RAW + 24;
        if (at < disc.size())
            std::memcpy(dir + half * CD_DATA_SIZE, disc.data() + at, CD_DATA_SIZE);
    }
    const size_t walked = clears.size();
    const int found = GetCdromFile(dir, time, name.c_str());
    FUZZ_CHECK(found == 0 || found == -1);
    if (found == 0) FUZZ_CHECK(time[1] < 60 && time[2] < 75);
    FUZZ_CHECK(sameRegisters(regs) && clears.size() == walked);

    checkRam();
    fuzzCheckMemory();
    psxCpu = cpu;
    Config = config;
    CDR_close();
    packfile = nullptr;
    fuzzForgetMessages();
    return 0;
}
