// Save states: the file layout, save -> load -> save, a run continued from
// a state against the same run uninterrupted, refused files that leave the
// machine untouched, failed saves that keep the old file, the high-level
// BIOS's states, and a state file made on both hosts.
#include "core/interpreter.h"
#include "core/le.h"
#include "core/pad.h"
#include "core/psxcounters.h"
#include "core/psxexe.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "core/sio.h"
#include "core/spu.h"
#include "cdr_test_support.h"
#include "disc/cdrom.h"
#include "disc/mdec.h"
#include "disc/savestate.h"
#include "gpu/gpu.h"
#include "gpu/gpu_front.h"
#include "gpu/gpu_prim.h"
#include "gpu/gpu_state.h"
#include "hle/hle.h"
#include "hle/psxbios.h"
#include "shell/components.h"
#include "shell/config.h"
#include "test_files.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The never-ending guest program beside this build's tests, and where it
// counts its frames.
std::string guestExe() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    return (fs::path(self).parent_path().parent_path() / "guest" / "state-count.exe").string();
}
constexpr uint32_t GUEST_FRAMES = 0x0000e100;

// Button words held a few frames each, by frame number.
uint32_t keysFor(uint32_t frame) {
    static const uint32_t script[] = {0xffff, 0xbfff, 0xffef, 0x7ff7, 0xdfff};
    return script[frame / 3 % std::size(script)];
}

// FNV-1a over everything the machine keeps.
struct Hash {
    uint64_t h = 0xcbf29ce484222325;
    void add(const void *p, size_t n) {
        for (const uint8_t *b = static_cast<const uint8_t *>(p); n--; b++)
            h = (h ^ *b) * 0x100000001b3;
    }
    template <typename T> void add(const T &v) { add(&v, sizeof v); }
};

uint64_t machineHash() {
    Hash h;
    h.add(psxM, PSX_RAM_SIZE);
    h.add(psxR, 0x80000);
    h.add(psxH, 0x10000);
    // knownUpper is the recompiler's scratch while it translates, left as
    // the last translation left it: not part of the machine.
    CpuRegisterFile regs = *psxRegs;
    std::fill(std::begin(regs.knownUpper), std::end(regs.knownUpper), 0);
    h.add(regs);
    h.add(GPU_FrameBuffer, sizeof GPU_FrameBuffer);
    h.add(GPU_GP1);
    h.add(DisplayArea);
    h.add(isPAL);
    Bytes blob(SPU_FREEZE_SIZE);
    uint8_t gpu[GPU_ENV_SIZE];
    gpuEnvSave(gpu);
    h.add(gpu);
    h.add(TextureFlipX);
    h.add(TextureFlipY);
    h.add(gpuClutKey);
    h.add(gpuClut);
    sioSave(blob.data());
    h.add(blob.data(), SIO_FREEZE_SIZE);
    cdrSave(blob.data());
    h.add(blob.data(), CDR_FREEZE_BLOB);
    SPU_freeze(1, reinterpret_cast<SPUFreeze_t *>(blob.data()));
    h.add(blob.data(), SPU_FREEZE_SIZE);
    mdecFreeze(blob.data(), 1);
    h.add(blob.data(), MDEC_FREEZE_SIZE);
    uint8_t timing[RCNT_TIMING_SIZE];
    psxRcntTimingSave(timing);
    h.add(timing);
    h.add(psxFrameCount);
    h.add(psxIntState.last_cycles);
    const size_t n = psxBiosStateSave(blob.data(), blob.size());
    h.add(blob.data(), n);
    return h.h;
}

Bytes content(const std::string &path) {
    Bytes data(STATE_SIZE + 16);
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return {};
    const int n = gzread(f, data.data(), static_cast<unsigned>(data.size()));
    gzclose(f);
    data.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return data;
}

Bytes fileBytes(const std::string &path) {
    Bytes data;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            data.insert(data.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return data;
}

void writeFile(const std::string &path, const Bytes &data) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!data.empty()) {
        EXPECT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    }
    std::fclose(f);
}

