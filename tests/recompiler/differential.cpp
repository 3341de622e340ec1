// The differential harness: program generator, layout, runs on two
// back-ends, comparison, shrinking and listings.
#include "differential.h"

#include "backend_fixture.h"
#include "core/psxmem.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

namespace diff {

namespace {

using namespace mips;

// ---- random choices ----

struct Rng {
    // Seeded with the caller's seed, so the same seed always gives the same run of choices;
    // generate and initialState each build their own Rng from it, which lets check rerun and
    // shrink a seed's program from scratch.
    std::mt19937 g;
    explicit Rng(uint32_t seed) : g(seed) {}
    uint32_t next() { return static_cast<uint32_t>(g()); }
    // A value in 0..n-1 by remainder, so n must not be 0; below(7) gives one of seven table
    // indexes.
    uint32_t below(uint32_t n) { return next() % n; }
    // True about once in n calls: chance(4) is true when below(4) returns 0.
    bool chance(uint32_t n) { return below(n) == 0; }
};

// The registers generated code uses: all but r0 and k0/k1 (the exception
// handler's), so far more than the eight a register cache can hold.
constexpr uint32_t POOL[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 29, 30, 31};
// 29 registers: r1..r25 and r28..r31.
constexpr uint32_t POOL_SIZE = sizeof POOL / sizeof POOL[0];
// Avoid masks set bit r for register r; this bit stands for r0.
constexpr uint32_t BIT0 = 1;

struct Gen {
    Rng rng;
    Program &p;
    void feature(const std::string &f) { p.features.insert(f); }

    // A register not in avoid (a mask); r0 now and then unless avoided.
    uint32_t reg(uint32_t avoid, uint32_t zeroOdds) {
        // r0 is returned one time in zeroOdds, and only when bit 0 is clear and zeroOdds is
        // non-zero; otherwise pool registers are drawn until one's bit is clear, so avoid must
        // leave at least one pool register free or this loop never ends.
        if (!(avoid & BIT0) && zeroOdds && rng.chance(zeroOdds)) return 0;
        for (;;) {
            const uint32_t r = POOL[rng.below(POOL_SIZE)];
            if (!(avoid >> r & 1)) return r;
        }
    }
    // Sources are r0 one time in 12, destinations one time in 24 (a write to r0 is discarded), and
    // bases never, since an access needs the value its setup built.
    uint32_t src(uint32_t avoid = 0) { return reg(avoid, 12); }
    uint32_t dst(uint32_t avoid = 0) { return reg(avoid, 24); }
    uint32_t base(uint32_t avoid) { return reg(avoid | BIT0, 0); }

    uint32_t imm16() {
        static constexpr uint32_t edges[] = {0, 1, 0x7fff, 0x8000, 0xffff, 0x00ff, 0xff00};
        // One time in 4 an edge value (sign boundaries 0x7fff/0x8000, all ones, a low or a high
        // byte), else any 16-bit value.
        return rng.chance(4) ? edges[rng.below(7)] : rng.below(0x10000);
    }

    // ---- single instructions without control flow ----

    // ALU, immediate, shift or HI/LO move. Destinations avoid avoidDst,
    // sources avoidSrc.
    uint32_t simple(uint32_t avoidDst = 0, uint32_t avoidSrc = 0) {
        // Weights of eight: 3 register ALU ops, 2 immediates, 2 shifts by amount, 1 HI/LO move.
        switch (rng.below(8)) {
        case 0:
        case 1:
        case 2: {
            // add, addu, sub, subu, and, or, xor, nor, slt, sltu, then the variable shifts sllv,
            // srlv, srav; 13 entries to match below(13).
            static constexpr uint32_t functs[] = {32, 33, 34, 35, 36, 37, 38, 39, 42, 43, 4, 6, 7};
            const uint32_t funct = functs[rng.below(13)];
            const uint32_t rs = src(avoidSrc), rt = src(avoidSrc), rd = dst(avoidDst);
            return R(funct, rs, rt, rd);
        }
        case 3:
        case 4: {
            // Opcodes 8..15: addi, addiu, slti, sltiu, andi, ori, xori, lui.
            const uint32_t op = 8 + rng.below(8); // ADDI .. LUI
            // LUI has no source, so its rs field is left 0.
            const uint32_t rs = op == 15 ? 0 : src(avoidSrc), rt = dst(avoidDst), imm = imm16();
            return I(op, rs, rt, imm);
        }
        case 5:
        case 6: {
            static constexpr uint32_t functs[] = {0, 2, 3};
            const uint32_t rt = src(avoidSrc);
            // Now and then a shift of a register into itself by 0.
            if (rng.chance(8) && !(avoidDst >> rt & 1) && rt) return R(0, 0, rt, rt, 0);
            // sll, srl or sra by any amount 0..31.
            const uint32_t funct = functs[rng.below(3)], rd = dst(avoidDst), sa = rng.below(32);
            return R(funct, 0, rt, rd, sa);
        }
        default:
            const bool from = rng.chance(2), hi = rng.chance(2);
            // funct 16 and 18 read HI and LO; 17 and 19 below write them from a source.
            if (from) return R(hi ? 16 : 18, 0, 0, dst(avoidDst)); // MFHI MFLO
            return R(hi ? 17 : 19, src(avoidSrc), 0, 0);           // MTHI MTLO
        }
    }

    // ---- memory accesses ----

    struct Access {
        // Run before word: loads the base register so that base plus the word's offset lands on
        // the chosen address.
        Words setup;   // sets the base register
        uint32_t word; // the load or store
    };

