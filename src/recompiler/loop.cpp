// Loop blocks. A block whose own branch or jump goes back to its first word
// runs its iterations without leaving: the guest registers the loop uses
// most stay in host registers from the block's preamble on, and t8 counts
// down the instructions left before the next time report, so the back edge
// costs a decrement and a branch. Leaving the block (a side exit, the time
// report, a store that dropped the block) stores the pinned registers and
// turns t8 back into the cycle count.
#include "core/interpreter.h"
#include "core/psxmem.h"
#include "recompiler/rec_internal.h"

#include <algorithm>

RecLoop recLoop;

namespace {

// Where pinned registers go, the most used first: s7-s2, then registers
// that calls do not keep. A loop that names few enough registers has them
// all pinned, s0 and s1 left for temporaries; otherwise s0 and s1 serve the
// rest (a block that runs out of them is translated again with fewer).
constexpr uint32_t PIN_HOSTS[REC_LOOP_PINS] = {S7, S6, S5, S4, S3, S2, V1, T3, T4};
constexpr uint32_t MAX_PINNED = REC_LOOP_PINS;
constexpr uint32_t MAX_PINNED_SHARED = REC_LOOP_PINS - 1;

bool isLinking(uint32_t w) {
    return fOp(w) == 0x01 && (fRt(w) & 0x10);
}

// Counts the general registers an instruction names (a guide to which to
// pin, not an exact list of uses).
void countRegisters(uint32_t w, uint32_t uses[32]) {
    const uint32_t op = fOp(w), funct = w & 0x3f;
    auto use = [&](uint32_t r) {
        if (r) uses[r]++;
    };
    switch (op) {
    case 0x00:
        if (funct == 0x0c || funct == 0x0d) break; // SYSCALL, BREAK
        if (funct == 0x08 || funct == 0x09 || funct == 0x11 || funct == 0x13)
            use(fRs(w));
        else if (funct == 0x10 || funct == 0x12)
            use(fRd(w));
        else if (funct >= 0x18 && funct <= 0x1b) {
            use(fRs(w));
            use(fRt(w));
        } else {
            if (funct >= 0x04) use(fRs(w));
            use(fRt(w));
            use(fRd(w));
        }
        if (funct == 0x09) use(fRd(w));
        break;
    case 0x01:
    case 0x06:
    case 0x07: use(fRs(w)); break;
    case 0x02: break;
    case 0x03: use(31); break;
    case 0x0f: use(fRt(w)); break;
    case 0x10:
    case 0x12:
        if ((fRs(w) & 0x19) == 0) use(fRt(w)); // MFC, CFC, MTC, CTC
        break;
    case 0x32:
    case 0x3a: use(fRs(w)); break;
    default:
        if ((op >= 0x04 && op <= 0x0e) || (op >= 0x20 && op <= 0x2e)) {
            use(fRs(w));
            use(fRt(w));
        }
    }
}

} // namespace

