// The sound unit as a store: its register file and 512 KiB of sound RAM,
// filled and read back through the data port and DMA channel 4. Nothing is
// played.
#pragma once
#include <cstdint>

constexpr uint32_t SPU_RAM_SIZE = 0x80000;
constexpr uint32_t SPU_REG_TRANSFER_ADDRESS = 0x1f801da6; // sound-RAM address / 8
constexpr uint32_t SPU_REG_DATA = 0x1f801da8;             // data port

extern uint16_t spureg[256]; // the registers at 0x1f801c00-0x1f801dff
extern uint8_t *spumem;      // sound RAM, allocated by SPU_init
extern int32_t spu_sbaddr;   // transfer address in bytes (0 ... 0x7fffe, even)

// The sound unit's block of a state file, stored verbatim. Byte layout,
// little-endian: transfer address at 0, 8 reserved bytes, the blob size at
// 12 (filled in by the size query only), the registers at 16, sound RAM at
// 528, then 32800 reserved bytes.
constexpr uint32_t SPU_FREEZE_SIZE = 557616;
constexpr uint32_t SPU_FREEZE_TRANSFER_ADDRESS = 0;
constexpr uint32_t SPU_FREEZE_SIZE_FIELD = 12;
constexpr uint32_t SPU_FREEZE_REGISTERS = 16;
constexpr uint32_t SPU_FREEZE_SOUND_RAM = 528;
constexpr uint32_t SPU_FREEZE_RESERVED = SPU_FREEZE_SOUND_RAM + SPU_RAM_SIZE;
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

void SPU_writeRegister(uint32_t a, uint16_t v);
uint16_t SPU_readRegister(uint32_t a);
// Copy count halfwords between guest memory and sound RAM at the transfer
// address, which advances and wraps at the end of sound RAM.
void SPU_writeDMAMem(const uint16_t *src, int32_t count);
void SPU_readDMAMem(uint16_t *dst, int32_t count);
// Decoded XA audio from the CD-ROM controller; not played.
void SPU_playADPCMchannel(xa_decode_t *xa);
// Once per frame; nothing to do.
void SPU_async(int32_t palMode);
// Mode 1 saves the store into blob, 0 loads it, any other mode (2) fills in
// the blob's size field. Returns 1.
long SPU_freeze(uint32_t mode, SPUFreeze_t *blob);
// Whether a blob can be loaded as it is: its transfer address even and
// inside sound RAM.
bool SPU_freezeCheck(const SPUFreeze_t *blob);
