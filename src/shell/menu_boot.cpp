// The boot sequence: check the chosen files, replace the loaded game with a
// new machine, boot the disc and, for a state file, load the state.
#include "shell/menu.h"
#include "shell/menu_parts.h"

#include "core/mcd.h"
#include "core/r3000a.h"
#include "disc/cdr.h"
#include "disc/cue.h"
#include "disc/disc_boot.h"
#include "disc/savestate.h"
#include "shell/components.h"
#include "shell/config.h"
#include "shell/gp2x.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What is built of a machine: both are set before the step that builds it,
// so a step that fails half-way is undone too.
bool machineBuilt, componentsOpen;

// The storage packfile points at while the image is in use.
std::string bootImage;

constexpr uint32_t MESSAGE_WAIT = 2000;

void shutDownMachine() {
    if (machineBuilt) psxShutdown();
    if (componentsOpen) CloseComponents();
    machineBuilt = componentsOpen = false;
}

// A refused choice: the message is on screen; the loaded game stays.
int refuse() {
    gp2x_timer_delay(MESSAGE_WAIT);
    return 0;
}

// True when path names a regular file this process can read; else says why.
bool readableFile(const std::string &path, const char *what) {
    if (PathTooLong(path)) {
        SysPrintf("%s: name too long\n%s", what, MenuShortPath(path).c_str());
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    const char *why = nullptr;
    if (fd < 0)
        why = std::strerror(errno);
    else if (fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a file";
    if (fd >= 0) close(fd);
    if (why) SysPrintf("Cannot read %s\n%s\n%s", what, MenuShortPath(path).c_str(), why);
    return !why;
}

// The image file to open for path: a cue sheet names its data track's image.
bool imageFor(const std::string &path, std::string &image) {
    if (!cueIsSheet(path.c_str())) {
        image = path;
        return true;
    }
    std::string error;
    if (cueDataImage(path.c_str(), image, error)) return true;
    SysPrintf("%s\n%s", error.c_str(), MenuShortPath(path).c_str());
    return false;
}

// A boot that failed after the old game was gone: the message, the wait,
// and no machine left behind.
int bootFailed(const char *text) {
    MenuShow(120, 120, text);
    gp2x_timer_delay(MESSAGE_WAIT);
    shutDownMachine();
    MenuClearScreen();
    return 0;
}

} // namespace

bool MenuMachineBuilt() {
    return machineBuilt || componentsOpen;
}

void MenuShutDownMachine() {
    vireo_emulating = 0;
    shutDownMachine();
}

int BootGameAs(const char *path, int32_t hleBios) {
    gp2x_video_set_pixels(frontscreen); // messages show at once
    const std::string chosen = path ? path : "";
    const bool isState = EndsWithNoCase(chosen, ".svs");

    // Every check comes before the loaded game is touched.
    std::string named = chosen;
    if (isState && !StateImageOf(chosen, named)) {
        SysPrintf("Not a state file name (IMAGE-NNNN.svs)\n%s", MenuShortPath(chosen).c_str());
        return refuse();
    }
    std::string image;
    if (!imageFor(named, image) || !readableFile(image, "the disc image")) return refuse();
    if (isState) {
        if (!readableFile(chosen, "the state file")) return refuse();
        const int mode = StateCheck(chosen.c_str());
        if (mode < 0) return refuse();
        hleBios = mode;
        const std::string bios = std::string(Config.biosDir) + Config.biosName;
        if (!hleBios && access(bios.c_str(), R_OK) != 0) {
            SysPrintf("The state needs the BIOS image\n%s", MenuShortPath(bios).c_str());
            return refuse();
        }
    }

    DEBUG_LOG("loaded %s\n", chosen.c_str());
    // No game is loaded from here until the boot succeeds: the menu chord
    // stays off and a failure leaves nothing to resume.
    vireo_emulating = 0;
    bootImage = image;
    packfile = bootImage.data();
    gp2x_video_set_pixels(backscreen);
    gp2x_video_RGB_clearscreen16();
    gp2x_joystick_read();
    gp2x_printf(nullptr, 120, 90, isState ? "LOADING SAVE STATE" : "LOADING BIOS");
    MenuPresent();

    shutDownMachine();
    Config.hleBios = hleBios;
    machineBuilt = true;
    if (psxInit() != 0) return bootFailed("LOAD FAILED");
    LoadMcds(Config.mcd1Path, Config.mcd2Path);
    componentsOpen = true;
    if (InitComponents() != 0) return bootFailed("LOAD FAILED");
    psxReset();
    CheckCdrom();
    if (Config.hleBios) {
        if (LoadCdrom() == -1) return bootFailed("LOAD FAILED");
    } else {
        MenuShow(120, 120, "LOADED!");
        gp2x_timer_delay(90);
    }
    if (isState && LoadState(chosen.c_str()) == -1) return bootFailed("LOAD SAVE FAILED");
    vireo_emulating = 1;
    return 1;
}

int BootGame(const char *path) {
    return BootGameAs(path, Config.hleBios);
}
