// Save states: the whole machine in one gzip-compressed file. The
// uncompressed content is a fixed sequence of blocks, little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

// Offsets of the blocks in the uncompressed content.
constexpr size_t STATE_HEADER = 0;         // "PSX STATE" and 23 zero bytes
constexpr size_t STATE_EXTRA = 32;         // 36864 bytes, see below
constexpr size_t STATE_RAM = 36896;        // psxM
constexpr size_t STATE_ROM = 2134048;      // psxR
constexpr size_t STATE_IO = 2658336;       // psxH: scratchpad and I/O registers
constexpr size_t STATE_REGS = 2723872;     // the CPU register file, 936 bytes
constexpr size_t STATE_GPU = 2724808;      // version 1, GPU_GP1, 1024 zeros, VRAM
constexpr size_t STATE_SPU_SIZE = 3774416; // 557616
constexpr size_t STATE_SPU = 3774420;      // the sound unit's blob
constexpr size_t STATE_SIO = 4332036;      // serial port
constexpr size_t STATE_CDR = 4336432;      // CD-ROM controller
constexpr size_t STATE_HW = 4375792;       // 4096 zeros
constexpr size_t STATE_RCNT = 4379888;     // root counters
constexpr size_t STATE_MDEC = 4383968;     // MDEC
constexpr size_t STATE_SIZE = 4388592;

// The block after the header carries what the machine needs beyond the
// other blocks, and is zero in files that carry nothing: the marker word
// "VRXS", a version (1), the number of bytes used after these 12, then
// sections of a 4-byte tag, a 4-byte length and the data:
//   "TIME" (24 bytes): cycles since the last vertical blank, cycles to the
//          next horizontal-blank tick, the frame count, the three counter
//          targets;
//   "GPUE" (GPU_ENV_SIZE bytes): the GPU's environment (gpu/gpu_state.h);
//   "GPUF" (GPU_FLIPS_SIZE bytes): the GPU's texture flip bits (gpu/gpu_state.h);
//          files made before it was added load with both flips clear;
//   "GPUC" (GPU_CLUT_SIZE bytes): the GPU's colour table cache
//          (gpu/gpu_state.h); files made before it was added load with the
//          cache empty;
//   "BIOS": the high-level BIOS's block (psxBiosStateSave), in states made
//          under it.
// Sections with other tags are skipped when loading, so data added later
// goes into sections of its own: older versions load such files without it.
constexpr size_t STATE_EXTRA_SIZE = 36864;
constexpr uint32_t STATE_EXTRA_MARKER = 0x53585256; // "VRXS"
constexpr uint32_t STATE_EXTRA_VERSION = 1;

// Writes the machine to path: the content goes to path + ".tmp", which
// replaces path only once it is complete and on the disk. 0, or -1 with the
// reason shown, path untouched and no temporary file left.
int SaveState(const char *path);
// Reads and checks the whole file, then restores the machine from it. 0, or
// -1 with the reason shown and the machine exactly as it was.
int LoadState(const char *path);
// 1 when the state in path was made under the high-level BIOS, 0 when with
// a BIOS image or none, -1 when path holds no readable state.
int StateUsesHleBios(const char *path);
// Reads and checks the whole file as LoadState does, without applying it
// and whatever machine runs: 1 when it was made under the high-level BIOS,
// 0 when not, -1 with the reason shown when LoadState would refuse it on
// any machine.
int StateCheck(const char *path);
