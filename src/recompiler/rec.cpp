// The translation cache and block execution: the code buffer with its
// fixed stubs, the slot tables from guest words to translated blocks, block
// translation, the dispatcher every block exit goes through, invalidation,
// and the back-end's entry points.
#include "core/interpreter.h"
#include "core/psxcounters.h"
#include "core/psxmem.h"
#include "recompiler/rec_internal.h"
#include "shell/gp2x.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/cachectl.h>
#include <sys/mman.h>

RecStats recStats;
void (*recExitHook)();
bool recDebugChecks =
#ifdef NDEBUG
    false;
#else
    true;
#endif
uint32_t recCheckFailures;

uint32_t recPc, recOldPc, recSegmentStart;
uint32_t *recExitBarrier;
int recBranch, recEndBlock;
bool recPendingCheck;
volatile uint32_t recBlockDropped;
uint8_t recCodeMap[0x10000];
uint32_t recRamLUT[0x10000];
uint32_t recRamStoreLUT[0x10000];

namespace {

constexpr uint32_t BUFFER_SIZE = 0x800000;
constexpr uint32_t STUB_BYTES = 0x1000;     // fixed stubs, never reset
constexpr uint32_t MAX_BLOCK_INSNS = 256;   // guest instructions per block
constexpr uint32_t FORWARD_EXIT_WORDS = 32; // a loop's exit for a label never reached
constexpr uint32_t INSN_WORST_BYTES = 1024; // host code of one instruction with its slot
constexpr uint32_t BLOCK_RESERVE = 4 * INSN_WORST_BYTES;
constexpr uint32_t MIN_LIMIT = STUB_BYTES + 4 * BLOCK_RESERVE;
constexpr uint32_t RUNUP_EXIT = 0x80030000; // where the BIOS hands over to the shell
constexpr uint32_t MAX_BLOCKS = 0x10000;
constexpr uint32_t RAM_PAGES = PSX_RAM_SIZE >> 12; // 4 KiB pages of block lists

alignas(65536) uint8_t recMemBase[BUFFER_SIZE];
uint32_t bufferLimit = BUFFER_SIZE;
bool bufferReady; // executable, with its stubs

// Slots: the host address of the block starting at each guest word.
uint8_t *recRAM[PSX_RAM_SIZE / 4];
uint8_t *recROM[0x80000 / 4];
uint8_t **recLUT[0x10000];

// Translated RAM blocks, listed by every 4 KiB page they cover, so a write
// finds the blocks over the word it changes.
struct RecBlock {
    uint32_t start, end; // RAM offsets [start, end)
    uint8_t *host;       // null once dropped
    uint32_t page[2];
    int32_t next[2]; // next block in the list of page[i]
    int32_t linksIn; // first exit linked to this block, or -1
};
RecBlock blocks[MAX_BLOCKS];
uint32_t blockCount;
int32_t pageHead[RAM_PAGES];

// Exits patched to jump straight to a RAM block, listed by that block so
// that dropping it points them back at their tails. Records are only
// added; the buffer reset frees them all.
constexpr uint32_t MAX_LINKS = 2 * MAX_BLOCKS;
struct RecLink {
    uint32_t *site; // the patched jump; its tail (the dispatcher path) is 2 words on
    int32_t next;
};
RecLink links[MAX_LINKS];
uint32_t linkCount;
uint32_t resetCount; // buffer resets, to notice one during a dispatch
uint32_t dropCount;  // blocks dropped, to notice drops during a nested run

// The fixed stubs.
using EntryFn = void (*)(uint8_t *);
EntryFn entryStub;   // pushes the host's saved registers, loads fp, jumps to a0
uint8_t *leaveStub;  // pops them and returns to entryStub's caller
uint8_t *exitStub;   // calls the dispatcher (a0 count, a1 target), jumps to its result
uint8_t *linkStub;   // the same for a linkable exit (a0 its jump, a1 target, time charged)
uint8_t *interpStub; // runs one block on the interpreter, then dispatches

uint8_t *codeStart() {
    return recMemBase + STUB_BYTES;
}
uint8_t *codeLimit() {
    return recMemBase + bufferLimit;
}

// How ExecuteBlock returns.
bool blockMode;
uint32_t frameMark;
bool interpretBlock; // the block being translated must run on the interpreter

// Flushed ranges, kept for the debug check that every block returned was
// flushed after it was written.
struct Range {
    const uint8_t *start, *end;
};
Range flushed[64];
uint32_t flushedNext;

void clear_insn_cache(uint8_t *start, uint8_t *end) {
    static bool reported;
    if (cacheflush(start, static_cast<int>(end - start), BCACHE) != 0 && !reported) {
        reported = true;
        DEBUG_LOG("cacheflush failed for %p..%p\n", static_cast<void *>(start),
                  static_cast<void *>(end));
    }
    flushed[flushedNext++ % 64] = Range{start, end};
}

bool wasFlushed(const uint8_t *start, const uint8_t *end) {
    for (const Range &r : flushed)
        if (r.start <= start && end <= r.end) return true;
    return false;
}

void checkBlock(const uint32_t *start, const uint32_t *end) {
    for (const uint32_t *w = start; w < end; w++) {
        if (!recIsRelease1(*w)) {
            recCheckFailures++;
            DEBUG_LOG("emitted word %08x at %p is not MIPS32 release 1\n", *w,
                      static_cast<const void *>(w));
        }
    }
    if (!wasFlushed(reinterpret_cast<const uint8_t *>(start),
                    reinterpret_cast<const uint8_t *>(end))) {
        recCheckFailures++;
        DEBUG_LOG("block at %p returned unflushed\n", static_cast<const void *>(start));
    }
    assert(recCheckFailures == 0);
}

void resetBuffer() {
    std::memset(recRAM, 0, sizeof recRAM);
    std::memset(recROM, 0, sizeof recROM);
    std::memset(pageHead, -1, sizeof pageHead);
    for (uint8_t &m : recCodeMap)
        m &= 0x80;
    blockCount = 0;
    linkCount = 0;
    resetCount++;
    recMem = reinterpret_cast<uint32_t *>(codeStart());
    recBlockDropped = 0;
    regReset();
    recBranch = recEndBlock = 0;
}

inline uint8_t **slotOf(uint32_t a) {
    uint8_t **page = recLUT[a >> 16];
    return page ? page + ((a & 0xffff) >> 2) : nullptr;
}

// Points every exit linked to b back at its tail.
void unlinkIncoming(RecBlock &b) {
    for (int32_t i = b.linksIn; i >= 0; i = links[i].next) {
        uint32_t *site = links[i].site;
        *site = mipsJ(0x02, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(site + 2)));
        clear_insn_cache(reinterpret_cast<uint8_t *>(site), reinterpret_cast<uint8_t *>(site + 1));
    }
    b.linksIn = -1;
}

