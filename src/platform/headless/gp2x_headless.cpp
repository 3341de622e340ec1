// The platform layer without SDL: an in-memory screen and back buffer, a
// clock that never sleeps (it moves only when the program waits or a test
// moves it), and buttons fed from a script or a key queue.
// gp2x_init may be called again to start from a clean state.
#include "platform/headless/headless.h"
#include "shell/gp2x.h"
#include "shell/gp2x_platform.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr int kPitch = GP2X_SCREEN_W * 2;

uint16_t front[GP2X_SCREEN_W * GP2X_SCREEN_H];
uint16_t back[GP2X_SCREEN_W * GP2X_SCREEN_H];
uint16_t *pixels = front; // the surface's current pixel memory

// Only gp2x_timer_delay, gp2x_sleep_until_ns and headless_advance_clock_ns move it. The
// millisecond timer truncates: 2,500,000 ns reads as 2 ms.
uint64_t clock_ns; // both clocks read this one, in nanoseconds
uint32_t flips;
bool running;     // gp2x_deinit still has work to do
// Keeps a repeated gp2x_init from registering gp2x_deinit with atexit a second time. `running`
// then keeps a second gp2x_deinit from closing the log again.
bool exit_hooked; // gp2x_deinit is registered with atexit

struct Event {
    enum Kind { Key, Quit } kind;
    int key;
    bool down;
};
std::deque<Event> events;
std::vector<uint32_t> script;
size_t script_pos;

std::vector<HeadlessText> texts;
std::vector<uint32_t> delays;
std::vector<uint64_t> waits;
uint32_t polls;
void (*flip_hook)(const uint16_t *screen);
uint32_t poll_limit, polls_total;
void (*limit_hook)();

// Long runs keep the first texts only.
constexpr size_t kMaxRecord = 1u << 20;

// Once kMaxRecord entries are held, later texts are dropped.
void record_text(int x, int y, const char *text) {
    if (texts.size() < kMaxRecord) texts.push_back({x, y, text});
}

} // namespace

// Resets the screens, buttons, queues, script, clock, flip count, record and hooks. That lets a
// test begin again from the same state.
void gp2x_init(int, int bpp, int, int, int, int, int solid) {
    std::memset(front, 0, sizeof front);
    std::memset(back, 0, sizeof back);
    pixels = front;
    frontscreen = front;
    backscreen = back;
    gp2x_sdlwrapper_screen_pixels = front;
    gp2x_sdlwrapper_bpp = bpp;
    gp2x_printfchar = gp2x_printfchar15;
    gp2x_font_reset(solid);
    gp2x_buttons_reset();
    events.clear();
    script.clear();
    script_pos = 0;
    clock_ns = 0;
    flips = 0;
    headless_clear_record();
    flip_hook = nullptr;
    poll_limit = polls_total = 0;
    limit_hook = nullptr;
    gp2x_text_hook = record_text;
    running = true;
    if (!exit_hooked) std::atexit(gp2x_deinit);
    exit_hooked = true;
}

void gp2x_deinit() {
    if (!running) return;
    running = false;
    if (fdbg) std::fclose(fdbg);
    fdbg = nullptr;
}

void gp2x_video_flip() {
    ++flips;
    // The hook always gets the front buffer, even when gp2x_video_set_pixels has pointed the
    // surface elsewhere.
    if (flip_hook) flip_hook(front);
}

uint16_t *gp2x_video_pixels() {
    return pixels;
}
void gp2x_video_set_pixels(uint16_t *p) {
    pixels = p;
}
int gp2x_video_pitch() {
    return kPitch;
}

uint32_t gp2x_timer_raw() {
    return uint32_t(clock_ns / 1000000u);
}
void gp2x_timer_delay(uint32_t ms) {
    clock_ns += uint64_t(ms) * 1000000u;
    if (delays.size() < kMaxRecord) delays.push_back(ms);
}

uint64_t gp2x_clock_ns() {
    return clock_ns;
}
// A deadline already passed waits 0, so the clock never goes back. With the clock at 5 ms and a
// deadline of 3 ms, the recorded wait is 0.
void gp2x_sleep_until_ns(uint64_t deadline) {
    const uint64_t wait = deadline > clock_ns ? deadline - clock_ns : 0;
    clock_ns += wait;
    if (waits.size() < kMaxRecord) waits.push_back(wait);
}

uint32_t gp2x_joystick_read() {
    ++polls;
    // A limit of 0 disables the hook. With a limit of 3, the hook runs on the fourth poll and on
    // every poll after it. polls_total is reset only by gp2x_init, unlike polls.
    if (++polls_total > poll_limit && poll_limit && limit_hook) limit_hook();
    // Each poll consumes one scripted mask. Once the script runs out, the buttons keep the last
    // mask set.
    if (script_pos < script.size()) gp2x_buttons_set(script[script_pos++]);
    while (!events.empty()) {
        const Event e = events.front();
        events.pop_front();
        // Quit closes the log through gp2x_deinit and ends the process. Events queued behind it
        // are never applied.
        if (e.kind == Event::Quit) {
            gp2x_deinit();
            std::exit(0);
        }
        gp2x_key_event(e.key, e.down);
    }
    return gp2x_buttons_settle();
}

void headless_push_key(int sdlKey, bool down) {
    events.push_back({Event::Key, sdlKey, down});
}

void headless_push_quit() {
    events.push_back({Event::Quit, 0, false});
}

void headless_set_buttons(uint32_t mask) {
    gp2x_buttons_set(mask);
}

void headless_script_buttons(const uint32_t *masks, size_t count) {
    script.assign(masks, masks + count);
    script_pos = 0;
}

void headless_open_log(const char *path) {
    // Any log already open is closed first. gp2x_deinit closes the new one.
    if (fdbg) std::fclose(fdbg);
    fdbg = std::fopen(path, "w");
}

uint32_t headless_flip_count() {
    return flips;
}

const std::vector<HeadlessText> &headless_texts() {
    return texts;
}

const std::vector<uint32_t> &headless_delays() {
    return delays;
}

const std::vector<uint64_t> &headless_waits() {
    return waits;
}

void headless_advance_clock_ns(uint64_t ns) {
    clock_ns += ns;
}

uint32_t headless_poll_count() {
    return polls;
}

// Leaves the flip count and polls_total alone.
void headless_clear_record() {
    texts.clear();
    delays.clear();
    waits.clear();
    polls = 0;
}

void headless_on_flip(void (*fn)(const uint16_t *screen)) {
    flip_hook = fn;
}

// Both are cleared again by gp2x_init.
void headless_set_poll_limit(uint32_t limit, void (*fn)()) {
    poll_limit = limit;
    limit_hook = fn;
}
