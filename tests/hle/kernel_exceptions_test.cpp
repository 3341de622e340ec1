// Exceptions with the high-level BIOS: interrupts restore every register and
// resume at EPC (the branch for a delay slot), acknowledge only what they
// saw, do not nest; HookEntryInt's path and ReturnFromException; system
// calls; other exceptions; the interrupt handler records' slots.
#include "debug_log_capture.h"
#include "hle_fixture.h"

#include "core/psxhw.h"
#include "hle/kernel.h"

#include <initializer_list>

namespace {

constexpr uint32_t INTERRUPTED = 0x80030000;
constexpr uint32_t HANDLER = 0x80020000, COUNTER = 0x80020100;
constexpr uint32_t RECORD = 0x80021000;

// Counts its runs at COUNTER, then clobbers t0, t1, at, v0, a0, s1, gp, lo
// and hi.
const std::initializer_list<uint32_t> clobberingHandler = {
    0x3c088002, // lui t0, 0x8002
    0x8d090100, // lw t1, 0x100(t0)
    0x00000000, // nop
    0x25290001, // addiu t1, t1, 1
    0xad090100, // sw t1, 0x100(t0)
    0x3c01dead, // lui at, 0xdead
    0x24020bad, // li v0, 0xbad
    0x24040bad, // li a0, 0xbad
    0x24110bad, // li s1, 0xbad
    0x241c0bad, // li gp, 0xbad
    0x00400013, // mtlo v0
    0x00400011, // mthi v0
    0x03e00008, // jr ra
    0x00000000, // nop
};

class HleExceptions : public HleTest {
  protected:
    void SetUp() override {
        HleTest::SetUp();
        for (uint32_t i = 1; i < 32; i++)
            psxRegs->gpr[i] = pattern(i);
        psxRegs->lo = 0x10101010;
        psxRegs->hi = 0x20202020;
    }
    static uint32_t pattern(uint32_t i) { return 0x5a5a0000 + i; }
    static void code(uint32_t a, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            setRam32(a, w);
            a += 4;
        }
    }
    // Enqueues a record at slot 0 for the code at HANDLER, with the
    // caller's registers kept.
    void enqueueHandler(std::initializer_list<uint32_t> words) {
        code(HANDLER, words);
        setRam32(RECORD + 4, HANDLER);
        setRam32(RECORD + 8, 0x12345678);
        const CpuRegisterFile kept = *psxRegs;
        call(0xc0, 0x02, {0, RECORD});
        *psxRegs = kept;
    }
    // Takes an interrupt with these sources pending and enabled.
    static void interrupt(uint32_t pending, uint32_t inDelaySlot = 0) {
        psxHwWrite32(HW_IMASK, pending);
        psxHwStore32(HW_IREG, pending);
        psxRegs->pc = INTERRUPTED + 4 * inDelaySlot;
        psxException(0x400, inDelaySlot);
    }
    void expectRegistersKept() {
        for (uint32_t i = 1; i < 32; i++)
            EXPECT_EQ(psxRegs->gpr[i], pattern(i)) << "r" << i;
        EXPECT_EQ(psxRegs->lo, 0x10101010u);
        EXPECT_EQ(psxRegs->hi, 0x20202020u);
    }
};

} // namespace

TEST_F(HleExceptions, InterruptRestoresEveryRegisterAndResumesAtEpc) {
    enqueueHandler(clobberingHandler);
    interrupt(IRQ_VBLANK);
    EXPECT_EQ(ram32(COUNTER), 1u);
    expectRegistersKept();
    EXPECT_EQ(psxRegs->pc, INTERRUPTED);
    EXPECT_EQ(psxRegs->cp0[CP0_STATUS], 0x401u) << "mode stack popped";
    EXPECT_EQ(psxHwLoad32(HW_IREG) & IRQ_VBLANK, 0u) << "acknowledged";

    // In a delay slot EPC is the branch, and the branch runs again.
    captureMessages([] { interrupt(IRQ_VBLANK, 1); });
    EXPECT_EQ(psxRegs->cp0[CP0_EPC], INTERRUPTED);
    EXPECT_EQ(psxRegs->pc, INTERRUPTED);
    expectRegistersKept();
}

