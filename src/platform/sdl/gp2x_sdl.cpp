// The platform layer on SDL 1.2: a locked 320x240x16 video surface, key
// events as buttons, SDL's millisecond clock, and the system's monotonic
// clock for the frame limiter.
#include "platform/sdl/gp2x_sdl.h"
#include "shell/gp2x.h"
#include "shell/gp2x_platform.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

static_assert(GP2X_KEY_BACKSPACE == SDLK_BACKSPACE && GP2X_KEY_TAB == SDLK_TAB &&
              GP2X_KEY_RETURN == SDLK_RETURN && GP2X_KEY_ESCAPE == SDLK_ESCAPE &&
              GP2X_KEY_SPACE == SDLK_SPACE && GP2X_KEY_M == SDLK_m && GP2X_KEY_Q == SDLK_q &&
              GP2X_KEY_R == SDLK_r && GP2X_KEY_UP == SDLK_UP && GP2X_KEY_DOWN == SDLK_DOWN &&
              GP2X_KEY_RIGHT == SDLK_RIGHT && GP2X_KEY_LEFT == SDLK_LEFT &&
              GP2X_KEY_LSHIFT == SDLK_LSHIFT && GP2X_KEY_LCTRL == SDLK_LCTRL &&
              GP2X_KEY_LALT == SDLK_LALT && GP2X_KEY_MENU == SDLK_MENU);

SDL_Surface *gp2x_sdlwrapper_screen;
void (*gp2x_sdl_poll_hook)();

static bool sdl_open; // gp2x_deinit still has SDL and the log to close

void gp2x_init(int, int bpp, int, int, int, int, int solid) {
    setpriority(PRIO_PROCESS, 0, -20); // a refusal leaves the priority as it is
    fdbg = std::fopen("debug.txt", "w");

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) < 0) {
        DEBUG_LOG("SDL_Init failed: %s\n\n", SDL_GetError());
        std::exit(-1);
    }
    SDL_Surface *screen = SDL_SetVideoMode(GP2X_SCREEN_W, GP2X_SCREEN_H, 16, SDL_HWSURFACE);
    if (!screen) {
        DEBUG_LOG("SDL_SetVideoMode failed: %s\n\n", SDL_GetError());
        SDL_Quit();
        std::exit(-1);
    }
    gp2x_sdlwrapper_screen = screen;
    sdl_open = true;
    // The surface stays locked except inside gp2x_video_flip, so the GPU and
    // the text renderer can write its pixels at any time.
    if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
    SDL_WM_SetCaption("vireo - SDL Version", "vireo");

    gp2x_sdlwrapper_bpp = bpp;
    gp2x_sdlwrapper_screen_pixels = static_cast<uint16_t *>(screen->pixels);
    gp2x_printfchar = gp2x_printfchar15;
    gp2x_font_reset(solid);
    gp2x_buttons_reset();
    std::atexit(gp2x_deinit);

    backscreen = static_cast<uint16_t *>(std::malloc(size_t(screen->pitch) * screen->h));
    if (!backscreen) {
        DEBUG_LOG("Back buffer allocation failed\n\n");
        std::exit(-1);
    }
    frontscreen = static_cast<uint16_t *>(screen->pixels);
}

void gp2x_deinit() {
    if (!sdl_open) return;
    sdl_open = false;
    // SDL releases the surface's pixels itself: hand it back its own.
    if (gp2x_sdlwrapper_screen && frontscreen) gp2x_sdlwrapper_screen->pixels = frontscreen;
    SDL_Quit();
    gp2x_sdlwrapper_screen = nullptr;
    if (fdbg) std::fclose(fdbg);
    fdbg = nullptr;
}

void gp2x_video_flip() {
    SDL_Surface *screen = gp2x_sdlwrapper_screen;
    if (!screen) return;
    if (SDL_MUSTLOCK(screen)) {
        SDL_UnlockSurface(screen);
        SDL_Flip(screen);
        SDL_LockSurface(screen);
    } else {
        SDL_Flip(screen);
    }
}

uint16_t *gp2x_video_pixels() {
    return gp2x_sdlwrapper_screen ? static_cast<uint16_t *>(gp2x_sdlwrapper_screen->pixels)
                                  : nullptr;
}

void gp2x_video_set_pixels(uint16_t *pixels) {
    if (gp2x_sdlwrapper_screen) gp2x_sdlwrapper_screen->pixels = pixels;
}

int gp2x_video_pitch() {
    return gp2x_sdlwrapper_screen ? gp2x_sdlwrapper_screen->pitch : 0;
}

uint32_t gp2x_timer_raw() {
    return SDL_GetTicks();
}

void gp2x_timer_delay(uint32_t ms) {
    SDL_Delay(ms);
}

uint64_t gp2x_clock_ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// An absolute deadline on the same clock: a signal that interrupts the sleep
// resumes it towards the same instant.
void gp2x_sleep_until_ns(uint64_t deadline) {
    timespec until;
    until.tv_sec = time_t(deadline / 1000000000u);
    until.tv_nsec = long(deadline % 1000000000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

uint32_t gp2x_joystick_read() {
    if (gp2x_sdl_poll_hook) gp2x_sdl_poll_hook();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN: gp2x_key_event(event.key.keysym.sym, true); break;
        case SDL_KEYUP: gp2x_key_event(event.key.keysym.sym, false); break;
        case SDL_QUIT: gp2x_deinit(); std::exit(0);
        default: break;
        }
    }
    return gp2x_buttons_settle();
}
