// The SDL side of the platform layer, for code that must see the surface.
#pragma once
#include <SDL.h>

extern SDL_Surface *gp2x_sdlwrapper_screen; // the 320x240x16 video surface
