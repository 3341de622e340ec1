// The default back-end against the interpreter on seeded random programs,
// and the harness itself: what it generates, and that it finds, locates and
// shrinks planted faults.
#include "backend_fixture.h"
#include "differential.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Differential = BackendTest;

// A fixed seed set; VIREO_DIFF_START and VIREO_DIFF_SEEDS choose others
// (bench/recompiler/differential.sh runs many more).
constexpr uint32_t FIRST_SEED = 1;
constexpr uint32_t SEEDS = 48;

// Reads a decimal count from the environment. It returns the fallback when the variable is unset
// or blank, or when strtoul stops before the end of the text: "48" gives 48, while "48x" or "x"
// gives the fallback.
uint32_t fromEnvironment(const char *name, uint32_t fallback) {
    const char *v = std::getenv(name);
    if (!v || !*v) return fallback;
    char *end;
    // end is checked below. A value counts only if the whole string was digits.
    const unsigned long n = std::strtoul(v, &end, 10);
    return *end ? fallback : static_cast<uint32_t>(n);
}

// ---- planted faults: the interpreter with one thing wrong ----

enum class Fault { ShiftRightArithmeticAsLogical, StrayStore, Stuck };
// Chosen by the test before each compare. It is a global because ExecuteBlock is a plain function
// with no arguments, so faultyExecuteBlock can only learn the fault from here.
Fault planted;
// Filled and emptied within a single call of faultyExecuteBlock, so nothing from one block is
// restored in the next.
std::vector<std::pair<uint32_t, uint32_t>> patchedWords; // RAM offset, original word

// Runs one interpreter block with the planted fault. A CpuBackend copied from the interpreter
// calls it in place of the interpreter's own ExecuteBlock.
void faultyExecuteBlock() {
    switch (planted) {
    case Fault::ShiftRightArithmeticAsLogical:
        // Every SRAV in the program runs as SRLV; RAM is put back after
        // the block, so only the registers show the fault.
        for (uint32_t a = GUEST_CODE & 0x1fffff; a < (GUEST_HALT & 0x1fffff); a += 4) {
            // The scan covers RAM offsets from GUEST_CODE to GUEST_HALT, masked down to the 2 MiB
            // RAM range.
            uint32_t w;
            std::memcpy(&w, psxM + a, 4);
            // Opcode field 0 with function field 7 is SRAV. Putting 6 in the function field turns
            // it into SRLV with the same registers.
            if (w >> 26 == 0 && (w & 63) == 7) {
                patchedWords.emplace_back(a, w);
                w = (w & ~63u) | 6;
                std::memcpy(psxM + a, &w, 4);
            }
        }
        // The block runs from the patched words, so any SRAV it meets shifts in zeros instead of
        // copies of the sign bit.
        psxInt.ExecuteBlock();
        // Restoring the words keeps RAM equal to the interpreter's. The next call then finds the
        // SRAV words again and patches them once more.
        for (auto [a, w] : patchedWords)
            std::memcpy(psxM + a, &w, 4);
        patchedWords.clear();
        return;
    case Fault::StrayStore:
        psxInt.ExecuteBlock();
        // A byte is written after every block at RAM offset 0x180000. The end-of-run RAM
        // comparison reports it through the 0x80000000 window as word 80180000.
        psxM[0x180000] = 0x5a;
        return;
    case Fault::Stuck: // runs nothing, and never reaches a state the interpreter had
        return;
    }
}

} // namespace