// Linked blocks run one after another without the dispatcher, so which one
// runs is not tracked: any drop makes the next store check leave its block.
void dropBlock(RecBlock &b) {
    uint8_t *&slot = recRAM[b.start >> 2];
    if (slot == b.host) slot = nullptr;
    unlinkIncoming(b);
    recBlockDropped = REC_DROPPED;
    dropCount++;
    b.host = nullptr;
}

// Drops every block that covers a byte of RAM offsets [lo, hi).
void dropCovering(uint32_t lo, uint32_t hi) {
    for (uint32_t p = lo >> 12; p <= (hi - 1) >> 12 && p < RAM_PAGES; p++) {
        int32_t *link = &pageHead[p];
        while (*link >= 0) {
            RecBlock &b = blocks[*link];
            const int which = b.page[0] == p ? 0 : 1;
            if (b.host && b.start < hi && b.end > lo) dropBlock(b);
            if (!b.host) { // unlinked from this page's list
                *link = b.next[which];
                continue;
            }
            link = &b.next[which];
        }
    }
}

// The live block that starts at RAM offset o and runs the code at host.
RecBlock *blockAt(uint32_t o, const uint8_t *host) {
    for (int32_t i = pageHead[o >> 12]; i >= 0;) {
        RecBlock &b = blocks[i];
        if (b.host == host && b.start == o) return &b;
        i = b.next[b.page[0] == (o >> 12) ? 0 : 1];
    }
    return nullptr;
}

void recordBlock(uint32_t guest, uint32_t *hostStart) {
    const uint32_t page = guest >> 16;
    if (page < 0xbfc0 || page >= 0xbfc8) {
        const uint32_t start = guest & (PSX_RAM_SIZE - 1);
        const uint32_t end = start + (recPc - recOldPc);
        RecBlock &b = blocks[blockCount];
        b = RecBlock{
            start,    end, reinterpret_cast<uint8_t *>(hostStart), {start >> 12, (end - 1) >> 12},
            {-1, -1}, -1};
        for (int i = 0; i < (b.page[0] == b.page[1] ? 1 : 2); i++) {
            b.next[i] = pageHead[b.page[i]];
            pageHead[b.page[i]] = static_cast<int32_t>(blockCount);
        }
        blockCount++;
        for (uint32_t chunk = start >> 5; chunk <= (end - 1) >> 5; chunk++)
            recCodeMap[chunk] |= 1;
    }
}

