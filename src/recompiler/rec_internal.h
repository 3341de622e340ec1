// What the recompiler's files share: the translation state of the block
// being translated, the register-file offsets the emitted code uses, and
// the helpers that emit calls and block exits.
#pragma once
#include "core/instruction_fields.h"
#include "core/r3000a.h"
#include "recompiler/mips/emit.h"
#include "recompiler/mips/regcache.h"
#include "recompiler/rec.h"

#include <cstddef>
#include <cstdint>

// Translation state.
extern uint32_t recPc;       // guest address of the next word to translate
extern uint32_t recOldPc;    // guest address where the block starts
extern int recBranch;        // 1 while a delay slot is translated
extern int recEndBlock;      // set by a translator that ends the block
extern bool recPendingCheck; // a store in a delay slot still owes its check
// No word before this one may move into an exit's delay slot (branches
// land here: the block's start, loop labels).
extern uint32_t *recExitBarrier;

// Offsets of register-file fields from fp.
// clang-format off
constexpr uint32_t offGpr(uint32_t r) { return static_cast<uint32_t>(offsetof(CpuRegisterFile, gpr)) + 4 * r; }
constexpr uint32_t offCp0(uint32_t r) { return static_cast<uint32_t>(offsetof(CpuRegisterFile, cp0)) + 4 * r; }
constexpr uint32_t OFF_LO = offsetof(CpuRegisterFile, lo);
constexpr uint32_t OFF_HI = offsetof(CpuRegisterFile, hi);
constexpr uint32_t OFF_PC = offsetof(CpuRegisterFile, pc);
constexpr uint32_t OFF_CODE = offsetof(CpuRegisterFile, code);
constexpr uint32_t OFF_CYCLE = offsetof(CpuRegisterFile, cycle);

// clang-format on

// Known register values (translation time only): -1 for unknown.
inline int32_t &recKnown(uint32_t r) {
    return psxRegs->knownUpper[r];
}
inline void recForget(uint32_t r) {
    if (r) recKnown(r) = -1;
}

// Translator tables, by opcode.
extern void (*const recBSC[64])();

// The guest word at a (through the read table; unmapped pages read 0).
uint32_t recFetch(uint32_t a);
// Whether the instruction raises the coprocessor-unusable exception under
// the given Status (its coprocessor's usable bit clear; COP0's commands and
// moves in user mode only).
bool recCopRaises(uint32_t word, uint32_t status);
// Branches, jumps, SYSCALL and the hook: a delay slot holding one ends the
// block before the branch.
inline bool recIsControl(uint32_t w) {
    switch (fOp(w)) {
    case 0x00:
        return fFunct(w) == 0x08 || fFunct(w) == 0x09 || fFunct(w) == 0x0c; // jr jalr syscall
    case 0x01: {
        const uint32_t rt = fRt(w);
        return rt == 0x00 || rt == 0x01 || rt == 0x10 || rt == 0x11;
    }
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: return true;
    case 0x3b: return (w & 0x03ffffff) < 256; // the hook
    default: return false;
    }
}
// The general register the instruction writes, or 0.
uint32_t recWrites(uint32_t word);

// Translates the delay slot at recPc.
void recTranslateDelaySlot();
// Where the instructions being counted start: the block's first word, or
// in a loop block the last label passed.
extern uint32_t recSegmentStart;
// Guest instructions from there to recPc.
inline uint32_t recCycleCount() {
    return (recPc - recSegmentStart) / 4;
}

// A call of a host routine: jal where it reaches, else through t9. In a
// loop block the loop registers are set again afterwards; a routine that
// never lets guest time pass (memory, GTE, division: CALL_KEEPS_TIME) only
// gets t8 kept on the stack around it, any other sees the cycle count
// stored and leaves the count t8 is worked out from. A loop's time report
// (CALL_REPORT) goes on only after a report: t8 is 100 then.
enum RecCall { CALL_TIME, CALL_KEEPS_TIME, CALL_REPORT };
void recEmitCall(const void *fn, RecCall kind = CALL_TIME);
template <typename F> inline void recEmitCallTo(F *fn, RecCall kind = CALL_TIME) {
    recEmitCall(reinterpret_cast<const void *>(fn), kind);
}
// Leaves the block for guest target `target` (or the value of host
// register h), charging recCycleCount() instructions. Dirty registers must
// have been stored already. recEmitExit's exit is linked to the target's
// block once there is one; the others always call the dispatcher.
void recEmitExit(uint32_t target);
void recEmitExitUnlinked(uint32_t target);
void recEmitExitReg(uint32_t h);
// Ends the block before the instruction at `at`, which then starts a block
// of its own.
void recEmitEndBefore(uint32_t at);
// After a store through a routine: leaves the block at recPc when the store
// dropped the running block (self-modifying code).
void recEmitStoreCheck();
// Stores a constant into a register-file word through t0.
void recEmitStoreConst(uint32_t offset, uint32_t value);

