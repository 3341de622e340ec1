/*
 * Fills the reciprocal table xInv reads; NEWGPU_init calls xInit.
 */
#include "gpu/gpu_fixed.h"
#include "gpu/gpu_prim.h"

int32_t s_invTable[65536];

void xInit() {
    s_invTable[0] = 0x7FFFFFFF; // 2^31 does not fit
    for (int i = 2; i <= 65536; i++)
        s_invTable[i - 1] = int32_t((1.0 / i) * 2147483648.0);
}
