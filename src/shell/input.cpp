#include "shell/input.h"

#include "core/pad.h"

uint8_t vireo_menu_request;

void UpdateInputKeys() {
    keystate = 0xffff;
}
