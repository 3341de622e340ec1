// The MIPS32 emitter: each function appends one encoded release-1 word at
// recMem. It only writes words, so it builds and is tested on every host.
#pragma once
#include <cstdint>

// Host register numbers by their usual names.
enum HostReg : uint32_t {
    ZERO = 0,
    AT = 1,
    V0 = 2,
    V1 = 3,
    A0 = 4,
    A1 = 5,
    A2 = 6,
    A3 = 7,
    T0 = 8,
    T1 = 9,
    T2 = 10,
    T3 = 11,
    T4 = 12,
    T5 = 13,
    T6 = 14,
    T7 = 15,
    S0 = 16,
    S1 = 17,
    S2 = 18,
    S3 = 19,
    S4 = 20,
    S5 = 21,
    S6 = 22,
    S7 = 23,
    T8 = 24,
    T9 = 25,
    K0 = 26,
    K1 = 27,
    GP = 28,
    SP = 29,
    FP = 30,
    RA = 31,
};

// Where the next word goes.
extern uint32_t *recMem;

// Encodings, for emitting and for checking emitted words.
constexpr uint32_t mipsR(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
    return (rs & 31) << 21 | (rt & 31) << 16 | (rd & 31) << 11 | (sa & 31) << 6 | (funct & 63);
}
constexpr uint32_t mipsI(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return (op & 63) << 26 | (rs & 31) << 21 | (rt & 31) << 16 | (imm & 0xffff);
}
constexpr uint32_t mipsJ(uint32_t op, uint32_t target) {
    return (op & 63) << 26 | ((target >> 2) & 0x03ffffff);
}

inline void emitWord(uint32_t w) {
    *recMem++ = w;
}

