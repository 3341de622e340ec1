/*
 * Shared machinery for the fuzz targets: a headless platform and machine started at most once per
 * process, a per-process scratch folder for the files that path-based readers open, copies of the
 * ROM and zero page taken before a run and compared after it, and a hash over guest-visible state.
 * fuzzScratchPath creates the folder on first use and registers its removal at exit. fuzzFail
 * removes the folder itself before aborting, because abort skips exit handlers. fuzzStartMachine
 * calls fuzzStartPlatform first, so a target may call either one.
 */
#include "support/fuzz_support.h"

#include "core/psxmem.h"
#include "core/r3000a.h"
#include "gpu/gpu.h"
#include "hle/psxbios.h"
#include "platform/headless/headless.h"
#include "shell/components.h"
#include "shell/config.h"
#include "shell/gp2x.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {
// These two flags guard one-time setup: later calls skip ConfigDefaults, gp2x_init, psxInit and
// InitComponents.
bool platformStarted;
bool machineStarted;
std::string scratch;
// Filled by fuzzGuardMemory (0x80000 ROM bytes, 0x10000 zero-page bytes) and compared by
// fuzzCheckMemory.
std::vector<uint8_t> romCopy;
std::vector<uint8_t> zeroCopy;

void removeScratch() {
    std::error_code ec;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
}

// Scratch folders of fuzz processes that died on a finding (exit handlers
// do not run then): removed by the next process that starts.
void removeDeadScratch(const char *base) {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("vireo-fuzz-", 0) != 0) continue;
        // The prefix "vireo-fuzz-" is 11 characters, so atol reads the pid digits, e.g.
        // "vireo-fuzz-4321" gives 4321.
        const long pid = std::atol(name.c_str() + 11);
        // Signal 0 only probes the pid; only ESRCH (no such process) removes a folder, so EPERM or
        // a live process keeps it.
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(entry.path(), ec);
    }
}

} // namespace

uint64_t fuzzHash(uint64_t h, const void *data, size_t n) {
    // 64-bit words at a time: a full-machine hash per run must stay cheap.
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        // memcpy allows unaligned data; words are read in host byte order, so hashes compare only
        // within one host.
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0x100000001b3ull;
    }
    // The 0 to 7 leftover bytes are folded in one at a time.
    for (; n; n--, p++)
        h = (h ^ *p) * 0x100000001b3ull;
    return h;
}

void fuzzFail(const char *what, const char *file, int line) {
    std::fprintf(stderr, "fuzz invariant failed: %s (%s:%d)\n", what, file, line);
    removeScratch();
    std::abort();
}

void fuzzStartPlatform() {
    if (platformStarted) return;
    platformStarted = true;
    ConfigDefaults();
    Config.consoleOutput = 0;
    gp2x_init(900, 16, 11025, 16, 1, 60, 1);
}

void fuzzStartMachine(bool hle) {
    fuzzStartPlatform();
    // The reset of a bare machine is the high-level BIOS's with no kernel
    // (a clear hleBios would have it look for a BIOS image).
    Config.hleBios = 1;
    psxBiosBare = !hle;
    if (!machineStarted) {
        machineStarted = true;
        // A later call skips init and only resets the machine.
        if (psxInit() != 0 || InitComponents() != 0) fuzzFail("machine starts", __FILE__, __LINE__);
    }
    psxReset();
    if (!hle) Config.hleBios = 0; // exceptions enter the guest's own handler
}

std::string fuzzScratchPath(const char *name) {
    if (scratch.empty()) {
        const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        removeDeadScratch(base);
        scratch = std::string(base) + "/vireo-fuzz-" + std::to_string(getpid());
        std::filesystem::create_directories(scratch);
        // Registered once, because scratch is non-empty after the first call.
        std::atexit(removeScratch);
    }
    return scratch + "/" + name;
}

std::string fuzzWriteFile(const char *name, const uint8_t *data, size_t size) {
    std::string path = fuzzScratchPath(name);
    FILE *f = std::fopen(path.c_str(), "wb");
    // The short-circuit skips fclose on a null file and skips fwrite when size is zero.
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
        fuzzFail("scratch file written", __FILE__, __LINE__);
    return path;
}

void fuzzGuardMemory() {
    romCopy.assign(psxR, psxR + 0x80000);
    zeroCopy.assign(psxZeroPage, psxZeroPage + 0x10000);
}

void fuzzCheckMemory() {
    FUZZ_CHECK(std::memcmp(romCopy.data(), psxR, romCopy.size()) == 0);
    FUZZ_CHECK(std::memcmp(zeroCopy.data(), psxZeroPage, zeroCopy.size()) == 0);
}

uint64_t fuzzMachineHash() {
    // This is the FNV 64-bit offset basis.
    uint64_t h = 0xcbf29ce484222325ull;
    h = fuzzHash(h, psxM, 0x200000);
    h = fuzzHash(h, psxH, 0x10000);
    h = fuzzHash(h, psxR, 0x80000);
    // Hashes the register block's raw bytes, including any padding.
    h = fuzzHash(h, psxRegs, sizeof *psxRegs);
    h = fuzzHash(h, GPU_FrameBuffer, sizeof GPU_FrameBuffer);
    return h;
}

void fuzzForgetMessages() {
    headless_clear_record();
}