// A source raised while the handlers run is not acknowledged with the ones
// that were seen: it interrupts again later.
TEST_F(HleExceptions, SourceRaisedDuringTheHandlersStaysPending) {
    enqueueHandler({
        0x3c080005, // lui t0, 5 (5 x 65536 rounds: more than a frame)
        0x1500ffff, // bnez t0, .
        0x2508ffff, // addiu t0, t0, -1
        0x03e00008, // jr ra
        0x00000000, // nop
    });
    psxHwWrite32(HW_IMASK, IRQ_RCNT0 | IRQ_VBLANK);
    psxHwStore32(HW_IREG, IRQ_RCNT0);
    psxRegs->pc = INTERRUPTED;
    psxException(0x400, 0);
    // (The sound unit's bit stays pending with its "always" option.)
    EXPECT_EQ(psxHwLoad32(HW_IREG) & ~IRQ_SPU, IRQ_VBLANK);
    EXPECT_EQ(psxRegs->pc, INTERRUPTED);
    expectRegistersKept();
}

// A handler that turns interrupts on: the one taken meanwhile leaves at
// once instead of running the handlers again over the saved registers.
TEST_F(HleExceptions, InterruptsDoNotNest) {
    enqueueHandler({
        0x3c088002, // lui t0, 0x8002
        0x8d090100, // lw t1, 0x100(t0)
        0x00000000, // nop
        0x25290001, // addiu t1, t1, 1
        0xad090100, // sw t1, 0x100(t0)
        0x40086000, // mfc0 t0, Status
        0x00000000, // nop
        0x35080401, // ori t0, t0, 0x401
        0x40886000, // mtc0 t0, Status
        0x3c080001, // lui t0, 1
        0x1500ffff, // bnez t0, .
        0x2508ffff, // addiu t0, t0, -1
        0x03e00008, // jr ra
        0x00000000, // nop
    });
    interrupt(IRQ_VBLANK);
    EXPECT_EQ(ram32(COUNTER), 1u);
    EXPECT_EQ(psxRegs->pc, INTERRUPTED);
    expectRegistersKept();
}

// With HookEntryInt's buffer the interrupt goes to the program's
// dispatcher, which ends with ReturnFromException.
TEST_F(HleExceptions, HookEntryIntAndReturnFromException) {
    constexpr uint32_t buf = 0x80040000;
    for (uint32_t i = 0; i < 12; i++)
        setRam32(buf + 4 * i, 0x80050000 + 4 * i);
    CpuRegisterFile kept = *psxRegs;
    call(0xb0, 0x19, {buf});
    *psxRegs = kept;

    interrupt(IRQ_VBLANK);
    const CpuRegisterFile &r = *psxRegs;
    EXPECT_EQ(r.pc, 0x80050000u);
    EXPECT_EQ(r.gpr[R_RA], 0x80050000u);
    EXPECT_EQ(r.gpr[R_SP], 0x80050004u);
    EXPECT_EQ(r.gpr[R_FP], 0x80050008u);
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(r.gpr[R_S0 + i], 0x8005000cu + 4 * i);
    EXPECT_EQ(r.gpr[R_GP], 0x8005002cu);
    EXPECT_EQ(r.gpr[R_V0], 1u);
    EXPECT_EQ(psxHwLoad32(HW_IREG) & ~IRQ_SPU, IRQ_VBLANK) << "left for the dispatcher";
    EXPECT_EQ(r.cp0[CP0_STATUS], 0x404u) << "still in the exception's mode";

    // A system call in the dispatcher moves EPC; the return still resumes
    // the interrupted code.
    psxRegs->cp0[CP0_EPC] = 0x80060000;
    call(0xb0, 0x17, {}, false);
    expectRegistersKept();
    EXPECT_EQ(r.pc, INTERRUPTED);
    EXPECT_EQ(r.cp0[CP0_STATUS], 0x401u);

    kept = *psxRegs;
    call(0xb0, 0x18);
    *psxRegs = kept;
    interrupt(IRQ_VBLANK);
    EXPECT_EQ(r.pc, INTERRUPTED) << "ResetEntryInt: the kernel's own return";
}