// A write to RAM at a, in a chunk that holds translated code.
void codeWritten(uint32_t a) {
    const uint32_t page = a >> 16;
    if (page >= 0xbfc0 && page < 0xbfc8) return;
    const uint32_t o = a & (PSX_RAM_SIZE - 4);
    dropCovering(o, o + 4);
}

// Isolating the cache makes every known-address store take the routine.
void isolationChanged(int isolated) {
    for (uint8_t &m : recCodeMap)
        m = static_cast<uint8_t>(isolated ? (m | 0x80) : (m & 0x7f));
    if (isolated)
        std::memset(recRamStoreLUT, 0, sizeof recRamStoreLUT);
    else
        std::memcpy(recRamStoreLUT, recRamLUT, sizeof recRamStoreLUT);
}

// Kept out of line: the dispatcher around it runs at every time report.
[[gnu::noinline]] uint8_t *recRecompile();

// What runs next at psxRegs->pc, once its time is charged: the leave stub
// when Execute or ExecuteBlock must return, else a translated block; code
// that cannot be translated runs on the interpreter here.
// Time passes as in the interpreter, which keeps the mark of the last
// report (state files rely on it): instructions since then, reported once
// more than 100 have run.
inline void reportTime() {
    CpuRegisterFile &r = *psxRegs;
    const uint32_t due = r.cycle - psxIntState.last_cycles;
    if (due > 100) {
        psxIntState.last_cycles = r.cycle; // first: update_hw may leave for the menu
        update_hw(due * PsxCycleMult);
    }
}

// Translations take the coprocessor-usable bits of Status as they are when
// translated (coprocessor instructions that would raise the exception run
// on the interpreter); when the bits change, every translation goes.
constexpr uint32_t STATUS_CU = 0xf0000000;
uint32_t copBits = 0x10000000; // Status's after a reset

// True when the run must return to its caller.
inline bool mustLeave(bool atEntry) {
    const CpuRegisterFile &r = *psxRegs;
    return psxExecuteStop ||
           (blockMode && (psxFrameCount != frameMark || (!atEntry && r.pc == RUNUP_EXIT)));
}

// The dispatcher's loop, once the time is reported: leaves, or returns the
// code for pc, translating it first, or runs blocks on the interpreter
// where pc has no slots (scratchpad, unmapped) until it reaches code.
[[gnu::noinline]] uint8_t *recNextSlow(bool atEntry) {
    CpuRegisterFile &r = *psxRegs;
    for (;;) {
        if (mustLeave(atEntry)) return leaveStub;
        atEntry = false;
        if ((r.cp0[CP0_STATUS] & STATUS_CU) != copBits) {
            resetBuffer();
            copBits = r.cp0[CP0_STATUS] & STATUS_CU;
            recStats.resets++;
        }
        if (uint8_t **slot = slotOf(r.pc)) {
            uint8_t *host = *slot ? *slot : recRecompile();
            if (host) {
                recBlockDropped = 0;
                return host;
            }
        }
        psxIntRunBlock();
        recStats.interpreted++;
        if (recExitHook) recExitHook();
        reportTime();
    }
}

// The code to run next: the common case (time reported, code there) in
// line, the rest in recNextSlow.
uint8_t *recNext(bool atEntry) {
    reportTime();
    if (!mustLeave(atEntry) && (psxRegs->cp0[CP0_STATUS] & STATUS_CU) == copBits) {
        if (uint8_t **slot = slotOf(psxRegs->pc); slot && *slot) {
            recBlockDropped = 0;
            return *slot;
        }
    }
    return recNextSlow(atEntry);
}

// The dispatcher, called by the exit stub.
uint8_t *recDispatch(uint32_t count, uint32_t target) {
    CpuRegisterFile &r = *psxRegs;
    r.cycle += count;
    r.pc = target;
    recStats.exits++;
    if (recExitHook) recExitHook();
    return recNext(false);
}

