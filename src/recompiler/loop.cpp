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

// A loop that names few enough registers has them all pinned, one of s0-s7
// left for temporaries; otherwise three stay free for the rest.
constexpr uint32_t MAX_PINNED = 7;
constexpr uint32_t MAX_PINNED_SHARED = 5;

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
    // The branch or jump back to start, before anything that ends the block,
    // within start's 64 KiB page (where blocks end).
    const uint32_t *words = reinterpret_cast<const uint32_t *>(psxMemRLUT[start >> 16]);
    const uint32_t last = std::min(start + 4 * (maxInsns - 1), start | 0xfffc);
    uint32_t edge = 0;
    for (uint32_t pc = start; pc <= last && !edge; pc += 4) {
        const uint32_t w = words[(pc & 0xffff) >> 2], op = fOp(w);
        if (op > 0x07 && op != 0x3b) continue; // most words: nothing that ends a block
        if (op == 0x00) {
            const uint32_t funct = fFunct(w);
            if (funct == 0x08 || funct == 0x09 || funct == 0x0c) return false; // jr jalr syscall
        } else if (op >= 0x04) {
            if (op == 0x3b) {
                if (recIsControl(w)) return false;
            } else if (pc + 4 + (fSimm(w) << 2) == start) {
                edge = pc;
            } else if (op == 0x04 && fRs(w) == fRt(w)) {
                return false; // always taken
            }
        } else if (op == 0x01) {
            if ((fRt(w) & 0x0e) != 0) continue; // not a branch
            if (!isLinking(w) && pc + 4 + (fSimm(w) << 2) == start)
                edge = pc;
            else if (fRs(w) == 0 && (fRt(w) & 1))
                return false; // always taken
        } else if (op == 0x02) {
            if (((pc & 0xf0000000) | ((w & 0x03ffffff) << 2)) != start) return false;
            edge = pc;
        } else if (recIsControl(w)) {
            return false;
        }
    }
    if (!edge || recIsControl(recFetch(edge + 4))) return false;

    uint32_t uses[32] = {};
    for (uint32_t pc = start; pc <= edge + 4; pc += 4)
        countRegisters(recFetch(pc), uses);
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
    // t8 <- 100 - (cycle - the last report)
    emitLW(T0, OFF_CYCLE, FP);
    recEmitLoopBudget();
    for (uint32_t i = 0; i < recLoop.count; i++) {
        const uint32_t h = S7 - i;
        emitLW(h, offGpr(recLoop.pinned[i]), FP);
        regPin(recLoop.pinned[i], h);
    }
    recLoop.label = recMem;
}

void recEmitLoopBudget() {
    const uint32_t mark =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&psxIntState.last_cycles));
    emitLUI(T1, hiAdj(mark));
    emitLW(T1, lo16(mark), T1);
    emitSUBU(T0, T0, T1);
    emitADDIU(REC_LOOP_BUDGET, ZERO, 100);
    emitSUBU(REC_LOOP_BUDGET, REC_LOOP_BUDGET, T0);
    const uint32_t table = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(recRamLUT));
    emitLUI(REC_LOOP_RAM_TABLE, hiAdj(table));
    emitLUI(REC_LOOP_CODE_MAP, hiAdj(recCodeMapByHost()));
    const uint32_t stores = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(recRamStoreLUT));
    emitLUI(REC_LOOP_STORE_TABLE, hiAdj(stores));
}

void recEmitCycleStore() {
    const uint32_t mark =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&psxIntState.last_cycles));
    emitLUI(T1, hiAdj(mark));
    emitLW(T1, lo16(mark), T1);
    emitADDIU(T0, T1, 100);
    emitSUBU(T0, T0, REC_LOOP_BUDGET);
    emitSW(T0, OFF_CYCLE, FP);
}

namespace {
// To the loop's start when register r is >= 0 (whenNonNegative) or zero.
void emitBranchBack(uint32_t r, bool whenNonNegative) {
    uint32_t *again = whenNonNegative ? emitBGEZ(r) : emitBEQ(r, ZERO);
    emitNOP();
    if (recPatchBranch(again, recLoop.label)) return;
    recMem = again; // too far back for a branch: over a jump
    uint32_t *skip = whenNonNegative ? emitBLTZ(r) : emitBNE(r, ZERO);
    emitNOP();
    emitJ(reinterpret_cast<uintptr_t>(recLoop.label));
    emitNOP();
    recPatchBranch(skip, recMem);
}
} // namespace

void recEmitBackEdge(bool decrement) {
    regFlushDirty(REG_UNPINNED);
    if (decrement)
        emitADDIU(REC_LOOP_BUDGET, REC_LOOP_BUDGET,
                  static_cast<uint32_t>(-static_cast<int32_t>(recCycleCount())));
    uint32_t test = REC_LOOP_BUDGET;
    if (recPendingCheck) { // a store in the delay slot may have dropped this block
        const uint32_t flag = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&recBlockDropped));
        emitLUI(T0, hiAdj(flag));
        emitLW(T0, lo16(flag), T0);
        emitOR(T0, T0, REC_LOOP_BUDGET); // the flag is the sign bit
        test = T0;
    }
    emitBranchBack(test, true);
    // The time is due, or the block was dropped: the report, with the
    // registers current; then round again unless the block must be left.
    regFlushDirty(REG_PINNED);
    emitLI32(A0, recOldPc);
    recEmitCall(reinterpret_cast<const void *>(recLoopReport));
    emitBranchBack(V0, false);
    emitLW(A1, OFF_PC, FP); // an interrupt may have moved it
    recEmitDispatchCharged(A1);
}