TEST_F(HleExceptions, SystemCalls) {
    const struct {
        uint32_t a0, status, after;
    } cases[] = {
        {1, 0x401, 0x000}, {2, 0x000, 0x401}, {2, 0x401, 0x401},
        {1, 0x000, 0x000}, {0, 0x401, 0x401}, {3, 0x000, 0x000},
    };
    for (const auto &c : cases) {
        psxRegs->gpr[R_A0] = c.a0;
        psxRegs->cp0[CP0_STATUS] = c.status;
        psxRegs->pc = INTERRUPTED;
        psxException(8 << 2, 0);
        EXPECT_EQ(psxRegs->cp0[CP0_STATUS], c.after) << c.a0 << " " << std::hex << c.status;
        EXPECT_EQ(psxRegs->pc, INTERRUPTED + 4) << "the instruction after the syscall";
    }
}

// A fault has no kernel handler: the program resumes at EPC, and a fault
// that repeats at one place is logged once.
TEST_F(HleExceptions, OtherExceptionsResumeAtEpc) {
    const std::string log = captureDebugLog([] {
        for (int i = 0; i < 3; i++) {
            psxRegs->pc = INTERRUPTED;
            psxException(4 << 2, 0);
        }
    });
    EXPECT_EQ(psxRegs->pc, INTERRUPTED);
    EXPECT_EQ(psxRegs->cp0[CP0_STATUS], 0x401u);
    const size_t first = log.find("exception 4 at 80030000");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("exception 4", first + 1), std::string::npos) << log;
}

TEST_F(HleExceptions, HandlerRecordSlots) {
    for (uint32_t slot : {8u, 9u, 0x80000000u, 0xffffffffu}) {
        EXPECT_EQ(call(0xc0, 0x02, {slot, RECORD}), 0xffffffffu) << slot;
        EXPECT_EQ(call(0xc0, 0x03, {slot, RECORD}), 0xffffffffu) << slot;
    }
    for (uint32_t rp : hleInt.sysIntRP)
        EXPECT_EQ(rp, 0u);
    EXPECT_EQ(call(0xc0, 0x02, {7, RECORD}), 0u);
    EXPECT_EQ(hleInt.sysIntRP[7], RECORD);
    EXPECT_EQ(call(0xc0, 0x03, {7, RECORD}), 0u);
    EXPECT_EQ(hleInt.sysIntRP[7], 0u);
}

namespace {

// The program's handler for unresolved exceptions, as the console's test
// programs install it at A(40h): it finds the running thread's TCB through
// the table of tables, records Cause, EPC, the saved a0 and BadVaddr at
// SEEN, sets the saved v0 to 0x1234 and moves the saved EPC on by 0x20;
// it clobbers k0 and t0-t4 (the kernel restores them from the TCB).
constexpr uint32_t SEEN = 0x80020100;
const std::initializer_list<uint32_t> unresolvedHandler = {
    0x8c1a0108, // lw k0, 0x108(zero): the PCB
    0x00000000, // nop
    0x8f5a0000, // lw k0, 0(k0): the TCB
    0x00000000, // nop
    0x8f480098, // lw t0, 0x98(k0): Cause
    0x8f490088, // lw t1, 0x88(k0): EPC
    0x3c0a8002, // lui t2, 0x8002
    0xad480100, // sw t0, 0x100(t2)
    0xad490104, // sw t1, 0x104(t2)
    0x8f4b0018, // lw t3, 0x18(k0): a0
    0x400c4000, // mfc0 t4, BadVaddr
    0xad4b0108, // sw t3, 0x108(t2)
    0xad4c010c, // sw t4, 0x10c(t2)
    0x25290020, // addiu t1, t1, 0x20
    0xaf490088, // sw t1, 0x88(k0)
    0x240b1234, // li t3, 0x1234
    0xaf4b0010, // sw t3, 0x10(k0): v0
    0x03e00008, // jr ra
    0x00000000, // nop
};

} // namespace

