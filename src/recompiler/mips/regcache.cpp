/*
 * Tracks which guest registers are cached in which host registers while a block is translated, and
 * emits the loads and stores against the register file at fp as values enter or leave the cache. A
 * request for a guest register either reuses its cached host register, adding a lock, or takes one
 * of s0-s7 through allocate. When none is free, allocate evicts every unlocked, unpinned one, and
 * freeHost stores each dirty value first. dirtyMask, lockedMask and pinnedMask mirror the
 * per-entry flags, so the flush routines visit only set bits. regReset must run before each block
 * is translated.
 */
#include "recompiler/mips/regcache.h"

#include "core/r3000a.h"
#include "recompiler/mips/emit.h"
#include "shell/gp2x.h"

#include <cstddef>
#include <cstring>

RegisterCache regcache;

// Byte offset of guest register g from fp; for example g=2 gives the offset of gpr plus 8.
static inline uint32_t gprOffset(uint32_t g) {
    return static_cast<uint32_t>(offsetof(CpuRegisterFile, gpr)) + 4 * g;
}

// The host registers' kinds with nothing cached: s0-s7 free, the rest fixed.
static constexpr RegisterCacheHost emptyHost(uint32_t h) {
    return RegisterCacheHost{
        0, static_cast<uint8_t>(h >= S0 && h <= S7 ? REG_KIND_FREE : REG_KIND_FIXED), 0, 0};
}
// Built at compile time so that regReset restores all 32 host entries with one memcpy.
static constexpr struct EmptyHosts {
    RegisterCacheHost h[32];
} emptyHosts = [] {
    EmptyHosts e{};
    for (uint32_t h = 0; h < 32; h++)
        e.h[h] = emptyHost(h);
    return e;
}();

void regReset() {
    RegisterCache &c = regcache;
    std::memset(c.guest, 0, sizeof c.guest);
    std::memcpy(c.host, emptyHosts.h, sizeof c.host);
    c.allocCursor = S0;
    c.lockedMask = 0;
    c.dirtyMask = 0;
    c.pinnedMask = 0;
    c.failed = false;
}

static void freeHost(uint32_t h) {
    RegisterCacheHost &e = regcache.host[h];
    if (e.mapped) {
        RegisterCacheGuest &g = regcache.guest[e.guestReg];
        // Guest r0 is never stored, so the register file's r0 keeps its value.
        if (g.dirty && e.guestReg != 0) emitSW(h, gprOffset(e.guestReg), FP);
        g = RegisterCacheGuest{};
    }
    e = emptyHost(h);
    regcache.dirtyMask &= ~(1u << h);
}

// The next free one of s0-s7; when none is left, every unlocked one is
// freed at once and the search starts again from the first.
static uint32_t allocate() {
    RegisterCache &c = regcache;
    for (uint32_t h = c.allocCursor; h <= S7; h++) {
        if (c.host[h].kind == REG_KIND_FREE) {
            c.allocCursor = h + 1;
            return h;
        }
    }
    // A first of 0 means nothing was freed; 0 works as the marker because it never lies in s0-s7.
    uint32_t first = 0;
    for (uint32_t h = S0; h <= S7; h++) {
        if (c.host[h].locks == 0 && c.host[h].kind != REG_KIND_PINNED) {
            freeHost(h);
            if (!first) first = h;
        }
    }
    if (!first) {
        DEBUG_LOG("FATAL ERROR: unable to free register\n");
        c.failed = true; // the caller throws the block away
        return S0;
    }
    c.allocCursor = first + 1;
    return first;
}

uint32_t regMipsToArmHelper(uint32_t g, int mode, int kind) {
    const uint32_t h = allocate();
    RegisterCacheHost &e = regcache.host[h];
    e.kind = static_cast<uint8_t>(kind);
    e.locks = 1;
    regcache.lockedMask |= 1u << h;
    // REG_WRITE maps without loading, since the instruction overwrites the value; regMarkDirty
    // sets dirty afterwards. REG_TEMP leaves the guest register unmapped.
    if (mode == REG_WRITE || mode == REG_READ) {
        e.guestReg = static_cast<uint8_t>(g);
        e.mapped = 1;
        regcache.guest[g] = RegisterCacheGuest{static_cast<uint8_t>(h), 1, 0};
        regcache.dirtyMask &= ~(1u << h);
    }
    if (mode == REG_READ || mode == REG_TEMP) {
        // For r0 an ORI from the zero register yields 0 without reading the register file.
        if (g == 0)
            emitORI(h, ZERO, 0);
        else
            emitLW(h, gprOffset(g), FP);
    }
    return h;
}

// REG_TEMP of a cached register: a locked copy that is no longer it.
uint32_t regMipsToArmSlow(uint32_t g, int, int kind) {
    RegisterCache &c = regcache;
    RegisterCacheGuest &ge = c.guest[g];
    const uint32_t h = ge.hostReg;
    RegisterCacheHost &e = c.host[h];
    if (e.kind == REG_KIND_PINNED) { // a copy; the pin stays
        const uint32_t t = regAllocTemp();
        c.host[t].kind = static_cast<uint8_t>(kind);
        emitADDU(t, h, ZERO);
        return t;
    }
    // The dirty value is stored before the host register stops being the guest register, or the
    // register file would lose the write.
    if (ge.dirty && g != 0) emitSW(h, gprOffset(g), FP);
    ge = RegisterCacheGuest{};
    c.dirtyMask &= ~(1u << h);
    e.guestReg = 0;
    e.mapped = 0;
    e.kind = static_cast<uint8_t>(kind);
    // Incremented rather than set, because another operand of the same instruction may already
    // hold a lock on it.
    e.locks++;
    c.lockedMask |= 1u << h;
    return h;
}

