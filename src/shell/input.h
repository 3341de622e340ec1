// Input mapping: the handheld's buttons become the pad word of port 1 once a
// frame, and the hot keys act (menu, quit, clock, cycle multiplier, frame
// skip, frame information, fast-forward).
#pragma once
#include <cstdint>

// Polls the buttons, writes keystate and acts on the hot keys. Called by
// update_hw once per emulated frame, before the vertical blank.
void UpdateInputKeys();

// Set by the menu chord (or VOL_DOWN) while a game runs: the back-end's
// Execute has been asked to return (psxExecuteStop) so that the menu opens
// over the suspended game at an instruction boundary.
extern uint8_t vireo_menu_request;
