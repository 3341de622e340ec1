// For the tests that play vireo under SDL's dummy driver: a key pressed or
// released as an SDL event, read by the program's next poll.
#pragma once
#include <SDL.h>

// False when SDL's event queue refuses the event.
inline bool injectKey(int key, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = SDLKey(key);
    return SDL_PushEvent(&event) == 0;
}
