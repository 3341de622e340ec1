/* The demo's progress on a memory card, through the BIOS's file calls the
   way SDK-built games keep a save: open for reading, or create the file
   (one block) and open it for writing; whole 128-byte sectors. */
#include "card.h"

#include "bios.h"

#define O_READ 0x0001
#define O_WRITE 0x0002
#define O_CREATE 0x0200
/* BLOCKS puts the block count in the upper half of the open mode, so O_CREATE | BLOCKS(1) asks the
   BIOS for a one-block file. */
#define BLOCKS(n) ((uint32_t)(n) << 16)

/* Words of the record. */
enum { MAGIC, VERSION, SCENE, SCORE, RUN, SAVES, CHECKSUM = 31 };

/* Index 0 is the first card's path and index 1 the second's; card_load_on and card_save_on reject
   any other index before using this table. */
static const char *const paths[2] = {"bu00:" CARD_FILE_NAME, "bu10:" CARD_FILE_NAME};

/* Words are assembled byte by byte as little-endian, so the layout does not depend on buffer
   alignment; bytes 11 22 33 44 give 0x44332211. */
static uint32_t get32(const uint8_t *b) {
    return b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

static void put32(uint8_t *b, uint32_t v) {
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
    b[2] = (uint8_t)(v >> 16);
    b[3] = (uint8_t)(v >> 24);
}

/* Sums words 0 to 30 and complements the total; word 31 is where the result is stored, so it is
   left out of its own sum. */
static uint32_t checksum(const uint8_t *record) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < CHECKSUM; i++)
        sum += get32(record + 4 * i);
    return ~sum;
}

void progress_defaults(struct progress *p) {
    p->last_scene = 0;
    p->best_score = 0;
    p->longest_run = 0;
    p->saves = 0;
}

void progress_encode(const struct progress *p, uint8_t record[CARD_RECORD_SIZE]) {
    /* Clearing first keeps words 6 to 30 zero, and the checksum, written last, covers the finished
       fields and padding. */
    for (uint32_t i = 0; i < CARD_RECORD_SIZE; i++)
        record[i] = 0;
    put32(record + 4 * MAGIC, CARD_MAGIC);
    put32(record + 4 * VERSION, CARD_VERSION);
    put32(record + 4 * SCENE, p->last_scene);
    put32(record + 4 * SCORE, p->best_score);
    put32(record + 4 * RUN, p->longest_run);
    put32(record + 4 * SAVES, p->saves);
    put32(record + 4 * CHECKSUM, checksum(record));
}

int progress_decode(const uint8_t record[CARD_RECORD_SIZE], struct progress *p) {
    /* Defaults come before validation, so a rejected record leaves p all zero. */
    progress_defaults(p);
    if (get32(record + 4 * MAGIC) != CARD_MAGIC || get32(record + 4 * VERSION) != CARD_VERSION ||
        get32(record + 4 * CHECKSUM) != checksum(record))
        return -1;
    p->last_scene = get32(record + 4 * SCENE);
    p->best_score = get32(record + 4 * SCORE);
    p->longest_run = get32(record + 4 * RUN);
    p->saves = get32(record + 4 * SAVES);
    return 0;
}

void card_start(void) {
    bios_InitCARD(1);
    bios_StartCARD();
    bios__bu_init();
}

int card_load_on(int card, struct progress *p) {
    static uint8_t record[CARD_RECORD_SIZE] __attribute__((aligned(4)));
    progress_defaults(p);
    if (card != 0 && card != 1) return CARD_FAILED;
    const int fd = bios_open(paths[card], O_READ);
    /* A failed open for reading counts as no file saved yet, with p already at the defaults. */
    if (fd < 0) return CARD_EMPTY;
    const int n = bios_read(fd, record, CARD_RECORD_SIZE);
    bios_close(fd);
    /* A short read is reported as a failure, not as damage. */
    if (n != CARD_RECORD_SIZE) return CARD_FAILED;
    return progress_decode(record, p) ? CARD_DAMAGED : CARD_LOADED;
}

int card_save_on(int card, const struct progress *p) {
    static uint8_t record[CARD_RECORD_SIZE] __attribute__((aligned(4)));
    if (card != 0 && card != 1) return -1;
    int fd = bios_open(paths[card], O_WRITE);
    /* A failed open for writing means no file: it is created, closed and reopened, and a create
       that fails returns -1. */
    if (fd < 0) {
        /* Created and closed, then opened for writing. */
        fd = bios_open(paths[card], O_CREATE | BLOCKS(1));
        if (fd < 0) return -1;
        bios_close(fd);
        fd = bios_open(paths[card], O_WRITE);
        if (fd < 0) return -1;
    }
    progress_encode(p, record);
    const int n = bios_write(fd, record, CARD_RECORD_SIZE);
    bios_close(fd);
    /* Only a write of all 128 bytes counts as success. */
    return n == CARD_RECORD_SIZE ? 0 : -1;
}

/* card_load and card_save always use the first card, index 0. */
int card_load(struct progress *p) {
    return card_load_on(0, p);
}

int card_save(const struct progress *p) {
    return card_save_on(0, p);
}
