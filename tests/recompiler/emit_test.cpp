// The emitter's encodings against known MIPS32 words, and the release-1
// check against the words the emitter writes and the release-2 additions
// the device does not have.
#include "recompiler/mips/emit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

// The words one emission appends.
std::vector<uint32_t> emitted(const std::function<void()> &emit) {
    // The buffer is shared by every call, so each emission must write no more than 16 words.
    static uint32_t buffer[16];
    // recMem is the emitter's write cursor, and each emit call advances it past the words it
    // writes, so after emit() the words from buffer up to recMem are exactly this emission's
    // output.
    recMem = buffer;
    emit();
    // Builds the vector from the pointer pair buffer to recMem, so an emission that writes nothing
    // gives an empty vector.
    return {buffer, recMem};
}

// One table row: the assembler text used in failure messages, a callable that emits one form, and
// the words it must write, in order.
struct Form {
    const char *text;
    std::function<void()> emit;
    std::vector<uint32_t> words;
};

// The table is built once, on the first call, and both encoding tests walk it. The li rows pin the
// form emitLI32 must pick: 0x1234 fits unsigned 16 bits and gives one ori; 0xffff8000 is a
// sign-extended 16-bit value and gives one addiu; 0x12340000 has a zero low half and gives lui
// alone; any other value, such as 0x12345678, gives lui 0x1234 and then ori 0x5678. The branch
// rows take no target, so their offset field is 0 until it is patched.
const std::vector<Form> &forms() {
    static const std::vector<Form> table = {
        {"addu v0, a0, a1", [] { emitADDU(V0, A0, A1); }, {0x00851021}},
        {"subu t0, t1, t2", [] { emitSUBU(T0, T1, T2); }, {0x012a4023}},
        {"and s0, s1, s2", [] { emitAND(S0, S1, S2); }, {0x02328024}},
        {"or v0, zero, a0", [] { emitOR(V0, ZERO, A0); }, {0x00041025}},
        {"xor t0, t1, t2", [] { emitXOR(T0, T1, T2); }, {0x012a4026}},
        {"nor t0, t1, t2", [] { emitNOR(T0, T1, T2); }, {0x012a4027}},
        {"slt t0, t1, t2", [] { emitSLT(T0, T1, T2); }, {0x012a402a}},
        {"sltu t0, t1, t2", [] { emitSLTU(T0, T1, T2); }, {0x012a402b}},
        {"sll t0, t1, 4", [] { emitSLL(T0, T1, 4); }, {0x00094100}},
        {"srl t0, t1, 4", [] { emitSRL(T0, T1, 4); }, {0x00094102}},
        {"sra t0, t1, 31", [] { emitSRA(T0, T1, 31); }, {0x000947c3}},
        {"sllv t0, t1, t2", [] { emitSLLV(T0, T1, T2); }, {0x01494004}},
        {"srlv t0, t1, t2", [] { emitSRLV(T0, T1, T2); }, {0x01494006}},
        {"srav t0, t1, t2", [] { emitSRAV(T0, T1, T2); }, {0x01494007}},
        {"mult a0, a1", [] { emitMULT(A0, A1); }, {0x00850018}},
        {"multu a0, a1", [] { emitMULTU(A0, A1); }, {0x00850019}},
        {"mfhi v0", [] { emitMFHI(V0); }, {0x00001010}},
        {"mflo v0", [] { emitMFLO(V0); }, {0x00001012}},
        {"mthi a0", [] { emitMTHI(A0); }, {0x00800011}},
        {"mtlo a0", [] { emitMTLO(A0); }, {0x00800013}},
        {"addiu sp, sp, -16", [] { emitADDIU(SP, SP, 0xfff0); }, {0x27bdfff0}},
        {"slti t0, t1, 5", [] { emitSLTI(T0, T1, 5); }, {0x29280005}},
        {"sltiu t0, t1, 5", [] { emitSLTIU(T0, T1, 5); }, {0x2d280005}},
        {"andi t0, t1, 5", [] { emitANDI(T0, T1, 5); }, {0x31280005}},
        {"ori t0, t1, 5", [] { emitORI(T0, T1, 5); }, {0x35280005}},
        {"xori t0, t1, 5", [] { emitXORI(T0, T1, 5); }, {0x39280005}},
        {"lui at, 0x1234", [] { emitLUI(AT, 0x1234); }, {0x3c011234}},
        {"lb t0, 4(a0)", [] { emitLB(T0, 4, A0); }, {0x80880004}},
        {"lbu t0, 4(a0)", [] { emitLBU(T0, 4, A0); }, {0x90880004}},
        {"lh t0, 4(a0)", [] { emitLH(T0, 4, A0); }, {0x84880004}},
        {"lhu t0, 4(a0)", [] { emitLHU(T0, 4, A0); }, {0x94880004}},
        {"lw ra, 20(sp)", [] { emitLW(RA, 20, SP); }, {0x8fbf0014}},
        {"sb t0, 4(a0)", [] { emitSB(T0, 4, A0); }, {0xa0880004}},
        {"sh t0, 4(a0)", [] { emitSH(T0, 4, A0); }, {0xa4880004}},
        {"sw ra, 20(sp)", [] { emitSW(RA, 20, SP); }, {0xafbf0014}},
        {"sw s0, -4(fp)", [] { emitSW(S0, 0xfffc, FP); }, {0xafd0fffc}},
        {"j 0x00400000", [] { emitJ(0x00400000); }, {0x08100000}},
        {"jal 0x00400010", [] { emitJAL(0x00400010); }, {0x0c100004}},
        {"jr ra", [] { emitJR(RA); }, {0x03e00008}},
        {"jalr ra, t9", [] { emitJALR(RA, T9); }, {0x0320f809}},
        {"nop", [] { emitNOP(); }, {0x00000000}},
        {"beq t0, zero", [] { emitBEQ(T0, ZERO); }, {0x11000000}},
        {"bne a0, a1", [] { emitBNE(A0, A1); }, {0x14850000}},
        {"blez t0", [] { emitBLEZ(T0); }, {0x19000000}},
        {"bgtz t0", [] { emitBGTZ(T0); }, {0x1d000000}},
        {"bltz t0", [] { emitBLTZ(T0); }, {0x05000000}},
        {"bgez t0", [] { emitBGEZ(T0); }, {0x05010000}},
        {"bgezl t8", [] { emitBGEZL(T8); }, {0x07030000}},
        {"li t0, 0x1234", [] { emitLI32(T0, 0x1234); }, {0x34081234}},
        {"li t0, -32768", [] { emitLI32(T0, 0xffff8000); }, {0x24088000}},
        {"li t0, 0x12340000", [] { emitLI32(T0, 0x12340000); }, {0x3c081234}},
        {"li t0, 0x12345678", [] { emitLI32(T0, 0x12345678); }, {0x3c081234, 0x35085678}},
        {"li t0, 0xffff7fff", [] { emitLI32(T0, 0xffff7fff); }, {0x3c08ffff, 0x35087fff}},
    };
    return table;
}

