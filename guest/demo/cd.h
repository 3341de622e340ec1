/* Disc access the way a game's own CD library does it: files found by name
   in the disc's ISO 9660 directory and read through the CD-ROM controller's
   commands at double speed, sector data copied by DMA channel 3. No BIOS
   file calls. Every call polls the controller (interrupts may be on or off,
   the CD-ROM interrupt need not be enabled) and gives up after
   cd_wait_limit polls without an answer, so a missing or silent drive
   returns -1 instead of hanging. */
#ifndef VIREO_DEMO_CD_H
#define VIREO_DEMO_CD_H

#include <stdint.h>

#define CD_SECTOR_SIZE 2048

/* Controller commands used here and useful to callers. */
#define CD_CMD_GETSTAT 0x01
#define CD_CMD_SETLOC 0x02
#define CD_CMD_READN 0x06
#define CD_CMD_PAUSE 0x09
#define CD_CMD_INIT 0x0a
#define CD_CMD_SETMODE 0x0e

/* Polls of the controller a wait makes before it gives up: at least a few
   seconds of guest time on any back-end. Callers may lower it. */
#define CD_WAIT_LIMIT 4000000u
extern uint32_t cd_wait_limit;

/* Resets the controller and sets double speed with 2048-byte data sectors;
   enables DMA channel 3. 0, or -1 when the controller does not answer. */
int cd_init(void);

/* Sends a command with n parameter bytes and waits for its first response
   (data responses of a read still running are acknowledged and skipped).
   Copies up to size response bytes to response (which may be 0) and
   returns their count; -1 on an error response or when none comes. */
int cd_command(uint8_t cmd, const uint8_t *params, uint32_t n, uint8_t *response, uint32_t size);

/* Reads count sectors from lba (0 = the disc's first data sector, time
   00:02:00) into dst, which must hold count * 2048 bytes. A word-aligned dst
   is filled by DMA, any other through the data port. The drive is paused
   afterwards. 0, or -1 on an error, a timeout or a position past the end of
   a disc. */
int cd_read_sectors(uint32_t lba, uint32_t count, void *dst);

/* Finds a file by path: "NAME.EXT", "DIR\NAME.EXT;1", with '\' or '/',
   an optional "cdrom:" and leading separator; names match without regard to
   case, with or without the ";1" version. 0 with the file's first sector and
   size, or -1 when there is no such file or the directory is damaged. */
int cd_find_file(const char *path, uint32_t *lba, uint32_t *size);

/* Reads a whole file into dst. Returns its size, or -1 when it cannot be
   found or read, or is larger than max (then dst is not touched). Nothing is
   written past the file's size. */
int cd_read_file(const char *path, void *dst, uint32_t max);

/* A directory entry, as cd_dir_find reports it. */
struct cd_dirent {
    uint32_t lba, size;
    uint32_t is_dir;
};

/* Looks for the name (len bytes, no separators) in one 2048-byte sector of a
   directory. 1 when found (entry filled), 0 when not (a record of length 0
   ends the sector), -1 when a record is damaged: shorter than a record can
   be, running past the sector, or with a name longer than its record. */
int cd_dir_find(const uint8_t *sector, const char *name, uint32_t len, struct cd_dirent *entry);

#endif
