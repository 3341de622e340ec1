// vireo-run: the headless runner. Boots the machine the way the menu does,
// runs a number of frames with no frame limiter and prints a summary.
// Scripted buttons reach the game through the input mapping, so hot keys,
// the menu chord and the quit chord work as they do in vireo.
#include "core/mcd.h"
#include "core/psxcounters.h"
#include "core/psxexe.h"
#include "core/psxmem.h"
#include "core/r3000a.h"
#include "disc/cdr.h"
#include "disc/cue.h"
#include "disc/disc_boot.h"
#include "disc/savestate.h"
#include "gpu/gpu.h"
#include "hle/psxbios.h"
#include "platform/headless/headless.h"
#ifdef VIREO_HAVE_RECOMPILER
#include "recompiler/rec.h"
#endif
#include "runner/button_script.h"
#include "runner/guest_result.h"
#include "runner/png_write.h"
#include "shell/components.h"
#include "shell/config.h"
#include "shell/game_loop.h"
#include "shell/gp2x.h"
#include "shell/input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

namespace {

struct RunOptions {
    unsigned long frames = 1;
    const char *exe = nullptr;
    bool hle = false;
    const char *image = nullptr;
    const char *bios = nullptr;
    bool interpreter = false;
    bool stats = false;     // --stats: the recompiler's figures at the end
    uint32_t cycleMult = 0; // --cycle-mult: cycles charged per instruction, 0 for the default
    const char *screenshot = nullptr;
    const char *vram = nullptr;
    const char *cards[2] = {nullptr, nullptr}; // --card1, --card2
    const char *loadState = nullptr;
    const char *saveState = nullptr;
    std::vector<uint32_t> buttons; // --buttons: the held mask of every poll
    struct Shot {
        unsigned long frame;
        const char *file;
    };
    std::vector<Shot> shots; // --shot, by frame
};

const char usage[] =
    "usage: vireo-run [--frames N] [--exe FILE [--hle] | IMAGE] [--bios FILE] "
    "[--interpreter] [--stats]\n"
    "                 [--cycle-mult N] [--card1 FILE] [--card2 FILE] [--screenshot OUT.png] "
    "[--vram OUT.png]\n"
    "                 [--load-state FILE] [--save-state FILE] "
    "[--buttons SCRIPT]\n"
    "                 [--shot FRAME:OUT.png]...\n"
    "\n"
    "--stats prints what the recompiler did (blocks, code bytes, exits) when it ran.\n"
    "\n"
    "--cycle-mult N charges N clock cycles for every guest instruction (1-10; the\n"
    "default is 2 on the desktop, 10 on the handheld).\n"
    "\n"
    "--shot FRAME:OUT.png writes the screen as it is after FRAME frames (from 1;\n"
    "repeat the option for more pictures).\n"
    "\n"
    "--buttons SCRIPT holds handheld buttons from given polls on: a comma-separated\n"
    "list of FRAME:BUTTONS steps in increasing frame order, e.g.\n"
    "120:START,180:,200:UP+B. From poll FRAME (counted from 0: one per frame,\n"
    "one per pass while the menu is up) the buttons joined by '+' are held,\n"
    "none for an empty list, until the next step; the last step's buttons stay\n"
    "held. Names, in any case: UP DOWN LEFT RIGHT START SELECT L R A B X Y\n"
    "VOL_DOWN VOL_UP.\n";

int fail(const char *fmt, const char *arg) {
    std::fprintf(stderr, "vireo-run: ");
    std::fprintf(stderr, fmt, arg);
    std::fprintf(stderr, "\n%s", usage);
    return 2;
}

// Parses argv into o; returns 0, or the exit status after printing why not.
int parseOptions(int argc, char **argv, RunOptions &o) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        auto value = [&](const char *&out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (!std::strcmp(a, "--frames")) {
            const char *n;
            if (!value(n)) return fail("%s needs a number", a);
            char *end;
            errno = 0;
            o.frames = std::strtoul(n, &end, 10);
            if (errno || *end || !*n || *n == '-') return fail("bad frame count '%s'", n);
        } else if (!std::strcmp(a, "--exe")) {
            if (!value(o.exe)) return fail("%s needs a file", a);
        } else if (!std::strcmp(a, "--hle")) {
            o.hle = true;
        } else if (!std::strcmp(a, "--bios")) {
            if (!value(o.bios)) return fail("%s needs a file", a);
        } else if (!std::strcmp(a, "--interpreter")) {
            o.interpreter = true;
        } else if (!std::strcmp(a, "--stats")) {
            o.stats = true;
        } else if (!std::strcmp(a, "--cycle-mult")) {
            const char *n;
            if (!value(n)) return fail("%s needs a number", a);
            char *end;
            const unsigned long mult = std::strtoul(n, &end, 10);
            if (*end || !*n || *n == '-' || mult < 1 || mult > 10)
                return fail("bad cycle multiplier '%s' (1 to 10)", n);
            o.cycleMult = static_cast<uint32_t>(mult);
        } else if (!std::strcmp(a, "--screenshot")) {
            if (!value(o.screenshot)) return fail("%s needs a file", a);
        } else if (!std::strcmp(a, "--vram")) {
            if (!value(o.vram)) return fail("%s needs a file", a);
        } else if (!std::strcmp(a, "--load-state")) {
            if (!value(o.loadState)) return fail("%s needs a file", a);
        } else if (!std::strcmp(a, "--save-state")) {
            if (!value(o.saveState)) return fail("%s needs a file", a);
        } else if (!std::strcmp(a, "--buttons")) {
            const char *script;
            if (!value(script)) return fail("%s needs a script", a);
            std::string error;
            if (!buttonScriptParse(script, o.buttons, error)) return fail("%s", error.c_str());
        } else if (!std::strcmp(a, "--shot")) {
            const char *shot;
            if (!value(shot)) return fail("%s needs FRAME:OUT.png", a);
            char *end;
            errno = 0;
            const unsigned long frame = std::strtoul(shot, &end, 10);
            if (errno || end == shot || *shot == '-' || frame == 0 || *end != ':' || !end[1])
                return fail("bad shot '%s' (FRAME:OUT.png, FRAME from 1)", shot);
            o.shots.push_back({frame, end + 1});
        } else if (!std::strcmp(a, "--card1") || !std::strcmp(a, "--card2")) {
            const char *&card = o.cards[a[6] - '1'];
            if (!value(card)) return fail("%s needs a file", a);
            if (!*card || std::strlen(card) >= sizeof Config.mcd1Path)
                return fail("bad memory card path '%s'", card);
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (a[0] == '-' && a[1] != '\0') {
            return fail("unknown option '%s'", a);
        } else if (o.image) {
            return fail("more than one image: '%s'", a);
        } else {
            o.image = a;
        }
    }
    if (o.exe && o.image) return fail("give either --exe FILE or IMAGE, not both (%s)", o.image);
    if (o.hle && !o.exe) return fail("%s goes with --exe FILE", "--hle");
    if (o.hle && o.bios) return fail("%s and --bios exclude each other", "--hle");
    std::stable_sort(
        o.shots.begin(), o.shots.end(),
        [](const RunOptions::Shot &x, const RunOptions::Shot &y) { return x.frame < y.frame; });
    return 0;
}

// Fills Config the way vireo does, with the program's directory as the
// working directory it would have had; paths on the command line stay
// relative to where the runner was started.
void configure(const RunOptions &o) {
    if (!getcwd(gamepath, sizeof gamepath)) gamepath[0] = '\0';
    ConfigDefaults();
    Config.useInterpreter = o.interpreter ? 1 : 0;
    if (o.cycleMult) PsxCycleMult = o.cycleMult;
    Config.consoleOutput = 1; // messages and the guest's console on standard output
    // A card without a file is blank and kept in memory only: a run never
    // leaves card files behind unless asked to.
    std::snprintf(Config.mcd1Path, sizeof Config.mcd1Path, "%s", o.cards[0] ? o.cards[0] : "");
    std::snprintf(Config.mcd2Path, sizeof Config.mcd2Path, "%s", o.cards[1] ? o.cards[1] : "");
    if (o.bios) {
        Config.biosDir[0] = '\0';
        std::snprintf(Config.biosName, sizeof Config.biosName, "%s", o.bios);
        Config.hleBios = 0;
    } else {
        // The high-level BIOS; for a bare --exe, no BIOS of either kind (the
        // reset skips the BIOS run-up and plants no kernel words).
        Config.hleBios = 1;
        psxBiosBare = o.exe && !o.hle;
    }
}

// Writes the pictures the options ask for: the screen as last presented
// (the last vertical blank's frame) and VRAM. Returns false after saying why
// one could not be written.
bool writePictures(const RunOptions &o) {
    std::string error;
    for (const RunOptions::Shot &shot : o.shots)
        if (shot.file) {
            std::fprintf(stderr, "vireo-run: no picture '%s': the run ended before frame %lu\n",
                         shot.file, shot.frame);
            return false;
        }
    if (o.screenshot && !pngWriteScreen(o.screenshot, gp2x_sdlwrapper_screen_pixels, error)) {
        std::fprintf(stderr, "vireo-run: cannot write '%s': %s\n", o.screenshot, error.c_str());
        return false;
    }
    if (o.vram && !pngWriteVram(o.vram, GPU_FrameBuffer, error)) {
        std::fprintf(stderr, "vireo-run: cannot write '%s': %s\n", o.vram, error.c_str());
        return false;
    }
    return true;
}

// Writes the --shot pictures due after `frames` frames, marking each one
// written. Returns false after saying why one could not be written.
bool writeShots(RunOptions &o, unsigned long frames) {
    std::string error;
    for (RunOptions::Shot &shot : o.shots) {
        if (shot.frame > frames) break;
        if (!shot.file) continue;
        if (!pngWriteScreen(shot.file, gp2x_sdlwrapper_screen_pixels, error)) {
            std::fprintf(stderr, "vireo-run: cannot write '%s': %s\n", shot.file, error.c_str());
            return false;
        }
        shot.file = nullptr;
    }
    return true;
}

// Boots the disc the way the menu does: identifies it, then, with no BIOS
// image running, loads its executable (a BIOS boots the disc itself).
// Returns 0, or 1 after saying why not.
int bootDisc(const RunOptions &o) {
    CheckCdrom();
    if (Config.hleBios && LoadCdrom() != 0) {
        std::fprintf(stderr, "vireo-run: no executable to boot on '%s'\n", o.image);
        return 1;
    }
    return 0;
}

// Whether path is a card file vireo-run can read and write; why says what
// is wrong when it is not.
bool cardUsable(const char *path, const char *&why) {
    struct stat st;
    if (stat(path, &st) != 0 || access(path, R_OK | W_OK) != 0) {
        why = std::strerror(errno);
        return false;
    }
    why = "not a file";
    return S_ISREG(st.st_mode);
}

// Loads the cards given on the command line the way vireo loads its own: a
// missing file is created as a blank card. Returns 0, or 1 after saying why
// a card cannot be used.
int loadCards(const RunOptions &o) {
    for (int n = 1; n <= 2; n++) {
        const char *file = o.cards[n - 1];
        if (!file) continue;
        char *path = n == 1 ? Config.mcd1Path : Config.mcd2Path;
        const char *why = nullptr;
        const bool existed = access(path, F_OK) == 0;
        if (existed && !cardUsable(path, why)) {
            std::fprintf(stderr, "vireo-run: cannot use memory card '%s': %s\n", file, why);
            return 1;
        }
        LoadMcd(n, path);
        if (!existed && !cardUsable(path, why)) {
            std::fprintf(stderr, "vireo-run: cannot create memory card '%s': %s\n", file, why);
            return 1;
        }
    }
    return 0;
}

// The --stats line: what the recompiler did in this run, if it ran.
void printStats() {
#ifdef VIREO_HAVE_RECOMPILER
    if (psxCpu == &psxRec) {
        char counts[256];
        recStatsDescribe(counts, sizeof counts);
        std::printf("vireo-run: recompiler: %s\n", counts);
        return;
    }
#endif
    std::printf("vireo-run: recompiler: not used\n");
}

[[noreturn]] void menuLeftOpen() {
    std::fprintf(stderr, "vireo-run: the menu is still open after the button script ended\n");
    std::exit(1);
}

} // namespace

