// State files. The input is a compact description of a file: a few flags,
// a cut or an extension of the content, and patches (offset, bytes) applied
// to the content of a valid state this process made once (a machine with the
// high-level BIOS, spinning in a loop in RAM). The patches favour the small
// structured blocks over bulk RAM and VRAM. The content is written as it is,
// as a stored or a compressed gzip stream, or the input itself is the file.
//
// Invariants: StateCheck, StateUsesHleBios and LoadState agree; a refused
// load leaves the whole machine as it was; an accepted state runs for a
// while without harm to host memory, and (for some inputs) saves again and
// reloads to the same machine.
#include "core/interpreter.h"
#include "core/psxhw.h"
#include "core/psxcounters.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "core/sio.h"
#include "core/spu.h"
#include "core/le.h"
#include "disc/cdrom.h"
#include "disc/mdec.h"
#include "disc/savestate.h"
#include "gpu/gpu.h"
#include "gpu/gpu_front.h"
#include "gpu/gpu_prim.h"
#include "gpu/gpu_state.h"
#include "hle/psxbios.h"
#include "shell/config.h"
#include "support/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr uint32_t LOOP = 0x80010000; // the base state's guest: a branch to itself
constexpr uint32_t RUN_CYCLES = 4000; // guest time after an accepted load
constexpr size_t HEAD = 4;            // flags, cut choice, cut delta, pokes
constexpr size_t POKE = 7;            // operation, register, value
constexpr size_t MAX_EXTRA = 64;      // bytes appended past the content

// The flags byte.
constexpr uint8_t WRAP_MASK = 3; // 0 content as it is, 1 stored gzip, 2 gzip level 1, 3 the input
constexpr uint8_t CUT = 4;       // cut or extend the content
constexpr uint8_t CHECK = 8;     // StateCheck too (each reader reads the whole file)
constexpr uint8_t USES = 0x80;   // StateUsesHleBios too
constexpr uint8_t AGAIN = 0x70;  // all set: save and reload after an accepted load

struct Region {
    size_t at, size;
};

std::vector<uint8_t> content; // the base state's content, patched in place per run
std::vector<Region> regions;
std::string statePath, againPath;
uint64_t machineNow; // the hash of the machine as it is between runs

// A hash of everything a load restores: memory, registers, VRAM and the
// devices' blobs, the GPU's environment, the clocks and the BIOS's block.
uint64_t fullHash() {
    static std::vector<uint8_t> blob(SPU_FREEZE_SIZE);
    uint64_t h = fuzzMachineHash();
    auto add = [&h](const void *p, size_t n) { h = fuzzHash(h, p, n); };
    add(&GPU_GP1, sizeof GPU_GP1);
    add(&DisplayArea, sizeof DisplayArea);
    add(&isPAL, sizeof isPAL);
    uint8_t env[GPU_ENV_SIZE];
    gpuEnvSave(env);
    add(env, sizeof env);
    add(&TextureFlipX, sizeof TextureFlipX);
    add(&TextureFlipY, sizeof TextureFlipY);
    sioSave(blob.data());
    add(blob.data(), SIO_FREEZE_SIZE);
    cdrSave(blob.data());
    add(blob.data(), CDR_FREEZE_BLOB);
    mdecFreeze(blob.data(), 1);
    add(blob.data(), MDEC_FREEZE_SIZE);
    SPU_freeze(1, reinterpret_cast<SPUFreeze_t *>(blob.data()));
    add(blob.data(), SPU_FREEZE_SIZE);
    add(&psxCounters, sizeof psxCounters);
    add(&psxFrameCount, sizeof psxFrameCount);
    add(&psxIntState.last_cycles, sizeof psxIntState.last_cycles);
    add(&psxIntState.branch, sizeof psxIntState.branch);
    const size_t n = psxBiosStateSave(blob.data(), blob.size());
    add(blob.data(), n);
    return h;
}

std::vector<uint8_t> readFile(const std::string &path) {
    std::vector<uint8_t> data;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            data.insert(data.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return data;
}

// The content of a gzip file.
std::vector<uint8_t> gunzip(const std::vector<uint8_t> &file) {
    std::vector<uint8_t> out(STATE_SIZE);
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) fuzzFail("inflate", __FILE__, __LINE__);
    z.next_in = const_cast<uint8_t *>(file.data());
    z.avail_in = static_cast<uInt>(file.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || z.total_out != STATE_SIZE)
        fuzzFail("the base state decodes", __FILE__, __LINE__);
    return out;
}

