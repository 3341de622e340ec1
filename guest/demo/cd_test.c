/* The CD library from the disc it was booted from (cd_data.cmake made its
   files): both files found and read byte for byte, names in every accepted
   spelling, the names that must not be found, a read larger than its
   buffer, raw sector reads to aligned and unaligned buffers, a controller
   that does not answer, and damaged directory records. Prints the guest
   time the large file took, and checks that sectors arrive at the
   console's pace: 150 a second at double speed, 75 at single speed. */
#include "../hw/hw.h"
#include "bios.h"
#include "cd.h"
#include "result.h"
#include "system.h"

#define SMALL_TEXT "vireo cd: a small file in the root\n"
#define PATTERN_SIZE 40000u
#define GUARD 0xa5

/* Guest cycles in a line (counter 1 counts their horizontal blanks): 3413
   video cycles of 7/11 of a cycle. A second holds 263 lines x 59.29 frames
   = 15594 lines. */
#define CYCLES_PER_LINE 2172u
#define LINES_PER_SECOND 15594u

static uint8_t big[PATTERN_SIZE + 2048] __attribute__((aligned(4)));
static uint8_t small[64] __attribute__((aligned(4)));

/* Fails check n at the first byte of buf[0..n) that is not the pattern's
   byte from offset first on (worked out step by step: a division a byte
   would take most of the run). */
static void check_pattern(uint32_t check, const uint8_t *buf, uint32_t n, uint32_t first) {
    uint32_t j = first % 251, w = j * 89 % 255;
    for (uint32_t k = 0; k < n; k++) {
        if (buf[k] != 1 + w) result_fail(check, k, buf[k]);
        w += 89;
        if (w >= 255) w -= 255;
        if (++j == 251) j = w = 0;
    }
}

static void check_guard(uint32_t check, const uint8_t *buf, uint32_t n) {
    for (uint32_t k = 0; k < n; k++)
        if (buf[k] != GUARD) result_fail(check, k, buf[k]);
}

static uint16_t lines(void) {
    return (uint16_t)RCNT_VALUE(1);
}

/* Lines that n more sectors take in a read of sectors from lba: the time of
   a read of n + 2 less that of a read of 2, which has the same commands. */
static uint32_t sector_lines(uint32_t lba, uint32_t n, uint8_t *buf) {
    uint16_t start = lines();
    if (cd_read_sectors(lba, n + 2, buf) != 0) return 0;
    const uint32_t longer = (uint16_t)(lines() - start);
    start = lines();
    if (cd_read_sectors(lba, 2, buf) != 0) return 0;
    const uint32_t shorter = (uint16_t)(lines() - start);
    return longer > shorter ? longer - shorter : 0;
}

/* Fails check n unless n sectors took within 10 % of the lines they take
   at rate sectors a second. */
static void check_rate(uint32_t check, uint32_t n, uint32_t took, uint32_t rate) {
    const uint32_t expected = n * LINES_PER_SECOND / rate;
    if (took * 10 < expected * 9 || took * 10 > expected * 11) result_fail(check, took, expected);
}

/* A directory sector with room after it, where a record that runs past the
   sector's end leaves the rest of itself: the lookup must not read it. */
static uint8_t dir[CD_SECTOR_SIZE + 256];

static void put(uint32_t at, uint8_t v) {
    if (at < sizeof dir) dir[at] = v;
}

/* Writes a directory record at dir + at. */
static void put_record(uint32_t at, uint32_t length, const char *name, uint32_t nlen, uint32_t lba,
                       uint32_t size, uint8_t flags) {
    put(at, (uint8_t)length);
    for (uint32_t i = 0; i < 4; i++) {
        put(at + 2 + i, (uint8_t)(lba >> 8 * i));
        put(at + 10 + i, (uint8_t)(size >> 8 * i));
    }
    put(at + 25, flags);
    put(at + 32, (uint8_t)nlen);
    for (uint32_t i = 0; i < nlen; i++)
        put(at + 33 + i, (uint8_t)name[i]);
}

/* Damaged and edge-case directory sectors: records for "F.BIN;1" up to at,
   then the case's record for "WANT.BIN;1" with the given length and name
   length. */