int main(int argc, char **argv) {
    RunOptions o;
    if (int status = parseOptions(argc, argv, o)) return status;
    if (o.bios && access(o.bios, R_OK) != 0) {
        std::fprintf(stderr, "vireo-run: cannot read BIOS image '%s': %s\n", o.bios,
                     std::strerror(errno));
        return 1;
    }

    // The disc image the reader opens with the other devices.
    std::string image = o.image ? o.image : "";
    if (o.image && access(o.image, R_OK) != 0) {
        std::fprintf(stderr, "vireo-run: cannot read disc image '%s': %s\n", o.image,
                     std::strerror(errno));
        return 1;
    }
    // A cue sheet names the image of its data track.
    if (o.image && cueIsSheet(o.image)) {
        std::string error;
        if (!cueDataImage(o.image, image, error)) {
            std::fprintf(stderr, "vireo-run: %s ('%s')\n", error.c_str(), o.image);
            return 1;
        }
    }
    packfile = o.image ? image.data() : nullptr;

    configure(o);
    gp2x_init(900, 16, 11025, 16, 1, 60, 1);
    if (psxInit() != 0) {
        std::fprintf(stderr, "vireo-run: the machine could not be built\n");
        return 1;
    }
    if (loadCards(o) != 0) {
        psxShutdown();
        return 1;
    }
    if (InitComponents() != 0) {
        std::fprintf(stderr, "vireo-run: the devices could not be opened\n");
        psxShutdown();
        return 1;
    }
    psxReset();
    if (o.image && bootDisc(o) != 0) {
        psxShutdown();
        CloseComponents();
        return 1;
    }
    if (psxBiosBare) Config.hleBios = 0; // exceptions enter the guest's own handler

    if (o.exe) {
        // The loader says what is wrong with a bad file through SysPrintf.
        int old = Config.consoleOutput;
        Config.consoleOutput = 1;
        int loaded = psxExeLoad(o.exe);
        Config.consoleOutput = old;
        if (loaded != 0) {
            std::fprintf(stderr, "vireo-run: cannot run '%s'\n", o.exe);
            psxShutdown();
            CloseComponents();
            return 1;
        }
    }

    // A state replaces the booted machine before its first frame.
    if (o.loadState && LoadState(o.loadState) != 0) {
        std::fprintf(stderr, "vireo-run: cannot load state '%s'\n", o.loadState);
        psxShutdown();
        CloseComponents();
        return 1;
    }

    // Runs frame by frame, counting from here (a BIOS run-up has run frames
    // already); between frames, a guest program that has given its verdict
    // ends the run early. Cycle deltas are summed in 64 bits, before the
    // 32-bit counter can wrap. The menu chord opens the menu between
    // blocks; a game booted there starts its own frame and cycle counts,
    // so both are taken up again from where it begins.
    headless_script_buttons(o.buttons.data(), o.buttons.size());
    // A menu that the script never leaves would wait for ever: the run ends
    // once the menu has been up for many more polls than the run and the
    // script take together.
    const uint64_t pollLimit = uint64_t(o.frames) + o.buttons.size() + 10000;
    headless_set_poll_limit(uint32_t(std::min<uint64_t>(pollLimit, UINT32_MAX)), menuLeftOpen);
    vireo_emulating = 1;
    unsigned long frames = 0;
    uint64_t executed = 0;
    uint32_t frameMark = psxFrameCount;
    uint32_t cycleMark = psxRegs->cycle;
    bool gameLeft = true, shotsWritten = true;
    GuestResult result = guestResultRead();
    while (frames < o.frames && !guestResultFinished(result)) {
        const uint32_t frame = psxFrameCount;
        while (psxFrameCount == frame && !vireo_menu_request)
            psxCpu->ExecuteBlock();
        frames += psxFrameCount - frameMark;
        executed += psxRegs->cycle - cycleMark; // both back-ends count instructions
        if (vireo_menu_request && !MenuOverGame()) {
            gameLeft = false;
            break;
        }
        frameMark = psxFrameCount;
        cycleMark = psxRegs->cycle;
        result = guestResultRead();
        if (!writeShots(o, frames)) {
            shotsWritten = false;
            break;
        }
    }

    char verdict[96];
    if (gameLeft)
        guestResultDescribe(result, verdict, sizeof verdict);
    else
        std::snprintf(verdict, sizeof verdict, "no game left after the menu");
    std::printf(
        "vireo-run: %lu of %lu frames run, %llu guest instructions, back-end %s, pc %08x, %s\n",
        frames, o.frames, static_cast<unsigned long long>(executed),
        psxCpu == &psxInt ? "interpreter" : "recompiler", psxRegs->pc, verdict);
    if (o.stats) printStats();
    bool written = shotsWritten && writePictures(o);
    if (o.saveState) {
        if (!gameLeft) {
            std::fprintf(stderr, "vireo-run: no game to save in '%s'\n", o.saveState);
            written = false;
        } else if (SaveState(o.saveState) != 0) {
            std::fprintf(stderr, "vireo-run: cannot save state '%s'\n", o.saveState);
            written = false;
        }
    }
    // With no game left the menu has shut the machine down already.
    if (gameLeft) {
        psxShutdown();
        CloseComponents();
    }
    if (!written) return 1;
    return gameLeft && result.status == GuestStatus::Fail ? 3 : 0;
}