Bytes gzipped(const Bytes &data) {
    return cdrtest::deflateStream(data, 1, 16 + MAX_WBITS);
}

// The content of a gzip stream, or nothing when it does not decode.
Bytes gunzipped(const Bytes &file) {
    Bytes out(STATE_SIZE + 1);
    z_stream z{};
    inflateInit2(&z, 16 + MAX_WBITS);
    z.next_in = const_cast<uint8_t *>(file.data());
    z.avail_in = static_cast<uInt>(file.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(rc == Z_STREAM_END ? z.total_out : 0);
    inflateEnd(&z);
    return out;
}

// Where the section with tag id starts in content's reserved block, or 0.
size_t section(const Bytes &c, const char *id) {
    size_t at = STATE_EXTRA + 12, end = at + le_load32(c.data() + STATE_EXTRA + 8);
    while (at + 8 <= end) {
        const size_t length = le_load32(c.data() + at + 4);
        if (std::memcmp(c.data() + at, id, 4) == 0) return at + 8;
        at += 8 + length;
    }
    return 0;
}

// The content with the section of tag id taken out of its reserved block,
// as a version that did not write that section would have made it.
Bytes withoutSection(const Bytes &c, const char *id) {
    const size_t at = section(c, id);
    if (at == 0) return c;
    const size_t length = 8 + le_load32(c.data() + at - 4);
    Bytes out = c;
    const auto end = out.begin() + STATE_EXTRA + STATE_EXTRA_SIZE;
    std::copy(out.begin() + at - 8 + length, end, out.begin() + at - 8);
    std::fill(end - length, end, 0);
    le_store32(out.data() + STATE_EXTRA + 8,
               le_load32(out.data() + STATE_EXTRA + 8) - static_cast<uint32_t>(length));
    return out;
}

class StateTest : public testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        dir = testing::TempDir() + "vireo-state-" + std::to_string(getpid());
        fs::remove_all(dir);
        fs::create_directories(dir);
        boot(false);
    }
    void TearDown() override {
        psxShutdown();
        CloseComponents();
        Config.hleBios = 1;
        psxBiosBare = false;
        fs::remove_all(dir);
    }

    // A machine as vireo-run builds it: bare (no BIOS of either kind), or
    // with the high-level BIOS.
    void boot(bool hle) {
        ConfigDefaults();
        Config.hleBios = 1;
        psxBiosBare = !hle;
        ASSERT_EQ(psxInit(), 0);
        ASSERT_EQ(InitComponents(), 0);
        psxReset();
        if (!hle) Config.hleBios = 0;
    }
    void reboot(bool hle) {
        psxShutdown();
        CloseComponents();
        boot(hle);
    }

    // Boots the guest program; false (and the test skipped) without it.
    bool startGuest() {
        const std::string exe = guestExe();
        if (!fs::exists(exe)) return false;
        EXPECT_EQ(psxExeLoad(exe.c_str()), 0);
        return true;
    }
    static void runFrames(uint32_t n) {
        for (uint32_t i = 0; i < n; i++) {
            keystate = keysFor(psxFrameCount);
            const uint32_t frame = psxFrameCount;
            while (psxFrameCount == frame)
                psxCpu->ExecuteBlock();
        }
    }
    static uint32_t guestFrames() { return le_load32(psxM + GUEST_FRAMES); }

    std::string path(const char *name) const { return dir + "/" + name; }
};

