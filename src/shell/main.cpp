// vireo: the program on the handheld.
#include "core/r3000a.h"
#include "shell/config.h"
#include "shell/gp2x.h"
#include "shell/menu.h"

int main(int argc, char **argv) {
    StartupDirectory(argc > 0 ? argv[0] : nullptr);
    ConfigDefaults();
    gp2x_init(900, 16, 11025, 16, 1, 60, 1);
    gp2x_video_flip();

    if (SelectGame()) {
        vireo_emulating = 1;
        psxCpu->Execute();
        vireo_emulating = 0;
    }
    gp2x_deinit();
    return 0;
}