bool recLoopFind(uint32_t start, uint32_t maxInsns) {
    recLoop = RecLoop{};
    // To the block's end (within start's 64 KiB page, where blocks end): the
    // first branch or jump back to start, and the targets of the other
    // conditional branches, which become labels when they lie inside.
    const uint32_t *words = reinterpret_cast<const uint32_t *>(psxMemRLUT[start >> 16]);
    uint32_t last = std::min(start + 4 * (maxInsns - 1), start | 0xfffc);
    uint32_t edge = 0, targets[REC_LOOP_LABELS], found = 0;
    uint32_t loopEnd = 0; // the last word of the loops: the last branch back and its slot
    for (uint32_t pc = start; pc <= last; pc += 4) {
        const uint32_t w = words[(pc & 0xffff) >> 2], op = fOp(w);
        if (op > 0x07 && op != 0x3b) continue; // most words: nothing that ends a block
        bool ends = false;
        if (op == 0x00 || op == 0x3b) {
            ends = recIsControl(w); // jr, jalr, syscall, the hook
        } else if (op == 0x02 || op == 0x03) {
            const uint32_t target = (pc & 0xf0000000) | ((w & 0x03ffffff) << 2);
            if (op == 0x02 && target == start && !edge) {
                edge = pc;
                loopEnd = pc + 4;
            }
            ends = true;
        } else if (op == 0x01 && (fRt(w) & 0x0e) != 0) {
            continue; // not a branch
        } else {
            const uint32_t target = pc + 4 + (fSimm(w) << 2);
            const bool always =
                (op == 0x04 && fRs(w) == fRt(w)) || (op == 0x01 && fRs(w) == 0 && (fRt(w) & 1));
            if (!isLinking(w)) {
                if (target == start) {
                    if (!edge) edge = pc;
                } else if (!always && target > start && found < REC_LOOP_LABELS) {
                    targets[found++] = target;
                }
                if (target >= start && target <= pc) loopEnd = pc + 4;
            }
            ends = always;
        }
        if (ends) {
            last = pc + 4; // the delay slot
            break;
        }
    }
    if (!edge || recIsControl(recFetch(edge + 4))) return false;
    for (uint32_t i = 0; i < found; i++)
        if (targets[i] <= last) recLoop.labelPc[recLoop.labels++] = targets[i];

    // The registers to pin are those the loops use most (not the code
    // after them).
    uint32_t uses[32] = {};
    for (uint32_t pc = start; pc <= loopEnd && pc <= (start | 0xfffc); pc += 4)
        countRegisters(words[(pc & 0xffff) >> 2], uses);
    uint32_t named = 0;
    for (uint32_t r = 1; r < 32; r++)
        named += uses[r] != 0;
    // The most named first (the lower number on a tie).
    const uint32_t pin = named <= MAX_PINNED ? named : MAX_PINNED_SHARED;
    while (recLoop.count < pin) {
        uint32_t best = 0;
        for (uint32_t r = 1; r < 32; r++)
            if (uses[r] > uses[best]) best = r;
        recLoop.pinned[recLoop.count++] = best;
        uses[best] = 0;
    }
    return true;
}

void recLoopEnter(uint32_t pin) {
    recLoop.active = true;
    if (pin < recLoop.count) recLoop.count = pin;
    // Nothing of an attempt given up is kept.
    for (uint32_t *&host : recLoop.labelHost)
        host = nullptr;
    recLoop.pending = 0;
    // t8 <- 100 - (cycle - the last report)
    emitLW(T0, OFF_CYCLE, FP);
    recEmitLoopBudget();
    for (uint32_t i = 0; i < recLoop.count; i++) {
        emitLW(PIN_HOSTS[i], offGpr(recLoop.pinned[i]), FP);
        regPin(recLoop.pinned[i], PIN_HOSTS[i]);
    }
    recLoop.label = recExitBarrier = recMem;
}

void recEmitLoopBudget() {
    const uint32_t mark =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&psxIntState.last_cycles));
    emitLUI(T1, hiAdj(mark));
    emitLW(T1, lo16(mark), T1);
    emitSUBU(T0, T0, T1);
    emitADDIU(REC_LOOP_BUDGET, ZERO, 100);
    emitSUBU(REC_LOOP_BUDGET, REC_LOOP_BUDGET, T0);
    recEmitLoopTables();
}

void recEmitLoopTables() {
    const uint32_t table = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(recRamLUT));
    emitLUI(REC_LOOP_RAM_TABLE, hiAdj(table));
    emitLUI(REC_LOOP_CODE_MAP, hiAdj(recCodeMapByHost()));
    const uint32_t stores = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(recRamStoreLUT));
    emitLUI(REC_LOOP_STORE_TABLE, hiAdj(stores));
}

void recEmitCycleCount(uint32_t extra) {
    const uint32_t mark =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&psxIntState.last_cycles));
    emitSLL(T0, REC_LOOP_BUDGET, 2); // t8 without the mark (the first word is harmless
    emitSRA(T0, T0, 2);              // in the delay slot of a branch it follows)
    emitLUI(T1, hiAdj(mark));
    emitLW(T1, lo16(mark), T1);
    emitSUBU(T0, T1, T0);
    emitADDIU(T0, T0, 100 + extra);
}

void recEmitCycleStore() {
    recEmitCycleCount(0);
    emitSW(T0, OFF_CYCLE, FP);
}