TEST_F(StateTest, LayoutPutsEveryBlockAtItsOffset) {
    psxM[0x1234] = 0xa1;
    psxR[0x100] = 0xa2;
    psxH[0x10] = 0xa3;
    psxRegs->gpr[5] = 0x11223344;
    psxRegs->pc = 0x80012345;
    psxRegs->intCycle[7] = 0x99;
    GPU_GP1 = 0x14802000 | 0x9;
    GPU_FrameBuffer[3 * 1024 + 7] = 0x7abc;
    SPU_writeRegister(SPU_REG_TRANSFER_ADDRESS, 0x100);
    spumem[0x20] = 0x5a;
    ModeReg = 0x4d;
    sio.buf[3] = 0x77;
    cdr.transfer[0] = 0x66;
    cdr.transferPos = 100;
    psxHwWrite16(HW_RCNT_TARGET(0), 0x1234);
    ASSERT_EQ(SaveState(path("a.svs").c_str()), 0);

    const Bytes c = content(path("a.svs"));
    ASSERT_EQ(c.size(), STATE_SIZE);
    EXPECT_EQ(std::memcmp(c.data(), "PSX STATE", 9), 0);
    EXPECT_EQ(Bytes(c.begin() + 9, c.begin() + 32), Bytes(23, 0));
    EXPECT_EQ(le_load32(&c[STATE_EXTRA]), STATE_EXTRA_MARKER);
    EXPECT_EQ(c[STATE_RAM + 0x1234], 0xa1);
    EXPECT_EQ(c[STATE_ROM + 0x100], 0xa2);
    EXPECT_EQ(c[STATE_IO + 0x10], 0xa3);
    EXPECT_EQ(le_load32(&c[STATE_REGS + 4 * 5]), 0x11223344u);
    EXPECT_EQ(le_load32(&c[STATE_REGS + 648]), 0x80012345u);
    EXPECT_EQ(le_load32(&c[STATE_REGS + 664 + 7 * 4]), 0x99u);
    EXPECT_EQ(le_load32(&c[STATE_GPU]), 1u);
    EXPECT_EQ(le_load32(&c[STATE_GPU + 4]), 0x14802009u);
    EXPECT_EQ(Bytes(&c[STATE_GPU + 8], &c[STATE_GPU + 1032]), Bytes(1024, 0));
    EXPECT_EQ(le_load16(&c[STATE_GPU + 1032 + 2 * (3 * 1024 + 7)]), 0x7abc);
    EXPECT_EQ(le_load32(&c[STATE_SPU_SIZE]), 557616u);
    EXPECT_EQ(le_load32(&c[STATE_SPU]), 0x800u);
    EXPECT_EQ(le_load32(&c[STATE_SPU + 12]), 557616u);
    EXPECT_EQ(le_load16(&c[STATE_SPU + 16 + (SPU_REG_TRANSFER_ADDRESS & 0x1ff)]), 0x100);
    EXPECT_EQ(c[STATE_SPU + 528 + 0x20], 0x5a);
    EXPECT_EQ(c[STATE_SIO + 3], 0x77);
    EXPECT_EQ(le_load32(&c[STATE_SIO + 256 + 4]), 0x4du);
    EXPECT_EQ(c[STATE_CDR + 7], 0x66);
    EXPECT_EQ(le_load32(&c[STATE_CDR + 2360]), 0u) << "no host pointer";
    EXPECT_EQ(le_load32(&c[STATE_CDR + 39356]), 100u);
    EXPECT_EQ(Bytes(&c[STATE_HW], &c[STATE_RCNT]), Bytes(4096, 0));
    EXPECT_EQ(le_load32(&c[STATE_RCNT]), 0x1234u);
    EXPECT_EQ(Bytes(&c[STATE_RCNT + 4], &c[STATE_MDEC]), Bytes(4076, 0));
    EXPECT_EQ(StateUsesHleBios(path("a.svs").c_str()), 0);
}

TEST_F(StateTest, SaveLoadSaveKeepsTheBytes) {
    if (!startGuest()) GTEST_SKIP() << "guest program not built";
    runFrames(10);
    ASSERT_EQ(SaveState(path("a.svs").c_str()), 0);
    const uint64_t saved = machineHash();
    runFrames(5);
    ASSERT_NE(machineHash(), saved);
    ASSERT_EQ(LoadState(path("a.svs").c_str()), 0);
    EXPECT_EQ(machineHash(), saved);
    ASSERT_EQ(SaveState(path("b.svs").c_str()), 0);
    EXPECT_TRUE(content(path("a.svs")) == content(path("b.svs")));
}

