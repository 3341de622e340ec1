// Save states. Saving builds the whole uncompressed content in memory and
// writes it under a temporary name that replaces the file only once it is
// complete and on the disk. Loading reads the whole file, checks every block
// and every value the machine will use as an index, and only then applies
// anything, so a refused file leaves the machine as it was.
#include "disc/savestate.h"

#include "core/interpreter.h"
#include "core/le.h"
#include "core/psxcounters.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "core/sio.h"
#include "core/spu.h"
#include "disc/cdrom.h"
#include "disc/mdec.h"
#include "gpu/gpu.h"
#include "gpu/gpu_state.h"
#include "hle/psxbios.h"
#include "shell/config.h"
#include "shell/gp2x.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr char HEADER[] = "PSX STATE";
constexpr size_t HEADER_MATCH = 9;
constexpr size_t REGS_SIZE = 936;
constexpr uint32_t GPU_VERSION = 1;
constexpr size_t GPU_STATUS = 4, GPU_VRAM = 1032;

static_assert(STATE_RAM == STATE_EXTRA + STATE_EXTRA_SIZE);
static_assert(STATE_ROM == STATE_RAM + PSX_RAM_SIZE);
static_assert(STATE_IO == STATE_ROM + 0x80000);
static_assert(STATE_REGS == STATE_IO + 0x10000);
static_assert(STATE_GPU == STATE_REGS + REGS_SIZE);
static_assert(STATE_SPU_SIZE == STATE_GPU + sizeof(GPUFreeze));
static_assert(STATE_SPU == STATE_SPU_SIZE + 4);
static_assert(STATE_SIO == STATE_SPU + SPU_FREEZE_SIZE);
static_assert(STATE_CDR == STATE_SIO + SIO_FREEZE_SIZE);
static_assert(STATE_HW == STATE_CDR + CDR_FREEZE_BLOB);
static_assert(STATE_RCNT == STATE_HW + 4096);
static_assert(STATE_MDEC == STATE_RCNT + RCNT_FREEZE_SIZE);
static_assert(STATE_SIZE == STATE_MDEC + MDEC_FREEZE_SIZE);

constexpr uint32_t tag(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}
constexpr uint32_t TAG_TIME = tag("TIME"), TAG_GPUE = tag("GPUE"), TAG_GPUF = tag("GPUF"),
                   TAG_GPUC = tag("GPUC"), TAG_BIOS = tag("BIOS"), TAG_RCNT = tag("RCNT");
constexpr size_t TIME_SIZE = 24;
constexpr size_t EXTRA_HEAD = 12; // marker, version, bytes used

using Image = std::unique_ptr<uint8_t[]>;

// A zeroed buffer for the content, with one spare byte for reading past the
// end; null when memory is short.
Image newImage() {
    return Image(new (std::nothrow) uint8_t[STATE_SIZE + 1]());
}

bool machineUsesHleBios() {
    return Config.hleBios && !psxBiosBare;
}

// ---- the register file, field by field ----

template <typename Fn> void registerFields(CpuRegisterFile &r, Fn &&fn) {
    fn(0, r.gpr, 32);
    fn(128, &r.lo, 1);
    fn(132, &r.hi, 1);
    fn(136, r.cp0, 32);
    fn(264, r.reservedRegs, 32);
    fn(392, r.cp2d, 32);
    fn(520, r.cp2c, 32);
    fn(648, &r.pc, 1);
    fn(652, &r.code, 1);
    fn(656, &r.cycle, 1);
    fn(660, &r.interrupt, 1);
    fn(664, r.intCycle, 32);
    fn(792, r.knownUpper, 32);
    fn(920, r.unused, 4);
}

void saveRegisters(uint8_t *out) {
    registerFields(*psxRegs, [out](size_t at, auto *words, size_t n) {
        for (size_t i = 0; i < n; i++)
            le_store32(out + at + 4 * i, static_cast<uint32_t>(words[i]));
    });
}