    // A load or store at a known data address in one of the RAM windows or
    // the scratchpad, its base built by lui/ori or lui/addiu chains, and now
    // and then hidden from constant tracking so the routine path is taken.
    // gteOnly picks LWC2/SWC2.
    Access access(uint32_t avoid, bool gteOnly = false) {
        // align is the access width the address is rounded to; name feeds the feature set; store
        // picks a source rather than a destination for rt; gte marks LWC2/SWC2.
        struct Op {
            uint32_t op, align;
            const char *name;
            bool store, gte;
        };
        static constexpr Op ops[] = {
            {32, 1, "lb", false, false},  {33, 2, "lh", false, false},
            {34, 1, "lwl", false, false}, {35, 4, "lw", false, false},
            {36, 1, "lbu", false, false}, {37, 2, "lhu", false, false},
            {38, 1, "lwr", false, false}, {40, 1, "sb", true, false},
            {41, 2, "sh", true, false},   {42, 1, "swl", true, false},
            {43, 4, "sw", true, false},   {46, 1, "swr", true, false},
            {50, 4, "lwc2", false, true}, {58, 4, "swc2", true, true},
        };
        // gteOnly draws from the last two entries, otherwise from the twelve CPU loads and stores.
        const Op &o = gteOnly ? ops[12 + rng.below(2)] : ops[rng.below(12)];
        uint32_t a;
        // Each of the four regions is picked one time in four: the data area through the
        // 0x00000000, 0x80000000 or 0xa0000000 window, or the scratchpad.
        switch (rng.below(4)) {
        case 0:
            a = DATA_PHYS;
            feature("window 0x00000000");
            break;
        case 1:
            a = 0x80000000 | DATA_PHYS;
            feature("window 0x80000000");
            break;
        case 2:
            a = 0xa0000000 | DATA_PHYS;
            feature("window 0xa0000000");
            break;
        default: a = SCRATCH; feature("scratchpad");
        }
        const uint32_t size = a == SCRATCH ? SCRATCH_SIZE : DATA_SIZE;
        // A random place in the region rounded down to the width: for lw, 0x1237 becomes 0x1234,
        // so halfword and word accesses are always aligned.
        a += rng.below(size) & ~(o.align - 1);
        // lwl, lwr, swl and swr record which byte of the word they hit, e.g. "lwl +3".
        if (o.align == 1 && (o.op == 34 || o.op == 38 || o.op == 42 || o.op == 46))
            feature(std::string(o.name) + " +" + std::to_string(a & 3));
        uint32_t off;
        // A third of offsets are 0, a third small signed ones, a third any 16 bits; below(128) =
        // 10 gives 10 - 64 = -54, kept as 0xffca.
        switch (rng.below(3)) {
        case 0: off = 0; break;
        case 1: off = (rng.below(128) - 64) & 0xffff; break;
        default: off = rng.below(0x10000);
        }
        const uint32_t b = this->base(avoid);
        // The CPU adds the sign-extended offset to the base, so the base is the address minus it:
        // an offset of 0xffca (-54) gives baseValue = a + 54.
        const uint32_t baseValue = a - static_cast<uint32_t>(static_cast<int16_t>(off));
        Access acc;
        if (rng.chance(2)) {
            // ORI zero-extends, so the two halves of baseValue go in as they are.
            acc.setup = {LUI(b, baseValue >> 16), ORI(b, b, baseValue & 0xffff)};
        } else {
            // lui/addiu, sometimes with the low part split over two addiu.
            const int32_t lo = static_cast<int16_t>(baseValue & 0xffff);
            // ADDIU sign-extends, so the upper half makes up for a negative low part: baseValue
            // 0x80019000 gives lo = -0x7000 and hi = 0x8002, and 0x80020000 - 0x7000 = 0x80019000.
            const uint32_t hi = (baseValue - static_cast<uint32_t>(lo)) >> 16;
            int32_t d = rng.chance(2) ? static_cast<int32_t>(rng.below(256)) - 128 : 0;
            // The split d is dropped when lo - d would leave the signed 16-bit range; otherwise
            // the two ADDIU add lo - d and d, together lo.
            if (lo - d < -0x8000 || lo - d > 0x7fff) d = 0;
            acc.setup = {LUI(b, hi), ADDIU(b, b, static_cast<uint32_t>(lo - d))};
            if (d) acc.setup.push_back(ADDIU(b, b, static_cast<uint32_t>(d)));
            feature("lui/addiu base");
        }
        // One time in three an extra word leaves b as it is (addu with r0, or with r0, or sll by
        // 0).
        if (rng.chance(3)) {
            static constexpr const char *hide[] = {"addu", "or", "sll"};
            const uint32_t k = rng.below(3);
            acc.setup.push_back(k == 0 ? ADDU(b, b, 0) : k == 1 ? OR(b, 0, b) : SLL(b, b, 0));
            feature(std::string("base hidden by ") + hide[k]);
        } else {
            feature("known base");
        }
        uint32_t rt;
        // For LWC2/SWC2 rt names a GTE data register, not a general one, so any of 32 is allowed
        // and avoid does not apply.
        if (o.gte)
            rt = rng.below(32);
        else if (o.store)
            rt = src();
        else
            rt = dst(avoid);
        // The load's destination may be b itself, since avoid never contains the base.
        acc.word = I(o.op, b, rt, off);
        return acc;
    }

    Words memGroup(uint32_t avoid) {
        Access a = access(avoid);
        Words w = a.setup;
        w.push_back(a.word);
        // A load whose result the next instruction uses at once.
        const uint32_t op = a.word >> 26, rt = a.word >> 16 & 31;
        // Opcodes 32..38 are the loads lb..lwr; with a non-zero destination, one time in two the
        // next word reads it.
        if (op >= 32 && op <= 38 && rt && rng.chance(2)) {
            const uint32_t rd = dst(avoid), other = src();
            w.push_back(ADDU(rd, rt, other));
            feature("load used at once");
        }
        return w;
    }

    // ---- multiply, divide, coprocessors ----

    Words mulDiv(uint32_t avoid) {
        Words w;
        // funct 24..27: MULT, MULTU, DIV, DIVU.
        const uint32_t funct = 24 + rng.below(4); // MULT MULTU DIV DIVU
        uint32_t rs = src(), rt = src();
        // Only signed DIV gets this case: LUI makes 0x80000000 and ADDIU from r0 with 0xffff makes
        // -1, in two different non-zero registers since rt avoids rs.
        if (funct == 26 && rng.chance(4)) { // the one quotient that overflows
            rs = base(avoid);
            rt = base(avoid | 1u << rs);
            w = {LUI(rs, 0x8000), ADDIU(rt, 0, 0xffff)};
            feature("div 0x80000000 by -1");
        } else if (funct >= 26 && rng.chance(4)) {
            rt = 0;
            feature("divide by zero");
        }
        // rd is 0; the results land in HI and LO, which the optional MFHI and MFLO then read.
        w.push_back(R(funct, rs, rt, 0));
        if (rng.chance(3)) w.push_back(R(16, 0, 0, dst(avoid)));
        if (rng.chance(2)) w.push_back(R(18, 0, 0, dst(avoid)));
        return w;
    }

