// Controls of the headless platform: scripted buttons, the clock and the
// debug log. The screen is frontscreen (320x240 RGB 5-6-5, pitch 640
// bytes). The clock is one nanosecond counter behind gp2x_timer_raw and
// gp2x_clock_ns; it never sleeps, and moves only by gp2x_timer_delay,
// gp2x_sleep_until_ns and headless_advance_clock_ns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Queues a key event by its SDL 1.2 key number; the next gp2x_joystick_read
// applies it as the SDL platform would.
void headless_push_key(int sdlKey, bool down);

// Queues the window-close event: the poll that meets it ends the process.
void headless_push_quit();

// Replaces the held buttons at once.
void headless_set_buttons(uint32_t mask);

// Sets the held buttons poll by poll: the next `count` polls start from
// masks[0], masks[1], ...; after the last one that mask stays held. Queued
// key events apply on top. The masks are copied.
void headless_script_buttons(const uint32_t *masks, size_t count);

// Opens the debug log at `path` (truncating it); without this call there is
// no log. gp2x_deinit closes it.
void headless_open_log(const char *path);

// Number of gp2x_video_flip calls since gp2x_init.
uint32_t headless_flip_count();

// What the program showed and waited for, since gp2x_init or the last
// headless_clear_record: every text drawn (start point and text), every
// delay asked for (the clock advances by it), every gp2x_sleep_until_ns
// (the nanoseconds it moved the clock: 0 for a deadline already passed),
// and the number of polls.
struct HeadlessText {
    int x, y;
    std::string text;
};
const std::vector<HeadlessText> &headless_texts();
const std::vector<uint32_t> &headless_delays();
const std::vector<uint64_t> &headless_waits();
uint32_t headless_poll_count();
void headless_clear_record();

// Moves the clock on by `ns`, as time spent working rather than waiting:
// nothing is recorded.
void headless_advance_clock_ns(uint64_t ns);

// Has fn called with the front buffer after every gp2x_video_flip (null:
// none).
void headless_on_flip(void (*fn)(const uint16_t *screen));

// Has fn called (it must not return) at the first poll past `limit` polls
// since gp2x_init; 0 for no limit. The runner ends a menu that no script
// will ever leave this way.
void headless_set_poll_limit(uint32_t limit, void (*fn)());
