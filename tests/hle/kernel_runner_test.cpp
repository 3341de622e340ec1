// The guest-handler runner: it stops at the sentinel, also when a BIOS call
// returns straight to it; a handler that never returns is abandoned after
// its budget with a log entry; handlers delivering events to themselves
// cannot recurse without end; another back-end's cycles are not charged
// again.
#include "debug_log_capture.h"
#include "hle_fixture.h"

#include "core/interpreter.h"
#include "core/psxcounters.h"

#include <initializer_list>

namespace {

constexpr uint32_t HANDLER = 0x80020000;

class HleRunner : public HleTest {
  protected:
    static void code(uint32_t a, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            setRam32(a, w);
            a += 4;
        }
    }
};

} // namespace

// A handler that is a BIOS stub: the hook returns to ra, the sentinel.
TEST_F(HleRunner, StopsWhenABiosCallReturnsToTheSentinel) {
    code(HANDLER, {
                      0x240a00b0, // li t2, 0xb0
                      0x01400008, // jr t2
                      0x24090057, // li t1, 0x57 (GetB0Table)
                  });
    psxRegs->gpr[R_RA] = RETURN;
    const uint32_t before = psxRegs->cycle;
    hleRunHandler(HANDLER);
    EXPECT_EQ(psxRegs->pc, HLE_SENTINEL);
    EXPECT_EQ(psxRegs->gpr[R_V0], 0x874u);
    EXPECT_EQ(psxRegs->gpr[R_RA], RETURN) << "ra is the caller's again";
    EXPECT_LT(psxRegs->cycle - before, 10u);
}

TEST_F(HleRunner, AHandlerThatNeverReturnsIsAbandoned) {
    code(HANDLER, {0x1000ffff, 0x00000000}); // b .; nop
    psxRegs->gpr[R_SP] = STACK;
    const uint32_t before = psxRegs->cycle;
    const std::string log = captureDebugLog([] { hleRunHandler(HANDLER); });
    EXPECT_GE(psxRegs->cycle - before, HLE_HANDLER_BUDGET);
    EXPECT_LT(psxRegs->cycle - before, HLE_HANDLER_BUDGET + 0x20000);
    EXPECT_NE(log.find("guest handler 80020000 did not return"), std::string::npos) << log;
    EXPECT_EQ(psxRegs->gpr[R_SP], STACK);

    // Address 0 is never run.
    const uint32_t now = psxRegs->cycle;
    hleRunHandler(0);
    EXPECT_EQ(psxRegs->cycle, now);
}

// An event handler that delivers its own event: the nesting stops at a
// fixed depth, the host stack stays whole and every level returns.
TEST_F(HleRunner, SelfDeliveringHandlerIsCut) {
    code(HANDLER, {
                      0x27bdffe8, // addiu sp, sp, -24
                      0xafbf0010, // sw ra, 16(sp)
                      0x3c04f000, // lui a0, 0xf000
                      0x34840010, // ori a0, a0, 0x10
                      0x24050004, // li a1, 4
                      0x240a00b0, // li t2, 0xb0
                      0x0140f809, // jalr t2
                      0x24090007, // li t1, 7 (DeliverEvent)
                      0x8fbf0010, // lw ra, 16(sp)
                      0x3c088002, // lui t0, 0x8002
                      0x8d090100, // lw t1, 0x100(t0)
                      0x00000000, // nop
                      0x25290001, // addiu t1, t1, 1
                      0xad090100, // sw t1, 0x100(t0)
                      0x03e00008, // jr ra
                      0x27bd0018, // addiu sp, sp, 24
                  });
    const uint32_t ev = call(0xb0, 0x08, {0xf0000010, 0x0004, 0x1000, HANDLER});
    call(0xb0, 0x0c, {ev});
    const std::string log = captureDebugLog([&] { call(0xb0, 0x07, {0xf0000010, 0x0004}); });
    EXPECT_EQ(ram32(0x80020100), 8u) << "each level ran once and returned";
    EXPECT_EQ(psxRegs->gpr[R_SP], STACK);
    EXPECT_NE(log.find("not run: handlers nested 8 deep"), std::string::npos) << log;
}

// On another back-end the interpreter's last_cycles lags behind: the run
// starts from the current cycle instead of charging the gap again.
TEST_F(HleRunner, OtherBackEndsCyclesAreNotChargedAgain) {
    code(HANDLER, {0x03e00008, 0x00000000}); // jr ra; nop
    CpuBackend other = psxInt;
    CpuBackend *const saved = psxCpu;
    const uint32_t frames = psxFrameCount;

    psxCpu = &other;
    psxIntState.last_cycles = psxRegs->cycle - 1000000;
    for (int i = 0; i < 100; i++)
        hleRunHandler(HANDLER);
    psxCpu = saved;
    EXPECT_EQ(psxFrameCount, frames) << "no frame's worth of cycles charged";
}