// clang-format off
// Register operations: rd <- rs op rt.
inline void emitADDU(uint32_t rd, uint32_t rs, uint32_t rt) { emitWord(mipsR(rs, rt, rd, 0, 0x21)); }
inline void emitSUBU(uint32_t rd, uint32_t rs, uint32_t rt) { emitWord(mipsR(rs, rt, rd, 0, 0x23)); }
inline void emitAND(uint32_t rd, uint32_t rs, uint32_t rt)  { emitWord(mipsR(rs, rt, rd, 0, 0x24)); }
inline void emitOR(uint32_t rd, uint32_t rs, uint32_t rt)   { emitWord(mipsR(rs, rt, rd, 0, 0x25)); }
inline void emitXOR(uint32_t rd, uint32_t rs, uint32_t rt)  { emitWord(mipsR(rs, rt, rd, 0, 0x26)); }
inline void emitNOR(uint32_t rd, uint32_t rs, uint32_t rt)  { emitWord(mipsR(rs, rt, rd, 0, 0x27)); }
inline void emitSLT(uint32_t rd, uint32_t rs, uint32_t rt)  { emitWord(mipsR(rs, rt, rd, 0, 0x2a)); }
inline void emitSLTU(uint32_t rd, uint32_t rs, uint32_t rt) { emitWord(mipsR(rs, rt, rd, 0, 0x2b)); }
// Shifts: rd <- rt shifted by sa, or by rs for the variable forms.
inline void emitSLL(uint32_t rd, uint32_t rt, uint32_t sa)  { emitWord(mipsR(0, rt, rd, sa, 0x00)); }
inline void emitSRL(uint32_t rd, uint32_t rt, uint32_t sa)  { emitWord(mipsR(0, rt, rd, sa, 0x02)); }
inline void emitSRA(uint32_t rd, uint32_t rt, uint32_t sa)  { emitWord(mipsR(0, rt, rd, sa, 0x03)); }
inline void emitSLLV(uint32_t rd, uint32_t rt, uint32_t rs) { emitWord(mipsR(rs, rt, rd, 0, 0x04)); }
inline void emitSRLV(uint32_t rd, uint32_t rt, uint32_t rs) { emitWord(mipsR(rs, rt, rd, 0, 0x06)); }
inline void emitSRAV(uint32_t rd, uint32_t rt, uint32_t rs) { emitWord(mipsR(rs, rt, rd, 0, 0x07)); }
// Multiply and HI/LO.
inline void emitMULT(uint32_t rs, uint32_t rt)  { emitWord(mipsR(rs, rt, 0, 0, 0x18)); }
inline void emitMULTU(uint32_t rs, uint32_t rt) { emitWord(mipsR(rs, rt, 0, 0, 0x19)); }
inline void emitMFHI(uint32_t rd) { emitWord(mipsR(0, 0, rd, 0, 0x10)); }
inline void emitMTHI(uint32_t rs) { emitWord(mipsR(rs, 0, 0, 0, 0x11)); }
inline void emitMFLO(uint32_t rd) { emitWord(mipsR(0, 0, rd, 0, 0x12)); }
inline void emitMTLO(uint32_t rs) { emitWord(mipsR(rs, 0, 0, 0, 0x13)); }
// Immediate operations: rt <- rs op imm.
inline void emitADDIU(uint32_t rt, uint32_t rs, uint32_t imm) { emitWord(mipsI(0x09, rs, rt, imm)); }
inline void emitSLTI(uint32_t rt, uint32_t rs, uint32_t imm)  { emitWord(mipsI(0x0a, rs, rt, imm)); }
inline void emitSLTIU(uint32_t rt, uint32_t rs, uint32_t imm) { emitWord(mipsI(0x0b, rs, rt, imm)); }
inline void emitANDI(uint32_t rt, uint32_t rs, uint32_t imm)  { emitWord(mipsI(0x0c, rs, rt, imm)); }
inline void emitORI(uint32_t rt, uint32_t rs, uint32_t imm)   { emitWord(mipsI(0x0d, rs, rt, imm)); }
inline void emitXORI(uint32_t rt, uint32_t rs, uint32_t imm)  { emitWord(mipsI(0x0e, rs, rt, imm)); }
inline void emitLUI(uint32_t rt, uint32_t imm)                { emitWord(mipsI(0x0f, 0, rt, imm)); }
// Loads and stores: rt, offset(base).
inline void emitLB(uint32_t rt, uint32_t off, uint32_t base)  { emitWord(mipsI(0x20, base, rt, off)); }
inline void emitLH(uint32_t rt, uint32_t off, uint32_t base)  { emitWord(mipsI(0x21, base, rt, off)); }
inline void emitLW(uint32_t rt, uint32_t off, uint32_t base)  { emitWord(mipsI(0x23, base, rt, off)); }
inline void emitLBU(uint32_t rt, uint32_t off, uint32_t base) { emitWord(mipsI(0x24, base, rt, off)); }
inline void emitLHU(uint32_t rt, uint32_t off, uint32_t base) { emitWord(mipsI(0x25, base, rt, off)); }
inline void emitSB(uint32_t rt, uint32_t off, uint32_t base)  { emitWord(mipsI(0x28, base, rt, off)); }
inline void emitSH(uint32_t rt, uint32_t off, uint32_t base)  { emitWord(mipsI(0x29, base, rt, off)); }
inline void emitSW(uint32_t rt, uint32_t off, uint32_t base)  { emitWord(mipsI(0x2b, base, rt, off)); }
// Jumps. J and JAL reach only the 256 MiB region of their delay slot.
inline void emitJ(uintptr_t target)   { emitWord(mipsJ(0x02, static_cast<uint32_t>(target))); }
inline void emitJAL(uintptr_t target) { emitWord(mipsJ(0x03, static_cast<uint32_t>(target))); }
inline void emitJR(uint32_t rs)       { emitWord(mipsR(rs, 0, 0, 0, 0x08)); }
inline void emitJALR(uint32_t rd, uint32_t rs) { emitWord(mipsR(rs, 0, rd, 0, 0x09)); }
inline void emitNOP() { emitWord(0); }
// clang-format on

// Conditional branches with a patchable offset: each returns the address of
// its word; recPatchBranch points it at a later (or earlier) word.
uint32_t *emitBEQ(uint32_t rs, uint32_t rt);
uint32_t *emitBNE(uint32_t rs, uint32_t rt);
uint32_t *emitBLEZ(uint32_t rs);
uint32_t *emitBGTZ(uint32_t rs);
uint32_t *emitBLTZ(uint32_t rs);
uint32_t *emitBGEZ(uint32_t rs);
// Branch likely: its delay slot runs only when the branch is taken.
uint32_t *emitBGEZL(uint32_t rs);
// Returns false when the distance does not fit the 16-bit offset.
bool recPatchBranch(uint32_t *branch, const uint32_t *target);

// A 32-bit constant into rt in one word where it fits (ori or addiu from
// zero, or lui alone), else lui and ori.
void emitLI32(uint32_t rt, uint32_t value);
// The high and low halves for a lui/offset pair that reaches address a:
// the low half is sign-extended by the access, so the high half carries it.
constexpr uint32_t hiAdj(uint32_t a) {
    return ((a + 0x8000) >> 16) & 0xffff;
}
constexpr uint32_t lo16(uint32_t a) {
    return a & 0xffff;
}

// True when the word is an instruction of MIPS32 release 1 (integer,
// system and coprocessor forms); release-2 additions (ext, ins, seb, seh,
// wsbh, rotr, rotrv, synci, rdhwr, di, ei, the hazard-barrier jumps ...)
// and reserved encodings are refused.
bool recIsRelease1(uint32_t word);