// The texture flip bits go with the state; a file from before they were
// kept loads with both clear.
TEST_F(StateTest, TextureFlipsAreKept) {
    const int flips[][2] = {{1, 0}, {0, 1}, {1, 1}};
    for (const auto &f : flips) {
        TextureFlipX = f[0];
        TextureFlipY = f[1];
        ASSERT_EQ(SaveState(path("a.svs").c_str()), 0);
        TextureFlipX = !f[0];
        TextureFlipY = !f[1];
        ASSERT_EQ(LoadState(path("a.svs").c_str()), 0);
        EXPECT_EQ(TextureFlipX, f[0]) << f[0] << f[1];
        EXPECT_EQ(TextureFlipY, f[1]) << f[0] << f[1];
    }

    const Bytes old = withoutSection(content(path("a.svs")), "GPUF");
    ASSERT_NE(section(old, "GPUE"), 0u);
    ASSERT_EQ(section(old, "GPUF"), 0u);
    writeFile(path("old.svs"), gzipped(old));
    TextureFlipX = TextureFlipY = 0;
    const uint64_t saved = machineHash();
    TextureFlipX = TextureFlipY = 1;
    psxM[0x100] ^= 0xff;
    ASSERT_EQ(LoadState(path("old.svs").c_str()), 0);
    EXPECT_EQ(TextureFlipX, 0);
    EXPECT_EQ(TextureFlipY, 0);
    EXPECT_EQ(machineHash(), saved);
}

// The GPU's colour table cache goes with the state; a file from before it
// was kept loads with the cache empty; a key no table can have is refused.
TEST_F(StateTest, ColourTableCacheIsKept) {
    for (uint32_t key : {GPU_CLUT_NONE, 0x0000u, 0x4010u, 0xFFFFu}) {
        gpuClutKey = key;
        for (int i = 0; i < 256; i++)
            gpuClut[i] = uint16_t(key + uint32_t(i) * 3);
        ASSERT_EQ(SaveState(path("a.svs").c_str()), 0);
        gpuClutKey = 0x1234;
        std::fill(std::begin(gpuClut), std::end(gpuClut), 0);
        ASSERT_EQ(LoadState(path("a.svs").c_str()), 0);
        EXPECT_EQ(gpuClutKey, key);
        EXPECT_EQ(gpuClut[255], uint16_t(key + 255 * 3)) << key;
    }

    Bytes file = content(path("a.svs"));
    const size_t clut = section(file, "GPUC");
    ASSERT_NE(clut, 0u);
    le_store32(&file[clut], 0x10000);
    writeFile(path("bad.svs"), gzipped(file));
    gpuClutKey = 0x22;
    EXPECT_EQ(LoadState(path("bad.svs").c_str()), -1);
    EXPECT_EQ(gpuClutKey, 0x22u);

    const Bytes old = withoutSection(content(path("a.svs")), "GPUC");
    ASSERT_EQ(section(old, "GPUC"), 0u);
    writeFile(path("old.svs"), gzipped(old));
    ASSERT_EQ(LoadState(path("old.svs").c_str()), 0);
    EXPECT_EQ(gpuClutKey, GPU_CLUT_NONE);
}

// Frame by frame, a machine booted afresh and loaded from a state follows
// the machine that saved it.
TEST_F(StateTest, ContinuedRunMatchesTheUninterruptedOne) {
    if (!startGuest()) GTEST_SKIP() << "guest program not built";
    runFrames(12);
    ASSERT_EQ(SaveState(path("a.svs").c_str()), 0);
    std::vector<uint64_t> hashes;
    for (int i = 0; i < 12; i++) {
        runFrames(1);
        hashes.push_back(machineHash());
    }
    const uint32_t frames = guestFrames();
    EXPECT_GE(frames, 15u) << "the program draws and counts";

    reboot(false);
    ASSERT_TRUE(startGuest());
    runFrames(3); // a machine in another state than the saved one
    ASSERT_EQ(LoadState(path("a.svs").c_str()), 0);
    for (int i = 0; i < 12; i++) {
        runFrames(1);
        ASSERT_EQ(machineHash(), hashes[i]) << "frame " << i;
    }
    EXPECT_EQ(guestFrames(), frames);
}