void loadRegisters(const uint8_t *in) {
    CpuRegisterFile r{};
    registerFields(r, [in](size_t at, auto *words, size_t n) {
        using Word = std::remove_reference_t<decltype(*words)>;
        for (size_t i = 0; i < n; i++)
            words[i] = static_cast<Word>(le_load32(in + at + 4 * i));
    });
    *psxRegs = r;
}

// ---- the reserved block's sections ----

struct Extras {
    const uint8_t *time = nullptr;
    const uint8_t *gpu = nullptr;
    const uint8_t *flips = nullptr;
    const uint8_t *clut = nullptr;
    const uint8_t *rcnt = nullptr;
    const uint8_t *bios = nullptr;
    size_t biosSize = 0;
};

// Appends a section header at *pos; false when length bytes do not fit.
bool putSection(uint8_t *extra, size_t &pos, uint32_t id, size_t length) {
    if (STATE_EXTRA_SIZE - pos < 8 + length) return false;
    le_store32(extra + pos, id);
    le_store32(extra + pos + 4, static_cast<uint32_t>(length));
    pos += 8;
    return true;
}

bool saveExtras(uint8_t *extra) {
    size_t pos = EXTRA_HEAD;
    // The counters first: they store their registers in the I/O image.
    putSection(extra, pos, TAG_RCNT, RCNT_TIMING_SIZE);
    psxRcntTimingSave(extra + pos);
    pos += RCNT_TIMING_SIZE;
    // The frame clock as files made before the counters' section keep it:
    // cycles into the frame, a reserved word, the frame count, the targets.
    putSection(extra, pos, TAG_TIME, TIME_SIZE);
    const uint32_t time[6] = {psxRcntFrameCycles(),
                              0,
                              psxFrameCount,
                              psxCounters.counter[0].target,
                              psxCounters.counter[1].target,
                              psxCounters.counter[2].target};
    for (uint32_t word : time) {
        le_store32(extra + pos, word);
        pos += 4;
    }
    putSection(extra, pos, TAG_GPUE, GPU_ENV_SIZE);
    gpuEnvSave(extra + pos);
    pos += GPU_ENV_SIZE;
    putSection(extra, pos, TAG_GPUF, GPU_FLIPS_SIZE);
    gpuFlipsSave(extra + pos);
    pos += GPU_FLIPS_SIZE;
    putSection(extra, pos, TAG_GPUC, GPU_CLUT_SIZE);
    gpuClutSave(extra + pos);
    pos += GPU_CLUT_SIZE;
    if (machineUsesHleBios()) {
        const size_t at = pos;
        if (!putSection(extra, pos, TAG_BIOS, 0)) return false;
        const size_t n = psxBiosStateSave(extra + pos, STATE_EXTRA_SIZE - pos);
        if (n == 0) return false;
        le_store32(extra + at + 4, static_cast<uint32_t>(n));
        pos += n;
    }
    le_store32(extra, STATE_EXTRA_MARKER);
    le_store32(extra + 4, STATE_EXTRA_VERSION);
    le_store32(extra + 8, static_cast<uint32_t>(pos - EXTRA_HEAD));
    return true;
}

// Finds the sections of a reserved block; a block without the marker has
// none. Returns null, or why the block is unsound.
const char *findExtras(const uint8_t *extra, Extras &found) {
    if (le_load32(extra) != STATE_EXTRA_MARKER) return nullptr;
    if (le_load32(extra + 4) != STATE_EXTRA_VERSION) return "made by a newer version";
    const uint32_t used = le_load32(extra + 8);
    if (used > STATE_EXTRA_SIZE - EXTRA_HEAD) return "its reserved block is damaged";
    const uint8_t *p = extra + EXTRA_HEAD;
    size_t left = used;
    while (left > 0) {
        if (left < 8) return "its reserved block is damaged";
        const uint32_t id = le_load32(p), length = le_load32(p + 4);
        p += 8;
        left -= 8;
        if (length > left) return "its reserved block is damaged";
        const uint8_t **slot = id == TAG_TIME   ? &found.time
                               : id == TAG_GPUE ? &found.gpu
                               : id == TAG_GPUF ? &found.flips
                               : id == TAG_GPUC ? &found.clut
                               : id == TAG_RCNT ? &found.rcnt
                               : id == TAG_BIOS ? &found.bios
                                                : nullptr;
        if (slot) {
            if (*slot) return "its reserved block is damaged";
            *slot = p;
        }
        if ((id == TAG_TIME && length != TIME_SIZE) || (id == TAG_GPUE && length != GPU_ENV_SIZE) ||
            (id == TAG_GPUF && length != GPU_FLIPS_SIZE) ||
            (id == TAG_GPUC && length != GPU_CLUT_SIZE) ||
            (id == TAG_RCNT && length != RCNT_TIMING_SIZE))
            return "its reserved block is damaged";
        if (id == TAG_BIOS) found.biosSize = length;
        p += length;
        left -= length;
    }
    return nullptr;
}

