// The GTE's entry points. The coprocessor is not emulated yet: transfers and
// commands leave every register and guest memory as they are.
#include "gte.h"

void gteMFC2(uint32_t) {}
void gteCFC2(uint32_t) {}
void gteMTC2(uint32_t) {}
void gteCTC2(uint32_t) {}
void gteLWC2(uint32_t, uint32_t) {}
void gteSWC2(uint32_t, uint32_t) {}

void gteRTPS() {}
void gteNCLIP() {}
void gteOP(uint32_t) {}
void gteDPCS() {}
void gteINTPL() {}
void gteMVMVA(uint32_t) {}
void gteNCDS() {}
void gteCDP() {}
void gteNCDT() {}
void gteNCCS() {}
void gteCC() {}
void gteNCS() {}
void gteNCT() {}
void gteSQR(uint32_t) {}
void gteDCPL() {}
void gteDPCT() {}
void gteAVSZ3() {}
void gteAVSZ4() {}
void gteRTPT() {}
void gteGPF(uint32_t) {}
void gteGPL(uint32_t) {}
void gteNCCT() {}