TEST_F(StateTest, FilesWithinTheLayoutLoad) {
    if (!startGuest()) GTEST_SKIP() << "guest program not built";
    runFrames(5);
    ASSERT_EQ(SaveState(path("a.svs").c_str()), 0);
    const uint64_t saved = machineHash();
    const Bytes c = content(path("a.svs"));

    // Uncompressed, and with anything after the 9 header characters.
    writeFile(path("plain.svs"), c);
    Bytes other = c;
    std::memset(&other[9], 0x5a, 23);
    writeFile(path("header.svs"), gzipped(other));
    for (const char *name : {"plain.svs", "header.svs"}) {
        runFrames(2);
        ASSERT_EQ(LoadState(path(name).c_str()), 0) << name;
        EXPECT_EQ(machineHash(), saved) << name;
    }

    // Without the reserved block's sections, into a machine just reset:
    // the rest is restored, and what follows from it is worked out again:
    // the counters from their registers, the display size from the
    // GPU status word, the interpreter's mark of its last timing report.
    Bytes bare = c;
    std::memset(&bare[STATE_EXTRA], 0, STATE_EXTRA_SIZE);
    writeFile(path("bare.svs"), gzipped(bare));
    reboot(false);
    psxIntState.last_cycles = 12345;
    ASSERT_EQ(DisplayArea.width, 256);
    ASSERT_EQ(LoadState(path("bare.svs").c_str()), 0);
    EXPECT_EQ(std::memcmp(psxM, &c[STATE_RAM], PSX_RAM_SIZE), 0);
    EXPECT_EQ(psxRcntPeek(2, 2), 0x3000u);
    EXPECT_EQ(psxRcntPeek(2, 1) & 0x400, 0x400u) << "files from before bit 10 was kept";
    EXPECT_EQ(DisplayArea.width, 320);
    EXPECT_EQ(DisplayArea.height, 240);
    EXPECT_EQ(isPAL, 0);
    EXPECT_EQ(psxIntState.last_cycles, psxRegs->cycle);
}

