// The register cache: which guest registers live in which host registers
// while a block is translated. Guest values are cached only in s0-s7, which
// every called host routine preserves; fp holds the register file.
#pragma once
#include <cstdint>

struct RegisterCacheGuest {
    uint8_t hostReg; // host register that caches it
    uint8_t mapped;  // 1 while cached
    uint8_t dirty;   // 1 when the host register is newer than the register file
};

struct RegisterCacheHost {
    uint8_t guestReg; // guest register it caches (0 for none)
    uint8_t kind;     // REG_KIND_*
    uint8_t mapped;   // 1 when it caches a guest register
    uint8_t locks;    // uses by the instruction being translated
};

struct RegisterCache {
    RegisterCacheGuest guest[32];
    RegisterCacheHost host[32];
    uint32_t allocCursor; // where the search for a free one of s0-s7 starts
    uint32_t lockedMask;  // host registers locked since the last instruction ended
    uint32_t dirtyMask;   // host registers caching a dirty guest register
    uint32_t pinnedMask;  // host registers pinned to a guest register
    bool failed;          // every allocatable register was locked: the block is unusable
};
extern RegisterCache regcache;

enum { REG_READ = 0, REG_WRITE = 1, REG_TEMP = 2 };
enum {
    REG_KIND_FREE = 0,
    REG_KIND_GUEST = 1,
    REG_KIND_FIXED = 3,
    REG_KIND_TEMP = 4,
    REG_KIND_PINNED = 5, // a loop's guest register, cached in it for the whole block
};
// Which cached registers a flush stores.
enum { REG_UNPINNED = 1, REG_PINNED = 2, REG_ALL = 3 };

// Nothing cached; s0-s7 allocatable from s0 on.
void regReset();
// A host register for guest register g with one lock more. REG_READ loads
// its value (r0 reads give the zero register, never cached), REG_WRITE
// caches it without a load, REG_TEMP gives a locked copy of its value that
// is no longer the guest register (a dirty cached value is stored first).
uint32_t regMipsToArmHelper(uint32_t g, int mode, int kind);
uint32_t regMipsToArmSlow(uint32_t g, int mode, int kind);
inline uint32_t regMipsToArm(uint32_t g, int mode, int kind = REG_KIND_GUEST) {
    if (g == 0 && mode == REG_READ) return 0; // the zero register
    RegisterCacheGuest &ge = regcache.guest[g];
    if (!ge.mapped) return regMipsToArmHelper(g, mode, kind);
    if (mode == REG_TEMP) return regMipsToArmSlow(g, mode, kind);
    const uint32_t h = ge.hostReg;
    regcache.host[h].locks++;
    regcache.lockedMask |= 1u << h;
    return h;
}
// A locked host register holding no guest register, for values that must
// survive calls (branch conditions across their delay slot).
uint32_t regAllocTemp();
void regFreeTemp(uint32_t h);
// Drops one lock (never below 0).
inline void regUnlock(uint32_t h) {
    if (h < 32 && regcache.host[h].locks > 0) regcache.host[h].locks--;
}
inline void regMarkDirty(uint32_t g) {
    RegisterCacheGuest &ge = regcache.guest[g];
    if (g == 0 || !ge.mapped) return;
    ge.dirty = 1;
    regcache.dirtyMask |= 1u << ge.hostReg;
}
// Stores guest register g if dirty; it stays cached, now clean.
void regWriteBack(uint32_t g);
// After a routine wrote g in the register file: forgets the cached copy
// without storing it, or reloads it when g is pinned.
void regDiscard(uint32_t g);
// Pins guest register g to host register h for the rest of the block:
// cached there, dirty, never freed. The caller loads it. h is one of s0-s7,
// or a register no translator uses (v1, t3, t4), which calls do not keep:
// regStoreCallerPinned stores those that are dirty before a call (their
// state is kept: the call may be on one path only) and
// regReloadCallerPinned loads them all after it.
void regPin(uint32_t g, uint32_t h);
void regStoreCallerPinned();
void regReloadCallerPinned();
// Full flush: stores every dirty register and forgets every cached one
// except the pinned ones, which stay cached, now clean.
void regFlushAll();
// At a loop label: stores and forgets every unpinned register; the pinned
// ones count as dirty.
void regSettle();
// Dirty flush: stores the dirty registers of the kinds asked for; the cache
// state is kept (the code that follows still relies on it).
void regFlushDirty(int which = REG_ALL);
// After every guest instruction: cached registers lose their locks.
inline void regEndInstruction() {
    for (uint32_t m = regcache.lockedMask; m; m &= m - 1) {
        RegisterCacheHost &e = regcache.host[__builtin_ctz(m)];
        if (e.mapped) e.locks = 0;
    }
    regcache.lockedMask = 0;
}
