// The menu: options, state slots and the boot sequence.
#pragma once

// Runs the menu until the user resumes, quits or boots. Returns 1 when a
// game or state has been booted and is ready to run, else 0. A game is
// loaded (to resume, or newly booted) exactly while vireo_emulating is 1.
int SelectGame();

// The boot sequence for path (a disc image, or a state file
// IMAGE-NNNN.svs), with the BIOS mode in Config.hleBios: checks the files,
// replaces any loaded game, boots. 1 when booted; 0 after showing why not.
int BootGame(const char *path);
