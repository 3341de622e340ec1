// Events: the control blocks in the ROM image's event area, their services
// and delivery.
#include "core/le.h"
#include "core/psxhw.h"
#include "core/psxmem.h"
#include "hle/hle.h"
#include "hle/kernel.h"
#include "hle/psxbios.h"

#include <cstring>

namespace {

// Words of a control block.
enum : uint32_t { EV_DESC = 0, EV_STATUS = 4, EV_MODE = 8, EV_HANDLER = 12 };

// Guest address the B0 table's hook lives at; a waiting WaitEvent calls
// itself again through it.
constexpr uint32_t B0_HOOK = 0x800000b0;

uint8_t *eventBlock(uint32_t ev, uint32_t spec) {
    if (!psxR || ev >= EV_CLASSES || spec >= EV_SPECS) return nullptr;
    return psxR + EV_AREA_OFFSET + (ev * EV_SPECS + spec) * 16;
}

// The block of a descriptor (ev in the low byte, spec in the next), or null
// when either is outside the area.
uint8_t *descBlock(uint32_t desc) {
    return eventBlock(desc & 0xff, (desc >> 8) & 0xff);
}

uint8_t *classBlock(uint32_t cls, uint32_t spec) {
    const int ev = hleEventClass(cls);
    return ev < 0 ? nullptr : eventBlock(static_cast<uint32_t>(ev), hleEventSpec(spec));
}

uint32_t get(const uint8_t *block, uint32_t word) {
    return le_load32(block + word);
}
void set(uint8_t *block, uint32_t word, uint32_t v) {
    le_store32(block + word, v);
}

// Services that act on a descriptor in a0 and return 1, or 0 for a
// descriptor outside the area (nothing changes then).
template <void (*Act)(uint8_t *)> void descService() {
    uint8_t *block = descBlock(hleReg(R_A0));
    if (block) Act(block);
    hleReg(R_V0) = block ? 1 : 0;
    hleReturn();
}

void closeBlock(uint8_t *block) {
    set(block, EV_STATUS, EV_FREE);
}
void enableBlock(uint8_t *block) {
    set(block, EV_STATUS, EV_ENABLED);
}
void disableBlock(uint8_t *block) {
    set(block, EV_STATUS, EV_DISABLED);
}

void psxBios_OpenEvent() {
    const int ev = hleEventClass(hleReg(R_A0));
    if (ev < 0) {
        hleReg(R_V0) = 0xffffffff;
        return hleReturn();
    }
    const uint32_t spec = hleEventSpec(hleReg(R_A1));
    uint8_t *block = eventBlock(static_cast<uint32_t>(ev), spec);
    set(block, EV_STATUS, EV_DISABLED);
    set(block, EV_MODE, hleReg(R_A2));
    set(block, EV_HANDLER, hleReg(R_A3));
    hleReg(R_V0) = static_cast<uint32_t>(ev) | spec << 8;
    hleReturn();
}

void psxBios_CloseEvent() {
    descService<closeBlock>();
}
void psxBios_EnableEvent() {
    descService<enableBlock>();
}
void psxBios_DisableEvent() {
    descService<disableBlock>();
}

void psxBios_TestEvent() {
    uint8_t *block = descBlock(hleReg(R_A0));
    const bool delivered = block && get(block, EV_STATUS) == EV_DELIVERED;
    if (delivered) set(block, EV_STATUS, EV_ENABLED);
    hleReg(R_V0) = delivered ? 1 : 0;
    hleReturn();
}

// Whether an interrupt can still be taken, so that an enabled event may be
// delivered while the guest waits.
bool interruptsOpen() {
    return (psxRegs->cp0[CP0_STATUS] & 0x401) == 0x401 && psxHwLoad32(HW_IMASK) != 0;
}

// Waits as the console does: returns 1 once the event has been delivered
// (its status goes back to enabled). While it has not, the call repeats
// through the B0 hook, so guest time passes and interrupts deliver it. It
// returns 0 at once when nothing could deliver it: a descriptor outside the
// area, a block that is not enabled, a block whose mode runs a handler
// (it never becomes delivered) or interrupts that are off.
void psxBios_WaitEvent() {
    uint8_t *block = descBlock(hleReg(R_A0));
    const uint32_t status = block ? get(block, EV_STATUS) : EV_FREE;
    if (status == EV_DELIVERED) {
        set(block, EV_STATUS, EV_ENABLED);
        hleReg(R_V0) = 1;
        return hleReturn();
    }
    if (status == EV_ENABLED && get(block, EV_MODE) != EV_MODE_CALL && interruptsOpen()) {
        psxRegs->pc = B0_HOOK; // t1, a0 and ra are unchanged: the same call again
        return;
    }
    hleReg(R_V0) = 0;
    hleReturn();
}

void psxBios_DeliverEvent() {
    hleDeliverEvent(hleReg(R_A0), hleReg(R_A1));
    hleReturn();
}

void psxBios_UnDeliverEvent() {
    uint8_t *block = classBlock(hleReg(R_A0), hleReg(R_A1));
    if (block && get(block, EV_STATUS) == EV_DELIVERED && get(block, EV_MODE) == EV_MODE_MARK)
        set(block, EV_STATUS, EV_ENABLED);
    hleReturn();
}

} // namespace

int hleEventClass(uint32_t cls) {
    uint32_t category = (cls >> 24) & 0xf;
    if (category == 0xf) category = 5;
    if (category > 5) return -1;
    return static_cast<int>(category * 32 + (cls & 0x1f));
}

uint32_t hleEventSpec(uint32_t spec) {
    if (spec == 0x0301) return 16;
    if (spec == 0x0302) return 17;
    for (uint32_t bit = 0; bit < 16; bit++)
        if (spec & (1u << bit)) return bit;
    return 0;
}

void hleDeliverEvent(uint32_t cls, uint32_t spec) {
    uint8_t *block = classBlock(cls, spec);
    if (!block || get(block, EV_STATUS) != EV_ENABLED) return;
    if (get(block, EV_MODE) == EV_MODE_CALL)
        hleRunHandler(get(block, EV_HANDLER)); // an address of 0 is never run
    else
        set(block, EV_STATUS, EV_DELIVERED);
}

void hleEventsReset() {
    if (psxR) std::memset(psxR + EV_AREA_OFFSET, 0, EV_AREA_SIZE);
}

void hleEventsInstall() {
    biosB0[0x07] = psxBios_DeliverEvent;
    biosB0[0x08] = psxBios_OpenEvent;
    biosB0[0x09] = psxBios_CloseEvent;
    biosB0[0x0a] = psxBios_WaitEvent;
    biosB0[0x0b] = psxBios_TestEvent;
    biosB0[0x0c] = psxBios_EnableEvent;
    biosB0[0x0d] = psxBios_DisableEvent;
    biosB0[0x20] = psxBios_UnDeliverEvent;
}