    uint32_t gteCommand() {
        // The 22 command codes that gteName below can name.
        static constexpr uint32_t functs[] = {0x01, 0x06, 0x0c, 0x10, 0x11, 0x12, 0x13, 0x14,
                                              0x16, 0x1b, 0x1c, 0x1e, 0x20, 0x28, 0x29, 0x2a,
                                              0x2d, 0x2e, 0x30, 0x3d, 0x3e, 0x3f};
        // Opcode 18 with bit 25 set marks a GTE command rather than a register move; the fields
        // below are filled at random even for commands that ignore them.
        uint32_t w = 0x4a000000 | functs[rng.below(22)];
        w |= rng.below(2) << 19; // sf
        w |= rng.below(4) << 17; // MVMVA's matrix, vector and translation
        w |= rng.below(4) << 15;
        w |= rng.below(4) << 13;
        w |= rng.below(2) << 10; // lm
        return w;
    }

    Words gte(uint32_t avoid) {
        // Of six kinds, 0..3 are register moves, 4 a GTE load or store, 5 a command.
        const uint32_t kind = rng.below(6);
        if (kind < 4) { // MTC2 MFC2 CTC2 CFC2
            // The rs field of each move: 4 MTC2, 0 MFC2, 6 CTC2, 2 CFC2; moves into the GTE read a
            // source, moves out write a destination, and the GTE register number goes in bits
            // 11..15.
            static constexpr uint32_t moves[] = {4, 0, 6, 2};
            const uint32_t rt = kind == 0 || kind == 2 ? src() : dst(avoid);
            return {I(18, moves[kind], rt, rng.below(32) << 11)};
        }
        switch (kind) {
        case 4: {
            Access a = access(avoid, true);
            a.setup.push_back(a.word);
            return a.setup;
        }
        default: return {gteCommand()};
        }
    }

    Words cop0(uint32_t avoid) {
        // readable lists the cp0 registers MFC0/CFC0 may read; plain those MTC0/CTC0 may write
        // with any value, which leaves out Status (12) and Cause (13).
        static constexpr uint32_t readable[] = {3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15};
        static constexpr uint32_t plain[] = {3, 5, 6, 7, 9, 11, 14};
        switch (rng.below(4)) {
        case 0:
        case 1: {
            // rs 0 is MFC0 and 2 CFC0; below, 4 is MTC0 and 6 CTC0.
            const uint32_t move = rng.chance(2) ? 0 : 2, rt = dst(avoid);
            return {I(16, move, rt, readable[rng.below(11)] << 11)};
        }
        case 2: {
            const uint32_t move = rng.chance(2) ? 4 : 6, rt = src();
            return {I(16, move, rt, plain[rng.below(7)] << 11)};
        }
        default: {
            // Status or Cause: interrupts stay off (the IE/KU stack is kept
            // clear so RFE cannot enable them), boot vectors off, and
            // coprocessor 2 usable.
            const uint32_t which = rng.chance(2) ? CP0_STATUS : CP0_CAUSE;
            // Status keeps bits 0..5, 16 and 22 clear and bit 30 set: a random 0 gives 0x40000000,
            // the value resetMachine uses; Cause keeps bits 10..15 clear.
            const uint32_t v = which == CP0_STATUS ? (rng.next() & ~0x0041003fu) | 0x40000000
                                                   : rng.next() & 0xffff03ff;
            const uint32_t t = base(avoid);
            feature(which == 12 ? "mtc0 status" : "mtc0 cause");
            // The value is built in a base register, never r0, then moved into the chosen
            // register.
            return {LUI(t, v >> 16), ORI(t, t, v & 0xffff), I(16, 4, t, which << 11)};
        }
        }
    }

    // Any straight-line group.
    Words group(uint32_t avoid) {
        // Weights of twelve: 4 single ALU words, 3 memory groups, 2 multiply or divide, 2 GTE, 1
        // cop0.
        switch (rng.below(12)) {
        case 0:
        case 1:
        case 2:
        case 3: return {simple(avoid)};
        case 4:
        case 5:
        case 6: return memGroup(avoid);
        case 7:
        case 8: return mulDiv(avoid);
        case 9:
        case 10: return gte(avoid);
        default: return cop0(avoid);
        }
    }

    // ---- delay slots and landings ----

    // A delay slot: an ALU word (sometimes overwriting one of the control
    // word's operands, or reading r31 after a link), a load or store whose
    // base the unit's head sets, or a coprocessor move. operands: the
    // control word's source registers; link: the register it links, or 0.
    uint32_t slot(Unit &u, uint32_t operands, uint32_t link) {
        // A link changes its register before the slot runs: a base in it
        // would point elsewhere than the access was aligned for.
        const uint32_t avoid = operands | (link ? 1u << link : 0);
        // Weights of six: 2 ALU, 2 memory, 1 link reader, 1 coprocessor move; the link and operand
        // cases fall back to an ALU word when they do not apply.
        switch (rng.below(6)) {
        case 0:
        case 1:
            if (operands && rng.chance(2)) {
                uint32_t r;
                // operands holds only pool registers (callers clear r0), so this draw ends
                // whenever it is non-zero.
                do
                    r = POOL[rng.below(POOL_SIZE)];
                while (!(operands >> r & 1));
                feature("slot overwrites an operand");
                const uint32_t rs = src(), imm = imm16();
                return ADDIU(r, rs, imm);
            }
            return simple();
        case 2:
        case 3: {
            Access a = access(avoid);
            // A delay slot holds one word, so the base setup goes into the unit's head, which
            // layout puts before the control word; the base avoids the operands, so the setup
            // cannot change what the branch or jump reads.
            u.head.insert(u.head.end(), a.setup.begin(), a.setup.end());
            feature("memory access in a slot");
            return a.word;
        }
        case 4:
            if (link) {
                feature("slot reads the link");
                const uint32_t rd = dst(), other = src();
                // Reads the register the branch or jump has just linked, r31 or the JALR
                // destination.
                return ADDU(rd, link, other);
            }
            return simple();
        default: {
            feature("coprocessor move in a slot");
            Words w = rng.chance(2) ? cop0(avoid) : gte(avoid);
            if (w.size() > 1) {
                // Multi-word groups (an mtc0 to Status or Cause, or a GTE access) leave only their
                // last word in the slot; the rest run ahead in the head.
                u.head.insert(u.head.end(), w.begin(), w.end() - 1);
                return w.back();
            }
            return w[0];
        }
        }
    }

    // The first word at a taken branch's target: never touching the
    // register a load in the slot writes (see the header).
    uint32_t landing(uint32_t slotWord) {
        // One landing in four is a NOP.
        if (rng.chance(4)) return NOP;
        const int loaded = delaySlotLoadTarget(slotWord);
        // The landing runs right after the slot, so it neither writes nor reads the register a
        // load in the slot fills.
        const uint32_t avoid = loaded < 0 ? 0 : 1u << loaded;
        return simple(avoid, avoid);
    }

