/* The demo's progress, kept in a one-block file on a memory card through
   the BIOS's file calls: "bu00:BIVIREO-DEMO" on card 1 (card_load_on and
   card_save_on take the card, 0 or 1).

   The file's first 128 bytes hold the record, little-endian words:
     0 magic "VDEM", 4 version (1), 8 last scene, 12 best score,
     16 longest run (frames), 20 saves, 24-123 zero,
     124 checksum: the complement of the sum of words 0-30.
   A record whose magic, version or checksum is wrong is damaged: the
   progress then starts again from the defaults (all zero). */
#ifndef VIREO_DEMO_CARD_H
#define VIREO_DEMO_CARD_H

#include <stdint.h>

#define CARD_FILE_NAME "BIVIREO-DEMO"
#define CARD_RECORD_SIZE 128
#define CARD_MAGIC 0x4d454456u /* "VDEM" */
#define CARD_VERSION 1u

struct progress {
    uint32_t last_scene;
    uint32_t best_score;
    uint32_t longest_run; /* frames */
    uint32_t saves;       /* times the progress was saved */
};

/* What card_load found. In every case but CARD_LOADED the progress holds
   the defaults. */
enum card_status {
    CARD_FAILED = -1, /* the file is there but could not be read */
    CARD_LOADED = 0,
    CARD_EMPTY = 1,   /* no file: nothing saved yet */
    CARD_DAMAGED = 2, /* a file whose record is not a valid one */
};

/* Readies the BIOS's card services; once, before the other calls. */
void card_start(void);

int card_load(struct progress *p);
int card_load_on(int card, struct progress *p);

/* Saves the progress, creating the file when there is none. 0, or -1 when
   the file cannot be created (a full card) or written. */
int card_save(const struct progress *p);
int card_save_on(int card, const struct progress *p);

void progress_defaults(struct progress *p);

/* The record's bytes for p; and the progress from a record: 0, or -1 for a
   damaged record (p then holds the defaults). */
void progress_encode(const struct progress *p, uint8_t record[CARD_RECORD_SIZE]);
int progress_decode(const uint8_t record[CARD_RECORD_SIZE], struct progress *p);

#endif
