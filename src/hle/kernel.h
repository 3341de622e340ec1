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

// ---- The kernel's tables in guest RAM ----
// The console's kernel keeps a table of tables at 0x100; programs find the
// running thread's control block (TCB) through its PCB entry (0x108: the
// process control block, whose first word is the TCB's address). The
// high-level BIOS keeps one TCB a thread at HLE_TCB_AREA, in the console's
// layout (registers as the last exception left them, below), and fills the
// running thread's at an exception that neither a system call nor an
// interrupt explains, before the program's handler at A(40h) runs.
constexpr uint32_t HLE_TABLE_PCB = 0x108; // and its size at 0x10c
constexpr uint32_t HLE_TABLE_TCB = 0x110; // and the TCB area's size at 0x114
constexpr uint32_t HLE_PCB = 0xe800;
constexpr uint32_t HLE_TCB_AREA = 0xe810; // to 0xee10, below LoadExec's block
constexpr uint32_t HLE_TCB_SIZE = 0xc0;
enum : uint32_t {
    TCB_STATUS = 0x00, // 0x4000 in use, 0x1000 free
    TCB_REGS = 0x08,   // r0-r31
    TCB_EPC = 0x88,
    TCB_HI = 0x8c,
    TCB_LO = 0x90,
    TCB_SR = 0x94,
    TCB_CAUSE = 0x98, // the rest, to 0xc0, is the program's to use
};
// The A-table's entry A(40h), SystemErrorUnresolvedException: the kernel
// calls the word at this address for an exception nothing else explains.
// The console's table (at 0x200) holds the kernel's routine, which shows an
// error and stops; programs replace the entry with their own handler. The
// high-level BIOS leaves it 0: no handler.
constexpr uint32_t HLE_UNRESOLVED_ENTRY = 0x200 + 4 * 0x40;
// Plants the table-of-tables entries and the TCBs (thread 0's in use).
void hleTablesPlant();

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
