// The I/O page. Registers with behaviour are decoded by address and width;
// any other access is plain storage in the I/O half of psxH at the width of
// the access (addresses aligned down to it).
#include "core/psxhw.h"

#include "core/psxcounters.h"
#include "core/psxdma.h"
#include "core/sio.h"
#include "core/spu.h"
#include "disc/cdrom.h"
#include "disc/mdec.h"
#include "gpu/gpu.h"
#include "shell/config.h"

constexpr uint32_t HW_FREEZE_SIZE = 4096;

static inline uint32_t ioAddress(uint32_t a) {
    return 0x1f800000 | (a & 0xffff);
}

static inline bool isSpu(uint32_t a) {
    return a >= HW_SPU_BASE && a < HW_SPU_END;
}

// The root-counter register at a: counter in bits 4-5, register (0 value,
// 1 mode, 2 target) in bits 0-1 of the result; -1 for anything else.
static inline int rcntRegister(uint32_t a) {
    if (a < HW_RCNT_BASE || a >= HW_RCNT_BASE + 0x30 || (a & 0xf) >= 0xc) return -1;
    return static_cast<int>((a & 0x30) | ((a >> 2) & 3));
}

// A write of v to IREG clears the bits where v has a 0; the others stay,
// whether IMASK enables them or not (a program may poll a source it does
// not let interrupt it). The "always" options keep their sources pending.
static void irqAcknowledge(uint32_t v) {
    uint32_t ireg = psxHwLoad32(HW_IREG);
    if (Config.sioIrqAlways) ireg |= IRQ_SIO;
    if (Config.spuIrqAlways) ireg |= IRQ_SPU;
    psxHwStore32(HW_IREG, ireg & v);
}

static void irqMask(uint32_t v) {
    psxHwStore32(HW_IMASK, v);
    psxRegs->interrupt |= EVENT_TESTIRQ;
}

// The low 24 bits take v; a 1 in the high 8 bits of v acknowledges the flag.
static void dicrWrite(uint32_t v) {
    const uint32_t dicr = psxHwLoad32(HW_DICR);
    psxHwStore32(HW_DICR, (v & 0x00ffffff) | (dicr & ~v & 0xff000000));
}

// DMA channel of a CHCR address, or -1.
static inline int dmaChannel(uint32_t a) {
    if (a < HW_DMA_CHCR(0) || a > HW_DMA_CHCR(6) || (a & 0xf) != 8) return -1;
    return static_cast<int>((a - HW_DMA_CHCR(0)) >> 4);
}

static inline bool isDmaAddress(uint32_t a) {
    return a >= HW_DMA_MADR(0) && a <= HW_DMA_MADR(6) && (a & 0xf) == 0;
}

// CD-ROM port reads show in the register store as well.
static uint8_t cdrRead(uint32_t a) {
    static uint8_t (*const ports[4])() = {cdrRead0, cdrRead1, cdrRead2, cdrRead3};
    const uint8_t v = ports[a & 3]();
    psxH[a & 0xffff] = v;
    return v;
}

uint8_t psxHwRead8(uint32_t a) {
    a = ioAddress(a);
    if (a == HW_SIO_DATA) return sioRead8();
    if (a >= HW_CDROM_BASE && a < HW_CDROM_BASE + 4) return cdrRead(a);
    if (isSpu(a)) return static_cast<uint8_t>(SPU_readRegister(a) >> (8 * (a & 1)));
    if (int r = rcntRegister(a); r >= 0)
        return static_cast<uint8_t>(psxRcntRead(r >> 4, r & 3) >> (8 * (a & 3)));
    return psxH[a & 0xffff];
}

uint16_t psxHwRead16(uint32_t a) {
    a = ioAddress(a) & ~1u;
    switch (a) {
    case HW_SIO_DATA: {
        const uint16_t low = sioRead8();
        return static_cast<uint16_t>(low | sioRead8() << 8);
    }
    case HW_SIO_STAT: return StatReg;
    case HW_SIO_MODE: return ModeReg;
    case HW_SIO_CTRL: return CtrlReg;
    case HW_SIO_BAUD: return BaudReg;
    default: break;
    }
    if (isSpu(a)) return SPU_readRegister(a);
    if (int r = rcntRegister(a); r >= 0)
        return static_cast<uint16_t>(psxRcntRead(r >> 4, r & 3) >> (8 * (a & 2)));
    return psxHwLoad16(a);
}

uint32_t psxHwRead32(uint32_t a) {
    a = ioAddress(a) & ~3u;
    switch (a) {
    case HW_SIO_DATA: {
        uint32_t v = 0;
        for (int shift = 0; shift < 32; shift += 8)
            v |= static_cast<uint32_t>(sioRead8()) << shift;
        return v;
    }
    case HW_GPU_DATA:
        if (GPU_readData) return GPU_readData();
        break;
    case HW_GPU_STATUS: return gpuReadStatus();
    case HW_MDEC_DATA: return mdecRead0();
    case HW_MDEC_STATUS: return mdecRead1();
    default: break;
    }
    // The sound unit's 16-bit bus: two registers, the lower in the low half.
    if (isSpu(a)) return SPU_readRegister(a) | static_cast<uint32_t>(SPU_readRegister(a + 2)) << 16;
    if (int r = rcntRegister(a); r >= 0) return psxRcntRead(r >> 4, r & 3);
    return psxHwLoad32(a);
}

