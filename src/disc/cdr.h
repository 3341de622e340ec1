// The disc image reader: the emulated drive's medium. It opens the image
// named by packfile and hands out one raw 2352-byte sector at a time by its
// disc time. Plain raw images, sector-compressed images with a side table
// (".z", ".znx" + ".table") and CISO images (".cbn", ".cso") are read.
#pragma once
#include <cstdint>

// What CDR_getStatus reports: a disc type word (0xff: no disc) and a status
// word (0x10: lid open). Only the status is written, always 0.
struct CdrStat {
    uint32_t Type;
    uint32_t Status;
};

// Path of the disc image to open; set by the game browser's caller.
extern char *packfile;

long CDR_init();
long CDR_shutdown();
// Opens packfile: 0, or -1 with the reason on screen or in the debug log. A
// null or empty packfile opens an empty drive.
long CDR_open();
long CDR_close(); // 0; does nothing when no image is open

long CDR_getTN(uint8_t *buf);                // first and last track: 1, 1
long CDR_getTD(uint8_t track, uint8_t *buf); // frame, second, minute: 0, 2, 0

// Makes the sector at time[0] minute, time[1] second, time[2] frame (binary)
// current. A sector the image cannot give (before 00:02:00, past its end,
// damaged) reads as zeros and the debug log says why. Always returns 0.
long CDR_readTrack(const uint8_t *time);

// The current sector from its header on (byte 12 of the raw sector). Always
// valid: zeros until something has been read.
uint8_t *CDR_getBuffer();

long CDR_play(const uint8_t *time);
long CDR_stop();
long CDR_getStatus(CdrStat *stat);
