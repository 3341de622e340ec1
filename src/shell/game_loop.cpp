#include "shell/game_loop.h"

#include "core/r3000a.h"
#include "gpu/gpu_limiter.h"
#include "shell/config.h"
#include "shell/gp2x.h"
#include "shell/input.h"
#include "shell/menu.h"

int MenuOverGame() {
    vireo_menu_request = 0;
    psxExecuteStop = 0;
    // The screen mode the game had is kept and given back.
    gp2x_change_res(GP2X_SCREEN_W, GP2X_SCREEN_H);
    SelectGame();
    gp2x_change_res(GP2X_SCREEN_W, GP2X_SCREEN_H);
    return vireo_emulating;
}

void RunGames() {
    while (vireo_emulating) {
        psxExecuteStop = 0;
        // The boot or the menu took host time the first frame must not
        // make up for.
        gpuLimiterRebase();
        psxCpu->Execute();
        // Execute returns only when asked to: for the menu.
        if (!vireo_menu_request) break;
        MenuOverGame();
    }
}
