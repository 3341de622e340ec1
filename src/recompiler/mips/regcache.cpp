#include "recompiler/mips/regcache.h"

#include "core/r3000a.h"
#include "recompiler/mips/emit.h"
#include "shell/gp2x.h"

#include <cstddef>
#include <cstring>

RegisterCache regcache;

static inline uint32_t gprOffset(uint32_t g) {
    return static_cast<uint32_t>(offsetof(CpuRegisterFile, gpr)) + 4 * g;
}

void regReset() {
    RegisterCache &c = regcache;
    std::memset(c.guest, 0, sizeof c.guest);
    std::memset(c.host, 0, sizeof c.host);
    int n = 0;
    for (uint32_t h = 0; h < 32; h++) {
        c.host[h].kind = (h >= S0 && h <= S7) ? REG_KIND_FREE : REG_KIND_FIXED;
        if (c.host[h].kind == REG_KIND_FREE) c.allocOrder[n++] = static_cast<int32_t>(h);
    }
    c.allocOrder[n] = 255;
    c.allocCursor = 0;
    c.failed = false;
}

static void freeHost(uint32_t h) {
    RegisterCacheHost &e = regcache.host[h];
    if (e.mapped) {
        RegisterCacheGuest &g = regcache.guest[e.guestReg];
        if (g.dirty && e.guestReg != 0) emitSW(h, gprOffset(e.guestReg), FP);
        g = RegisterCacheGuest{};
    }
    e = RegisterCacheHost{};
}

// The next free allocatable register; when none is left, every unlocked
// one is freed at once and the search starts again from the first.
static uint32_t allocate() {
    RegisterCache &c = regcache;
    for (int i = c.allocCursor; c.allocOrder[i] != 255; i++) {
        if (c.host[c.allocOrder[i]].kind == REG_KIND_FREE) {
            c.allocCursor = i + 1;
            return c.allocOrder[i];
        }
    }
    int first = -1;
    for (int i = 0; c.allocOrder[i] != 255; i++) {
        const uint32_t h = c.allocOrder[i];
        if (c.host[h].locks == 0 && c.host[h].kind != REG_KIND_PINNED) {
            freeHost(h);
            if (first < 0) first = i;
        }
    }
    if (first < 0) {
        DEBUG_LOG("FATAL ERROR: unable to free register\n");
        c.failed = true; // the caller throws the block away
        return S0;
    }
    c.allocCursor = first + 1;
    return c.allocOrder[first];
}

uint32_t regMipsToArmHelper(uint32_t g, int mode, int kind) {
    const uint32_t h = allocate();
    RegisterCacheHost &e = regcache.host[h];
    e.kind = kind;
    e.locks = 1;
    if (mode == REG_WRITE || mode == REG_READ) {
        e.guestReg = static_cast<int32_t>(g);
        e.mapped = 1;
        regcache.guest[g] = RegisterCacheGuest{static_cast<int32_t>(h), 1, 0};
    }
    if (mode == REG_READ || mode == REG_TEMP) {
        if (g == 0)
            emitORI(h, ZERO, 0);
        else
            emitLW(h, gprOffset(g), FP);
    }
    return h;
}

uint32_t regMipsToArm(uint32_t g, int mode, int kind) {
    RegisterCache &c = regcache;
    if (g == 0 && mode == REG_READ) return ZERO;
    RegisterCacheGuest &ge = c.guest[g];
    if (!ge.mapped) return regMipsToArmHelper(g, mode, kind);
    const uint32_t h = static_cast<uint32_t>(ge.hostReg);
    RegisterCacheHost &e = c.host[h];
    if (mode == REG_TEMP && e.kind == REG_KIND_PINNED) { // a copy; the pin stays
        const uint32_t t = regAllocTemp();
        c.host[t].kind = kind;
        emitADDU(t, h, ZERO);
        return t;
    }
    if (mode == REG_TEMP) {
        if (ge.dirty && g != 0) emitSW(h, gprOffset(g), FP);
        ge = RegisterCacheGuest{};
        e.guestReg = 0;
        e.mapped = 0;
        e.kind = kind;
    }
    e.locks++;
    return h;
}

uint32_t regAllocTemp() {
    const uint32_t h = allocate();
    regcache.host[h] = RegisterCacheHost{0, REG_KIND_TEMP, 0, 1};
    return h;
}

void regFreeTemp(uint32_t h) {
    if (h < 32 && regcache.host[h].kind == REG_KIND_TEMP) regcache.host[h] = RegisterCacheHost{};
}

void regUnlock(uint32_t h) {
    if (h < 32 && regcache.host[h].locks > 0) regcache.host[h].locks--;
}

void regMarkDirty(uint32_t g) {
    if (g != 0 && regcache.guest[g].mapped) regcache.guest[g].dirty = 1;
}

void regWriteBack(uint32_t g) {
    RegisterCacheGuest &ge = regcache.guest[g];
    if (g == 0 || !ge.mapped || !ge.dirty) return;
    emitSW(static_cast<uint32_t>(ge.hostReg), gprOffset(g), FP);
    ge.dirty = 0;
}

void regDiscard(uint32_t g) {
    RegisterCacheGuest &ge = regcache.guest[g];
    if (!ge.mapped) return;
    if (regcache.host[ge.hostReg].kind == REG_KIND_PINNED) {
        emitLW(static_cast<uint32_t>(ge.hostReg), gprOffset(g), FP);
        ge.dirty = 0;
        return;
    }
    regcache.host[ge.hostReg] = RegisterCacheHost{};
    ge = RegisterCacheGuest{};
}

void regPin(uint32_t g, uint32_t h) {
    regcache.host[h] = RegisterCacheHost{static_cast<int32_t>(g), REG_KIND_PINNED, 1, 0};
    regcache.guest[g] = RegisterCacheGuest{static_cast<int32_t>(h), 1, 1};
}

static bool isPinned(const RegisterCacheGuest &ge) {
    return regcache.host[ge.hostReg].kind == REG_KIND_PINNED;
}

void regFlushAll() {
    for (uint32_t g = 0; g < 32; g++) {
        RegisterCacheGuest &ge = regcache.guest[g];
        if (!ge.mapped) continue;
        if (isPinned(ge)) {
            regWriteBack(g);
            continue;
        }
        freeHost(static_cast<uint32_t>(ge.hostReg));
    }
}

void regFlushDirty(int which) {
    for (uint32_t g = 1; g < 32; g++) {
        const RegisterCacheGuest &ge = regcache.guest[g];
        if (!ge.mapped || !ge.dirty) continue;
        if (which & (isPinned(ge) ? REG_PINNED : REG_UNPINNED))
            emitSW(static_cast<uint32_t>(ge.hostReg), gprOffset(g), FP);
    }
}

void regEndInstruction() {
    for (uint32_t h = S0; h <= S7; h++)
        if (regcache.host[h].mapped) regcache.host[h].locks = 0;
}
