// Disc identification and booting without a BIOS: the ISO 9660 file system
// of the disc read straight through the disc image reader, the boot name
// from SYSTEM.CNF, the region, and executables loaded into guest RAM.
#pragma once
#include <cstdint>

#include "core/psxexe.h"

// The disc's volume label (11 characters) and its id (never filled, so
// empty).
extern char CdromLabel[12];
extern char CdromId[10];

// Disc time (binary minute, second, frame) of the sector whose number is
// the 32-bit little-endian value at lba.
void mmssdd(const uint8_t *lba, uint8_t *time);

// Finds filename ("NAME;1", or "DIR\NAME;1" through directories; a name
// matches a record whose name starts with it, without regard to case) in
// the 4096-byte directory mdir. 0 with the file's start in time; -1 when it
// is not there or a read fails. A walk that leaves mdir, or meets a record
// that would run past its end, finds nothing.
int GetCdromFile(const uint8_t *mdir, uint8_t *time, const char *filename);

// Reads the volume label and, with Config.autoRegion, sets Config.palMode
// from the boot name SYSTEM.CNF gives. 0, or -1 when the disc cannot be
// read.
int CheckCdrom();

// Boots the disc's executable (named in SYSTEM.CNF, else PSX.EXE): its text
// into RAM, pc, gp and sp from its header. With a BIOS image running it
// only returns to the caller (pc = ra). 0, or -1 when there is no
// executable or a read fails.
int LoadCdrom();

// Loads the executable "cdrom:\PATH" into RAM and fills header; registers
// are left alone. 0, or -1.
int LoadCdromFile(const char *filename, EXE_HEADER *header);