static void check_directory_records(void) {
    static const struct {
        uint32_t at, length, nlen;
        int expected;
    } cases[] = {
        {40, 0, 10, 0},     /* length 0 ends the sector: the record after it is not seen */
        {40, 20, 10, -1},   /* shorter than any record */
        {2040, 44, 10, -1}, /* runs past the sector */
        {40, 40, 10, -1},   /* its name runs past the record */
        {40, 44, 0, -1},    /* no name */
        {2004, 44, 10, 1},  /* the last record ends exactly at the sector's end */
        {0, 255, 10, 1},    /* a long record with bytes after the name */
    };
    for (uint32_t c = 0; c < sizeof cases / sizeof cases[0]; c++) {
        memset(dir, 0, sizeof dir);
        const uint32_t at = cases[c].at;
        for (uint32_t pos = 0; pos < at;) {
            const uint32_t length = at - pos < 80 ? at - pos : 40;
            put_record(pos, length, "F.BIN;1", 7, 30, 100, 0);
            pos += length;
        }
        put_record(at, cases[c].length, "WANT.BIN;1", cases[c].nlen, 77, 5000, 0);
        if (cases[c].length == 0) put_record(at + 4, 44, "WANT.BIN;1", 10, 99, 1, 0);
        struct cd_dirent e = {0, 0, 0};
        const int got = cd_dir_find(dir, "WANT.BIN", 8, &e);
        if (got != cases[c].expected)
            result_fail(100 + c, (uint32_t)got, (uint32_t)cases[c].expected);
        if (got == 1) {
            CHECK_EQ(110 + c, e.lba, 77);
            CHECK_EQ(120 + c, e.size, 5000);
        }
    }
    /* The folder's own and parent entries (names 0 and 1) match nothing. */
    memset(dir, 0, sizeof dir);
    put_record(0, 34, "\0", 1, 20, 2048, 2);
    put_record(34, 34, "\1", 1, 20, 2048, 2);
    struct cd_dirent e;
    CHECK_EQ(130, cd_dir_find(dir, "\1", 1, &e), 0);
}

