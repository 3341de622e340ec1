// The GTE (coprocessor 2): its register transfers and its 22 commands. The
// interpreter's COP2 dispatcher and the recompiler's emitted code call these
// entry points, chosen by the function field of the instruction word. The
// 64 registers live in the CPU register file (psxRegs->cp2d, cp2c), so they
// are reset and saved with it; the GTE keeps no other state.
#pragma once
#include <cstdint>

// Data registers (cp2d).
enum GteData : uint32_t {
    GTE_VXY0 = 0, // pairs hold two signed halves: X (low), Y (high)
    GTE_VZ0 = 1,
    GTE_VXY1 = 2,
    GTE_VZ1 = 3,
    GTE_VXY2 = 4,
    GTE_VZ2 = 5,
    GTE_RGB = 6, // colour operand: R, G, B bytes and the CODE byte
    GTE_OTZ = 7,
    GTE_IR0 = 8, // IR0-IR3 hold sign-extended 16-bit values
    GTE_IR1 = 9,
    GTE_IR2 = 10,
    GTE_IR3 = 11,
    GTE_SXY0 = 12, // screen FIFO, oldest first
    GTE_SXY1 = 13,
    GTE_SXY2 = 14,
    GTE_SXYP = 15, // a write pushes the screen FIFO
    GTE_SZ0 = 16,  // depth FIFO, oldest first, unsigned 16 bits
    GTE_SZ1 = 17,
    GTE_SZ2 = 18,
    GTE_SZ3 = 19,
    GTE_RGB0 = 20, // colour FIFO, oldest first
    GTE_RGB1 = 21,
    GTE_RGB2 = 22,
    GTE_RES1 = 23,
    GTE_MAC0 = 24,
    GTE_MAC1 = 25,
    GTE_MAC2 = 26,
    GTE_MAC3 = 27,
    GTE_IRGB = 28, // a write sets IR1-IR3 from a 15-bit colour
    GTE_ORGB = 29, // a read packs IR1-IR3 into a 15-bit colour
    GTE_LZCS = 30, // a write counts its leading sign bits into LZCR
    GTE_LZCR = 31,
};

// Control registers (cp2c): three 3x3 matrices of signed halves in row
// order, three vectors, the screen set-up and FLAG.
enum GteControl : uint32_t {
    GTE_R11R12 = 0, // rotation
    GTE_R22R23 = 2,
    GTE_R33 = 4,
    GTE_TRX = 5,    // translation
    GTE_L11L12 = 8, // light direction
    GTE_L33 = 12,
    GTE_RBK = 13,    // background colour
    GTE_LR1LR2 = 16, // light colour, rows R, G, B
    GTE_LB3 = 20,
    GTE_RFC = 21, // far colour
    GTE_OFX = 24,
    GTE_OFY = 25,
    GTE_H = 26,
    GTE_DQA = 27,
    GTE_DQB = 28,
    GTE_ZSF3 = 29,
    GTE_ZSF4 = 30,
    GTE_FLAG = 31,
};

// Register transfers. Each takes the instruction word. The memory transfers
// also take the back-end's pc while the instruction runs (the address of the
// following instruction) and store it into psxRegs->pc before the access,
// so a memory handler sees the right pc and the back-end continues as it
// would.
void gteMFC2(uint32_t code);
void gteCFC2(uint32_t code);
void gteMTC2(uint32_t code);
void gteCTC2(uint32_t code);
void gteLWC2(uint32_t code, uint32_t pc);
void gteSWC2(uint32_t code, uint32_t pc);

// Commands (function field in hex). Each takes the instruction word and
// reads its sf (bit 19) and lm (bit 10) bits, and MVMVA also mx, v and cv;
// the defaults are the words the commands are usually issued with.
void gteRTPS(uint32_t code = 0x0180001);  // 01
void gteNCLIP(uint32_t code = 0x1400006); // 06
void gteOP(uint32_t code);                // 0c
void gteDPCS(uint32_t code = 0x0780010);  // 10
void gteINTPL(uint32_t code = 0x0980011); // 11
void gteMVMVA(uint32_t code);             // 12
void gteNCDS(uint32_t code = 0x0e80413);  // 13
void gteCDP(uint32_t code = 0x1280414);   // 14
void gteNCDT(uint32_t code = 0x0f80416);  // 16
void gteNCCS(uint32_t code = 0x108041b);  // 1b
void gteCC(uint32_t code = 0x138041c);    // 1c
void gteNCS(uint32_t code = 0x0c8041e);   // 1e
void gteNCT(uint32_t code = 0x0d80420);   // 20
void gteSQR(uint32_t code);               // 28
void gteDCPL(uint32_t code = 0x0680029);  // 29
void gteDPCT(uint32_t code = 0x0f8002a);  // 2a
void gteAVSZ3(uint32_t code = 0x158002d); // 2d
void gteAVSZ4(uint32_t code = 0x168002e); // 2e
void gteRTPT(uint32_t code = 0x0280030);  // 30
void gteGPF(uint32_t code);               // 3d
void gteGPL(uint32_t code);               // 3e
void gteNCCT(uint32_t code = 0x118043f);  // 3f
