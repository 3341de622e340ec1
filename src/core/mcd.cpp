// Memory-card images and their files. A file holds the 128 KiB image, behind
// a 64-byte or 3904-byte header when its size says so. Sector writes go to
// the file at once and reach the disk before they count as done; a file is
// never truncated or rewritten whole.
#include "core/mcd.h"

#include "shell/gp2x.h"

#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

uint8_t Mcd1Data[MCD_SIZE];
uint8_t Mcd2Data[MCD_SIZE];

namespace {

// File sizes that mean a header before the image.
constexpr off_t SIZE_HEADER64 = MCD_SIZE + 64;
constexpr off_t SIZE_HEADER3904 = MCD_SIZE + 3904;

// Per card, the sectors whose write has not reached the file yet, and that
// file.
struct PendingWrites {
    std::bitset<MCD_SECTORS> sectors;
    std::string path;
};
PendingWrites pending[2];

long headerSize(FILE *f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return 0;
    if (st.st_size == SIZE_HEADER64) return 64;
    if (st.st_size == SIZE_HEADER3904) return 3904;
    return 0;
}

int cardIndex(const uint8_t *data) {
    if (data == Mcd1Data) return 0;
    if (data == Mcd2Data) return 1;
    return -1;
}

// Makes a blank card file at path: 128 KiB of zeros. Fails rather than
// touch a file that is already there.
bool createCardFile(const char *path) {
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return false;
    const uint8_t zero = 0;
    bool ok = pwrite(fd, &zero, 1, MCD_SIZE - 1) == 1 && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// Reads the image from an open card file into out, zero past a short file's
// end. False on a read error.
bool readCardFile(FILE *f, uint8_t *out) {
    if (std::fseek(f, headerSize(f), SEEK_SET) != 0) return false;
    size_t n = std::fread(out, 1, MCD_SIZE, f);
    if (std::ferror(f)) return false;
    std::memset(out + n, 0, MCD_SIZE - n);
    return true;
}

bool writeAt(FILE *f, long pos, const uint8_t *src, size_t length) {
    return std::fseek(f, pos, SEEK_SET) == 0 && std::fwrite(src, 1, length, f) == length;
}

// Flushes f's buffers and the file itself to the disk. A file that cannot be
// synced at all (EINVAL: not a file the system syncs) has gone as far as it
// can.
bool flushToDisk(FILE *f) {
    if (std::fflush(f) != 0) return false;
    return fsync(fileno(f)) == 0 || errno == EINVAL;
}

} // namespace

void LoadMcds(char *path1, char *path2) {
    LoadMcd(1, path1);
    LoadMcd(2, path2);
}

// A freshly read image replaces the card, except for the sectors still
// waiting to reach that same file: the card keeps those for the next write.
static void takeImage(int mcd, const char *path, const uint8_t *image) {
    uint8_t *card = mcd == 1 ? Mcd1Data : Mcd2Data;
    PendingWrites &p = pending[mcd - 1];
    if (p.path != path) p.sectors.reset();
    for (uint32_t s = 0; s < MCD_SECTORS; s++)
        if (!p.sectors[s])
            std::memcpy(card + s * MCD_SECTOR_SIZE, image + s * MCD_SECTOR_SIZE, MCD_SECTOR_SIZE);
}

void LoadMcd(int mcd, char *path) {
    if (mcd != 1 && mcd != 2) return;
    uint8_t *card = mcd == 1 ? Mcd1Data : Mcd2Data;
    if (path[0] == '\0') std::snprintf(path, 256, "/mnt/sd/mcd00%d.mcr", mcd);
    // Writes that failed before get another try first.
    if (pending[mcd - 1].sectors.any() && pending[mcd - 1].path == path) SaveMcd(path, card, 0, 0);

    // The file is read aside, so that one that fails half-way leaves the
    // card as it was. One buffer serves both cards (loads happen on the
    // main thread only) and, unlike an allocation, cannot fail.
    static uint8_t image[MCD_SIZE];
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        // Only a missing file is created; one that exists but cannot be
        // read is left alone.
        if (errno == ENOENT && createCardFile(path)) {
            std::memset(image, 0, MCD_SIZE); // a new card is unformatted
            takeImage(mcd, path, image);
            return;
        }
        SysPrintf("Failed loading MemCard %s\n", path);
        return;
    }
    const bool ok = readCardFile(f, image);
    std::fclose(f);
    if (!ok) {
        SysPrintf("Failed loading MemCard %s\n", path);
        return;
    }
    takeImage(mcd, path, image);
}

int SaveMcd(const char *path, const uint8_t *data, uint32_t offset, uint32_t length) {
    // A card with no file lives in memory only.
    if (!path || !path[0]) return 0;
    // Only the image's own bytes are written.
    if (offset > MCD_SIZE) offset = MCD_SIZE;
    if (length > MCD_SIZE - offset) length = MCD_SIZE - offset;
    const int card = cardIndex(data);
    // Sectors an earlier write could not save to this file.
    const bool retry = card >= 0 && pending[card].path == path && pending[card].sectors.any();

    bool ok = false;
    if (FILE *f = std::fopen(path, "r+b")) {
        const long header = headerSize(f);
        ok = writeAt(f, header + offset, data + offset, length);
        if (retry)
            for (uint32_t s = 0; ok && s < MCD_SECTORS; s++)
                if (pending[card].sectors[s])
                    ok = writeAt(f, header + s * MCD_SECTOR_SIZE, data + s * MCD_SECTOR_SIZE,
                                 MCD_SECTOR_SIZE);
        ok = flushToDisk(f) && ok;
        ok = std::fclose(f) == 0 && ok;
        sync();
    }
    if (!ok) {
        if (card >= 0) {
            PendingWrites &p = pending[card];
            if (p.path != path) {
                p.sectors.reset();
                p.path = path;
            }
            if (length > 0)
                for (uint32_t s = offset / MCD_SECTOR_SIZE;
                     s <= (offset + length - 1) / MCD_SECTOR_SIZE; s++)
                    p.sectors[s] = true;
        }
        SysPrintf("Failed saving MemCard %s\n", path);
        return -1;
    }
    if (retry) pending[card].sectors.reset();
    return 0;
}