// Compares whole vectors, so writing too many or too few words fails as well as writing a wrong
// word.
TEST(Emitter, EveryFormEncodesAsTheInstructionSetGivesIt) {
    for (const Form &f : forms())
        EXPECT_EQ(emitted(f.emit), f.words) << f.text;
}

// Checks each word of each form, including the second word of a two-word li.
TEST(Emitter, EveryEmittedFormIsRelease1) {
    for (const Form &f : forms())
        for (uint32_t w : emitted(f.emit))
            EXPECT_TRUE(recIsRelease1(w)) << f.text << std::hex << " " << w;
}

// Words recIsRelease1 must reject: release-2 encodings and reserved opcode or function fields.
TEST(Emitter, Release2AndReservedWordsAreRefused) {
    const struct {
        const char *text;
        uint32_t word;
    } refused[] = {
        {"ext t0, t1, 4, 8", 0x7d2839c0},
        {"ins t0, t1, 4, 8", 0x7d285904},
        {"seb t0, t1", 0x7c094420},
        {"seh t0, t1", 0x7c094620},
        {"wsbh t0, t1", 0x7c0940a0},
        {"rdhwr t0, $29", 0x7c08e83b},
        {"rotr t0, t1, 4", 0x00294102},
        {"rotrv t0, t1, t2", 0x01494046},
        {"synci 0(a0)", 0x049f0000},
        {"di", 0x41606000},
        {"ei", 0x41606020},
        {"jr.hb ra", 0x03e00408},
        {"jalr.hb ra, t9", 0x0320fc09},
        {"mfhc1 t0, f0", 0x44680000},
        {"rdpgpr t0, t1", 0x41494000},
        {"jalx", 0x74000000},
        {"reserved opcode 0x3f", 0xfc000000},
        {"reserved special 0x05", 0x00000005},
    };
    for (const auto &r : refused)
        EXPECT_FALSE(recIsRelease1(r.word)) << r.text;
}

// Offsets count words from the delay slot. The branch sits at buffer[0] and recMem is at buffer+3
// after the two nops, so the offset is 3 - (0 + 1) = 2. A target equal to the branch itself gives
// 0 - 1 = -1, which is stored as 0xffff.
TEST(Emitter, BranchesArePatchedInWordsFromTheDelaySlot) {
    uint32_t buffer[8] = {};
    recMem = buffer;
    uint32_t *forward = emitBNE(T0, ZERO);
    emitNOP();
    emitNOP();
    // A true result means the offset fit and was written into the word.
    ASSERT_TRUE(recPatchBranch(forward, recMem));
    EXPECT_EQ(buffer[0], 0x15000002u); // over the slot and one word
    ASSERT_TRUE(recPatchBranch(forward, forward));
    EXPECT_EQ(buffer[0], 0x1500ffffu); // back to itself
    // Beyond the 16-bit offset nothing is written.
    EXPECT_FALSE(recPatchBranch(forward, forward + 1 + 32768));
    // A refused patch leaves the earlier offset of -1 in place.
    EXPECT_EQ(buffer[0], 0x1500ffffu);
    // The largest offset, 32767, is accepted.
    EXPECT_TRUE(recPatchBranch(forward, forward + 1 + 32767));
}

// hiAdj must make up for the sign of the low half. For 0x10018000, lo16 is 0x8000, which is -32768
// as int16_t, so the high half must be 0x1002 to give 0x10020000 - 0x8000. For 0xfffffffc, the low
// half is -4 and the 32-bit sum wraps to the address.
TEST(Emitter, HighAndLowHalvesReachAnAddressWithASignedOffset) {
    for (uint32_t a : {0x10000000u, 0x1001fffcu, 0x10018000u, 0x00427ff0u, 0xfffffffcu}) {
        const uint32_t rebuilt =
            (hiAdj(a) << 16) + static_cast<uint32_t>(static_cast<int16_t>(lo16(a)));
        EXPECT_EQ(rebuilt, a) << std::hex << a;
    }
}

} // namespace
