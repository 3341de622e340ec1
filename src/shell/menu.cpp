#include "shell/menu.h"

// The menu and the game browser are not part of this build yet: leaving at
// once is the same as leaving the menu without booting.
int SelectGame() {
    return 0;
}
