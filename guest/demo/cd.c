/* Files by name through the CD-ROM controller and DMA channel 3 (cd.h). */
#include "cd.h"

#include "../hw/hw.h"
#include "system.h"

#define CD_PORT(n) (*(volatile uint8_t *)(0x1f801800 + (n)))

/* Response types in the interrupt flags. */
#define INT_DATA 1
#define INT_COMPLETE 2
#define INT_ACK 3

#define MODE_DOUBLE 0x80

#define DPCR_CDROM 0x8000 /* DMA channel 3 enabled */

/* Positions are minute:second:frame in BCD, so a disc ends before minute
   100; sector 0 is at 00:02:00. */
#define LEAD_IN 150
#define DISC_END (100u * 60 * 75 - LEAD_IN)

/* Directories longer than this are taken as damaged rather than walked for
   minutes; path depth is bounded the same way. */
#define DIR_MAX_SECTORS 64
#define PATH_MAX_DEPTH 8
#define NAME_MAX 64

uint32_t cd_wait_limit = CD_WAIT_LIMIT;

/* The last two directory sectors read, so that looking up several files of
   one folder reads the root and the folder once. NO_SECTOR marks a free or
   half-written slot. */
#define NO_SECTOR 0xffffffffu
static uint8_t cache[2][CD_SECTOR_SIZE] __attribute__((aligned(4)));
static uint32_t cache_lba[2] = {NO_SECTOR, NO_SECTOR};
static uint32_t cache_next;
static uint8_t response[16];
static uint32_t response_length;
static uint32_t root_lba, root_size; /* 0 until the volume descriptor is read */

/* Waits for a response and returns its type, 0 when none comes within the
   limit. Its bytes go to response; it stays unacknowledged. */
static uint32_t wait_response(void) {
    CD_PORT(0) = 1;
    uint32_t type = 0;
    for (uint32_t n = cd_wait_limit; n && !(type = CD_PORT(3) & 7); n--)
        ;
    response_length = 0;
    while ((CD_PORT(0) & 0x20) && response_length < sizeof response)
        response[response_length++] = CD_PORT(1);
    return type;
}

static void acknowledge(void) {
    CD_PORT(0) = 1;
    CD_PORT(3) = 7;
}

/* Acknowledges whatever is still pending from earlier work (a sector the
   drive delivered after the last one wanted, say). */
static void drain(void) {
    for (uint32_t i = 0; i < 4; i++) {
        CD_PORT(0) = 1;
        if (!(CD_PORT(3) & 7)) return;
        while (CD_PORT(0) & 0x20)
            (void)CD_PORT(1);
        acknowledge();
    }
}

/* Waits for a response other than a data one, which is acknowledged and
   skipped (a read in progress delivers sectors until the drive stops). */
static uint32_t wait_not_data(void) {
    uint32_t type;
    for (uint32_t skipped = 0; (type = wait_response()) == INT_DATA && skipped < 8; skipped++)
        acknowledge();
    if (type) acknowledge();
    return type;
}

int cd_command(uint8_t cmd, const uint8_t *params, uint32_t n, uint8_t *out, uint32_t size) {
    drain();
    CD_PORT(0) = 0;
    for (uint32_t i = 0; i < n; i++)
        CD_PORT(2) = params[i];
    CD_PORT(1) = cmd;
    if (wait_not_data() != INT_ACK) return -1;
    uint32_t count = response_length < size ? response_length : size;
    for (uint32_t i = 0; i < count; i++)
        out[i] = response[i];
    return (int)count;
}

/* The second response of a two-stage command. */
static int complete(void) {
    return wait_not_data() == INT_COMPLETE ? 0 : -1;
}

int cd_init(void) {
    DPCR |= DPCR_CDROM;
    root_lba = root_size = 0;
    cache_lba[0] = cache_lba[1] = NO_SECTOR;
    if (cd_command(CD_CMD_INIT, 0, 0, 0, 0) < 0 || complete() < 0) return -1;
    const uint8_t mode = MODE_DOUBLE;
    return cd_command(CD_CMD_SETMODE, &mode, 1, 0, 0) < 0 ? -1 : 0;
}