// The kernel's table of tables leads to thread 0's TCB, in use.
TEST_F(HleExceptions, TableOfTablesLeadsToTheRunningThreadsTcb) {
    const uint32_t pcb = ram32(0x108);
    EXPECT_EQ(ram32(0x10c), 4u);
    const uint32_t tcb = ram32(pcb);
    EXPECT_EQ(tcb, ram32(0x110)) << "the first TCB";
    EXPECT_EQ(ram32(0x114), 8u * 0xc0);
    EXPECT_EQ(ram32(tcb), 0x4000u);
    EXPECT_EQ(ram32(tcb + 0xc0), 0x1000u) << "thread 1: free";
    EXPECT_EQ(ram32(0x300), 0u) << "A(40h): no handler";
}

// An exception that is neither a system call nor an interrupt reaches the
// handler the program put at A(40h), with the registers in the TCB (in a
// delay slot: EPC at the branch, BD set); the program resumes with the
// registers and at the EPC the handler left there. Before, the kernel
// resumed at EPC, the branch, and the faulting slot ran again for ever.
TEST_F(HleExceptions, UnresolvedExceptionsReachTheProgramsHandler) {
    constexpr uint32_t AT = INTERRUPTED, RESUME = INTERRUPTED + 0x20;
    const struct {
        const char *name;
        std::initializer_list<uint32_t> code;
        uint32_t status, cause, badVaddr;
    } cases[] = {
        {"LW misaligned in a delay slot",
         {0x10000003, 0x8ca80002},
         0x401,
         0x80000010,
         pattern(5) + 2},
        {"SH misaligned", {0xa4a80002}, 0x401, 0x14, pattern(5) + 2},
        {"MFC2 with CU2 clear in a delay slot", {0x10000003, 0x48084800}, 0x401, 0xa000002c, 0},
        {"COP1 with CU1 clear", {0x46000000}, 0x401, 0x1000002c, 0},
        {"SWC3 with CU3 clear in a delay slot", {0x10000003, 0xeca80004}, 0x401, 0xb000002c, 0},
    };
    code(HANDLER, unresolvedHandler);
    setRam32(0x300, HANDLER);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 1; i < 32; i++)
            psxRegs->gpr[i] = pattern(i);
        psxRegs->cp0[8] = 0;
        for (uint32_t i = 0; i < 4; i++)
            setRam32(SEEN + 4 * i, 0);
        code(AT, c.code);
        code(RESUME, {0x1000ffff, 0}); // b .
        psxRegs->cp0[CP0_STATUS] = c.status;
        psxRegs->pc = AT;
        captureDebugLog([] {
            for (int i = 0; i < 4 && psxRegs->pc != RESUME; i++)
                psxInt.ExecuteBlock();
        });
        EXPECT_EQ(psxRegs->pc, RESUME);
        EXPECT_EQ(ram32(SEEN), c.cause) << std::hex << ram32(SEEN);
        EXPECT_EQ(ram32(SEEN + 4), AT) << "EPC";
        EXPECT_EQ(ram32(SEEN + 8), pattern(4)) << "a0 in the TCB";
        if (c.badVaddr) {
            EXPECT_EQ(ram32(SEEN + 12), c.badVaddr);
        }
        for (uint32_t i = 1; i < 32; i++) // v0 as the handler left it in the TCB
            EXPECT_EQ(psxRegs->gpr[i], i == R_V0 ? 0x1234u : pattern(i)) << "r" << i;
        EXPECT_EQ(psxRegs->lo, 0x10101010u);
        EXPECT_EQ(psxRegs->hi, 0x20202020u);
        EXPECT_EQ(psxRegs->cp0[CP0_STATUS], c.status) << "the mode stack popped";
    }
}
