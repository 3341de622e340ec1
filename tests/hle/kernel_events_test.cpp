// Events: descriptors from class and spec, descriptors and classes outside
// the event area, delivery by mode, and WaitEvent's wait.
#include "hle_fixture.h"

#include "core/psxhw.h"
#include "hle/kernel.h"

#include <vector>

namespace {

enum : uint32_t {
    OPEN = 0x08,
    CLOSE = 0x09,
    WAIT = 0x0a,
    TEST = 0x0b,
    ENABLE = 0x0c,
    DISABLE = 0x0d,
    DELIVER = 0x07,
    UNDELIVER = 0x20,
};

class HleEvents : public HleTest {
  protected:
    std::vector<uint8_t> area() const {
        return {psxR + EV_AREA_OFFSET, psxR + EV_AREA_OFFSET + EV_AREA_SIZE};
    }
    uint32_t open(uint32_t cls, uint32_t spec, uint32_t mode, uint32_t handler = 0) {
        return call(0xb0, OPEN, {cls, spec, mode, handler});
    }
};

} // namespace

// ev = category * 32 + (class & 0x1f) with category (class >> 24) & 0xf
// (0xf counts as 5); spec 0x301 and 0x302 are blocks 16 and 17, other specs
// their lowest set bit; the descriptor is ev | block << 8.
TEST_F(HleEvents, DescriptorFromClassAndSpec) {
    const struct {
        uint32_t cls, spec, descriptor;
    } cases[] = {
        {0xf0000010, 0x0301, 0x1010}, {0xff000010, 0x0301, 0x10b0}, {0xf0000011, 0x0004, 0x0211},
        {0xf4000001, 0x0004, 0x0281}, {0xf2000003, 0x0002, 0x0143}, {0xf2000000, 0x0302, 0x1140},
        {0xf5000000, 0x8000, 0x0fa0}, {0x0000001f, 0x0000, 0x001f}, {0xf3000002, 0x0300, 0x0862},
    };
    for (const auto &c : cases)
        EXPECT_EQ(open(c.cls, c.spec, 0x2000), c.descriptor) << std::hex << c.cls << " " << c.spec;
}

// Categories 6-14 and descriptors past the area touch nothing: OpenEvent
// gives -1, the others 0.
TEST_F(HleEvents, OutsideTheAreaChangesNothing) {
    const uint32_t ev = open(0xf4000001, 0x0004, 0x2000);
    call(0xb0, ENABLE, {ev});
    const std::vector<uint8_t> before = area();
    for (uint32_t cls : {0xf6000001u, 0xfe000000u, 0x06000000u})
        EXPECT_EQ(open(cls, 1, 0x2000), 0xffffffffu) << std::hex << cls;
    for (uint32_t desc : {0xffffffffu, 0x000000c0u, 0x00002081u, 0x0000ff00u}) {
        for (uint32_t n : {CLOSE, WAIT, TEST, ENABLE, DISABLE})
            EXPECT_EQ(call(0xb0, n, {desc}), 0u) << std::hex << n << " " << desc;
    }
    call(0xb0, DELIVER, {0xf6000001, 0x0004});
    call(0xb0, UNDELIVER, {0xf9000001, 0x0004});
    EXPECT_EQ(area(), before);
}

TEST_F(HleEvents, MarkingDelivery) {
    const uint32_t ev = open(0xf4000001, 0x0004, 0x2000);
    call(0xb0, DELIVER, {0xf4000001, 0x0004});
    EXPECT_EQ(call(0xb0, TEST, {ev}), 0u) << "open but not enabled: not delivered";
    EXPECT_EQ(call(0xb0, ENABLE, {ev}), 1u);
    call(0xb0, DELIVER, {0xf4000001, 0x0004});
    EXPECT_EQ(call(0xb0, TEST, {ev}), 1u);
    EXPECT_EQ(call(0xb0, TEST, {ev}), 0u);
    call(0xb0, DELIVER, {0xf4000001, 0x0004});
    call(0xb0, UNDELIVER, {0xf4000001, 0x0004});
    EXPECT_EQ(call(0xb0, TEST, {ev}), 0u);
    call(0xb0, DELIVER, {0xf4000001, 0x0004});
    EXPECT_EQ(call(0xb0, DISABLE, {ev}), 1u);
    EXPECT_EQ(call(0xb0, TEST, {ev}), 0u);
    EXPECT_EQ(call(0xb0, CLOSE, {ev}), 1u);
}