static uint8_t bcd(uint32_t v) {
    return (uint8_t)((v / 10) << 4 | v % 10);
}

static uint32_t le32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Copies the armed sector's first bytes to dst: a whole sector to a
   word-aligned address by DMA, anything else through the data port. */
static int copy_sector(uint8_t *dst, uint32_t bytes) {
    if (bytes == CD_SECTOR_SIZE && !((uint32_t)dst & 3)) {
        DMA_MADR(3) = (uint32_t)dst;
        DMA_BCR(3) = 0x00010000 | CD_SECTOR_SIZE / 4; /* one block of 512 words */
        DMA_CHCR(3) = 0x11000000;                     /* to RAM, start now */
        for (uint32_t n = cd_wait_limit; n && (DMA_CHCR(3) & DMA_BUSY); n--)
            ;
        return DMA_CHCR(3) & DMA_BUSY ? -1 : 0;
    }
    for (uint32_t i = 0; i < bytes; i++)
        dst[i] = CD_PORT(2);
    return 0;
}

/* Reads count sectors from lba; the last one contributes only its first
   tail bytes (1 to 2048). */
static int read_run(uint32_t lba, uint32_t count, uint8_t *dst, uint32_t tail) {
    if (!count) return 0;
    if (lba >= DISC_END || count > DISC_END - lba) return -1;
    const uint32_t t = lba + LEAD_IN;
    const uint8_t loc[3] = {bcd(t / 4500), bcd(t / 75 % 60), bcd(t % 75)};
    if (cd_command(CD_CMD_SETLOC, loc, 3, 0, 0) < 0) return -1;
    int result = cd_command(CD_CMD_READN, 0, 0, 0, 0) < 0 ? -1 : 0;
    for (uint32_t i = 0; i < count && result == 0; i++) {
        const uint32_t type = wait_response();
        if (type != INT_DATA) {
            if (type) acknowledge();
            result = -1;
            break;
        }
        CD_PORT(0) = 0;
        CD_PORT(3) = 0x80; /* the sector to the data port and DMA */
        result = copy_sector(dst + i * CD_SECTOR_SIZE, i + 1 < count ? CD_SECTOR_SIZE : tail);
        acknowledge();
    }
    if (cd_command(CD_CMD_PAUSE, 0, 0, 0, 0) < 0 || complete() < 0) result = -1;
    return result;
}

int cd_read_sectors(uint32_t lba, uint32_t count, void *dst) {
    return read_run(lba, count, dst, CD_SECTOR_SIZE);
}

static char upper(char c) {
    return c >= 'a' && c <= 'z' ? (char)(c - 32) : c;
}

/* Splits a name at its ';' into the base (without a trailing '.', which
   ISO 9660 writes for names with no extension) and the version. */
static void split_name(const char *name, uint32_t len, uint32_t *base, uint32_t *version) {
    uint32_t b = 0;
    while (b < len && name[b] != ';')
        b++;
    *version = b;
    if (b && name[b - 1] == '.') b--;
    *base = b;
}

static int name_matches(const uint8_t *rec, uint32_t rlen, const char *name, uint32_t len) {
    const char *r = (const char *)rec;
    uint32_t rb, rv, qb, qv;
    split_name(r, rlen, &rb, &rv);
    split_name(name, len, &qb, &qv);
    if (rb != qb) return 0;
    for (uint32_t i = 0; i < rb; i++)
        if (upper(r[i]) != upper(name[i])) return 0;
    /* A version given on both sides must agree. */
    if (rv < rlen && qv < len) {
        if (rlen - rv != len - qv) return 0;
        for (uint32_t i = 1; rv + i < rlen; i++)
            if (r[rv + i] != name[qv + i]) return 0;
    }
    return 1;
}

