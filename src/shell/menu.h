// The menu: picks and boots a game. Returns non-zero once a game has been
// booted and is ready to run, 0 when the user left without booting.
#pragma once

int SelectGame();
