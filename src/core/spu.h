// The sound unit's register file and its transfers: 512 KiB of sound RAM,
// filled through the FIFO (manual writes) and written and read by DMA
// channel 4, at the transfer address. SPUSTAT follows SPUCNT and the
// transfer state; transfers that touch the IRQ address raise IRQ9. Nothing
// is played yet: the voices, the mixer and the reverb are still to come,
// and read their registers from spureg.
#pragma once
#include <cstdint>

constexpr uint32_t SPU_RAM_SIZE = 0x80000;
constexpr uint32_t SPU_FIFO_SIZE = 32; // halfwords

// Registers with behaviour, by guest address (hardware facts: sound.md §2).
constexpr uint32_t SPU_REG_IRQ_ADDRESS = 0x1f801da4;      // units of 8 bytes
constexpr uint32_t SPU_REG_TRANSFER_ADDRESS = 0x1f801da6; // units of 8 bytes
constexpr uint32_t SPU_REG_DATA = 0x1f801da8;             // the transfer FIFO
constexpr uint32_t SPU_REG_CONTROL = 0x1f801daa;          // SPUCNT
constexpr uint32_t SPU_REG_TRANSFER_CONTROL = 0x1f801dac; // reads back as written
constexpr uint32_t SPU_REG_STATUS = 0x1f801dae;           // SPUSTAT, read-only

// SPUCNT fields.
constexpr uint16_t SPU_CNT_ENABLE = 0x8000;
constexpr uint16_t SPU_CNT_IRQ_ENABLE = 0x0040;
constexpr uint16_t SPU_CNT_MODE = 0x0030; // transfer mode, below
enum : uint16_t {
    SPU_MODE_STOP = 0,
    SPU_MODE_MANUAL_WRITE = 1,
    SPU_MODE_DMA_WRITE = 2,
    SPU_MODE_DMA_READ = 3,
};

// SPUSTAT bits beyond the applied copy of SPUCNT bits 0-5.
constexpr uint16_t SPU_STAT_IRQ = 0x0040;
constexpr uint16_t SPU_STAT_DMA_REQUEST = 0x0080; // write or read request
constexpr uint16_t SPU_STAT_DMA_WRITE_REQUEST = 0x0100;
constexpr uint16_t SPU_STAT_DMA_READ_REQUEST = 0x0200;
constexpr uint16_t SPU_STAT_BUSY = 0x0400;

extern uint16_t spureg[256]; // the registers at 0x1f801c00-0x1f801dff, as written
extern uint8_t *spumem;      // sound RAM, allocated by SPU_init
extern int32_t spu_sbaddr;   // current transfer address in bytes (0 ... 0x7fffe, even)

// What transfers leave behind between register accesses.
struct SpuTransferState {
    uint16_t fifo[SPU_FIFO_SIZE]; // halfwords written and not yet in sound RAM
    uint32_t fifoCount;
    bool dmaBusy; // DMA channel 4 moves data: SPUSTAT bit 10
    bool irq;     // the IRQ9 flag, SPUSTAT bit 6, until SPUCNT bit 6 is cleared
};
extern SpuTransferState spuTransfer;

// The sound unit's block of a state file, stored verbatim. Byte layout,
// little-endian: current transfer address at 0, 8 reserved bytes, the blob
// size at 12 (filled in by the size query only), the registers at 16,
// sound RAM at 528, then the transfer section and reserved bytes. The
// transfer section starts with its marker "SPUT"; files made before it
// have zeros there and load with the FIFO empty, no transfer and no IRQ
// flag. After the marker: flags (16 bits: 1 DMA busy, 2 IRQ flag), the FIFO
// count (16 bits, at most 32), the FIFO's 32 halfwords.
constexpr uint32_t SPU_FREEZE_SIZE = 557616;
constexpr uint32_t SPU_FREEZE_TRANSFER_ADDRESS = 0;
constexpr uint32_t SPU_FREEZE_SIZE_FIELD = 12;
constexpr uint32_t SPU_FREEZE_REGISTERS = 16;
constexpr uint32_t SPU_FREEZE_SOUND_RAM = 528;
constexpr uint32_t SPU_FREEZE_TRANSFER = SPU_FREEZE_SOUND_RAM + SPU_RAM_SIZE;
constexpr uint32_t SPU_FREEZE_TRANSFER_MARKER = 0x54555053; // "SPUT"
constexpr uint32_t SPU_FREEZE_TRANSFER_SIZE = 8 + 2 * SPU_FIFO_SIZE;
constexpr uint32_t SPU_FREEZE_RESERVED = SPU_FREEZE_TRANSFER + SPU_FREEZE_TRANSFER_SIZE;
struct SPUFreeze_t {
    uint8_t bytes[SPU_FREEZE_SIZE];
};

struct xa_decode_t;

// 0, or -1 when sound RAM cannot be allocated. Sound RAM starts zeroed and
// keeps its contents across further calls.
long SPU_init();
long SPU_open();
long SPU_close();
long SPU_shutdown();
// The transfer state at power-on (a machine reset): FIFO empty, no
// transfer, no IRQ flag. Registers and sound RAM keep their contents.
void SPU_reset();

// 16-bit register accesses at a (0x1f801c00-0x1f801dff).
void SPU_writeRegister(uint32_t a, uint16_t v);
uint16_t SPU_readRegister(uint32_t a);
// DMA channel 4: copy count halfwords between guest memory and sound RAM
// at the transfer address, which advances and wraps at the end of sound
// RAM. The channel marks its transfer's run with SPU_setDMABusy.
void SPU_writeDMAMem(const uint16_t *src, int32_t count);
void SPU_readDMAMem(uint16_t *dst, int32_t count);
void SPU_setDMABusy(bool busy);
// Decoded XA audio from the CD-ROM controller; not played.
void SPU_playADPCMchannel(xa_decode_t *xa);
// Once per frame; nothing to do.
void SPU_async(int32_t palMode);
// Mode 1 saves the store into blob, 0 loads it, any other mode (2) fills in
// the blob's size field. Returns 1.
long SPU_freeze(uint32_t mode, SPUFreeze_t *blob);
// Whether a blob can be loaded as it is: its transfer address even and
// inside sound RAM, its transfer section absent (zeros) or well-formed.
bool SPU_freezeCheck(const SPUFreeze_t *blob);