// Mode 0x1000 runs the handler and returns to the caller; a handler address
// of 0 is never run, and the block is not marked.
TEST_F(HleEvents, HandlerDelivery) {
    constexpr uint32_t handler = 0x80020000, counter = 0x80020100;
    const uint32_t code[] = {
        0x3c108002, // lui s0, 0x8002
        0x8e080100, // lw t0, 0x100(s0)
        0x00000000, // nop
        0x25080001, // addiu t0, t0, 1
        0x03e00008, // jr ra
        0xae080100, // sw t0, 0x100(s0)
    };
    for (uint32_t i = 0; i < std::size(code); i++)
        setRam32(handler + 4 * i, code[i]);
    psxRegs->gpr[R_S0] = 0x5555;

    const uint32_t ev = open(0xf0000010, 0x0301, 0x1000, handler);
    call(0xb0, ENABLE, {ev});
    call(0xb0, DELIVER, {0xf0000010, 0x0301});
    call(0xb0, DELIVER, {0xf0000010, 0x0301});
    EXPECT_EQ(ram32(counter), 2u);
    EXPECT_EQ(psxRegs->gpr[R_S0], 0x5555u) << "the caller's s0 survives";
    EXPECT_EQ(psxRegs->gpr[R_RA], RETURN);
    EXPECT_EQ(call(0xb0, TEST, {ev}), 0u);

    const uint32_t none = open(0xf0000011, 0x0004, 0x1000, 0);
    call(0xb0, ENABLE, {none});
    const uint64_t cycle = psxRegs->cycle;
    call(0xb0, DELIVER, {0xf0000011, 0x0004});
    EXPECT_EQ(psxRegs->cycle, cycle) << "nothing ran";
    EXPECT_EQ(call(0xb0, TEST, {none}), 0u);
}

// WaitEvent returns 1 for a delivered event, waits (the call repeats
// through the B0 hook) for an enabled one while interrupts could deliver
// it, and returns 0 at once when nothing could.
TEST_F(HleEvents, WaitEvent) {
    const uint32_t ev = open(0xf2000003, 0x0002, 0x2000);
    EXPECT_EQ(call(0xb0, WAIT, {ev}), 0u) << "not enabled";
    call(0xb0, ENABLE, {ev});
    psxHwWrite32(HW_IMASK, 1);
    call(0xb0, WAIT, {ev}, false);
    EXPECT_EQ(psxRegs->pc, 0x800000b0u) << "waits";
    EXPECT_EQ(psxRegs->gpr[R_T1], WAIT);

    psxRegs->cp0[CP0_STATUS] = 0x400; // interrupts off
    EXPECT_EQ(call(0xb0, WAIT, {ev}), 0u);
    psxRegs->cp0[CP0_STATUS] = 0x401;
    psxHwWrite32(HW_IMASK, 0);
    EXPECT_EQ(call(0xb0, WAIT, {ev}), 0u) << "nothing enabled in the mask";
    psxHwWrite32(HW_IMASK, 1);

    call(0xb0, DELIVER, {0xf2000003, 0x0002});
    EXPECT_EQ(call(0xb0, WAIT, {ev}), 1u);
    EXPECT_EQ(call(0xb0, TEST, {ev}), 0u) << "taken by the wait";

    const uint32_t handled = open(0xf2000000, 0x0002, 0x1000, 0x80020000);
    call(0xb0, ENABLE, {handled});
    EXPECT_EQ(call(0xb0, WAIT, {handled}), 0u) << "a handler's event never becomes delivered";
}