int main(void) {
    RCNT_MODE(1) = 0x100; /* counter 1 counts horizontal blanks */
    CHECK_EQ(1, cd_init(), 0);

    /* The large file in a folder, by DMA, timed. */
    memset(big, GUARD, sizeof big);
    uint16_t start = lines();
    CHECK_EQ(2, cd_read_file("DATA\\PATTERN.BIN;1", big, sizeof big), PATTERN_SIZE);
    uint32_t file_lines = (uint16_t)(lines() - start);
    check_pattern(3, big, PATTERN_SIZE, 0);
    check_guard(4, big + PATTERN_SIZE, sizeof big - PATTERN_SIZE);

    uint32_t lba, size;
    CHECK_EQ(5, cd_find_file("data/pattern.bin", &lba, &size), 0);
    CHECK_EQ(6, size, PATTERN_SIZE);
    const uint32_t sectors = (PATTERN_SIZE + CD_SECTOR_SIZE - 1) / CD_SECTOR_SIZE;
    memset(big, GUARD, sizeof big);
    start = lines();
    CHECK_EQ(7, cd_read_sectors(lba, sectors, big), 0);
    uint32_t read_lines = (uint16_t)(lines() - start);
    check_pattern(8, big, PATTERN_SIZE, 0);
    bios_printf("vireo cd: %u bytes read in %u lines (%u guest cycles); its %u sectors alone in "
                "%u lines (%u guest cycles)\n",
                PATTERN_SIZE, file_lines, file_lines * CYCLES_PER_LINE, sectors, read_lines,
                read_lines * CYCLES_PER_LINE);

    /* The drive's pace, the commands' time left out. */
    const uint32_t timed = 16;
    const uint32_t fast = sector_lines(lba, timed, big);
    const uint8_t single = 0;
    CHECK_EQ(14, cd_command(CD_CMD_SETMODE, &single, 1, 0, 0) >= 0, 1);
    const uint32_t slow = sector_lines(lba, timed, big);
    const uint8_t twice = 0x80;
    CHECK_EQ(15, cd_command(CD_CMD_SETMODE, &twice, 1, 0, 0) >= 0, 1);
    bios_printf("vireo cd: %u sectors in %u lines at double speed (%u a second), in %u lines at "
                "single speed (%u a second)\n",
                timed, fast, fast ? timed * LINES_PER_SECOND / fast : 0, slow,
                slow ? timed * LINES_PER_SECOND / slow : 0);
    check_rate(16, timed, fast, 150);
    check_rate(17, timed, slow, 75);

    /* Sectors from the middle of the file to an unaligned address go
       through the data port. */
    memset(big, GUARD, sizeof big);
    CHECK_EQ(10, cd_read_sectors(lba + 2, 3, big + 1), 0);
    CHECK_EQ(11, big[0], GUARD);
    check_pattern(12, big + 1, 3 * CD_SECTOR_SIZE, 2 * CD_SECTOR_SIZE);
    CHECK_EQ(13, big[1 + 3 * CD_SECTOR_SIZE], GUARD);

    /* The small file, to an unaligned buffer, nothing written past it. */
    memset(small, GUARD, sizeof small);
    const uint32_t text_size = sizeof SMALL_TEXT - 1;
    CHECK_EQ(20, cd_read_file("small.txt", small + 1, sizeof small - 1), text_size);
    CHECK_EQ(21, memcmp(small + 1, SMALL_TEXT, text_size), 0);
    CHECK_EQ(22, small[0], GUARD);
    check_guard(23, small + 1 + text_size, sizeof small - 1 - text_size);

    /* Every accepted spelling finds the same file. */
    static const char *const spellings[] = {
        "DATA\\PATTERN.BIN",        "\\DATA\\PATTERN.BIN;1", "cdrom:\\data\\Pattern.Bin",
        "CDROM:DATA/PATTERN.BIN;1", "/data/pattern.bin",
    };
    for (uint32_t i = 0; i < sizeof spellings / sizeof spellings[0]; i++) {
        uint32_t l = 0, s = 0;
        CHECK_EQ(30 + i, cd_find_file(spellings[i], &l, &s), 0);
        CHECK_EQ(40 + i, l, lba);
    }

    /* Names that are not files on the disc. */
    static const char *const missing[] = {
        "MISSING.BIN",         /* no such file */
        "DATA\\SMALL.TXT",     /* in another folder */
        "SMALL.TXT;2",         /* another version */
        "SMALL.TX",            /* a prefix of a name */
        "SMALL.TXTX",          /* a name longer than the file's */
        "DATA",                /* a folder */
        "SMALL.TXT\\X",        /* a file taken for a folder */
        "",                    /* nothing */
        "DATA\\\\PATTERN.BIN", /* an empty folder name */
        "NOPE\\PATTERN.BIN",   /* a folder that does not exist */
    };
    for (uint32_t i = 0; i < sizeof missing / sizeof missing[0]; i++) {
        uint32_t l = 0xdead, s = 0xbeef;
        CHECK_EQ(50 + i, cd_find_file(missing[i], &l, &s), -1);
        CHECK_EQ(60 + i, l + s, 0xdead + 0xbeef);
    }
    CHECK_EQ(70, cd_read_file("MISSING.BIN", small, sizeof small), -1);

    /* A file larger than the buffer is refused before anything is
       written. */
    memset(big, GUARD, sizeof big);
    CHECK_EQ(71, cd_read_file("DATA\\PATTERN.BIN", big, PATTERN_SIZE - 1), -1);
    check_guard(72, big, sizeof big);

    /* Positions past the end of any disc. */
    CHECK_EQ(73, cd_read_sectors(100 * 60 * 75 - 150, 1, big), -1);
    CHECK_EQ(74, cd_read_sectors(lba, 0xffffffff, big), -1);

    /* A command the controller never answers times out, and the library
       works again afterwards. */
    cd_wait_limit = 20000;
    CHECK_EQ(80, cd_command(0x1d, 0, 0, 0, 0), -1);
    cd_wait_limit = CD_WAIT_LIMIT;
    memset(small, 0, sizeof small);
    CHECK_EQ(81, cd_read_file("SMALL.TXT", small, sizeof small), text_size);
    CHECK_EQ(82, memcmp(small, SMALL_TEXT, text_size), 0);

    check_directory_records();
    return 0;
}