// ---- building, checking and applying the content ----

int buildImage(uint8_t *image) {
    if (!GPU_freeze) return -1;
    std::memcpy(image + STATE_HEADER, HEADER, HEADER_MATCH);
    if (!saveExtras(image + STATE_EXTRA)) {
        SysPrintf("The high-level BIOS's state does not fit in the state file\n");
        return -1;
    }
    std::memcpy(image + STATE_RAM, psxM, PSX_RAM_SIZE);
    std::memcpy(image + STATE_ROM, psxR, STATE_IO - STATE_ROM);
    std::memcpy(image + STATE_IO, psxH, STATE_REGS - STATE_IO);
    saveRegisters(image + STATE_REGS);

    auto gpu = std::unique_ptr<GPUFreeze>(new (std::nothrow) GPUFreeze);
    if (!gpu) return -1;
    gpu->version = GPU_VERSION;
    if (GPU_freeze(true, gpu.get()) != 1) return -1;
    le_store32(image + STATE_GPU, GPU_VERSION);
    le_store32(image + STATE_GPU + GPU_STATUS, gpu->status);
    for (size_t i = 0; i < std::size(gpu->vram); i++)
        le_store16(image + STATE_GPU + GPU_VRAM + 2 * i, gpu->vram[i]);

    auto *spu = reinterpret_cast<SPUFreeze_t *>(image + STATE_SPU);
    SPU_freeze(2, spu);
    le_store32(image + STATE_SPU_SIZE, le_load32(spu->bytes + SPU_FREEZE_SIZE_FIELD));
    SPU_freeze(1, spu);

    sioSave(image + STATE_SIO);
    cdrSave(image + STATE_CDR);
    psxRcntSave(image + STATE_RCNT);
    if (mdecFreeze(image + STATE_MDEC, 1) != 0) return -1;
    return 0;
}

// Null when the content is a sound state of some machine, else why not;
// hle tells whether it was made under the high-level BIOS.
const char *checkContent(const uint8_t *image, Extras &extras, bool &hle) {
    if (std::memcmp(image + STATE_HEADER, HEADER, HEADER_MATCH) != 0) return "not a state file";
    if (const char *why = findExtras(image + STATE_EXTRA, extras)) return why;
    if (le_load32(image + STATE_GPU) != GPU_VERSION) return "its GPU block has another version";
    if (le_load32(image + STATE_SPU_SIZE) != SPU_FREEZE_SIZE)
        return "its sound block has another size";

    hle = le_load32(image + STATE_ROM) == HLE_RESET_WORD;
    if (hle && (!extras.bios || psxBiosStateCheck(extras.bios, extras.biosSize) != 0))
        return "the high-level BIOS's state is missing or damaged";
    if ((extras.gpu && !gpuEnvCheck(extras.gpu)) ||
        (extras.flips && !gpuFlipsCheck(extras.flips)) ||
        (extras.clut && !gpuClutCheck(extras.clut)))
        return "its GPU block is damaged";
    if (extras.rcnt && !psxRcntTimingCheck(extras.rcnt)) return "its timing section is damaged";

    if (!SPU_freezeCheck(reinterpret_cast<const SPUFreeze_t *>(image + STATE_SPU)))
        return "its sound block is damaged";
    if (!sioCheck(image + STATE_SIO)) return "its serial-port block is damaged";
    if (!cdrCheck(image + STATE_CDR)) return "its CD-ROM block is damaged";
    // Mode 2 only reads the block; the cast is for the shared signature.
    if (mdecFreeze(const_cast<uint8_t *>(image + STATE_MDEC), 2) != 0)
        return "its MDEC block is damaged";
    return nullptr;
}