// Runs each seed on the back-end under test through diff::check and reports the first failures in
// full.
TEST_F(Differential, RandomProgramsAgree) {
    const uint32_t first = fromEnvironment("VIREO_DIFF_START", FIRST_SEED);
    const uint32_t count = fromEnvironment("VIREO_DIFF_SEEDS", SEEDS);
    unsigned run = 0, failures = 0, compared = 0;
    // Seeds that once found faults the fixed set missed: a loop block's
    // time count changed in a delay slot shared with the path that goes on.
    std::vector<uint32_t> seeds = {20313, 20365};
    // The unsigned difference keeps the loop correct across wraparound. With first 0xffffffff and
    // count 2, the seeds are 0xffffffff and then 0.
    for (uint32_t seed = first; seed - first < count; seed++)
        seeds.push_back(seed);
    // The two fixed seeds were put at the front. When a start is chosen, they are dropped so only
    // the requested range runs.
    if (std::getenv("VIREO_DIFF_START")) seeds.erase(seeds.begin(), seeds.begin() + 2);
    for (uint32_t seed : seeds) {
        // At most three failing reports are produced, and the remaining seeds are skipped.
        if (failures == 3) break;
        unsigned points = 0;
        // points receives the number of block exits compared for this seed. It is added to
        // compared, which the final check needs to exceed the number of seeds run.
        const std::string report = diff::check(seed, backendUnderTest(), &points);
        run++;
        compared += points;
        if (!report.empty()) {
            failures++;
            ADD_FAILURE() << report;
        }
    }
    std::printf("differential: %u seeds run from %u, %u block exits compared, %u failing\n", run,
                first, compared, failures);
    // States are compared along the way, not only at the end.
    EXPECT_GT(compared, run);
}

// Checks the generator alone, without running anything. Over the fixed seed set, every listed
// instruction and situation must be named in some program's features.
TEST(DifferentialGenerator, CoversTheInstructionForms) {
    std::set<std::string> seen;
    for (uint32_t seed = FIRST_SEED; seed < FIRST_SEED + SEEDS; seed++) {
        const diff::Program p = diff::generate(seed);
        seen.insert(p.features.begin(), p.features.end());
    }
    // Besides mnemonics, the list holds the feature names the generator gives to edge cases:
    // address windows, hidden bases, delay-slot hazards and the special divide operands.
    std::vector<std::string> wanted = {"add",
                                       "addu",
                                       "sub",
                                       "subu",
                                       "and",
                                       "or",
                                       "xor",
                                       "nor",
                                       "slt",
                                       "sltu",
                                       "sll",
                                       "srl",
                                       "sra",
                                       "sllv",
                                       "srlv",
                                       "srav",
                                       "addi",
                                       "addiu",
                                       "slti",
                                       "sltiu",
                                       "andi",
                                       "ori",
                                       "xori",
                                       "lui",
                                       "mult",
                                       "multu",
                                       "div",
                                       "divu",
                                       "mfhi",
                                       "mflo",
                                       "mthi",
                                       "mtlo",
                                       "lb",
                                       "lbu",
                                       "lh",
                                       "lhu",
                                       "lw",
                                       "sb",
                                       "sh",
                                       "sw",
                                       "lwc2",
                                       "swc2",
                                       "mtc2",
                                       "mfc2",
                                       "ctc2",
                                       "cfc2",
                                       "rtps",
                                       "rtpt",
                                       "nclip",
                                       "mvmva",
                                       "op",
                                       "sqr",
                                       "avsz4",
                                       "mfc0",
                                       "cfc0",
                                       "mtc0",
                                       "ctc0",
                                       "syscall",
                                       "beq",
                                       "bne",
                                       "blez",
                                       "bgtz",
                                       "bltz",
                                       "bgez",
                                       "bltzal",
                                       "bgezal",
                                       "j",
                                       "jal",
                                       "jr",
                                       "jalr",
                                       "window 0x00000000",
                                       "window 0x80000000",
                                       "window 0xa0000000",
                                       "scratchpad",
                                       "known base",
                                       "lui/addiu base",
                                       "base hidden by addu",
                                       "base hidden by sll",
                                       "load used at once",
                                       "div 0x80000000 by -1",
                                       "divide by zero",
                                       "mtc0 status",
                                       "mtc0 cause",
                                       "jump into window 0",
                                       "jump into window 8",
                                       "jump into window 10",
                                       "jalr r0",
                                       "jalr onto its target",
                                       "slot overwrites an operand",
                                       "memory access in a slot",
                                       "coprocessor move in a slot",
                                       "slot reads the link",
                                       "loop",
                                       "beq of a register with itself",
                                       "bne on r0",
                                       "bgezal on r0",
                                       "bltzal to the next instruction",
                                       "bgezal to the next instruction"};
    // Each unaligned access is wanted at every byte offset, for example "lwl +2".
    for (const char *op : {"lwl", "lwr", "swl", "swr"})
        for (int k = 0; k < 4; k++)
            wanted.push_back(std::string(op) + " +" + std::to_string(k));
    // Each missing feature is a separate failure, so one run lists every gap.
    for (const std::string &w : wanted)
        EXPECT_TRUE(seen.count(w)) << "no program of the seed set has: " << w;
}