void psxHwWrite8(uint32_t a, uint8_t v) {
    a = ioAddress(a);
    if (a == HW_SIO_DATA) {
        sioWrite8(v);
    } else if (a >= HW_CDROM_BASE && a < HW_CDROM_BASE + 4) {
        static void (*const ports[4])(uint8_t) = {cdrWrite0, cdrWrite1, cdrWrite2, cdrWrite3};
        ports[a & 3](v);
    } else if (isSpu(a)) {
        // A byte at an even address writes the whole register (the bus
        // carries the store's low 16 bits; here the byte, zero-extended);
        // one at an odd address is dropped.
        if (!(a & 1)) SPU_writeRegister(a, v);
        return;
    } else if (int r = rcntRegister(a); r >= 0) {
        // One byte of the register changes; the other keeps its value. The
        // upper half holds nothing.
        if (a & 2) return;
        const uint32_t n = static_cast<uint32_t>(r >> 4), reg = r & 3;
        const uint32_t shift = 8 * (a & 1);
        const uint32_t old = psxRcntPeek(n, reg) & 0xffff;
        psxRcntWrite(n, reg, (old & ~(0xffu << shift)) | static_cast<uint32_t>(v) << shift);
        return;
    }
    psxH[a & 0xffff] = v;
}

void psxHwWrite16(uint32_t a, uint16_t v) {
    a = ioAddress(a) & ~1u;
    switch (a) {
    case HW_SIO_DATA:
        sioWrite8(static_cast<uint8_t>(v));
        sioWrite8(static_cast<uint8_t>(v >> 8));
        return;
    case HW_SIO_STAT: return;
    case HW_SIO_MODE: ModeReg = v; return;
    case HW_SIO_CTRL: sioWriteCtrl16(v); return;
    case HW_SIO_BAUD: BaudReg = v; return;
    case HW_IREG: irqAcknowledge(v); return;
    case HW_IMASK: irqMask(v); return;
    default: break;
    }
    if (isSpu(a)) {
        SPU_writeRegister(a, v);
        return;
    }
    if (int r = rcntRegister(a); r >= 0) {
        if (!(a & 2)) psxRcntWrite(static_cast<uint32_t>(r >> 4), r & 3, v);
        return;
    }
    psxHwStore16(a, v);
}

void psxHwWrite32(uint32_t a, uint32_t v) {
    a = ioAddress(a) & ~3u;
    switch (a) {
    case HW_SIO_DATA:
        sioWrite8(static_cast<uint8_t>(v));
        for (int i = 0; i < 3; i++)
            sioWrite8(0);
        return;
    case HW_IREG: irqAcknowledge(v); return;
    case HW_IMASK: irqMask(v); return;
    case HW_DICR: dicrWrite(v); return;
    case HW_GPU_DATA:
        if (GPU_writeData) GPU_writeData(v);
        return;
    case HW_GPU_STATUS:
        if (GPU_writeStatus) GPU_writeStatus(v);
        psxRcntDisplayChanged(); // the blanks and the dot clock follow the display mode
        return;
    case HW_MDEC_DATA: mdecWrite0(v); break;
    case HW_MDEC_STATUS: mdecWrite1(v); break;
    case HW_DPCR: psxDmaEnableWrite(v); return;
    default: break;
    }
    if (isSpu(a)) {
        // Split into two 16-bit writes, the low half to the lower register.
        SPU_writeRegister(a, static_cast<uint16_t>(v));
        SPU_writeRegister(a + 2, static_cast<uint16_t>(v >> 16));
        return;
    }
    if (int n = dmaChannel(a); n >= 0) {
        psxDmaControlWrite(static_cast<uint32_t>(n), v);
        return;
    }
    if (isDmaAddress(a)) {
        psxHwStore32(a, v & DMA_MADR_MASK);
        return;
    }
    if (int r = rcntRegister(a); r >= 0) {
        psxRcntWrite(static_cast<uint32_t>(r >> 4), r & 3, v);
        return;
    }
    psxHwStore32(a, v);
}

void psxHwReset() {
    std::memset(psxH, 0, 0x10000);
    uint32_t ireg = 0;
    if (Config.sioIrqAlways) ireg |= IRQ_SIO;
    if (Config.spuIrqAlways) ireg |= IRQ_SPU;
    psxHwStore32(HW_IREG, ireg);
    mdecInit();
    cdrReset();
    SPU_reset();
    psxRcntInit();
}

int psxHwFreeze(gzFile f, int mode) {
    uint8_t block[HW_FREEZE_SIZE] = {};
    if (mode == 1)
        return gzwrite(f, block, sizeof block) == static_cast<int>(sizeof block) ? 0 : -1;
    if (mode == 0) return gzread(f, block, sizeof block) == static_cast<int>(sizeof block) ? 0 : -1;
    return 0;
}