// Patches the jump at site (still jumping to its tail) to go to the RAM
// block translated for target, when there is one (not the interpreter
// stub, not the ROM, never the run-up exit, which the dispatcher must see).
[[gnu::noinline]] void linkExit(uint32_t *site, uint32_t target) {
    const uint32_t page = target >> 16;
    if (target == RUNUP_EXIT || (page >= 0xbfc0 && page < 0xbfc8) || linkCount == MAX_LINKS) return;
    uint8_t **slot = slotOf(target);
    if (!slot || !*slot || *slot == interpStub) return;
    const uint32_t jump = mipsJ(0x02, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*slot)));
    RecBlock *b = blockAt(target & (PSX_RAM_SIZE - 4), *slot);
    if (!b) return;
    links[linkCount] = RecLink{site, b->linksIn};
    b->linksIn = static_cast<int32_t>(linkCount++);
    *site = jump;
    clear_insn_cache(reinterpret_cast<uint8_t *>(site), reinterpret_cast<uint8_t *>(site + 1));
    recStats.links++;
}

// The dispatcher for a linkable exit that is not linked yet or whose time
// is due (its instructions are charged already): once the target's block
// exists, the exit jumps there directly. A buffer reset meanwhile took the
// exit's code away, so it is left alone then.
uint8_t *recDispatchLink(uint32_t *site, uint32_t target) {
    CpuRegisterFile &r = *psxRegs;
    r.pc = target;
    recStats.exits++;
    if (recExitHook) recExitHook();
    const uint32_t resets = resetCount;
    uint8_t *next = recNext(false);
    // An exit still jumping to its own tail is not linked yet.
    if (site && resetCount == resets &&
        *site == mipsJ(0x02, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(site + 2))))
        linkExit(site, target);
    return next;
}

// Called by the interpreter stub with psxRegs->pc at the block.
uint8_t *recInterpretHere() {
    psxIntRunBlock();
    recStats.interpreted++;
    recStats.exits++;
    if (recExitHook) recExitHook();
    return recNext(false);
}

// Translates words from recPc until a translator ends the block or a cap
// cuts it.
void translateWords(const uint32_t *limit) {
    CpuRegisterFile &r = *psxRegs;
    while (!recEndBlock) {
        // Capped blocks: at most MAX_BLOCK_INSNS, the room left, and one
        // 64 KiB page (so a block never runs past RAM's or the ROM's end).
        // A loop block keeps room for the exits of its branches ahead.
        if (recPc != recOldPc &&
            (recPc - recOldPc >= 4 * MAX_BLOCK_INSNS ||
             recMem + (recLoop.active ? recLoop.pending * FORWARD_EXIT_WORDS : 0) >= limit ||
             (recPc & 0xffff) == 0)) {
            regFlushAll();
            recEmitExit(recPc);
            break;
        }
        if (recLoop.active && recPc != recOldPc) recLoopAtWord();
        const uint32_t word = recFetch(recPc);
        r.code = word;
        recPc += 4;
        if (recCopRaises(word, r.cp0[CP0_STATUS])) interpretBlock = true;
        recBSC[fOp(word)]();
        regEndInstruction();
        recBranch = 0;
        if (regcache.failed) return;
    }
}

uint8_t *recRecompile() {
    CpuRegisterFile &r = *psxRegs;
    // Out of room, of block records (every RAM block must be found by the
    // writes over it) or of link records: start again.
    if (codeLimit() - reinterpret_cast<uint8_t *>(recMem) < static_cast<ptrdiff_t>(BLOCK_RESERVE) ||
        blockCount == MAX_BLOCKS || linkCount == MAX_LINKS) {
        resetBuffer();
        recStats.resets++;
    }
    recMem =
        reinterpret_cast<uint32_t *>((reinterpret_cast<uintptr_t>(recMem) + 15) & ~uintptr_t{15});
    uint32_t *const start = recMem;
    const uint32_t *const limit = reinterpret_cast<uint32_t *>(codeLimit() - INSN_WORST_BYTES);
    const uint32_t savedCode = r.code;

    // A block that branches back to its start is translated as a loop, with
    // fewer pinned registers when they do not fit beside the rest, and
    // plainly when even that fails.
    auto translate = [&](uint32_t pin) {
        recMem = start;
        regReset();
        recOldPc = recPc = r.pc;
        recBranch = recEndBlock = 0;
        recPendingCheck = false;
        interpretBlock = false;
        for (int32_t &k : r.knownUpper)
            k = -1;
        recSegmentStart = r.pc;
        recExitBarrier = start;
        recLoop.active = false;
        if (pin) recLoopEnter(pin);
        translateWords(limit);
        if (recLoop.active && !regcache.failed) recLoopFinish();
        recLoop.active = false;
        return !regcache.failed && !interpretBlock;
    };
    if (recLoopFind(r.pc, MAX_BLOCK_INSNS) && (translate(REC_LOOP_PINS) || translate(4)))
        recStats.loops++;
    else
        translate(0);
    r.code = savedCode;

    uint8_t **slot = slotOf(recOldPc);
    if (interpretBlock || regcache.failed) {
        recMem = start;
        *slot = interpStub;
        return interpStub;
    }
    *slot = reinterpret_cast<uint8_t *>(start);
    recordBlock(recOldPc, start);
    clear_insn_cache(reinterpret_cast<uint8_t *>(start), reinterpret_cast<uint8_t *>(recMem));
    recStats.blocks++;
    recStats.instructions += (recPc - recOldPc) / 4;
    recStats.codeBytes += static_cast<uint64_t>(recMem - start) * 4;
    if (recDebugChecks) checkBlock(start, recMem);
    return reinterpret_cast<uint8_t *>(start);
}