    // The register a word writes when it sits in a delay slot and the
    // interpreter treats it as a delayed load (the rt field of LB..LWR,
    // LWC2, MFC0/CFC0, MFC2/CFC2), else -1.
    static int delaySlotLoadTarget(uint32_t w) {
        // Opcodes 32..38 are lb..lwr and 50 is LWC2; op 16 with rs 0 or 2 is MFC0/CFC0; op 18 with
        // rs 0 or 2 and funct 0 is MFC2/CFC2, funct 0 telling a move from a command. An lw with rt
        // 5 returns 5.
        const uint32_t op = w >> 26, rs = w >> 21 & 31, rt = w >> 16 & 31;
        if ((op >= 32 && op <= 38) || op == 50) return static_cast<int>(rt);
        if (op == 16 && (rs == 0 || rs == 2)) return static_cast<int>(rt);
        if (op == 18 && (w & 63) == 0 && (rs == 0 || rs == 2)) return static_cast<int>(rt);
        return -1;
    }

    std::vector<Words> skipped(uint32_t most) {
        std::vector<Words> body;
        // Between 0 and most groups, each drawn with no registers avoided.
        for (uint32_t n = rng.below(most + 1); n; n--)
            body.push_back(group(0));
        return body;
    }

    // ---- units ----

    Unit straight() {
        Unit u;
        // One to three groups.
        for (uint32_t n = 1 + rng.below(3); n; n--)
            u.body.push_back(group(0));
        return u;
    }

    Unit branch() {
        Unit u;
        u.kind = Unit::Branch;
        static constexpr struct {
            uint32_t op, rt;
            const char *name;
            bool two, links;
        } kinds[] = {
            {4, 0, "beq", true, false},     {5, 0, "bne", true, false},
            {6, 0, "blez", false, false},   {7, 0, "bgtz", false, false},
            {1, 0, "bltz", false, false},   {1, 1, "bgez", false, false},
            {1, 16, "bltzal", false, true}, {1, 17, "bgezal", false, true},
        };
        // The regimm kinds share opcode 1 and differ in the rt field: 0, 1, 16, 17.
        const auto &k = kinds[rng.below(8)];
        // The compared register is r0 one time in eight.
        uint32_t rs = rng.chance(8) ? 0 : src(), rt = k.rt;
        if (k.two) {
            rt = rng.chance(8) ? 0 : src();
            // One time in six a register is compared with itself; else one in four the head copies
            // rt into rs, so beq is taken and bne falls through.
            if (rng.chance(6)) {
                rt = rs;
                feature(std::string(k.name) + " of a register with itself");
            } else if (rs && rng.chance(4)) {
                u.head.push_back(ADDU(rs, rt, 0)); // equal operands
            }
        }
        if (rs == 0) feature(std::string(k.name) + " on r0");
        // Offset 0 is filled in by layout once the landing's place is known.
        u.control = I(k.op, rs, rt, 0);
        // r0 is cleared from the mask, as slot draws only pool registers.
        const uint32_t operands = (1u << rs | (k.two ? 1u << rt : 0)) & ~BIT0;
        u.slot = slot(u, operands, k.links ? 31 : 0);
        // Up to three groups between the slot and the landing: passed over when the branch is
        // taken, run when it is not.
        u.body = skipped(3);
        if (u.body.empty()) feature(std::string(k.name) + " to the next instruction");
        u.landing = landing(u.slot);
        return u;
    }

    Unit jump() {
        Unit u;
        u.kind = Unit::Jump;
        const bool link = rng.chance(2);
        // Target 0 is filled in by layout.
        u.control = link ? JAL(0) : J(0);
        u.slot = slot(u, 0, link ? 31 : 0);
        u.body = skipped(2);
        u.landing = landing(u.slot);
        return u;
    }

    Unit jumpRegister() {
        Unit u;
        u.kind = Unit::JumpRegister;
        static constexpr uint32_t windows[] = {0x00000000, 0x80000000, 0xa0000000};
        // The address jumped to goes through one of the three RAM windows, so the code after it
        // runs from that window.
        u.window = windows[rng.below(3)];
        feature("jump into window " + std::to_string(u.window >> 28));
        u.targetReg = base(0);
        uint32_t links = 0;
        if (rng.chance(2)) {
            u.control = JR(u.targetReg);
        } else {
            uint32_t rd = 31;
            // The link register: r0, the target register itself, a random destination (which may
            // be r0), or r31, one time in four each.
            switch (rng.below(4)) {
            case 0: rd = 0; break;
            case 1: rd = u.targetReg; break;
            case 2: rd = dst(); break;
            }
            feature(rd == 0 ? "jalr r0" : rd == u.targetReg ? "jalr onto its target" : "jalr");
            u.control = JALR(rd, u.targetReg);
            links = rd;
        }
        // A slot may overwrite the target register, since the jump has already read it.
        u.slot = slot(u, 1u << u.targetReg, links);
        if (links && rng.chance(3)) {
            // One in three a link replaces the slot with a reader of the link; its destination
            // avoids the target register.
            const uint32_t rd = dst(1u << u.targetReg), other = src();
            u.slot = ADDU(rd, links, other);
            feature("slot reads the link");
        }
        u.body = skipped(2);
        u.landing = landing(u.slot);
        return u;
    }

    Unit loop() {
        Unit u;
        u.kind = Unit::Loop;
        // The loop counter, never r0, set by ORI from r0 to 1..4 so each loop ends.
        const uint32_t c = base(0);
        u.targetReg = c;
        u.head = {ORI(c, 0, 1 + rng.below(4))};
        // Groups in the body never write the counter.
        for (uint32_t n = 1 + rng.below(3); n; n--)
            u.body.push_back(group(1u << c));
        // layout puts addiu c, c, -1 before this and points it back to the body's top: with c = 3
        // the body runs three times and after the third decrement c is 0, so both BNE and BGTZ
        // fall through; the slot runs every pass.
        u.control = rng.chance(2) ? BNE(c, 0, 0) : BGTZ(c, 0);
        u.slot = simple(1u << c);
        feature("loop");
        return u;
    }

    Unit syscall() {
        Unit u;
        u.kind = Unit::Syscall;
        // A random 20-bit code in bits 6..25; it sits in the head, never in a delay slot, so the
        // handler may return to EPC + 4.
        u.head = {SYSCALL | rng.below(1u << 20) << 6};
        return u;
    }