// Loop blocks (a branch or jump back to the block's first word): the guest
// registers pinned to host ones (loop.cpp), and t8 holding the instructions left
// before the next time report (100 - (cycle - the last report), where
// cycle is the count at the start of the running iteration). Calls and
// exits turn it back into the cycle count.
constexpr uint32_t REC_LOOP_LABELS = 8;    // branch targets inside a loop block
constexpr uint32_t REC_LOOP_PINS = 9;      // guest registers a loop block keeps in host ones
constexpr uint32_t REC_LOOP_FORWARDS = 16; // branches to labels not yet reached
struct RecLoop {
    bool active;     // the block being translated is one
    uint32_t *label; // its first host word after the preamble
    uint32_t pinned[REC_LOOP_PINS];
    uint32_t count;
    // Targets of its conditional branches inside it: each becomes a label
    // where translation reaches it by falling through (non-pinned
    // registers stored and forgotten, pinned ones taken as dirty, the
    // instructions since the last label charged), and branches there go
    // straight to it.
    uint32_t labelPc[REC_LOOP_LABELS];
    uint32_t *labelHost[REC_LOOP_LABELS]; // null until reached
    uint32_t labels;
    struct Forward {
        uint32_t *branch; // null once patched
        uint32_t target;
    } forward[REC_LOOP_FORWARDS];
    uint32_t pending;
};
extern RecLoop recLoop;
// In a loop block, host registers set in the preamble and after every call
// (no routine keeps them): the budget, and the upper halves of the
// addresses of the RAM page tables and of the code map as the stores index
// it (recCodeMap - host RAM / 32).
constexpr uint32_t REC_LOOP_BUDGET = T8;
constexpr uint32_t REC_LOOP_RAM_TABLE = T7;
constexpr uint32_t REC_LOOP_CODE_MAP = T6;
constexpr uint32_t REC_LOOP_STORE_TABLE = T5;
// Where the entry stub's frame keeps t8 across a call.
constexpr uint32_t LOOP_BUDGET_SLOT = 56;
// The code map as stores index it, by host RAM address / 32.
uint32_t recCodeMapByHost();
// Scans the words from start: true, with the registers to pin chosen,
// when a branch or jump back to start ends an iteration within maxInsns.
bool recLoopFind(uint32_t start, uint32_t maxInsns);
// The preamble: the budget in t8, the first `pin` of the chosen registers
// pinned and loaded.
void recLoopEnter(uint32_t pin);
// t8 <- 100 - (t0 - the last report), t0 holding the cycle count, and the
// other loop registers set again (recEmitLoopTables).
void recEmitLoopBudget();
void recEmitLoopTables();
// A store in a branch's delay slot that dropped the running loop block
// sets bits 31 and 30 of t8 (it turns negative and stays so whatever is
// charged until the branch is decided); t8 is kept within +-2^29, so
// extending bit 29 undoes the mark. What reads t8 as a count undoes it on
// a copy, leaving t8 as it is (these sequences may start in the delay slot
// of a branch whose other path goes on).
// t0 <- the cycle count that t8 stands for, plus extra (t1: the last report).
void recEmitCycleCount(uint32_t extra);
// cycle <- the count that t8 stands for (through t0 and t1).
void recEmitCycleStore();
// The taken side of a branch back to the block's start or to a label
// already reached (target), at recPc: stores the unpinned dirty registers,
// charges the instructions (unless the branch's delay slot did), and goes
// round again unless the time is due or a store in the delay slot dropped
// the block (t8 marked); then the time report, after which the loop goes on
// or leaves through the dispatcher.
void recEmitBackEdge(bool decrement, uint32_t target);
// Labels: whether pc is one, and its host code (the loop's start for the
// block's first word) once reached, else null.
bool recLoopIsLabel(uint32_t pc);
uint32_t *recLoopLabelHost(uint32_t pc);
// Before each word: makes recPc a label when it is one.
void recLoopAtWord();
// The taken side of a branch to a label ahead (charged already): stores
// the unpinned dirty registers and branches there once it is reached.
bool recLoopCanJumpAhead();
void recEmitJumpAhead(uint32_t target);
// At the block's end: branches to labels never reached leave for them.
void recLoopFinish();
// Leaves for the guest address in host register h through the dispatcher,
// the time charged already.
void recEmitDispatchCharged(uint32_t h);
// Called by a loop's back edge when its time is due (see rec.cpp).
uint32_t recLoopReport(uint32_t target);

// Run-time state that emitted code reads by address.
extern volatile uint32_t recBlockDropped;     // REC_DROPPED once the running block was invalidated
constexpr uint32_t REC_DROPPED = 0x80000000u; // the sign bit, for a loop's back edge
extern uint8_t recCodeMap[0x10000];           // per 32 bytes of RAM: 1 code, 0x80 cache isolated
extern uint32_t recRamLUT[0x10000];           // per 64 KiB of guest addresses: host RAM page, or 0
extern uint32_t recRamStoreLUT[0x10000]; // the same for stores: all 0 while the cache is isolated

// Translators by family.
void recSPECIAL();
void recREGIMM();
void recCOP0();
void recCOP2();
void recNULL();
// clang-format off
void recADDI(); void recADDIU(); void recSLTI(); void recSLTIU();
void recANDI(); void recORI(); void recXORI(); void recLUI();
void recADD(); void recADDU(); void recSUB(); void recSUBU(); void recAND(); void recOR();
void recXOR(); void recNOR(); void recSLT(); void recSLTU();
void recSLL(); void recSRL(); void recSRA(); void recSLLV(); void recSRLV(); void recSRAV();
void recMULT(); void recMULTU(); void recDIV(); void recDIVU();
void recMFHI(); void recMTHI(); void recMFLO(); void recMTLO();
void recLB(); void recLH(); void recLWL(); void recLW(); void recLBU(); void recLHU(); void recLWR();
void recSB(); void recSH(); void recSWL(); void recSW(); void recSWR();
void recLWC2(); void recSWC2();
void recJ(); void recJAL(); void recJR(); void recJALR();
void recBEQ(); void recBNE(); void recBLEZ(); void recBGTZ();
void recBLTZ(); void recBGEZ(); void recBLTZAL(); void recBGEZAL();
void recSYSCALL(); void recBREAK(); void recHLE();
void recMFC0(); void recMTC0(); void recRFE();
void recMFC2(); void recCFC2(); void recMTC2(); void recCTC2();
// clang-format on