uint32_t regAllocTemp() {
    const uint32_t h = allocate();
    // regEndInstruction clears locks only on mapped entries, so this lock lasts until regFreeTemp.
    regcache.host[h] = RegisterCacheHost{0, REG_KIND_TEMP, 0, 1};
    return h;
}

void regFreeTemp(uint32_t h) {
    // Only TEMP entries are released; a guest-cached register or a number of 32 or more is left
    // alone.
    if (h < 32 && regcache.host[h].kind == REG_KIND_TEMP) regcache.host[h] = emptyHost(h);
}

void regWriteBack(uint32_t g) {
    RegisterCacheGuest &ge = regcache.guest[g];
    if (g == 0 || !ge.mapped || !ge.dirty) return;
    emitSW(static_cast<uint32_t>(ge.hostReg), gprOffset(g), FP);
    ge.dirty = 0;
    regcache.dirtyMask &= ~(1u << ge.hostReg);
}

void regDiscard(uint32_t g) {
    RegisterCacheGuest &ge = regcache.guest[g];
    if (!ge.mapped) return;
    regcache.dirtyMask &= ~(1u << ge.hostReg);
    // A pinned register stays mapped, so it is reloaded with the value the routine wrote.
    if (regcache.host[ge.hostReg].kind == REG_KIND_PINNED) {
        emitLW(static_cast<uint32_t>(ge.hostReg), gprOffset(g), FP);
        ge.dirty = 0;
        return;
    }
    regcache.host[ge.hostReg] = emptyHost(ge.hostReg);
    ge = RegisterCacheGuest{};
}

void regPin(uint32_t g, uint32_t h) {
    // Dirty from the start, so that the next flush stores it.
    regcache.host[h] = RegisterCacheHost{static_cast<uint8_t>(g), REG_KIND_PINNED, 1, 0};
    regcache.guest[g] = RegisterCacheGuest{static_cast<uint8_t>(h), 1, 1};
    regcache.dirtyMask |= 1u << h;
    regcache.pinnedMask |= 1u << h;
}

// Guest registers live in s0-s7 and in the pinned registers.
static uint32_t cachingHosts() {
    return 0x00ff0000u | regcache.pinnedMask;
}
// The complement of s0-s7, meaning pinned registers such as v1 that calls do not preserve.
static constexpr uint32_t CALLER_SAVED_PINS = ~0x00ff0000u;

void regStoreCallerPinned() {
    // m &= m - 1 clears the lowest set bit and ctz names it; for example m=0x18 visits host 3,
    // then 4.
    for (uint32_t m = regcache.pinnedMask & regcache.dirtyMask & CALLER_SAVED_PINS; m; m &= m - 1) {
        const uint32_t h = static_cast<uint32_t>(__builtin_ctz(m));
        emitSW(h, gprOffset(regcache.host[h].guestReg), FP);
    }
}

void regReloadCallerPinned() {
    // All are reloaded, dirty or not, since the call may have overwritten any of them.
    for (uint32_t m = regcache.pinnedMask & CALLER_SAVED_PINS; m; m &= m - 1) {
        const uint32_t h = static_cast<uint32_t>(__builtin_ctz(m));
        emitLW(h, gprOffset(regcache.host[h].guestReg), FP);
    }
}

void regFlushAll() {
    for (uint32_t m = cachingHosts(); m; m &= m - 1) {
        const uint32_t h = static_cast<uint32_t>(__builtin_ctz(m));
        const RegisterCacheHost &e = regcache.host[h];
        if (!e.mapped) continue;
        if (e.kind == REG_KIND_PINNED)
            regWriteBack(static_cast<uint32_t>(e.guestReg));
        else
            freeHost(h);
    }
}

void regSettle() {
    for (uint32_t m = cachingHosts(); m; m &= m - 1) {
        const uint32_t h = static_cast<uint32_t>(__builtin_ctz(m));
        RegisterCacheHost &e = regcache.host[h];
        if (!e.mapped) continue;
        if (e.kind == REG_KIND_PINNED) {
            // Counting them dirty makes every later flush store them, whichever path reached the
            // label.
            regcache.guest[e.guestReg].dirty = 1;
            regcache.dirtyMask |= 1u << h;
        } else {
            freeHost(h);
        }
    }
}

void regFlushDirty(int which) {
    for (uint32_t m = regcache.dirtyMask; m; m &= m - 1) {
        const uint32_t h = static_cast<uint32_t>(__builtin_ctz(m));
        const RegisterCacheHost &e = regcache.host[h];
        // which is a bitmask: REG_ALL matches both kinds. No entry is changed, so stores repeat on
        // each call while registers stay dirty.
        if (which & (e.kind == REG_KIND_PINNED ? REG_PINNED : REG_UNPINNED))
            emitSW(h, gprOffset(e.guestReg), FP);
    }
}
