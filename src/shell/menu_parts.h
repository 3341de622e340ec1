// Pieces the menu's files share: drawing, state-file names and the boot
// with an explicit BIOS mode.
#pragma once
#include <cstdint>
#include <string>

// ---- the screen (menu_screen.cpp) ----

// The three header lines at (0, 10), (0, 20), (0, 30) on the current pixels.
void MenuDrawHeader();
// Copies the back buffer to the front, points the surface at the front and
// shows it.
void MenuPresent();
// Draws text on the front buffer over what it shows, and shows it.
void MenuShow(int x, int y, const char *text);
// Clears the front buffer and shows it.
void MenuClearScreen();
// path as it fits on one line of a message: its last characters.
std::string MenuShortPath(const std::string &path);
// Waits until no button is held, so buttons held to leave the menu do not
// reach the game.
void MenuWaitForRelease();

// ---- state files and slots (menu_slots.cpp) ----

// True when s ends in end, without regard to case.
bool EndsWithNoCase(const std::string &s, const char *end);
// True when the file system cannot take path: one of its names is longer
// than NAME_MAX, or the whole is PATH_MAX or longer.
bool PathTooLong(const std::string &path);
// The state file of slot n for image: "%s-%04d.svs".
std::string StateSlotName(const std::string &image, unsigned n);
// The image a state file belongs to: the name must be IMAGE-DIGITS.svs
// (".svs" in any case); false for any other form.
bool StateImageOf(const std::string &state, std::string &image);
// Finds the first free slot of image: 0 with its name, or -1 after showing
// why the search stopped (a name too long, or a slot whose file cannot be
// checked).
int FindFreeSlot(const std::string &image, std::string &name);
// The SAVE item: saves the running game to its first free slot with the
// "Saving..." and result lines over the page in the back buffer. 0 when
// saved.
int MenuSaveState();

// ---- booting (menu_boot.cpp) ----

// BootGame with the BIOS mode given for a disc image (a state file brings
// its own). Config.hleBios changes only once the chosen files have passed
// their checks.
int BootGameAs(const char *path, int32_t hleBios);
// Whether a machine (or what a failed boot left of one) is built.
bool MenuMachineBuilt();
// Shuts down the loaded game's machine, if any: no game is left.
void MenuShutDownMachine();