TEST_F(StateTest, RefusedFilesLeaveTheMachineAsItWas) {
    if (!startGuest()) GTEST_SKIP() << "guest program not built";
    runFrames(8);
    ASSERT_EQ(SaveState(path("a.svs").c_str()), 0);
    const Bytes good = content(path("a.svs"));
    const Bytes packed = fileBytes(path("a.svs"));
    const size_t gpuEnv = section(good, "GPUE"), flips = section(good, "GPUF");
    const size_t timing = section(good, "RCNT");
    ASSERT_NE(gpuEnv, 0u);
    ASSERT_NE(flips, 0u);
    ASSERT_NE(timing, 0u);
    runFrames(3); // the machine is now elsewhere than the file
    TextureFlipX = TextureFlipY = 1;
    const uint64_t before = machineHash();

    auto refused = [&](const std::string &what, const Bytes &file) {
        writeFile(path("bad.svs"), file);
        EXPECT_EQ(LoadState(path("bad.svs").c_str()), -1) << what;
        EXPECT_EQ(machineHash(), before) << what;
    };

    // Content cut at every block boundary, one byte either side and in the
    // middle of the block; one byte too many.
    const size_t blocks[] = {STATE_EXTRA, STATE_RAM,      STATE_ROM,  STATE_IO,  STATE_REGS,
                             STATE_GPU,   STATE_SPU_SIZE, STATE_SPU,  STATE_SIO, STATE_CDR,
                             STATE_HW,    STATE_RCNT,     STATE_MDEC, STATE_SIZE};
    for (size_t i = 0; i < std::size(blocks); i++) {
        const size_t b = blocks[i];
        std::vector<size_t> cuts = {b - 1};
        if (i + 1 < std::size(blocks)) cuts.insert(cuts.end(), {b, b + 1, (b + blocks[i + 1]) / 2});
        for (size_t cut : cuts)
            refused("cut at " + std::to_string(cut),
                    gzipped(Bytes(good.begin(), good.begin() + cut)));
    }
    Bytes longer = good;
    longer.push_back(0);
    refused("a byte too many", gzipped(longer));
    refused("uncompressed, a byte too many", longer);

    // The compressed file itself. A flipped bit can leave the content as it
    // was (a copy of zeros from another distance): take the first one from
    // the middle on that does not.
    Bytes flipped = packed;
    for (size_t at = packed.size() / 2; at < packed.size() - 8; at++) {
        flipped[at] ^= 0x10;
        if (gunzipped(flipped) != good) break;
        flipped[at] ^= 0x10;
    }
    refused("a flipped compressed byte", flipped);
    Bytes crc = packed;
    crc[crc.size() - 6] ^= 0x01;
    refused("a wrong checksum", crc);
    Bytes trailing = packed;
    trailing.insert(trailing.end(), {'x', 'y', 'z'});
    refused("bytes after the stream", trailing);
    refused("half the stream", Bytes(packed.begin(), packed.begin() + packed.size() / 2));
    refused("an empty file", {});

    // Fields the machine would use as indices or that say what the file is.
    struct Field {
        const char *what;
        size_t at;
        uint32_t value;
    };
    const Field fields[] = {
        {"header", STATE_HEADER + 8, 'F'},
        {"sound block size", STATE_SPU_SIZE, 557615},
        {"GPU block version 0", STATE_GPU, 0},
        {"GPU block version 2", STATE_GPU, 2},
        {"reserved block version", STATE_EXTRA + 4, 2},
        {"reserved block length", STATE_EXTRA + 8, STATE_EXTRA_SIZE},
        {"high-level BIOS reset word", STATE_ROM, HLE_RESET_WORD},
        {"sound transfer address odd", STATE_SPU, 0x801},
        {"sound transfer address past sound RAM", STATE_SPU, SPU_RAM_SIZE},
        {"serial bufcount", STATE_SIO + 256 + 16, 256},
        {"serial parp past bufcount", STATE_SIO + 256 + 20, 200},
        {"serial parp negative", STATE_SIO + 256 + 20, 0xffffffff},
        {"serial card state", STATE_SIO + 256 + 24, 6},
        {"serial card operation", STATE_SIO + 256 + 28, 3},
        {"serial pad state", STATE_SIO + 256 + 40, 3},
        {"CD-ROM read position", STATE_CDR + CDR_FREEZE_SIZE, CDR_SECTOR_SIZE + 1},
        {"CD-ROM read position negative", STATE_CDR + CDR_FREEZE_SIZE, 0xfffffffc},
        {"CD-ROM parameter position", STATE_CDR + 2384, 9 << 8},
        {"CD-ROM response count", STATE_CDR + 2384, 9 << 16},
        {"GPU drawing offset", gpuEnv + 12 * 4, 1024},
        {"GPU texture mask", gpuEnv + 16 * 4, 8},
        {"GPU packet index", gpuEnv + 21 * 4, 17},
        {"GPU transfer row", gpuEnv + 29 * 4, 513},
        {"GPU transfer column", gpuEnv + 28 * 4, 0x10400},
        {"GPU flip x", flips, 2},
        {"GPU flip y", flips + 4, 0xffffffff},
        {"GPU flips length", flips - 4, GPU_FLIPS_SIZE + 4},
        {"timing section length", timing - 4, RCNT_TIMING_SIZE - 4},
        {"counter flags", timing + 12, 4},
        {"guest time about to wrap", timing + 24, 0xffffffff},
    };
    for (const Field &f : fields) {
        Bytes bad = good;
        le_store32(&bad[f.at], f.value);
        refused(f.what, gzipped(bad));
    }
    // A packet that would run past its buffer; a transfer that pends on
    // its last row.
    Bytes packet = good;
    le_store32(&packet[gpuEnv + 20 * 4], 5);
    le_store32(&packet[gpuEnv + 21 * 4], 12);
    refused("GPU packet past its buffer", gzipped(packet));
    Bytes transfer = good;
    le_store32(&transfer[gpuEnv + 23 * 4], 1);
    le_store32(&transfer[gpuEnv + 27 * 4], 10);
    le_store32(&transfer[gpuEnv + 29 * 4], 10);
    refused("GPU transfer below its rectangle", gzipped(transfer));

    EXPECT_EQ(LoadState(path("missing.svs").c_str()), -1);
    EXPECT_EQ(machineHash(), before);
}