// The stubs, written once at the front of the buffer.
// 16 bytes of argument area, then s0-s7, fp, ra and a loop block's budget.
constexpr uint32_t FRAME = 64;

void writeStubs() {
    recMem = reinterpret_cast<uint32_t *>(recMemBase);
    entryStub = reinterpret_cast<EntryFn>(recMem);
    emitADDIU(SP, SP, static_cast<uint32_t>(-static_cast<int32_t>(FRAME)));
    emitSW(RA, 52, SP);
    emitSW(FP, 48, SP);
    for (uint32_t s = S0; s <= S7; s++)
        emitSW(s, 16 + 4 * (s - S0), SP);
    const uint32_t regsVar = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&psxRegs));
    emitLUI(FP, hiAdj(regsVar));
    emitLW(FP, lo16(regsVar), FP);
    emitJR(A0);
    emitNOP();

    leaveStub = reinterpret_cast<uint8_t *>(recMem);
    emitLW(RA, 52, SP);
    emitLW(FP, 48, SP);
    for (uint32_t s = S0; s <= S7; s++)
        emitLW(s, 16 + 4 * (s - S0), SP);
    emitJR(RA);
    emitADDIU(SP, SP, FRAME);

    exitStub = reinterpret_cast<uint8_t *>(recMem);
    recEmitCallTo(recDispatch);
    emitJR(V0);
    emitNOP();

    linkStub = reinterpret_cast<uint8_t *>(recMem);
    recEmitCallTo(recDispatchLink);
    emitJR(V0);
    emitNOP();

    interpStub = reinterpret_cast<uint8_t *>(recMem);
    recEmitCallTo(recInterpretHere);
    emitJR(V0);
    emitNOP();

    clear_insn_cache(recMemBase, reinterpret_cast<uint8_t *>(recMem));
    if (recDebugChecks) checkBlock(reinterpret_cast<uint32_t *>(recMemBase), recMem);
}

bool prepareBuffer() {
    if (bufferReady) return true;
    const uintptr_t base = reinterpret_cast<uintptr_t>(recMemBase);
    if ((base >> 28) != ((base + BUFFER_SIZE - 1) >> 28)) {
        SysPrintf("Recompiler: code buffer crosses a 256 MiB region; using the interpreter");
        return false;
    }
    if (mprotect(recMemBase, BUFFER_SIZE, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) {
        SysPrintf("Recompiler: cannot make the code buffer executable; using the interpreter");
        return false;
    }
    writeStubs();
    bufferReady = true;
    return true;
}

int recInit() {
    if (!prepareBuffer()) {
        psxCpu = &psxInt;
        return psxInt.Init();
    }
    std::memset(recLUT, 0, sizeof recLUT);
    for (uint32_t seg : {0x0000u, 0x8000u, 0xa000u})
        for (uint32_t page = 0; page < 0x80; page++)
            recLUT[seg + page] = recRAM + (page & 0x1f) * 0x4000;
    for (uint32_t page = 0; page < 8; page++)
        recLUT[0xbfc0 + page] = recROM + page * 0x4000;
    // RAM as the memory routines map it: the first 8 MiB of each window,
    // 2 MiB mirrored.
    std::memset(recRamLUT, 0, sizeof recRamLUT);
    for (uint32_t seg : {0x0000u, 0x8000u, 0xa000u})
        for (uint32_t page = 0; page < 0x80; page++)
            recRamLUT[seg + page] =
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(psxM + (page & 0x1f) * 0x10000));
    std::memcpy(recRamStoreLUT, recRamLUT, sizeof recRamStoreLUT);
    psxRecLUT = recLUT;
    psxRecCodeMap = recCodeMap;
    psxRecCodeWritten = codeWritten;
    psxRecIsolationChanged = isolationChanged;
    std::memset(recCodeMap, 0, sizeof recCodeMap);
    resetBuffer();
    return 0;
}