    Unit unit() {
        // Weights of sixteen: 6 straight, 3 branch, 2 jump, 2 jump register, 2 loop, 1 syscall.
        switch (rng.below(16)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: return straight();
        case 6:
        case 7:
        case 8: return branch();
        case 9:
        case 10: return jump();
        case 11:
        case 12: return jumpRegister();
        case 13:
        case 14: return loop();
        default: return syscall();
        }
    }
};

uint32_t physical(uint32_t a) {
    // Drops the top three bits, so 0x80010000 and 0xa0010000 both give 0x00010000.
    return a & 0x1fffffff;
}

void append(Words &out, const std::vector<Words> &groups) {
    for (const Words &g : groups)
        out.insert(out.end(), g.begin(), g.end());
}

// ---- runs ----

struct Snapshot {
    // The CPU state compared at exits and at the end; memory is compared separately.
    uint32_t pc, cycle;
    uint32_t gpr[32], lo, hi;
    uint32_t cp0[32], cp2d[32], cp2c[32];
};

Snapshot capture() {
    const CpuRegisterFile &r = *psxRegs;
    Snapshot s;
    s.pc = r.pc;
    s.cycle = r.cycle;
    std::memcpy(s.gpr, r.gpr, sizeof s.gpr);
    s.lo = r.lo;
    s.hi = r.hi;
    std::memcpy(s.cp0, r.cp0, sizeof s.cp0);
    std::memcpy(s.cp2d, r.cp2d, sizeof s.cp2d);
    std::memcpy(s.cp2c, r.cp2c, sizeof s.cp2c);
    return s;
}

std::string hex(uint32_t v) {
    // Eight hex digits and the terminator fit in 12 bytes.
    char b[12];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

// The first field in which two states differ, as "name: a vs b", or "".
std::string firstDifference(const Snapshot &ref, const Snapshot &test) {
    auto field = [](const std::string &name, uint32_t a, uint32_t b) {
        return name + ": interpreter " + hex(a) + ", back-end under test " + hex(b);
    };
    // Only the first difference is reported, in this order: pc, cycle, r0..r31, lo, hi, cp0, GTE
    // data, GTE control.
    if (ref.pc != test.pc) return field("pc", ref.pc, test.pc);
    if (ref.cycle != test.cycle) return field("cycle", ref.cycle, test.cycle);
    for (int i = 0; i < 32; i++)
        if (ref.gpr[i] != test.gpr[i])
            return field("r" + std::to_string(i), ref.gpr[i], test.gpr[i]);
    if (ref.lo != test.lo) return field("lo", ref.lo, test.lo);
    if (ref.hi != test.hi) return field("hi", ref.hi, test.hi);
    for (int i = 0; i < 32; i++)
        if (ref.cp0[i] != test.cp0[i])
            return field("cp0 r" + std::to_string(i), ref.cp0[i], test.cp0[i]);
    for (int i = 0; i < 32; i++)
        if (ref.cp2d[i] != test.cp2d[i])
            return field("gte data r" + std::to_string(i), ref.cp2d[i], test.cp2d[i]);
    for (int i = 0; i < 32; i++)
        if (ref.cp2c[i] != test.cp2c[i])
            return field("gte control r" + std::to_string(i), ref.cp2c[i], test.cp2c[i]);
    return {};
}

struct RunResult {
    bool halted = false;
    // One snapshot per block exit, in run order, filled by recordExit.
    std::vector<Snapshot> exits;
    Snapshot last{};
    std::vector<uint8_t> ram;
    std::vector<uint8_t> scratch;
};

// RAM with the stop jumps and the exception handler, built once.
const std::vector<uint8_t> &pristineRam() {
    // Built once on the first call and copied into guest RAM at each run, so every run starts from
    // the same memory.
    static const std::vector<uint8_t> ram = [] {
        std::vector<uint8_t> m(PSX_RAM_SIZE);
        const uint32_t halt = J(GUEST_HALT);
        for (uint32_t a = 0; a < PSX_RAM_SIZE; a += 8) {
            std::memcpy(&m[a], &halt, 4);
            std::memset(&m[a + 4], 0, 4);
        }
        const Words h = syscallHandler();
        // The handler sits at the physical address of the exception vector and its counter starts
        // at 0.
        std::memcpy(&m[physical(GUEST_EXCEPTION)], h.data(), h.size() * 4);
        std::memset(&m[physical(SYSCALL_COUNT)], 0, 4);
        return m;
    }();
    return ram;
}

void recordExit(void *context) {
    // context is the RunResult passed to runToHalt by run.
    static_cast<RunResult *>(context)->exits.push_back(capture());
}

// Block exits allowed before a run counts as not halted.
constexpr uint32_t EXIT_BUDGET = 200000;

RunResult run(CpuBackend &cpu, const Words &code, const InitialState &s) {
    std::memcpy(psxM, pristineRam().data(), PSX_RAM_SIZE);
    // Each run copies the data area, then the code at the physical address of GUEST_CODE, so the
    // same program and data are seen by both back-ends.
    std::memcpy(psxM + DATA_PHYS, s.ramData.data(), DATA_SIZE);
    std::memcpy(psxM + physical(GUEST_CODE), code.data(), code.size() * 4);
    // The whole 64 KiB psxH area is cleared before the scratchpad data goes in.
    std::memset(psxH, 0, 0x10000);
    std::memcpy(psxH, s.scratchData.data(), SCRATCH_SIZE);
    *psxRegs = s.regs;
    psxIntState = {};
    psxRcntInit();
    // Memory was rewritten through the host, which drops no translation, so the recompiler is
    // reset to forget blocks from the previous run.
    if (isRecompiler(cpu)) cpu.Reset();

    RunResult r;
    r.halted = runToHalt(cpu, EXIT_BUDGET, recordExit, &r);
    // The state after the run, also when the budget ran out.
    r.last = capture();
    r.ram.assign(psxM, psxM + PSX_RAM_SIZE);
    r.scratch.assign(psxH, psxH + SCRATCH_SIZE);
    return r;
}

// The first differing word of two memory copies, or "".
std::string memoryDifference(const char *what, uint32_t base, const std::vector<uint8_t> &a,
                             const std::vector<uint8_t> &b) {
    // Equal copies return at once; if only trailing bytes or sizes differ, the loop finds no word
    // and the last line reports it.
    if (a == b) return {};
    for (size_t i = 0; i + 4 <= a.size(); i += 4) {
        uint32_t x, y;
        std::memcpy(&x, &a[i], 4);
        std::memcpy(&y, &b[i], 4);
        if (x != y)
            return std::string(what) + " word " + hex(base + static_cast<uint32_t>(i)) +
                   ": interpreter " + hex(x) + ", back-end under test " + hex(y);
    }
    return std::string(what) + " differs";
}

// Indexed by the funct field; "?" marks codes the listing does not name.
const char *const FUNCT_NAMES[64] = {
    "sll",  "?",       "srl",   "sra",   "sllv", "?",    "srlv", "srav", "jr",   "jalr", "?",
    "?",    "syscall", "break", "?",     "?",    "mfhi", "mthi", "mflo", "mtlo", "?",    "?",
    "?",    "?",       "mult",  "multu", "div",  "divu", "?",    "?",    "?",    "?",    "add",
    "addu", "sub",     "subu",  "and",   "or",   "xor",  "nor",  "?",    "?",    "slt",  "sltu",
    "?",    "?",       "?",     "?",     "?",    "?",    "?",    "?",    "?",    "?",    "?",
    "?",    "?",       "?",     "?",     "?",    "?",    "?",    "?",    "?"};

// Indexed by the opcode field; the coprocessor and regimm entries are refined by disassemble.
const char *const OP_NAMES[64] = {
    "special", "regimm", "j",   "jal",  "beq", "bne",  "blez", "bgtz", "addi", "addiu", "slti",
    "sltiu",   "andi",   "ori", "xori", "lui", "cop0", "?",    "cop2", "?",    "?",     "?",
    "?",       "?",      "?",   "?",    "?",   "?",    "?",    "?",    "?",    "?",     "lb",
    "lh",      "lwl",    "lw",  "lbu",  "lhu", "lwr",  "?",    "sb",   "sh",   "swl",   "sw",
    "?",       "?",      "swr", "?",    "?",   "?",    "lwc2", "?",    "?",    "?",     "?",
    "?",       "?",      "?",   "swc2", "?",   "?",    "?",    "?",    "?"};

// The command names for the codes gteCommand draws; any other gives "cop2?".
std::string gteName(uint32_t funct) {
    switch (funct) {
    case 0x01: return "rtps";
    case 0x06: return "nclip";
    case 0x0c: return "op";
    case 0x10: return "dpcs";
    case 0x11: return "intpl";
    case 0x12: return "mvmva";
    case 0x13: return "ncds";
    case 0x14: return "cdp";
    case 0x16: return "ncdt";
    case 0x1b: return "nccs";
    case 0x1c: return "cc";
    case 0x1e: return "ncs";
    case 0x20: return "nct";
    case 0x28: return "sqr";
    case 0x29: return "dcpl";
    case 0x2a: return "dpct";
    case 0x2d: return "avsz3";
    case 0x2e: return "avsz4";
    case 0x30: return "rtpt";
    case 0x3d: return "gpf";
    case 0x3e: return "gpl";
    case 0x3f: return "ncct";
    default: return "cop2?";
    }
}

} // namespace

// ---- generation and layout ----

Program generate(uint32_t seed, unsigned units) {
    Program p;
    p.seed = seed;
    // Gen keeps a reference to p, so its features land in the program returned.
    Gen g{Rng(seed), p};
    for (unsigned i = 0; i < units; i++)
        p.units.push_back(g.unit());
    // Each laid-out word's mnemonic also joins the features: "lw r3, 4(r5)" adds "lw", an all-zero
    // word adds "nop".
    for (uint32_t w : layout(p)) {
        const std::string d = disassemble(w);
        p.features.insert(d.substr(0, d.find(' ')));
    }
    return p;
}

InitialState initialState(uint32_t seed) {
    // The constant makes this stream differ from the program's even though both start from the
    // same seed.
    Rng rng(seed ^ 0x5eed5eed);
    InitialState s;
    CpuRegisterFile &r = s.regs;
    static constexpr uint32_t specials[] = {0,          1,      0xffffffff, 0x80000000,
                                            0x7fffffff, 0x8000, 0xffff};
    for (uint32_t &v : r.gpr)
        v = rng.chance(6) ? specials[rng.below(7)] : rng.next();
    // r0 reads as 0 on both back-ends, so it starts as 0.
    r.gpr[0] = 0;
    r.lo = rng.next();
    r.hi = rng.next();
    // The cp0 registers generated code may write with any value, apart from 14, start random.
    for (uint32_t i : {3, 5, 6, 7, 9, 11})
        r.cp0[i] = rng.next();
    // Matches resetMachine, and is kept so by the generated Status writes.
    r.cp0[CP0_STATUS] = 0x40000000; // coprocessor 2 usable, interrupts off
    r.cp0[CP0_PRID] = 2;
    for (uint32_t &v : r.cp2d)
        v = rng.next();
    for (uint32_t &v : r.cp2c)
        v = rng.next();
    r.pc = GUEST_CODE;
    // DATA_SIZE and SCRATCH_SIZE are in bytes; the vectors hold words.
    s.ramData.resize(DATA_SIZE / 4);
    for (uint32_t &v : s.ramData)
        v = rng.next();
    s.scratchData.resize(SCRATCH_SIZE / 4);
    for (uint32_t &v : s.scratchData)
        v = rng.next();
    return s;
}

Words layout(const Program &p) {
    Words out;
    // Index 3 gives GUEST_CODE + 12, i.e. 0x8001000c.
    auto address = [&](size_t index) { return GUEST_CODE + static_cast<uint32_t>(index) * 4; };
    for (const Unit &u : p.units) {
        out.insert(out.end(), u.head.begin(), u.head.end());
        switch (u.kind) {
        case Unit::Straight: append(out, u.body); break;
        case Unit::Syscall: break;
        case Unit::Branch:
        case Unit::Jump: {
            const size_t at = out.size();
            out.push_back(u.control);
            out.push_back(u.slot);
            append(out, u.body);
            const size_t landing = out.size();
            out.push_back(u.landing);
            if (u.kind == Unit::Branch)
                out[at] = (u.control & 0xffff0000) | ((landing - at - 1) & 0xffff);
            else
                out[at] = (u.control & 0xfc000000) | ((address(landing) & 0x0fffffff) >> 2);
            break;
        }
        case Unit::JumpRegister: {
            // lui/ori of the target, the jump, its slot, the skipped words
            // and the landing: the landing is 4 + body words further on.
            size_t bodyWords = 0;
            for (const Words &g : u.body)
                bodyWords += g.size();
            // The landing's index: out.size() for LUI, +1 ORI, +2 the jump, +3 the slot, then
            // bodyWords words; e.g. index 27 through the 0xa0000000 window gives 0xa001006c.
            const uint32_t target = u.window | physical(address(out.size() + 4 + bodyWords));
            out.push_back(LUI(u.targetReg, target >> 16));
            out.push_back(ORI(u.targetReg, u.targetReg, target & 0xffff));
            out.push_back(u.control);
            out.push_back(u.slot);
            append(out, u.body);
            out.push_back(u.landing);
            break;
        }
        case Unit::Loop: {
            const size_t top = out.size();
            append(out, u.body);
            // 0xffff sign-extends to -1.
            out.push_back(ADDIU(u.targetReg, u.targetReg, 0xffff));
            const size_t at = out.size();
            // A backward offset: top 5, body 5..6, decrement 7, branch at 8 gives 5 - 8 - 1 = -4,
            // masked to 0xfffc.
            out.push_back((u.control & 0xffff0000) | ((top - at - 1) & 0xffff));
            out.push_back(u.slot);
            break;
        }
        }
    }
    // To the stop address from whichever window the code runs in.
    out.push_back(LUI(26, GUEST_HALT >> 16));
    out.push_back(ORI(26, 26, GUEST_HALT & 0xffff));
    out.push_back(JR(26));
    out.push_back(NOP);
    return out;
}

Words syscallHandler() {
    // Only k0 and k1, outside the pool, so the handler changes no register generated code reads.
    const uint32_t k0 = 26, k1 = 27;
    // Adds one to the counter word at SYSCALL_COUNT, then returns past the SYSCALL to EPC + 4 with
    // RFE in the jump's delay slot.
    return {
        LUI(k1, SYSCALL_COUNT >> 16),
        LW(k0, SYSCALL_COUNT & 0xffff, k1),
        ADDIU(k0, k0, 1),
        SW(k0, SYSCALL_COUNT & 0xffff, k1),
        MFC0(k0, CP0_EPC),
        ADDIU(k0, k0, 4),
        JR(k0),
        RFE,
    };
}

// ---- listings ----

std::string disassemble(uint32_t w) {
    const uint32_t op = w >> 26, rs = w >> 21 & 31, rt = w >> 16 & 31, rd = w >> 11 & 31,
                   sa = w >> 6 & 31, funct = w & 63;
    const int32_t simm = static_cast<int16_t>(w & 0xffff);
    char b[64];
    auto r = [](uint32_t n) { return "r" + std::to_string(n); };
    // The all-zero word (sll r0, r0, 0) is shown as nop.
    if (w == 0) return "nop";
    switch (op) {
    case 0: {
        const std::string name = FUNCT_NAMES[funct];
        // funct 0..3 are shifts by amount, 4..7 variable shifts; 8 and 17/19 take rs only, 9 is
        // jalr, 12/13 have no operands, 16/18 write rd, 24..27 take rs and rt.
        if (funct <= 3)
            std::snprintf(b, sizeof b, " %s, %s, %u", r(rd).c_str(), r(rt).c_str(), sa);
        else if (funct <= 7)
            std::snprintf(b, sizeof b, " %s, %s, %s", r(rd).c_str(), r(rt).c_str(), r(rs).c_str());
        else if (funct == 8 || funct == 17 || funct == 19)
            std::snprintf(b, sizeof b, " %s", r(rs).c_str());
        else if (funct == 9)
            std::snprintf(b, sizeof b, " %s, %s", r(rd).c_str(), r(rs).c_str());
        else if (funct == 12 || funct == 13)
            b[0] = '\0';
        else if (funct == 16 || funct == 18)
            std::snprintf(b, sizeof b, " %s", r(rd).c_str());
        else if (funct >= 24 && funct <= 27)
            std::snprintf(b, sizeof b, " %s, %s", r(rs).c_str(), r(rt).c_str());
        else
            std::snprintf(b, sizeof b, " %s, %s, %s", r(rd).c_str(), r(rs).c_str(), r(rt).c_str());
        return name + b;
    }
    case 1: {
        const char *name = rt == 0    ? "bltz"
                           : rt == 1  ? "bgez"
                           : rt == 16 ? "bltzal"
                           : rt == 17 ? "bgezal"
                                      : "regimm?";
        std::snprintf(b, sizeof b, "%s %s, %+d", name, r(rs).c_str(), simm);
        return b;
    }
    case 2:
    case 3:
        // The 26-bit field shifted left by 2; the upper four bits come from the pc at run time.
        std::snprintf(b, sizeof b, "%s (pc & 0xf0000000) | %07x", OP_NAMES[op],
                      (w & 0x03ffffff) << 2);
        return b;
    case 4:
    case 5:
        std::snprintf(b, sizeof b, "%s %s, %s, %+d", OP_NAMES[op], r(rs).c_str(), r(rt).c_str(),
                      simm);
        return b;
    case 6:
    case 7: std::snprintf(b, sizeof b, "%s %s, %+d", OP_NAMES[op], r(rs).c_str(), simm); return b;
    case 15: std::snprintf(b, sizeof b, "lui %s, 0x%04x", r(rt).c_str(), w & 0xffff); return b;
    case 16: {
        // RFE is coprocessor 0 with rs 16 and funct 16, as in 0x42000010.
        if (rs == 16 && funct == 16) return "rfe";
        const char *name = rs == 0   ? "mfc0"
                           : rs == 2 ? "cfc0"
                           : rs == 4 ? "mtc0"
                           : rs == 6 ? "ctc0"
                                     : "cop0?";
        std::snprintf(b, sizeof b, "%s %s, cp0 r%u", name, r(rt).c_str(), rd);
        return b;
    }
    case 18: {
        // A non-zero funct marks a GTE command; moves have funct 0.
        if (funct != 0) {
            std::snprintf(b, sizeof b, "%s (word %08x)", gteName(funct).c_str(), w);
            return b;
        }
        const char *name = rs == 0   ? "mfc2"
                           : rs == 2 ? "cfc2"
                           : rs == 4 ? "mtc2"
                           : rs == 6 ? "ctc2"
                                     : "cop2?";
        std::snprintf(b, sizeof b, "%s %s, gte r%u", name, r(rt).c_str(), rd);
        return b;
    }
    case 50:
    case 58:
        std::snprintf(b, sizeof b, "%s gte r%u, %d(%s)", OP_NAMES[op], rt, simm, r(rs).c_str());
        return b;
    default:
        // andi, ori and xori (12..14) show the raw zero-extended immediate; addi..sltiu show it
        // signed, so 0xffff prints as -0x1.
        if (op >= 8 && op <= 14) {
            std::snprintf(b, sizeof b, "%s %s, %s, %s%x", OP_NAMES[op], r(rt).c_str(),
                          r(rs).c_str(), op >= 12 || simm >= 0 ? "0x" : "-0x",
                          op >= 12 ? w & 0xffff : static_cast<uint32_t>(simm < 0 ? -simm : simm));
            return b;
        }
        // Opcodes 32..46 are loads and stores; unused codes between print "?".
        if (op >= 32 && op <= 46) {
            std::snprintf(b, sizeof b, "%s %s, %d(%s)", OP_NAMES[op], r(rt).c_str(), simm,
                          r(rs).c_str());
            return b;
        }
        std::snprintf(b, sizeof b, "? (word %08x)", w);
        return b;
    }
}

std::string listing(const Words &code, uint32_t base) {
    std::string out;
    char b[32];
    for (size_t i = 0; i < code.size(); i++) {
        // Each line: the word's address, its value, then its disassembly.
        std::snprintf(b, sizeof b, "  %08x  %08x  ", base + static_cast<uint32_t>(i) * 4, code[i]);
        out += b + disassemble(code[i]) + "\n";
    }
    return out;
}

// ---- comparison and shrinking ----

Verdict compare(const Program &p, const InitialState &s, CpuBackend &cpu) {
    const Words code = layout(p);
    Verdict v;
    // The code goes at GUEST_CODE and must end below GUEST_HALT, whose memory holds the stop
    // jumps.
    if (code.size() * 4 > GUEST_HALT - GUEST_CODE) {
        v.ok = false;
        v.difference = "the program does not fit below the stop address";
        return v;
    }
    // The interpreter is the reference; both runs start from the same state s.
    const RunResult ref = run(psxInt, code, s);
    const RunResult test = run(cpu, code, s);
    auto fail = [&](const std::string &what) {
        v.ok = false;
        v.difference = what;
        return v;
    };
    if (!ref.halted)
        return fail("the interpreter did not reach the stop address (a generator fault), pc " +
                    hex(ref.last.pc));
    // At every exit of the back-end under test where the interpreter also
    // stopped after the same number of instructions.
    size_t j = 0;
    for (size_t i = 0; i < test.exits.size(); i++) {
        const Snapshot &t = test.exits[i];
        // Cycles count one per instruction, so an equal cycle means both back-ends stopped after
        // the same instructions. With interpreter exits at 3, 7, 12 and test exits at 7, 9, 12,
        // the exits at 7 and 12 are compared and 9 is passed over.
        while (j < ref.exits.size() && ref.exits[j].cycle < t.cycle)
            j++;
        // No interpreter exit lies at or after this one, so no later exit can match either.
        if (j == ref.exits.size()) break;
        if (ref.exits[j].cycle != t.cycle) continue;
        v.compared++;
        const std::string d = firstDifference(ref.exits[j], t);
        if (!d.empty())
            return fail("at block exit " + std::to_string(i + 1) + " (after " +
                        std::to_string(t.cycle) + " instructions, interpreter pc " +
                        hex(ref.exits[j].pc) + "): " + d);
    }
    // Checked after the exit walk, so a divergence seen at an earlier exit is reported first.
    if (!test.halted)
        return fail("the back-end under test did not reach the stop address; pc " +
                    hex(test.last.pc) + " after " + std::to_string(test.exits.size()) + " exits");
    std::string d = firstDifference(ref.last, test.last);
    // RAM words are labelled from 0x80000000, the scratchpad's from SCRATCH.
    if (d.empty()) d = memoryDifference("RAM", 0x80000000, ref.ram, test.ram);
    if (d.empty()) d = memoryDifference("scratchpad", SCRATCH, ref.scratch, test.scratch);
    if (!d.empty()) return fail("at the end: " + d);
    return v;
}

Program shrink(const Program &p, const InitialState &s, CpuBackend &cpu) {
    // Any difference counts as a failure, not only the first one seen, and the initial state stays
    // fixed.
    auto fails = [&](const Program &q) { return !compare(q, s, cpu).ok; };
    Program best = p;
    // Whole units, in halving chunks, until no single unit can go.
    for (size_t chunk = std::max<size_t>(1, best.units.size() / 2);;) {
        bool changed = false;
        for (size_t i = 0; i < best.units.size();) {
            Program q = best;
            const size_t end = std::min(i + chunk, q.units.size());
            q.units.erase(q.units.begin() + static_cast<long>(i),
                          q.units.begin() + static_cast<long>(end));
            // On success i stays put, as the next units have moved into its place.
            if (fails(q)) {
                best = std::move(q);
                changed = true;
            } else {
                i += chunk;
            }
        }
        if (chunk == 1 && !changed) break;
        if (chunk > 1) chunk /= 2;
    }
    // Inside the units: skipped or looped groups, then slot and landing
    // turned into NOPs.
    for (size_t u = 0; u < best.units.size(); u++) {
        // From the last group to the first, so an erase never shifts a group still to be tried.
        for (size_t g = best.units[u].body.size(); g-- > 0;) {
            Program q = best;
            q.units[u].body.erase(q.units[u].body.begin() + static_cast<long>(g));
            if (fails(q)) best = std::move(q);
        }
        for (uint32_t Unit::*word : {&Unit::slot, &Unit::landing}) {
            // Straight and syscall units lay out neither word, and a word already NOP has nothing
            // left to remove.
            if (best.units[u].*word == NOP || best.units[u].kind == Unit::Straight ||
                best.units[u].kind == Unit::Syscall)
                continue;
            Program q = best;
            q.units[u].*word = NOP;
            if (fails(q)) best = std::move(q);
        }
    }
    return best;
}

std::string check(uint32_t seed, CpuBackend &cpu, unsigned *compared) {
    const Program p = generate(seed);
    const InitialState s = initialState(seed);
    const Verdict v = compare(p, s, cpu);
    // The count of exits compared is given even when the check fails.
    if (compared) *compared = v.compared;
    if (v.ok) return {};
    const Program m = shrink(p, s, cpu);
    // The shrunk program is run again to report its own first difference, which may differ from
    // the original's; if it now passes, the report says so.
    const Verdict mv = compare(m, s, cpu);
    const Words code = layout(m);
    std::string report = "seed " + std::to_string(seed) + ": " + v.difference + "\n";
    report += "smallest failing program (" + std::to_string(m.units.size()) + " of " +
              std::to_string(p.units.size()) + " units, " + std::to_string(code.size()) +
              " words), from the seed's initial state:\n";
    report += listing(code, GUEST_CODE);
    report +=
        "its first difference: " + (mv.ok ? std::string("none (flaky)") : mv.difference) + "\n";
    return report;
}

} // namespace diff