namespace {
// Whether a host word transfers control (it cannot sit in a delay slot).
bool isHostBranch(uint32_t w) {
    const uint32_t op = fOp(w);
    return (op >= 0x01 && op <= 0x07) || (op >= 0x14 && op <= 0x17) ||
           (op == 0x00 && (fFunct(w) == 0x08 || fFunct(w) == 0x09));
}

// To label when register r is >= 0 (whenNonNegative) or zero. Going round
// (r >= 0), the label's first word runs in the delay slot of a branch
// likely, which skips it when the branch is not taken.
void emitBranchBack(uint32_t r, bool whenNonNegative, uint32_t *label) {
    if (whenNonNegative && label < recMem && !isHostBranch(*label)) {
        uint32_t *again = emitBGEZL(r);
        emitWord(*label);
        if (recPatchBranch(again, label + 1)) return;
        recMem = again;
    }
    uint32_t *again = whenNonNegative ? emitBGEZ(r) : emitBEQ(r, ZERO);
    emitNOP();
    if (recPatchBranch(again, label)) return;
    recMem = again; // too far back for a branch: over a jump
    uint32_t *skip = whenNonNegative ? emitBLTZ(r) : emitBNE(r, ZERO);
    emitNOP();
    emitJ(reinterpret_cast<uintptr_t>(label));
    emitNOP();
    recPatchBranch(skip, recMem);
}
} // namespace

bool recLoopIsLabel(uint32_t pc) {
    for (uint32_t i = 0; i < recLoop.labels; i++)
        if (recLoop.labelPc[i] == pc) return true;
    return false;
}

uint32_t *recLoopLabelHost(uint32_t pc) {
    if (pc == recOldPc) return recLoop.label;
    for (uint32_t i = 0; i < recLoop.labels; i++)
        if (recLoop.labelPc[i] == pc) return recLoop.labelHost[i];
    return nullptr;
}

void recLoopAtWord() {
    for (uint32_t i = 0; i < recLoop.labels; i++) {
        if (recLoop.labelPc[i] != recPc || recLoop.labelHost[i]) continue;
        // Arriving by falling through: the state every branch here leaves.
        regSettle();
        for (int32_t &k : psxRegs->knownUpper)
            k = -1;
        if (const uint32_t n = recCycleCount())
            emitADDIU(REC_LOOP_BUDGET, REC_LOOP_BUDGET,
                      static_cast<uint32_t>(-static_cast<int32_t>(n)));
        recSegmentStart = recPc;
        recLoop.labelHost[i] = recExitBarrier = recMem;
        for (uint32_t j = 0; j < recLoop.pending; j++) {
            RecLoop::Forward &f = recLoop.forward[j];
            if (f.branch && f.target == recPc) {
                recPatchBranch(f.branch, recMem);
                f.branch = nullptr;
            }
        }
        return;
    }
}

bool recLoopCanJumpAhead() {
    return recLoop.pending < REC_LOOP_FORWARDS;
}

void recEmitJumpAhead(uint32_t target) {
    regFlushDirty(REG_UNPINNED);
    recLoop.forward[recLoop.pending++] = RecLoop::Forward{emitBEQ(ZERO, ZERO), target};
    emitNOP();
}

void recLoopFinish() {
    // Forward branches to labels never reached (the block ended first, or
    // the label is a delay slot) leave for their target here, with the
    // label state: pinned registers to store, the time charged to it.
    const uint32_t savedPc = recPc, savedStart = recSegmentStart;
    for (uint32_t j = 0; j < recLoop.pending; j++) {
        RecLoop::Forward &f = recLoop.forward[j];
        if (!f.branch) continue;
        recPatchBranch(f.branch, recMem);
        f.branch = nullptr;
        for (uint32_t i = 0; i < recLoop.count; i++)
            emitSW(PIN_HOSTS[i], offGpr(recLoop.pinned[i]), FP);
        recPc = recSegmentStart = f.target;
        recEmitExit(f.target);
    }
    recPc = savedPc;
    recSegmentStart = savedStart;
}

void recEmitBackEdge(bool decrement, uint32_t target) {
    uint32_t *const label = recLoopLabelHost(target);
    regFlushDirty(REG_UNPINNED);
    if (decrement)
        emitADDIU(REC_LOOP_BUDGET, REC_LOOP_BUDGET,
                  static_cast<uint32_t>(-static_cast<int32_t>(recCycleCount())));
    // (A store in the delay slot that dropped this block marked t8.)
    emitBranchBack(REC_LOOP_BUDGET, true, label);
    // The time is due, or the block was dropped: the report, with the
    // registers current; then round again unless the block must be left.
    regFlushDirty(REG_PINNED);
    emitLI32(A0, target);
    recEmitCall(reinterpret_cast<const void *>(recLoopReport), CALL_REPORT);
    emitBranchBack(V0, false, label);
    emitLW(A1, OFF_PC, FP); // an interrupt may have moved it
    recEmitDispatchCharged(A1);
}
