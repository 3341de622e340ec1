// Running the loaded game: the back-end's Execute, and the menu over the
// suspended game when the player asks for it. Booting from the menu returns
// here, so a new game replaces the old one without nesting Execute calls.
#pragma once

// Runs the loaded game (vireo_emulating) until none is left to run.
void RunGames();

// Opens the menu over the suspended game (vireo_menu_request is set).
// Returns 1 when a game is loaded to run (the same one resumed, or one the
// menu booted), 0 when none is left.
int MenuOverGame();
