// What the kernel's files share: the event area, the thread table, the
// interrupt state and each file's table entries.
#pragma once
#include <cstdint>

// ---- Events (kernel_events.cpp) ----
// The event control blocks live in the ROM image at +0x1000: six categories
// (hardware, event, root counter, user, software, thread) of 32 event
// classes, each with 32 blocks of four words (desc, status, mode, handler).
constexpr uint32_t EV_AREA_OFFSET = 0x1000;
constexpr uint32_t EV_AREA_SIZE = 0x18000;
constexpr uint32_t EV_CLASSES = 6 * 32;
constexpr uint32_t EV_SPECS = 32;

enum : uint32_t {
    EV_FREE = 0,
    EV_DISABLED = 0x1000,
    EV_ENABLED = 0x2000,
    EV_DELIVERED = 0x4000,
};
enum : uint32_t {
    EV_MODE_CALL = 0x1000, // delivering runs the handler
    EV_MODE_MARK = 0x2000, // delivering marks the block delivered
};

// Event index of a class word (category * 32 + class & 0x1f, category 0xf
// counting as 5), or -1 for a category outside the area.
int hleEventClass(uint32_t cls);
// Block index of a spec word: 16 for 0x0301, 17 for 0x0302, else its lowest
// set bit among bits 0-15, 0 when none.
uint32_t hleEventSpec(uint32_t spec);
void hleEventsReset();
void hleEventsInstall();

// ---- Threads (kernel_threads.cpp) ----
constexpr uint32_t HLE_THREADS = 8;
struct HleThread {
    uint32_t status; // 0 free, 1 in use, 2 running
    uint32_t reg[32];
    uint32_t pc; // where it resumes
};
extern HleThread hleThreads[HLE_THREADS];
extern uint32_t hleCurThread;
void hleThreadsReset();
void hleThreadsInstall();

// ---- Interrupts (kernel_interrupts.cpp) ----
constexpr uint32_t HLE_INT_SLOTS = 8;
struct HleInterruptState {
    uint32_t sysIntRP[HLE_INT_SLOTS]; // guest addresses of handler records
    uint32_t jmpInt;                  // guest address of HookEntryInt's buffer
    uint32_t reg[32];                 // the interrupted registers
    uint32_t lo, hi;
    uint32_t epc; // where the interrupted code resumes
};
extern HleInterruptState hleInt;
void hleInterruptsReset();
void hleInterruptsInstall();
// Syscall, interrupt and other exceptions, after psxException has set them
// up.
void hleException();

// ---- Root counters and pads (kernel_rcnt.cpp, kernel_pads.cpp) ----
void hleRcntInstall();
void hlePadsInstall();
// Fills the pad buffers the guest set up (at each interrupt).
void hlePadsPoll();
