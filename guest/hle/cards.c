/* Memory cards through the BIOS, the way SDK code saves a game: sectors by
   _card_read/_card_write, and files on "bu00:"/"bu10:" created, written,
   read back, sought, listed with wildcards and deleted, until card 1 is full
   and a 16th block cannot be had. Runs on blank cards; with --card1 FILE
   the card file it leaves behind is checked byte by byte afterwards (see
   tests/hle/card_file.cmake for the layout expected). */
#include "bios.h"
#include "result.h"
#include "system.h"

#define O_CREATE 0x200
#define BLOCKS(n) ((n) << 16)
#define BLOCK 8192

static uint8_t data[3 * BLOCK] __attribute__((aligned(4)));
static uint8_t back[3 * BLOCK] __attribute__((aligned(4)));
static struct bios_dirent entry;

/* The byte at offset i of the file with seed s; the host check uses the
   same formula. */
static uint8_t file_byte(uint32_t s, uint32_t i) {
    return (uint8_t)(i * 13 + s + (i >> 7));
}

static void fill(uint8_t *p, uint32_t n, uint32_t seed) {
    for (uint32_t i = 0; i < n; i++)
        p[i] = file_byte(seed, i);
}

static int same_string(const char *a, const char *b) {
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

/* Lists the files that match pattern; checks their names against the
   expected ones (sizes too, where given) and returns how many there were. */
static uint32_t list(uint32_t check, const char *pattern, const char *const *names,
                     const int32_t *sizes, uint32_t expected) {
    uint32_t n = 0;
    for (struct bios_dirent *e = bios_firstfile(pattern, &entry); e; e = bios_nextfile(&entry)) {
        CHECK_EQ(check, e, &entry);
        if (n < expected) {
            CHECK_EQ(check + 1, same_string(entry.name, names[n]), 1);
            if (sizes) CHECK_EQ(check + 2, entry.size, sizes[n]);
        }
        if (++n > 16) break;
    }
    CHECK_EQ(check + 3, n, expected);
    return n;
}

int main(void) {
    /* Sectors. */
    fill(data, 128, 7);
    CHECK_EQ(1, bios__card_info(0), 1);
    CHECK_EQ(2, bios__card_write(0, 1000, data), 1);
    CHECK_EQ(3, bios__card_read(0, 1000, back), 1);
    CHECK_EQ(4, memcmp(back, data, 128), 0);
    CHECK_EQ(5, bios__card_write(0, 1024, data), 0);
    CHECK_EQ(6, bios__card_read(0x10, 1024, back), 0);

    /* A one-block file: written, read back, sought. */
    fill(data, BLOCK, 1);
    CHECK_EQ(10, bios_open("bu00:VIREO-ONE", BLOCKS(1) | O_CREATE), 2);
    CHECK_EQ(11, bios_write(2, data, 5000), 5000);
    CHECK_EQ(12, bios_write(2, data + 5000, BLOCK - 5000), BLOCK - 5000);
    CHECK_EQ(13, bios_write(2, data, 16), 0); /* at the end of the file */
    CHECK_EQ(14, bios_lseek(2, 0, 0), 0);
    CHECK_EQ(15, bios_read(2, back, BLOCK), BLOCK);
    CHECK_EQ(16, memcmp(back, data, BLOCK), 0);
    CHECK_EQ(17, bios_lseek(2, -8, 1), BLOCK - 8);
    CHECK_EQ(18, bios_lseek(2, -100, 2), BLOCK - 100);
    CHECK_EQ(19, bios_read(2, back, 1000), 100);
    CHECK_EQ(20, memcmp(back, data + BLOCK - 100, 100), 0);
    CHECK_EQ(21, bios_lseek(2, 0, 7), -1);
    CHECK_EQ(22, bios_close(2), 2);
    CHECK_EQ(23, bios_read(2, back, 16), -1);
    CHECK_EQ(24, bios_open("bu00:VIREO-ONE", 0), 2);
    CHECK_EQ(25, bios_b_read(2, back, 4), 4);
    CHECK_EQ(26, memcmp(back, data, 4), 0);
    CHECK_EQ(27, bios_b_close(2), 2);

    /* A three-block file, through the B0 calls. */
    fill(data, 3 * BLOCK, 2);
    CHECK_EQ(30, bios_b_open("bu00:VIREO-BIG", BLOCKS(3) | O_CREATE), 2);
    CHECK_EQ(31, bios_b_write(2, data, 3 * BLOCK), 3 * BLOCK);
    CHECK_EQ(32, bios_b_lseek(2, BLOCK - 10, 0), BLOCK - 10);
    CHECK_EQ(33, bios_b_read(2, back, BLOCK + 20), BLOCK + 20);
    CHECK_EQ(34, memcmp(back, data + BLOCK - 10, BLOCK + 20), 0);
    CHECK_EQ(35, bios_b_lseek(2, 0, 2), 3 * BLOCK);
    CHECK_EQ(36, bios_b_close(2), 2);

    /* Card 2 is the other descriptor. */
    fill(data, 256, 3);
    CHECK_EQ(40, bios_open("bu10:VIREO-TWO", O_CREATE), 3);
    CHECK_EQ(41, bios_write(3, data, 256), 256);
    CHECK_EQ(42, bios_close(3), 3);

    /* Names of more than 20 characters are refused; 20 are fine. */
    CHECK_EQ(45, bios_open("bu00:ABCDEFGHIJKLMNOPQRSTU", O_CREATE), -1);
    CHECK_EQ(46, bios_open("bu00:MISSING", 0), -1);

    /* Fill card 1: eleven more blocks, each with 128 bytes of its own. */
    static char name[] = "bu00:FILL00";
    for (uint32_t i = 0; i < 11; i++) {
        name[9] = (char)('0' + i / 10);
        name[10] = (char)('0' + i % 10);
        fill(data, 128, 0x40 + i);
        CHECK_EQ(50, bios_open(name, O_CREATE), 2);
        CHECK_EQ(51, bios_write(2, data, 128), 128);
        CHECK_EQ(52, bios_close(2), 2);
    }
    CHECK_EQ(53, bios_open("bu00:SIXTEENTH", O_CREATE), -1);

    /* Listings. */
    static const char *const all[] = {"VIREO-ONE", "VIREO-BIG", "FILL00", "FILL01", "FILL02",
                                      "FILL03",    "FILL04",    "FILL05", "FILL06", "FILL07",
                                      "FILL08",    "FILL09",    "FILL10"};
    static const int32_t sizes[] = {BLOCK, 3 * BLOCK, BLOCK, BLOCK, BLOCK, BLOCK, BLOCK,
                                    BLOCK, BLOCK,     BLOCK, BLOCK, BLOCK, BLOCK};
    list(60, "bu00:*", all, sizes, 13);
    list(70, "bu00:FILL0?", all + 2, 0, 10);
    list(80, "bu00:VIREO-???", all, 0, 2);
    list(90, "bu00:NOTHING*", all, 0, 0);
    static const char *const two[] = {"VIREO-TWO"};
    list(100, "bu10:*", two, 0, 1);

    /* Deleting frees a block for the 16th file. */
    CHECK_EQ(110, bios_delete("bu00:FILL10"), 1);
    CHECK_EQ(111, bios_delete("bu00:FILL10"), 0);
    CHECK_EQ(112, bios_open("bu00:SIXTEENTH", O_CREATE), 2);
    CHECK_EQ(113, bios_close(2), 2);
    CHECK_EQ(114, bios_delete("bu00:FILL05"), 1);
    CHECK_EQ(115, bios_open("bu00:FILL05", 0), -1);
    static const char *const left[] = {"FILL00", "FILL01", "FILL02", "FILL03", "FILL04",
                                       "FILL06", "FILL07", "FILL08", "FILL09"};
    list(120, "bu00:FILL*", left, 0, 9);

    /* The console is descriptor 1. */
    CHECK_EQ(130, bios_write(1, "cards: console\n", 15), 15);
    return 0;
}
