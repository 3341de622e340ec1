// vireo: the program on the handheld. `vireo IMAGE` boots the image at once
// (with the BIOS image beside the program when there is one, else with the
// high-level BIOS); without an argument, or when that boot fails, the menu
// opens.
#include "shell/vireo_main.h"

#include "gpu/gpu_display.h"
#include "shell/config.h"
#include "shell/game_loop.h"
#include "shell/gp2x.h"
#include "shell/menu.h"
#include "shell/menu_parts.h"

#include <string>
#include <unistd.h>

int vireoMain(int argc, char **argv) {
    // A relative image path names a file from where the program was
    // started, before the program's folder becomes the working directory.
    std::string image;
    if (argc > 1) {
        image = argv[1];
        char here[4096];
        if (image[0] != '/' && getcwd(here, sizeof here)) image = std::string(here) + "/" + image;
    }
    StartupDirectory(argc > 0 ? argv[0] : nullptr);
    ConfigDefaults();
#ifndef __mips__
    // A desktop runs the machine many times faster than the console, so
    // vireo starts there with the frame limiter on (the menu's "Frame
    // Limit"); the handheld, slower than the console, starts without it.
    enableFrameLimit = 1;
#endif
    gp2x_init(900, 16, 11025, 16, 1, 60, 1);
    gp2x_video_flip();

    bool booted = false;
    if (!image.empty()) {
        const std::string bios = std::string(Config.biosDir) + Config.biosName;
        Config.hleBios = access(bios.c_str(), R_OK) == 0 ? 0 : 1;
        booted = BootGame(image.c_str());
    }
    if (!booted) SelectGame();
    RunGames();
    MenuShutDownMachine(); // closes the disc image and the devices
    gp2x_deinit();
    return 0;
}
