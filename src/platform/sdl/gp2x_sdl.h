// The SDL side of the platform layer, for code that must see the surface.
#pragma once
#include <SDL.h>

extern SDL_Surface *gp2x_sdlwrapper_screen; // the 320x240x16 video surface

// Called at the start of every poll, before the pending events are read,
// when set: tests inject key events through it.
extern void (*gp2x_sdl_poll_hook)();