void recReset() {
    resetBuffer();
    psxIntState = InterpreterState{};
}

// Runs blocks until the dispatcher returns the leave stub. Nested runs (a
// routine called from translated code that runs the machine again) keep
// the outer run's mode.
void run(bool block) {
    const bool outerMode = blockMode;
    const uint32_t outerMark = frameMark;
    const uint32_t drops = dropCount;
    blockMode = block;
    frameMark = psxFrameCount;
    uint8_t *host = recNext(true);
    if (host != leaveStub) entryStub(host);
    blockMode = outerMode;
    frameMark = outerMark;
    // An outer run's block that called this run checks for drops on return.
    if (dropCount != drops) recBlockDropped = REC_DROPPED;
}

void recExecute() {
    run(false);
}

// Returns after a vertical blank, when the menu is asked for, or when the
// guest reaches the shell's entry at the end of the BIOS run-up.
void recExecuteBlock() {
    run(true);
}

void clearRam(uint32_t o, uint32_t words) {
    std::memset(&recRAM[o >> 2], 0, words * sizeof(uint8_t *));
    dropCovering(o, o + 4 * words);
}

void recClear(uint32_t address, uint32_t words) {
    if (address == 0x8003d000) {
        for (uint32_t o : {0x4d88u, 0x4d8cu}) {
            if (RecBlock *b = recRAM[o >> 2] ? blockAt(o, recRAM[o >> 2]) : nullptr)
                unlinkIncoming(*b);
            recRAM[o >> 2] = nullptr;
        }
    }
    if (words == 0 || !recLUT[address >> 16]) return;
    const uint32_t page = address >> 16;
    if (page >= 0xbfc0 && page < 0xbfc8) {
        const uint32_t o = (address & 0x7fffc) >> 2;
        const uint32_t n = words < 0x20000 - o ? words : 0x20000 - o;
        std::memset(&recROM[o], 0, n * sizeof(uint8_t *));
        return;
    }
    // RAM: the range wraps at the end of RAM and covers it at most once.
    const uint32_t o = address & (PSX_RAM_SIZE - 4);
    const uint32_t n = words < PSX_RAM_SIZE / 4 ? words : PSX_RAM_SIZE / 4;
    const uint32_t first = n < (PSX_RAM_SIZE - o) / 4 ? n : (PSX_RAM_SIZE - o) / 4;
    clearRam(o, first);
    if (n > first) clearRam(0, n - first);
}

void recShutdown() {
    // For profiling: the code buffer as it stands, to disassemble beside a
    // count of the instructions run at each address (bench/recompiler).
    if (const char *path = std::getenv("VIREO_REC_DUMP")) {
        if (FILE *f = std::fopen(path, "wb")) {
            const size_t used =
                static_cast<size_t>(reinterpret_cast<uint8_t *>(recMem) - recMemBase);
            const bool ok = std::fwrite(recMemBase, 1, used, f) == used;
            if (std::fclose(f) != 0 || !ok) DEBUG_LOG("cannot write the code buffer to %s\n", path);
        }
    }
    char counts[256];
    recStatsDescribe(counts, sizeof counts);
    DEBUG_LOG("recompiler: %s\n", counts);
    psxRecLUT = nullptr;
    psxRecCodeMap = nullptr;
    psxRecCodeWritten = nullptr;
    psxRecIsolationChanged = nullptr;
}

} // namespace

// A loop block's time report, called from its back edge with the
// registers current in the register file and the time charged: the report
// the dispatcher would make, then 0 when the loop may go round again, or
// nonzero when the block must be left (an interrupt moved pc, the run must
// return, a frame ended, or a store dropped code). With an exit hook (the
// tests' observer) the hook sees it as the dispatcher's visit.
namespace {
[[gnu::noinline]] uint32_t loopReportObserved(uint32_t target) {
    CpuRegisterFile &r = *psxRegs;
    r.pc = target;
    recStats.exits++;
    recExitHook();
    reportTime();
    return mustLeave(false) || r.pc != target || recBlockDropped;
}
} // namespace

