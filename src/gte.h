// The GTE (coprocessor 2): its register transfers and its 22 commands. The
// interpreter's COP2 dispatcher and the recompiler's emitted code call these
// entry points, chosen by the function field of the instruction word.
#pragma once
#include <cstdint>

// Register transfers. Each takes the instruction word; the memory transfers
// also take the guest pc, which they store back into the register file.
void gteMFC2(uint32_t code);
void gteCFC2(uint32_t code);
void gteMTC2(uint32_t code);
void gteCTC2(uint32_t code);
void gteLWC2(uint32_t code, uint32_t pc);
void gteSWC2(uint32_t code, uint32_t pc);

// Commands (function field in hex). Those with an argument read sf, mx, v,
// cv and lm from the instruction word.
void gteRTPS();               // 01
void gteNCLIP();              // 06
void gteOP(uint32_t code);    // 0c
void gteDPCS();               // 10
void gteINTPL();              // 11
void gteMVMVA(uint32_t code); // 12
void gteNCDS();               // 13
void gteCDP();                // 14
void gteNCDT();               // 16
void gteNCCS();               // 1b
void gteCC();                 // 1c
void gteNCS();                // 1e
void gteNCT();                // 20
void gteSQR(uint32_t code);   // 28
void gteDCPL();               // 29
void gteDPCT();               // 2a
void gteAVSZ3();              // 2d
void gteAVSZ4();              // 2e
void gteRTPT();               // 30
void gteGPF(uint32_t code);   // 3d
void gteGPL(uint32_t code);   // 3e
void gteNCCT();               // 3f