// Section tag's data in the base content's reserved block, or {0, 0}.
Region section(const char *tag) {
    size_t at = STATE_EXTRA + 12;
    const size_t end = at + le_load32(&content[STATE_EXTRA + 8]);
    while (at + 8 <= end) {
        const size_t length = le_load32(&content[at + 4]);
        if (std::memcmp(&content[at], tag, 4) == 0) return {at + 8, length};
        at += 8 + length;
    }
    return {0, 0};
}

// Boots the machine, parks it in a loop in RAM and keeps its state's
// content as the base of every input.
void start() {
    fuzzStartMachine(true);
    // Cards without files: a guest's card writes stay in memory.
    Config.mcd1Path[0] = Config.mcd2Path[0] = '\0';
    le_store32(psxM + (LOOP & 0x1fffff), 0x1000ffff); // b .
    le_store32(psxM + (LOOP & 0x1fffff) + 4, 0);
    psxRegs->pc = LOOP;
    psxRegs->gpr[29] = 0x801fff00;
    statePath = fuzzScratchPath("fuzz.svs");
    againPath = fuzzScratchPath("again.svs");
    if (SaveState(statePath.c_str()) != 0) fuzzFail("the base state saves", __FILE__, __LINE__);
    content = gunzip(readFile(statePath));
    if (LoadState(statePath.c_str()) != 0) fuzzFail("the base state loads", __FILE__, __LINE__);
    machineNow = fullHash();

    // The flips' section lies inside the reserved block's region.
    const Region bios = section("BIOS"), gpue = section("GPUE"), gpuf = section("GPUF"),
                 time = section("TIME");
    if (!bios.size || !gpue.size || !gpuf.size || !time.size)
        fuzzFail("the base state has its sections", __FILE__, __LINE__);
    regions = {
        {STATE_HEADER, 32},
        {STATE_EXTRA, 12 + le_load32(&content[STATE_EXTRA + 8]) + 16},
        bios,
        {gpue.at - 8, gpue.size + 8},
        {time.at - 8, time.size + 8},
        {STATE_ROM, 0x400},
        {STATE_IO + 0x1000, 0x1000},
        {STATE_REGS, STATE_GPU - STATE_REGS},
        {STATE_GPU, 8},
        {STATE_SPU_SIZE, 4 + SPU_FREEZE_SOUND_RAM},
        {STATE_SIO, 256 + 11 * 4},
        {STATE_CDR, 2500},
        {STATE_CDR + 35256, CDR_FREEZE_BLOB - 35256},
        {STATE_RCNT, 8},
        {STATE_MDEC, 528},
        {STATE_RAM + (LOOP & 0x1fffff), 256},
    };
}

// Register accesses a guest makes after an accepted load: reads and writes
// of 8, 16 or 32 bits anywhere in the I/O page (DMA starts included), so
// that the devices act on the loaded state at once.
void poke(const uint8_t *p) {
    const uint32_t width = 1u << (p[0] % 3);
    const uint32_t a = 0x1f801000 + (le_load16(p + 1) & 0x1fff & ~(width - 1));
    const uint32_t v = le_load32(p + 3);
    const bool write = p[0] & 0x80;
    if (width == 1) write ? psxHwWrite8(a, static_cast<uint8_t>(v)) : (void)psxHwRead8(a);
    if (width == 2) write ? psxHwWrite16(a, static_cast<uint16_t>(v)) : (void)psxHwRead16(a);
    if (width == 4) write ? psxHwWrite32(a, v) : (void)psxHwRead32(a);
}

// Block boundaries a cut lands near.
constexpr size_t CUTS[] = {0,          STATE_EXTRA, STATE_RAM,      STATE_ROM,  STATE_IO,
                           STATE_REGS, STATE_GPU,   STATE_SPU_SIZE, STATE_SPU,  STATE_SIO,
                           STATE_CDR,  STATE_HW,    STATE_RCNT,     STATE_MDEC, STATE_SIZE};

struct Undo {
    size_t at;
    std::vector<uint8_t> bytes;
};

