// Self-modifying code on the default back-end: guest code that rewrites a
// routine it has run, by every kind of store, by DMA and across the cache
// isolation sequence, sees the new code run. Where the build has no
// recompiler the same programs run on the interpreter as a reference.
#include "backend_fixture.h"

using namespace mips;

namespace {

using Words = std::vector<uint32_t>;

constexpr uint32_t V0 = 2, A0 = 4, A1 = 5, A2 = 6, T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12,
                   T5 = 13, T6 = 14, S0 = 16, S1 = 17, S2 = 18, RA = 31;
constexpr uint32_t ROUTINE = 0x80012000; // the code that gets rewritten
constexpr uint32_t PART2 = 0x80011000;   // a second entry, after the host's change

Words li(uint32_t reg, uint32_t value) {
    return {LUI(reg, value >> 16), ORI(reg, reg, value & 0xffff)};
}
Words operator+(Words a, const Words &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Words toHalt = {LUI(26, GUEST_HALT >> 16), JR(26), NOP};
// Calls ROUTINE and keeps its v0 in reg.
Words callRoutine(uint32_t reg) {
    return {JAL(ROUTINE), NOP, ADDU(reg, V0, 0)};
}

// "v0 = 1" at the given word of the routine (after that many NOPs), and the
// word that makes it "v0 = 2".
Words routine(uint32_t word) {
    Words w(word, NOP);
    return w + Words{ORI(V0, 0, 1), JR(RA), NOP};
}
constexpr uint32_t NEW_WORD = ORI(V0, 0, 2);

class SelfModifyingCode : public BackendTest {
  protected:
    // Places code at GUEST_CODE and runs it to the stop address.
    void run(const Words &code, uint32_t entry = GUEST_CODE) {
        poke(entry, code);
        r.pc = entry;
        ASSERT_TRUE(runToHalt(backendUnderTest(), 100000)) << "pc " << std::hex << r.pc;
    }
};

// The store that writes NEW_WORD over the routine's word `word`: through
// a base register the translator knows (lui/ori) or does not (hidden by an
// addu), in a given RAM window, a whole word or only the low byte.
struct Store {
    const char *name;
    uint32_t word;   // which word of the routine
    uint32_t window; // 0x80000000, 0xa0000000 or 0
    bool known;      // the base register's value is known to the translator
    bool byte;       // SB of the immediate's low byte instead of SW
};

Words storeOver(const Store &s) {
    const uint32_t a = s.window | ((ROUTINE & 0x1fffffff) + 4 * s.word);
    Words w = li(T0, a - 0x10);
    if (!s.known) w.push_back(ADDU(T0, T0, 0));
    w = w + li(T1, NEW_WORD);
    w.push_back(s.byte ? SB(T1, 0x10, T0) : SW(T1, 0x10, T0));
    return w;
}

} // namespace

TEST_F(SelfModifyingCode, StoresOverARoutineThatRanMakeTheNewCodeRun) {
    const Store cases[] = {
        {"routine path, first word", 0, 0x80000000, false, false},
        {"routine path, later word", 2, 0x80000000, false, false},
        {"known address, first word", 0, 0x80000000, true, false},
        {"known address, later word", 1, 0x80000000, true, false},
        {"known address through the uncached window", 2, 0xa0000000, true, false},
        {"known address through the user window", 0, 0x00000000, true, false},
        {"known address, one byte of a later word", 2, 0x80000000, true, true},
        {"routine path, one byte of the first word", 0, 0x80000000, false, true},
    };
    for (const Store &c : cases) {
        SCOPED_TRACE(c.name);
        resetMachine();
        poke(ROUTINE, routine(c.word));
        run(callRoutine(S0) + storeOver(c) + callRoutine(S1) + toHalt);
        EXPECT_EQ(r.gpr[S0], 1u);
        EXPECT_EQ(r.gpr[S1], 2u) << "the rewritten routine ran";
        EXPECT_EQ(peek(ROUTINE + 4 * c.word), NEW_WORD);
    }
}

TEST_F(SelfModifyingCode, StoreAheadOfPcInTheRunningBlock) {
    // The store changes a word further on in the block that is running,
    // in a later cache line; the changed word is what runs.
    for (bool known : {true, false}) {
        SCOPED_TRACE(known ? "known address" : "routine path");
        resetMachine();
        constexpr uint32_t target = GUEST_CODE + 4 * 16;
        Words code = li(T0, target) + li(T1, NEW_WORD);
        if (!known) code.push_back(ADDU(T0, T0, 0));
        code.push_back(SW(T1, 0, T0));
        code.resize(16, NOP);
        code = code + Words{ORI(V0, 0, 1), ADDU(S0, V0, 0)} + toHalt;
        run(code);
        EXPECT_EQ(r.gpr[S0], 2u);
    }
}

TEST_F(SelfModifyingCode, DmaOverCodeDropsWhatItCovers) {
    // The routine runs; a transfer replaces its words as DMA does (RAM
    // written, then the back-end's Clear with the channel's address); the
    // next call runs the new code. The range may start inside the block
    // and name it through another window.
    const struct {
        const char *name;
        uint32_t word;  // the routine word that changes
        uint32_t clear; // the address given to Clear
        uint32_t words;
    } cases[] = {
        {"range from the block's first word", 0, ROUTINE, 4},
        {"range from a later word", 2, ROUTINE + 8, 1},
        {"physical address of a later word", 1, (ROUTINE & 0x1fffff) + 4, 2},
        {"range from before the block", 1, ROUTINE - 0x40, 0x20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        resetMachine();
        poke(ROUTINE, routine(c.word));
        run(callRoutine(S0) + toHalt);
        poke(ROUTINE + 4 * c.word, {NEW_WORD});
        backendUnderTest().Clear(c.clear, c.words);
        run(callRoutine(S1) + toHalt, PART2);
        EXPECT_EQ(r.gpr[S0], 1u);
        EXPECT_EQ(r.gpr[S1], 2u);
    }
}

TEST_F(SelfModifyingCode, CacheIsolationDropsCodeAndKeepsRam) {
    // The routine runs, then its words change behind the back-end's back
    // (as a loader that writes RAM directly would), and the guest flushes
    // its instruction cache: cache isolated, Status bit 16 set, zeros
    // stored over the routine through known and hidden addresses, then
    // both undone. The stores reach no RAM but drop the translation.
    poke(ROUTINE, routine(1));
    run(callRoutine(S0) + toHalt);
    poke(ROUTINE + 4, {NEW_WORD});
    const uint32_t flush[] = {
        LUI(T0, 0xfffe),
        ORI(T1, 0, 0x804),
        SW(T1, 0x130, T0), // isolate the cache
        MFC0(T6, CP0_STATUS),
        LUI(T3, 1),
        OR(T2, T6, T3),
        MTC0(T2, CP0_STATUS),
        LUI(T4, ROUTINE >> 16),
        SW(0, ROUTINE & 0xffff, T4),
        SW(0, (ROUTINE & 0xffff) + 4, T4),
        ADDU(T5, T4, 0),
        SW(0, (ROUTINE & 0xffff) + 8, T5),
        SW(0, (ROUTINE & 0xffff) + 4, T5),
        MTC0(T6, CP0_STATUS),
        LUI(T1, 1),
        ORI(T1, T1, 0xe988),
        SW(T1, 0x130, T0), // and back
    };
    run(Words(std::begin(flush), std::end(flush)) + callRoutine(S1) + toHalt, PART2);
    EXPECT_EQ(r.gpr[S0], 1u);
    EXPECT_EQ(r.gpr[S1], 2u);
    EXPECT_EQ(peek(ROUTINE), NOP);
    EXPECT_EQ(peek(ROUTINE + 4), NEW_WORD) << "a store made while isolated reached RAM";
    EXPECT_EQ(peek(ROUTINE + 8), JR(RA));
    EXPECT_EQ(r.cp0[CP0_STATUS], 0x40000000u);
}

TEST_F(SelfModifyingCode, OverlayReloadedOverTheFirst) {
    // Two overlays of two blocks each (an always-taken branch ends the
    // first), copied in turn to the same address by a guest copy loop and
    // called: A, B, then A again.
    constexpr uint32_t OVERLAY = 0x80040000, SOURCE_A = 0x80050000, SOURCE_B = 0x80051000,
                       COPY = 0x80013000;
    auto overlay = [](uint32_t first, uint32_t second) {
        return Words{ORI(V0, 0, first),
                     BEQ(0, 0, 2),
                     ADDIU(V0, V0, 1),
                     ADDIU(V0, V0, 0x100),
                     ADDIU(V0, V0, second),
                     JR(RA),
                     NOP};
    };
    const Words a = overlay(0x10, 1), b = overlay(0x20, 2);
    poke(SOURCE_A, a);
    poke(SOURCE_B, b);
    // copy(a0 = from, a1 = to, a2 = words)
    poke(COPY, {LW(T0, 0, A0), ADDIU(A0, A0, 4), SW(T0, 0, A1), ADDIU(A2, A2, 0xffff),
                BNE(A2, 0, 0xfffb), ADDIU(A1, A1, 4), JR(RA), NOP});
    auto load = [&](uint32_t from, uint32_t result) {
        return li(A0, from) + li(A1, OVERLAY) +
               Words{ORI(A2, 0, 7), JAL(COPY), NOP, JAL(OVERLAY), NOP, ADDU(result, V0, 0)};
    };
    run(load(SOURCE_A, S0) + load(SOURCE_B, S1) + load(SOURCE_A, S2) + toHalt);
    EXPECT_EQ(r.gpr[S0], 0x12u);
    EXPECT_EQ(r.gpr[S1], 0x23u) << "the second overlay ran in full";
    EXPECT_EQ(r.gpr[S2], 0x12u) << "the first overlay, reloaded, ran in full";
}

TEST_F(SelfModifyingCode, SmallBufferResetsWhileBlocksCallTheDispatcher) {
    // A chain of many one-jump blocks, run three times: with a code buffer
    // far smaller than the chain, it is emptied again and again from
    // inside the dispatcher that a chain block called, and the block
    // that called it must still get back to the dispatcher's result.
    constexpr uint32_t CHAIN = 0x80020000, LINKS = 400;
    for (uint32_t i = 0; i < LINKS; i++) {
        const uint32_t at = CHAIN + 16 * i;
        poke(at, i + 1 < LINKS ? Words{ADDIU(V0, V0, 1), J(at + 16), NOP}
                               : Words{ADDIU(V0, V0, 1), JR(RA), NOP});
    }
#ifdef VIREO_HAVE_RECOMPILER
    const uint64_t resets = recStats.resets;
    recSetBufferLimit(16 * 1024);
#endif
    run(Words{ORI(V0, 0, 0), ORI(S0, 0, 3), JAL(CHAIN), NOP, ADDIU(S0, S0, 0xffff),
              BNE(S0, 0, 0xfffc), NOP} +
        toHalt);
#ifdef VIREO_HAVE_RECOMPILER
    recSetBufferLimit(0x800000);
    EXPECT_GT(recStats.resets, resets) << "the buffer never filled";
#endif
    EXPECT_EQ(r.gpr[V0], 3 * LINKS);
    EXPECT_EQ(r.gpr[S0], 0u);
}