uint32_t recLoopReport(uint32_t target) {
    if (recExitHook) return loopReportObserved(target);
    CpuRegisterFile &r = *psxRegs;
    r.pc = target;
    const uint32_t due = r.cycle - psxIntState.last_cycles;
    if (due > 100) {
        const uint32_t frames = psxFrameCount;
        psxIntState.last_cycles = r.cycle; // first: update_hw may leave for the menu
        update_hw(due * PsxCycleMult);
        if (psxFrameCount != frames) return 1;
    }
    return psxExecuteStop | (r.pc != target) | recBlockDropped | (target == RUNUP_EXIT);
}

void recStatsDescribe(char *out, size_t size) {
    const RecStats &s = recStats;
    std::snprintf(
        out, size,
        "%llu blocks, %llu instructions translated, %llu code bytes, %llu exits, "
        "%llu links, %llu buffer resets, %llu blocks interpreted, %llu loop blocks",
        static_cast<unsigned long long>(s.blocks), static_cast<unsigned long long>(s.instructions),
        static_cast<unsigned long long>(s.codeBytes), static_cast<unsigned long long>(s.exits),
        static_cast<unsigned long long>(s.links), static_cast<unsigned long long>(s.resets),
        static_cast<unsigned long long>(s.interpreted), static_cast<unsigned long long>(s.loops));
}

CpuBackend psxRec = {recInit, recReset, recExecute, recExecuteBlock, recClear, recShutdown};

void recSetBufferLimit(uint32_t bytes) {
    bufferLimit = bytes > BUFFER_SIZE ? BUFFER_SIZE : bytes < MIN_LIMIT ? MIN_LIMIT : bytes;
    if (reinterpret_cast<uint8_t *>(recMem) > codeLimit() - BLOCK_RESERVE)
        recMem = reinterpret_cast<uint32_t *>(codeLimit());
}

// ---- emission helpers shared by the translators ----

uint32_t recFetch(uint32_t a) {
    return *reinterpret_cast<const uint32_t *>(psxMemRLUT[a >> 16] + (a & 0xfffc));
}

void recTranslateDelaySlot() {
    const uint32_t word = recFetch(recPc);
    psxRegs->code = word;
    recPc += 4;
    recBranch = 1;
    recBSC[fOp(word)]();
    regEndInstruction();
    recBranch = 0;
}

void recEmitCall(const void *fn, RecCall kind) {
    const bool keepsTime = kind == CALL_KEEPS_TIME;
    if (recLoop.active) {
        regStoreCallerPinned();
        if (keepsTime)
            emitSW(REC_LOOP_BUDGET, LOOP_BUDGET_SLOT, SP);
        else
            recEmitCycleStore();
    }
    const uintptr_t f = reinterpret_cast<uintptr_t>(fn);
    if ((f >> 28) == (reinterpret_cast<uintptr_t>(recMem + 1) >> 28)) {
        emitJAL(f);
    } else {
        emitLUI(T9, static_cast<uint32_t>(f >> 16));
        emitORI(T9, T9, static_cast<uint32_t>(f & 0xffff));
        emitJALR(RA, T9);
    }
    emitNOP();
    if (recLoop.active) {
        regReloadCallerPinned();
        if (keepsTime) {
            emitLW(REC_LOOP_BUDGET, LOOP_BUDGET_SLOT, SP);
            recEmitLoopTables();
        } else if (kind == CALL_REPORT) {
            emitADDIU(REC_LOOP_BUDGET, ZERO, 100);
            recEmitLoopTables();
        } else {
            emitLW(T0, OFF_CYCLE, FP);
            recEmitLoopBudget();
        }
    }
}

// Charges the block's instructions; returns the branch taken (after its
// delay slot) when more than 100 have run since the last time report.
static uint32_t *emitTimeCheck() {
    const uint32_t mark =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&psxIntState.last_cycles));
    if (recLoop.active) { // cycle = the last report + 100 - t8
        recEmitCycleCount(recCycleCount());
    } else {
        emitLW(T0, OFF_CYCLE, FP);
        emitLUI(T1, hiAdj(mark));
        emitLW(T1, lo16(mark), T1);
        emitADDIU(T0, T0, recCycleCount());
    }
    emitSUBU(T1, T0, T1);
    emitSLTIU(T1, T1, 101);
    uint32_t *due = emitBEQ(T1, ZERO);
    emitSW(T0, OFF_CYCLE, FP);
    return due;
}