// The handler is found by the interpreter: a SYSCALL program counts its
// entries and returns after the SYSCALL, in any window.
TEST_F(Differential, ProgramsRunToTheStopAddressOnTheInterpreter) {
    // The interpreter is compared with itself here, so a difference can only come from the
    // harness: layout, the handler or the state setup. compared above 0 shows that block exits
    // were reached.
    for (uint32_t seed = FIRST_SEED; seed < FIRST_SEED + 4; seed++) {
        SCOPED_TRACE(seed);
        const diff::Verdict v =
            diff::compare(diff::generate(seed), diff::initialState(seed), psxInt);
        EXPECT_TRUE(v.ok) << v.difference;
        EXPECT_GT(v.compared, 0u);
    }
}

TEST_F(Differential, PlantedFaultsAreFoundAndShrunk) {
    // A copy of the interpreter's back-end in which only ExecuteBlock is replaced.
    CpuBackend faulty = psxInt;
    faulty.ExecuteBlock = faultyExecuteBlock;
    // expected must occur in the first difference. The empty string always matches, because
    // find("") returns 0.
    const struct {
        Fault fault;
        const char *expected; // in the first difference
        bool shrinks;
    } cases[] = {
        {Fault::ShiftRightArithmeticAsLogical, "", true},
        {Fault::StrayStore, "at the end: RAM word 80180000", true},
        {Fault::Stuck, "did not reach the stop address", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        // This must be set before compare, since faultyExecuteBlock reads it on every block.
        planted = c.fault;
        // The first seed whose program the fault changes.
        uint32_t seed = FIRST_SEED;
        diff::Verdict v;
        // Up to twenty seeds are tried. v keeps the verdict of the last seed run, which is the
        // failing one when the loop breaks.
        for (; seed < FIRST_SEED + 20; seed++) {
            v = diff::compare(diff::generate(seed), diff::initialState(seed), faulty);
            if (!v.ok) break;
        }
        ASSERT_FALSE(v.ok) << "no seed shows the fault";
        EXPECT_NE(v.difference.find(c.expected), std::string::npos) << v.difference;
        // A stuck back-end fails whatever the program is, so shrinking it is not checked.
        if (!c.shrinks) continue;

        // Shrinking and the final compare use the same initial state as the failing run, so the
        // minimal program fails for the same reason.
        const diff::InitialState s = diff::initialState(seed);
        const diff::Program m = diff::shrink(diff::generate(seed), s, faulty);
        const diff::Verdict mv = diff::compare(m, s, faulty);
        EXPECT_FALSE(mv.ok);
        const diff::Words code = diff::layout(m);
        const std::string list = diff::listing(code, GUEST_CODE);
        if (c.fault == Fault::StrayStore) {
            // The stray byte is written after any block, including the jump to the stop address
            // that layout always appends, so every unit can be dropped.
            EXPECT_TRUE(m.units.empty()) << list; // it fails with no program at all
            continue;
        }
        // No unit can go and it still fails, and the register reported is
        // the destination of an SRAV that is left.
        for (size_t i = 0; i < m.units.size(); i++) {
            // The shrunk program must be minimal at unit level: removing any single unit makes it
            // pass.
            diff::Program q = m;
            q.units.erase(q.units.begin() + static_cast<long>(i));
            EXPECT_TRUE(diff::compare(q, s, faulty).ok) << "unit " << i << " could go\n" << list;
        }
        // At least one unit was dropped compared with the generated program.
        EXPECT_LT(m.units.size(), diff::generate(seed).units.size());
        bool named = false;
        // For each SRAV left in the code, rd is bits 11 to 15. With rd 9, the text "r9:" is
        // searched for in the reported difference.
        for (uint32_t w : code)
            if (w >> 26 == 0 && (w & 63) == 7)
                named |= mv.difference.find(std::to_string(w >> 11 & 31).insert(0, 1, 'r') + ":") !=
                         std::string::npos;
        EXPECT_TRUE(named) << mv.difference << "\n" << list;
        // The listing disassembles the remaining SRAV, so the report shows the instruction that
        // the fault changes.
        EXPECT_NE(list.find("srav r"), std::string::npos) << list;
    }
}