// Applies the patches in data to content, recording what they replaced.
void applyPatches(const uint8_t *data, size_t size, std::vector<Undo> &undo) {
    size_t i = 0;
    while (i + 4 <= size) {
        const uint8_t choice = data[i];
        size_t offset = le_load16(data + i + 1);
        const size_t length = (data[i + 3] & 15) + 1;
        i += 4;
        size_t at;
        if (choice % (regions.size() + 1) == regions.size()) {
            // Anywhere: a third offset byte.
            if (i >= size) break;
            offset |= static_cast<size_t>(data[i++]) << 16;
            at = offset * 4 % STATE_SIZE;
        } else {
            const Region &r = regions[choice % (regions.size() + 1)];
            at = r.at + offset % r.size;
        }
        const size_t n = std::min({length, size - i, STATE_SIZE - at});
        if (n == 0) break;
        undo.push_back({at, std::vector<uint8_t>(content.begin() + at, content.begin() + at + n)});
        std::memcpy(&content[at], data + i, n);
        i += n;
    }
}

// Writes the state file in place: a tmpfs file keeps its pages from run to
// run, where truncating it would give them back each time.
void writeState(const uint8_t *data, size_t size) {
    const int fd = open(statePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < size;) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (fd >= 0) close(fd);
    if (!ok) fuzzFail("state file written", __FILE__, __LINE__);
}

void writeGzip(const uint8_t *data, size_t size, int level) {
    static std::vector<uint8_t> out;
    out.resize(compressBound(size) + 64);
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fuzzFail("deflate", __FILE__, __LINE__);
    z.next_in = const_cast<uint8_t *>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) fuzzFail("deflate", __FILE__, __LINE__);
    out.resize(z.total_out);
    deflateEnd(&z);
    writeState(out.data(), out.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = (start(), true);
    (void)started;
    if (size < HEAD) return 0;
    const uint8_t flags = data[0];
    const uint8_t wrap = flags & WRAP_MASK;
    const uint8_t cutChoice = data[1], cutAmount = data[2];
    const size_t pokes = std::min<size_t>(data[3] % 16, (size - HEAD) / POKE);
    const uint8_t *pokeData = data + HEAD;
    data += HEAD + pokes * POKE;
    size -= HEAD + pokes * POKE;

    std::vector<Undo> undo;
    if (wrap == 3) {
        writeState(data, size);
    } else {
        applyPatches(data, size, undo);
        // The content's length: whole, cut near a block boundary, or a few
        // bytes longer.
        size_t length = STATE_SIZE, extra = 0;
        if (flags & CUT) {
            if (cutChoice == 0xff) {
                extra = cutAmount % MAX_EXTRA + 1;
            } else {
                const size_t base = CUTS[cutChoice % std::size(CUTS)];
                const int delta = static_cast<int8_t>(cutAmount);
                length = std::clamp<long>(static_cast<long>(base) + delta, 0, STATE_SIZE);
            }
        }
        static std::vector<uint8_t> file;
        const uint8_t *bytes = content.data();
        if (extra) {
            file.assign(content.begin(), content.end());
            file.insert(file.end(), extra, cutAmount);
            bytes = file.data();
            length = file.size();
        }
        if (wrap == 0)
            writeState(bytes, length);
        else
            writeGzip(bytes, length, wrap == 1 ? 0 : 1);
        for (auto u = undo.rbegin(); u != undo.rend(); ++u)
            std::memcpy(&content[u->at], u->bytes.data(), u->bytes.size());
    }

    const int loaded = LoadState(statePath.c_str());
    if (flags & (CHECK | USES)) {
        // Whether the content is sound does not depend on the machine; the
        // machine runs under the high-level BIOS, which decides the rest.
        const int check = StateCheck(statePath.c_str());
        FUZZ_CHECK(check >= -1 && check <= 1);
        FUZZ_CHECK((loaded == 0) == (check == 1));
        if (flags & USES && check >= 0) FUZZ_CHECK(StateUsesHleBios(statePath.c_str()) == check);
    }
    fuzzForgetMessages();
    if (loaded != 0) {
        FUZZ_CHECK(fullHash() == machineNow);
        return 0;
    }

    if ((flags & AGAIN) == AGAIN) {
        const uint64_t once = fullHash();
        FUZZ_CHECK(SaveState(againPath.c_str()) == 0);
        FUZZ_CHECK(LoadState(againPath.c_str()) == 0);
        fuzzForgetMessages();
        FUZZ_CHECK(fullHash() == once);
    }
    fuzzGuardMemory();
    for (size_t i = 0; i < pokes; i++)
        poke(pokeData + i * POKE);
    const uint32_t from = psxRegs->cycle;
    while (psxRegs->cycle - from < RUN_CYCLES)
        psxCpu->ExecuteBlock();
    fuzzCheckMemory();
    fuzzForgetMessages();
    machineNow = fullHash();
    return 0;
}