void recEmitExitUnlinked(uint32_t target) {
    if (recLoop.active) recEmitCycleStore();
    emitLI32(A1, target);
    emitJ(reinterpret_cast<uintptr_t>(exitStub));
    emitORI(A0, ZERO, recCycleCount());
}

// A linkable exit: charges the block's instructions, and goes on to the
// target's block directly (once linked) unless more than 100 instructions
// have run since the last time report; else, or before it is linked, the
// tail calls the dispatcher with the jump's address to link it.
void recEmitExit(uint32_t target) {
    // The last store of the registers written back before it, if there is
    // one, moves into the delay slot of the jump, which every path to the
    // tail or the target also runs: the time check uses only t0 and t1.
    uint32_t flush = 0;
    if (recMem > recExitBarrier && recMem[-1] >> 26 == 0x2b && fRs(recMem[-1]) == FP &&
        fRt(recMem[-1]) >= S0 && fRt(recMem[-1]) <= S7)
        flush = *--recMem;
    uint32_t *due = emitTimeCheck();
    uint32_t *const site = recMem;
    emitJ(reinterpret_cast<uintptr_t>(site + 2));
    emitWord(flush);
    recPatchBranch(due, site + 1); // the tail, through the jump's delay slot
    const uint32_t s = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(site));
    emitLUI(A1, target >> 16);
    emitORI(A1, A1, target & 0xffff);
    emitLUI(A0, s >> 16);
    emitJ(reinterpret_cast<uintptr_t>(linkStub));
    emitORI(A0, A0, s & 0xffff);
}

// An exit to the value of host register h: unless the time is due, the
// slot table is read inline and the target's code (a block or the
// interpreter stub, which reads pc) runs directly; the run-up exit, and
// targets with no code yet, go to the dispatcher.
void recEmitExitReg(uint32_t h) {
    if (h != A1) emitADDU(A1, h, ZERO);
    uint32_t *slow[4];
    slow[0] = emitTimeCheck();
    const uint32_t lut = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(recLUT));
    emitSRL(T0, A1, 16);
    emitSLL(T0, T0, 2);
    emitLUI(T1, hiAdj(lut));
    emitADDU(T0, T0, T1);
    emitLW(T0, lo16(lut), T0); // the page's slots, or null
    slow[1] = emitBEQ(T0, ZERO);
    emitANDI(T1, A1, 0xfffc);
    emitADDU(T0, T0, T1);
    emitLW(T0, 0, T0); // the slot
    emitLUI(T1, RUNUP_EXIT >> 16);
    slow[2] = emitBEQ(T0, ZERO);
    emitNOP();
    slow[3] = emitBEQ(A1, T1);
    emitNOP();
    emitJR(T0);
    emitSW(A1, OFF_PC, FP);
    for (uint32_t *b : slow)
        recPatchBranch(b, recMem);
    emitJ(reinterpret_cast<uintptr_t>(linkStub)); // a1 target, a0 no jump to link
    emitADDU(A0, ZERO, ZERO);
}

void recEmitDispatchCharged(uint32_t h) {
    if (h != A1) emitADDU(A1, h, ZERO);
    emitJ(reinterpret_cast<uintptr_t>(linkStub)); // a0: no jump to link
    emitADDU(A0, ZERO, ZERO);
}

void recEmitEndBefore(uint32_t at) {
    recEndBlock = 1;
    if (at == recOldPc) { // nothing before it: the interpreter runs this block
        interpretBlock = true;
        return;
    }
    regFlushAll();
    const uint32_t saved = recPc;
    recPc = at;
    recEmitExit(at);
    recPc = saved;
}

void recEmitStoreCheck() {
    const uint32_t flag = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&recBlockDropped));
    if (recBranch) {
        recPendingCheck = true;
        // In a loop block a drop also marks t8, so that a branch back
        // leaves instead of going round.
        if (recLoop.active) {
            emitLUI(T0, hiAdj(flag));
            emitLW(T0, lo16(flag), T0);
            emitSRA(T0, T0, 1);
            emitOR(REC_LOOP_BUDGET, REC_LOOP_BUDGET, T0);
        }
        return;
    }
    emitLUI(T0, hiAdj(flag));
    emitLW(T0, lo16(flag), T0);
    uint32_t *skip = emitBEQ(T0, ZERO);
    emitNOP();
    regFlushDirty();
    recEmitExitUnlinked(recPc); // the dispatcher clears the flag
    recPatchBranch(skip, recMem);
}

void recEmitStoreConst(uint32_t offset, uint32_t value) {
    emitLI32(T0, value);
    emitSW(T0, offset, FP);
}
