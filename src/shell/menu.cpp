#include "shell/menu.h"

int SelectGame() {
    return 0;
}

int BootGame(const char *) {
    return 0;
}
