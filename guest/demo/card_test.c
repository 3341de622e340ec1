/* The demo's progress on the memory card. Each run loads what the last run
   saved (or finds nothing on a fresh card) and prints it; damaged records
   load as the defaults; progress saved is loaded back the same; a full card
   refuses the save; and the run ends by saving the next progress, which the
   host reads from the card file and the next run prints. */
#include "bios.h"
#include "card.h"
#include "result.h"
#include "system.h"

static uint8_t record[CARD_RECORD_SIZE] __attribute__((aligned(4)));

/* Writes a record's bytes as they are, bypassing the encoder. */
static int write_raw(const uint8_t *bytes) {
    const int fd = bios_open("bu00:" CARD_FILE_NAME, 2);
    if (fd < 0) return -1;
    const int n = bios_write(fd, bytes, CARD_RECORD_SIZE);
    bios_close(fd);
    return n;
}

static int same(const struct progress *a, const struct progress *b) {
    return a->last_scene == b->last_scene && a->best_score == b->best_score &&
           a->longest_run == b->longest_run && a->saves == b->saves;
}

static void print(const char *what, const struct progress *p) {
    bios_printf("demo card: %s scene %d, best %d, run %d, saves %d\n", what, (int)p->last_scene,
                (int)p->best_score, (int)p->longest_run, (int)p->saves);
}

static const struct progress junk = {7, 7, 7, 7}, zero = {0, 0, 0, 0};

int main(void) {
    struct progress before, p;
    card_start();

    /* What the last run left. */
    const int status = card_load(&before);
    if (status == CARD_EMPTY) {
        CHECK_EQ(1, same(&before, &zero), 1);
        bios_printf("demo card: no saved progress\n");
    } else {
        CHECK_EQ(2, status, CARD_LOADED);
        print("loaded", &before);
    }

    /* Damaged records: each one loads as the defaults. */
    static const struct progress sample = {3, 0x12345678, 0xfffffffe, 9};
    CHECK_EQ(3, card_save(&sample), 0);
    enum { BAD_MAGIC, BAD_VERSION, BAD_CHECKSUM, FLIPPED_FIELD, FLIPPED_PADDING, ZEROS, ERASED };
    for (uint32_t k = BAD_MAGIC; k <= ERASED; k++) {
        progress_encode(&sample, record);
        switch (k) {
        case BAD_MAGIC: record[0] ^= 0x20; break;
        case BAD_VERSION: record[4] = 2; break;
        case BAD_CHECKSUM: record[124] += 1; break;
        case FLIPPED_FIELD: record[13] ^= 0x01; break;
        case FLIPPED_PADDING: record[64] = 0x80; break;
        case ZEROS: memset(record, 0, sizeof record); break;
        case ERASED: memset(record, 0xff, sizeof record); break;
        }
        CHECK_EQ(10 + 2 * k, write_raw(record), CARD_RECORD_SIZE);
        p = junk;
        CHECK_EQ(11 + 2 * k, card_load(&p), CARD_DAMAGED);
        CHECK_EQ(30 + k, same(&p, &zero), 1);
    }

    /* Saved and loaded back: every byte of every field travels. */
    static const struct progress kept[] = {{0, 0, 0, 0},
                                           {1, 2, 3, 4},
                                           {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
                                           {0x80000001, 0x00ff00ff, 0x12345678, 0x9abcdef0}};
    for (uint32_t i = 0; i < sizeof kept / sizeof kept[0]; i++) {
        CHECK_EQ(40 + 3 * i, card_save(&kept[i]), 0);
        p = junk;
        CHECK_EQ(41 + 3 * i, card_load(&p), CARD_LOADED);
        CHECK_EQ(42 + 3 * i, same(&p, &kept[i]), 1);
    }

    /* Card 2 (blank in memory) filled with 15 other files: no room for the
       progress, and nothing to load. */
    static char name[] = "bu10:FILL00";
    for (uint32_t i = 0; i < 15; i++) {
        name[9] = (char)('0' + i / 10);
        name[10] = (char)('0' + i % 10);
        const int fd = bios_open(name, 0x200 | 1 << 16);
        CHECK_EQ(60, fd, 3);
        bios_close(fd);
    }
    CHECK_EQ(61, card_save_on(1, &sample), -1);
    p = junk;
    CHECK_EQ(62, card_load_on(1, &p), CARD_EMPTY);
    CHECK_EQ(63, same(&p, &zero), 1);
    CHECK_EQ(64, card_save_on(2, &sample), -1);
    CHECK_EQ(65, card_load_on(-1, &p), CARD_FAILED);

    /* The next progress, for the next run. */
    struct progress next;
    next.saves = before.saves + 1;
    next.last_scene = (before.last_scene + 1) % 4;
    next.best_score = before.best_score + 1000;
    next.longest_run = 3600 * next.saves;
    CHECK_EQ(70, card_save(&next), 0);
    CHECK_EQ(71, card_load(&p), CARD_LOADED);
    CHECK_EQ(72, same(&p, &next), 1);
    print("saved", &next);
    return 0;
}