// Null when the content can be applied to this machine, else why not.
const char *checkImage(const uint8_t *image, Extras &extras) {
    bool hle = false;
    if (const char *why = checkContent(image, extras, hle)) return why;
    if (!GPU_freeze) return "no GPU to load it into";
    if (hle != machineUsesHleBios())
        return hle ? "made under the high-level BIOS" : "not made under the high-level BIOS";
    return nullptr;
}

// Applies checked content, with gpu as room for the GPU's record. Nothing
// here can fail.
void applyImage(const uint8_t *image, const Extras &extras, GPUFreeze *gpu) {
    if (psxCpu) psxCpu->Reset(); // no translation of the old memory survives
    std::memcpy(psxM, image + STATE_RAM, PSX_RAM_SIZE);
    std::memcpy(psxR, image + STATE_ROM, STATE_IO - STATE_ROM);
    std::memcpy(psxH, image + STATE_IO, STATE_REGS - STATE_IO);
    loadRegisters(image + STATE_REGS);

    gpu->version = GPU_VERSION;
    gpu->status = le_load32(image + STATE_GPU + GPU_STATUS);
    for (size_t i = 0; i < std::size(gpu->vram); i++)
        gpu->vram[i] = le_load16(image + STATE_GPU + GPU_VRAM + 2 * i);
    GPU_freeze(false, gpu);
    if (extras.gpu) gpuEnvLoad(extras.gpu);
    gpuFlipsLoad(extras.flips); // files from before the flips were kept have none
    gpuClutLoad(extras.clut);   // nor the colour table cache

    SPU_freeze(0,
               const_cast<SPUFreeze_t *>(reinterpret_cast<const SPUFreeze_t *>(image + STATE_SPU)));
    sioLoad(image + STATE_SIO);
    cdrLoad(image + STATE_CDR);
    mdecFreeze(const_cast<uint8_t *>(image + STATE_MDEC), 0);
    if (extras.bios) psxBiosStateLoad(extras.bios, extras.biosSize);

    // What the blocks do not carry: the interpreter's mark of the last
    // timing report, and the counters and the frame clock from the I/O
    // image and the sections the file has.
    psxIntState.last_cycles = psxRegs->cycle;
    psxIntState.branch = 0;
    psxRcntTimingLoad(extras.rcnt, extras.time ? le_load32(extras.time) : 0,
                      extras.time ? le_load32(extras.time + 8) : psxFrameCount);
}

// ---- files ----