TEST_F(StateTest, FailedSavesKeepTheOldFile) {
    const std::string file = path("keep.svs");
    ASSERT_EQ(SaveState(file.c_str()), 0);
    const Bytes kept = fileBytes(file);
    psxM[0] = 0x42; // a different state to save

    // No such folder; a folder where the file should go.
    EXPECT_EQ(SaveState(path("none/a.svs").c_str()), -1);
    EXPECT_FALSE(fs::exists(path("none")));
    fs::create_directory(path("folder.svs"));
    EXPECT_EQ(SaveState(path("folder.svs").c_str()), -1);
    EXPECT_TRUE(fs::is_directory(path("folder.svs")));
    EXPECT_FALSE(fs::exists(path("folder.svs.tmp")));

    // A full disk: the child may write no more than 1 KiB per file.
    EXPECT_TRUE(withFileSizeLimit(1024, [&] { return SaveState(file.c_str()) == -1; }));
    EXPECT_TRUE(fileBytes(file) == kept);
    EXPECT_FALSE(fs::exists(file + ".tmp"));

    // A save that succeeds replaces the file and leaves no temporary one.
    ASSERT_EQ(SaveState(file.c_str()), 0);
    EXPECT_EQ(content(file)[STATE_RAM], 0x42);
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(StateTest, HighLevelBiosStatesCarryItsState) {
    reboot(true);
    // Give the services some state of their own: a heap.
    psxRegs->gpr[R_A0] = 0x80100000;
    psxRegs->gpr[R_A0 + 1] = 0x10000;
    psxRegs->gpr[R_RA] = 0x80010000;
    ASSERT_NE(biosA0[0x39], nullptr);
    biosA0[0x39]();
    uint8_t block[4096];
    const size_t size = psxBiosStateSave(block, sizeof block);
    ASSERT_GT(size, 0u);
    psxIntState.last_cycles = psxRegs->cycle; // as between two frames

    ASSERT_EQ(SaveState(path("hle.svs").c_str()), 0);
    EXPECT_EQ(StateUsesHleBios(path("hle.svs").c_str()), 1);
    const uint64_t saved = machineHash();
    psxBiosInit(); // the services forget
    ASSERT_EQ(LoadState(path("hle.svs").c_str()), 0);
    uint8_t again[4096];
    ASSERT_EQ(psxBiosStateSave(again, sizeof again), size);
    EXPECT_EQ(std::memcmp(block, again, size), 0);
    EXPECT_EQ(machineHash(), saved);

    // Without its block of the services, or on a machine without them,
    // the state is refused.
    Bytes c = content(path("hle.svs"));
    std::memset(&c[STATE_EXTRA], 0, STATE_EXTRA_SIZE);
    writeFile(path("nobios.svs"), gzipped(c));
    EXPECT_EQ(LoadState(path("nobios.svs").c_str()), -1);
    EXPECT_EQ(machineHash(), saved);
    reboot(false);
    const uint64_t bare = machineHash();
    EXPECT_EQ(LoadState(path("hle.svs").c_str()), -1);
    EXPECT_EQ(machineHash(), bare);

    writeFile(path("junk.svs"), Bytes(100, 0x33));
    EXPECT_EQ(StateUsesHleBios(path("junk.svs").c_str()), -1);
    EXPECT_EQ(StateUsesHleBios(path("missing.svs").c_str()), -1);
}

// A state file kept in the tree, made with vireo-run --exe state-count.exe
// --frames 20 --save-state FILE: the desktop and the handheld build wrote it
// with the same bytes, before the texture flips were kept. Each host loads
// it, saves it again with the same content and the flips (clear) added, and
// runs on from it. The MDEC block is left out of the comparison: its format
// belongs to the decoder, which may store a loaded block in its own
// canonical form.
TEST_F(StateTest, AStateKeptInTheTreeLoadsAndSavesTheSame) {
    const std::string file = (fs::path(__FILE__).parent_path() / "state" / "state-count-20.svs");
    ASSERT_TRUE(fs::exists(file)) << file;
    TextureFlipX = TextureFlipY = 1;
    ASSERT_EQ(LoadState(file.c_str()), 0);
    EXPECT_EQ(TextureFlipX, 0);
    EXPECT_EQ(TextureFlipY, 0);
    const uint32_t frames = guestFrames();
    EXPECT_GT(frames, 10u);
    ASSERT_EQ(SaveState(path("again.svs").c_str()), 0);
    const Bytes a = content(file), b = content(path("again.svs"));
    ASSERT_EQ(a.size(), STATE_SIZE);
    ASSERT_EQ(b.size(), STATE_SIZE);
    ASSERT_EQ(section(a, "GPUF"), 0u);
    const size_t flips = section(b, "GPUF");
    ASSERT_NE(flips, 0u);
    EXPECT_EQ(le_load32(&b[flips - 4]), GPU_FLIPS_SIZE);
    EXPECT_EQ(Bytes(&b[flips], &b[flips + GPU_FLIPS_SIZE]), Bytes(GPU_FLIPS_SIZE, 0));
    // The counters now keep bit 10 of their modes (set by a mode write) and
    // their targets as written (counter 0's in its block too), the rest in a
    // section of their own; the frame clock's section keeps the frame count
    // and the place in the frame only; device events are stamped with the
    // guest time, not the instruction count.
    const size_t clut = section(b, "GPUC");
    ASSERT_NE(clut, 0u);
    EXPECT_EQ(le_load32(&b[clut - 4]), GPU_CLUT_SIZE);
    Bytes aOld = a,
          bOld = withoutSection(withoutSection(withoutSection(b, "GPUF"), "RCNT"), "GPUC");
    for (Bytes *c : {&aOld, &bOld}) {
        const size_t time = section(*c, "TIME");
        ASSERT_NE(time, 0u);
        for (size_t word : {1, 3, 4, 5})
            le_store32(c->data() + time + 4 * word, 0);
        for (uint32_t n = 0; n < 3; n++)
            (*c)[STATE_IO + (HW_RCNT_MODE(n) & 0xffff) + 1] &= ~0x04;
        le_store32(c->data() + STATE_RCNT, 0);
        std::fill(c->begin() + STATE_REGS + 664, c->begin() + STATE_REGS + 664 + 128, 0);
        // The sound unit's transfer section.
        std::fill(c->begin() + STATE_SPU + SPU_FREEZE_TRANSFER,
                  c->begin() + STATE_SPU + SPU_FREEZE_TRANSFER + SPU_FREEZE_TRANSFER_SIZE, 0);
    }
    EXPECT_EQ(std::memcmp(aOld.data(), bOld.data(), STATE_MDEC), 0);
    runFrames(5);
    EXPECT_EQ(guestFrames(), frames + 5);
}

} // namespace