int cd_dir_find(const uint8_t *s, const char *name, uint32_t len, struct cd_dirent *entry) {
    for (uint32_t at = 0; at < CD_SECTOR_SIZE;) {
        const uint32_t length = s[at];
        if (length == 0) return 0; /* the rest of the sector is padding */
        if (length < 34 || length > CD_SECTOR_SIZE - at) return -1;
        const uint8_t *r = s + at;
        const uint32_t nlen = r[32];
        if (nlen == 0 || 33 + nlen > length) return -1;
        /* The entries for the folder itself and its parent are named by the
           bytes 0 and 1. */
        const int special = nlen == 1 && r[33] <= 1;
        if (!special && name_matches(r + 33, nlen, name, len)) {
            entry->lba = le32(r + 2);
            entry->size = le32(r + 10);
            entry->is_dir = (r[25] & 0x02) != 0;
            return 1;
        }
        at += length;
    }
    return 0;
}

/* The sector at lba from the cache or the disc; 0 when it cannot be read. */
static const uint8_t *cached_sector(uint32_t lba) {
    for (uint32_t i = 0; i < 2; i++)
        if (cache_lba[i] == lba) return cache[i];
    const uint32_t slot = cache_next;
    cache_next ^= 1;
    cache_lba[slot] = NO_SECTOR;
    if (cd_read_sectors(lba, 1, cache[slot]) < 0) return 0;
    cache_lba[slot] = lba;
    return cache[slot];
}

/* The root directory's extent, from the primary volume descriptor. */
static int find_root(void) {
    if (root_lba) return 0;
    const uint8_t *sector = cached_sector(16);
    if (!sector || sector[0] != 1 || memcmp(sector + 1, "CD001", 5) != 0) return -1;
    const uint8_t *root = sector + 156;
    if (root[0] < 34) return -1;
    root_lba = le32(root + 2);
    root_size = le32(root + 10);
    return root_lba ? 0 : -1;
}

static int is_separator(char c) {
    return c == '\\' || c == '/';
}

/* Looks for one name in the directory at lba of size bytes. */
static int dir_lookup(uint32_t lba, uint32_t size, const char *name, uint32_t len,
                      struct cd_dirent *entry) {
    const uint32_t sectors = (size + CD_SECTOR_SIZE - 1) / CD_SECTOR_SIZE;
    if (sectors > DIR_MAX_SECTORS) return -1;
    for (uint32_t i = 0; i < sectors; i++) {
        const uint8_t *sector = cached_sector(lba + i);
        if (!sector) return -1;
        const int found = cd_dir_find(sector, name, len, entry);
        if (found) return found > 0 ? 0 : -1;
    }
    return -1;
}

int cd_find_file(const char *path, uint32_t *lba, uint32_t *size) {
    const char *p = path;
    static const char prefix[] = "CDROM:";
    uint32_t k = 0;
    while (k < sizeof prefix - 1 && upper(p[k]) == prefix[k])
        k++;
    if (k == sizeof prefix - 1) p += k;
    if (is_separator(*p)) p++;
    if (find_root() < 0) return -1;

    struct cd_dirent dir = {root_lba, root_size, 1};
    for (uint32_t depth = 0; depth < PATH_MAX_DEPTH; depth++) {
        uint32_t len = 0;
        while (p[len] && !is_separator(p[len]))
            len++;
        if (len == 0 || len > NAME_MAX) return -1;
        struct cd_dirent entry;
        if (dir_lookup(dir.lba, dir.size, p, len, &entry) < 0) return -1;
        p += len;
        if (!*p) {
            if (entry.is_dir) return -1;
            *lba = entry.lba;
            *size = entry.size;
            return 0;
        }
        if (!entry.is_dir) return -1;
        dir = entry;
        p++;
    }
    return -1;
}

int cd_read_file(const char *path, void *dst, uint32_t max) {
    uint32_t lba, size;
    if (cd_find_file(path, &lba, &size) < 0) return -1;
    if (size > max || size > 0x7fffffff) return -1;
    if (size == 0) return 0;
    const uint32_t count = (size + CD_SECTOR_SIZE - 1) / CD_SECTOR_SIZE;
    if (read_run(lba, count, dst, size - (count - 1) * CD_SECTOR_SIZE) < 0) return -1;
    return (int)size;
}