// Reads the uncompressed content of path into image (STATE_SIZE + 1 bytes
// of room): a gzip stream with nothing after it, or the content as it is.
// Null when it holds exactly STATE_SIZE bytes, else why not.
const char *readImage(const char *path, uint8_t *image) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return std::strerror(errno);
    static uint8_t chunk[65536];
    size_t n = std::fread(chunk, 1, sizeof chunk, f);
    const char *why = nullptr;
    if (n >= 2 && chunk[0] == 0x1f && chunk[1] == 0x8b) {
        z_stream z{};
        if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
            std::fclose(f);
            return "out of memory";
        }
        z.next_out = image;
        z.avail_out = STATE_SIZE + 1;
        z.next_in = chunk;
        z.avail_in = static_cast<uInt>(n);
        for (;;) {
            if (z.avail_in == 0) {
                n = std::fread(chunk, 1, sizeof chunk, f);
                if (n == 0) {
                    why = std::ferror(f) ? "read error" : "it is truncated";
                    break;
                }
                z.next_in = chunk;
                z.avail_in = static_cast<uInt>(n);
            }
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                if (z.total_out != STATE_SIZE)
                    why = z.total_out < STATE_SIZE ? "it is truncated" : "it is too long";
                else if (z.avail_in != 0 || std::fread(chunk, 1, 1, f) != 0)
                    why = "data follows its end";
                break;
            }
            if (z.avail_out == 0) {
                why = "it is too long";
                break;
            }
            if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0)) {
                why = "it is corrupted";
                break;
            }
        }
        inflateEnd(&z);
    } else {
        // Uncompressed content, as zlib's own reader would also take it.
        size_t total = 0;
        while (n > 0 && total <= STATE_SIZE) {
            const size_t take = std::min(n, STATE_SIZE + 1 - total);
            std::memcpy(image + total, chunk, take);
            total += take;
            n = std::fread(chunk, 1, sizeof chunk, f);
        }
        if (std::ferror(f))
            why = "read error";
        else if (total != STATE_SIZE)
            why = total < STATE_SIZE ? "it is truncated" : "it is too long";
    }
    std::fclose(f);
    return why;
}

// Writes the compressed content to fd; false on any failure. fd stays open.
// The fastest level: on the handheld it halves the time of a save, and the
// content is mostly runs that any level packs well.
bool writeCompressed(int fd, const uint8_t *image) {
    const int copy = dup(fd);
    if (copy < 0) return false;
    gzFile f = gzdopen(copy, "wb1");
    if (!f) {
        close(copy);
        return false;
    }
    bool ok = true;
    constexpr size_t CHUNK = 1 << 20;
    for (size_t at = 0; ok && at < STATE_SIZE; at += CHUNK) {
        const unsigned n = static_cast<unsigned>(std::min(CHUNK, STATE_SIZE - at));
        ok = gzwrite(f, image + at, n) == static_cast<int>(n);
    }
    return gzclose(f) == Z_OK && ok;
}

// The folder of path, for flushing the rename to the disk.
std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

int SaveState(const char *path) {
    Image image = newImage();
    if (!image || buildImage(image.get()) != 0) {
        SysPrintf("Cannot save state %s\n", path);
        return -1;
    }
    const std::string temporary = std::string(path) + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SysPrintf("Cannot save state %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    errno = 0;
    bool ok = writeCompressed(fd, image.get()) && fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), path) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        SysPrintf("Cannot save state %s: %s\n", path, std::strerror(error ? error : EIO));
        return -1;
    }
    const int folder = open(folderOf(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return 0;
}

int LoadState(const char *path) {
    Image image = newImage();
    auto gpu = std::unique_ptr<GPUFreeze>(new (std::nothrow) GPUFreeze);
    if (!image || !gpu) {
        SysPrintf("Cannot load state %s: out of memory\n", path);
        return -1;
    }
    Extras extras;
    const char *why = readImage(path, image.get());
    if (!why) why = checkImage(image.get(), extras);
    if (why) {
        SysPrintf("Cannot load state %s: %s\n", path, why);
        return -1;
    }
    applyImage(image.get(), extras, gpu.get());
    return 0;
}

int StateUsesHleBios(const char *path) {
    Image image = newImage();
    if (!image || readImage(path, image.get()) ||
        std::memcmp(image.get() + STATE_HEADER, HEADER, HEADER_MATCH) != 0)
        return -1;
    return le_load32(image.get() + STATE_ROM) == HLE_RESET_WORD ? 1 : 0;
}

int StateCheck(const char *path) {
    Image image = newImage();
    if (!image) {
        SysPrintf("Cannot load state %s: out of memory\n", path);
        return -1;
    }
    Extras extras;
    bool hle = false;
    const char *why = readImage(path, image.get());
    if (!why) why = checkContent(image.get(), extras, hle);
    if (why) {
        SysPrintf("Cannot load state %s: %s\n", path, why);
        return -1;
    }
    return hle ? 1 : 0;
}
