// The disc image reader. One sector is cached; the side table of a
// sector-compressed image and the block index of a CISO image are held in
// memory, so a read is one seek and one read. Every offset and length taken
// from an image is checked against the file and the buffers before use.
#include "disc/cdr.h"

#include "disc/disc_format.h"
#include "shell/gp2x.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <zlib.h>

char *packfile;

namespace {

// The CISO header as read and its block index (blocks + 1 entries).
struct CsoState {
    uint8_t header[CISO_HEADER_SIZE];
    uint32_t blocks;
    uint32_t *index;
    z_stream inflater; // raw deflate, reset for every block
};

char *IsoFile;                      // our copy of the path of the open image
FILE *cdHandle;                     // null while closed
long cdFileSize;                    // bytes in the open image
uint8_t cdbuffer[CD_FRAMESIZE_RAW]; // the one-sector cache
uint8_t *const cdlastbuffer = cdbuffer;
uint32_t cdlastsector = 0x7fffffff; // absolute sector in the cache; nothing cached
int fmode;                          // 0 plain or CISO, 1 ".z" table, 3 ".znx" table
uint8_t *Ztable;
size_t ZtableSize;
int iscso;
CsoState *cso;

bool endsWith(const char *name, const char *tail) {
    size_t n = std::strlen(name), t = std::strlen(tail);
    return n >= t && !strcasecmp(name + n - t, tail);
}

int UpdateZmode() {
    if (endsWith(IsoFile, ".z")) return 1;
    if (endsWith(IsoFile, ".znx")) return 3;
    return 0;
}

size_t tableEntrySize() {
    return fmode == 1 ? ZTABLE_ENTRY_Z : ZTABLE_ENTRY_ZNX;
}

void releaseImage() {
    if (cdHandle) std::fclose(cdHandle);
    cdHandle = nullptr;
    if (cso) {
        inflateEnd(&cso->inflater);
        std::free(cso->index);
        std::free(cso);
    }
    cso = nullptr;
    iscso = 0;
    std::free(Ztable);
    Ztable = nullptr;
    ZtableSize = 0;
    std::free(IsoFile);
    IsoFile = nullptr;
    cdFileSize = 0;
    fmode = 0;
}

// Length of an open file, or -1.
long fileLength(FILE *f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return size;
}

// Reads len bytes at offset of the image; the caller has checked that they
// lie inside the file.
bool readAt(uint64_t offset, void *dst, size_t len) {
    return std::fseek(cdHandle, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(dst, 1, len, cdHandle) == len;
}

bool insideFile(uint64_t offset, uint64_t len) {
    return offset + len <= static_cast<uint64_t>(cdFileSize);
}

void zeroSector(uint32_t n, const char *why) {
    std::memset(cdbuffer, 0, sizeof cdbuffer);
    DEBUG_LOG("sector %u reads as zeros: %s\n", n, why);
}

// Loads the side table "<image>.table" whole. -1 when it is missing or
// cannot be read.
int loadTable() {
    size_t nameLen = std::strlen(IsoFile);
    char *path = static_cast<char *>(std::malloc(nameLen + sizeof ".table"));
    if (!path) return -1;
    std::memcpy(path, IsoFile, nameLen);
    std::memcpy(path + nameLen, ".table", sizeof ".table");
    int result = -1;
    FILE *f = std::fopen(path, "rb");
    long size = f ? fileLength(f) : -1;
    if (!f) {
        DEBUG_LOG("cannot open the table %s\n", path);
    } else if (size < 0) {
        DEBUG_LOG("cannot size the table %s\n", path);
    } else if (!(Ztable = static_cast<uint8_t *>(std::malloc(size ? size : 1)))) {
        SysPrintf("Error loading %s", path);
        gp2x_timer_delay(3000);
        SysPrintf("Couldn't allocate %ld bytes", size);
        gp2x_timer_delay(3000);
    } else if (std::fread(Ztable, 1, size, f) != static_cast<size_t>(size)) {
        DEBUG_LOG("short read of the table %s\n", path);
    } else {
        ZtableSize = static_cast<size_t>(size);
        result = 0;
    }
    if (f) std::fclose(f);
    std::free(path);
    return result;
}

// Reads the CISO header and index of the open image. The index must fit in
// the file; its entries are checked block by block when read.
int openCiso() {
    uint8_t h[CISO_HEADER_SIZE];
    if (!readAt(0, h, sizeof h)) {
        DEBUG_LOG("cso: premature EOF\n");
        return -1;
    }
    CisoHeader header;
    cisoHeaderLoad(h, header);
    if (std::memcmp(header.magic, "CISO", 4) != 0) {
        DEBUG_LOG("cso: bad header\n");
        return -1;
    }
    if (header.blockSize != CD_FRAMESIZE_RAW) {
        DEBUG_LOG("cso: block size (%u) != %d\n", header.blockSize,
                  static_cast<int>(CD_FRAMESIZE_RAW));
        return -1;
    }
    uint32_t blocks = static_cast<uint32_t>(header.totalBytes) / CD_FRAMESIZE_RAW;
    uint64_t indexBytes = 4 * (static_cast<uint64_t>(blocks) + 1);
    if (!insideFile(CISO_HEADER_SIZE, indexBytes)) {
        DEBUG_LOG("cso: premature EOF\n");
        return -1;
    }
    cso = static_cast<CsoState *>(std::calloc(1, sizeof *cso));
    if (!cso) return -1;
    cso->index = static_cast<uint32_t *>(std::malloc(indexBytes));
    if (!cso->index || inflateInit2(&cso->inflater, -15) != Z_OK) {
        std::free(cso->index);
        std::free(cso);
        cso = nullptr;
        return -1;
    }
    std::memcpy(cso->header, h, sizeof h);
    cso->blocks = blocks;
    DEBUG_LOG("allocated %i bytes for CSO struct\n", static_cast<int>(sizeof *cso + indexBytes));
    // The index straight after the header, turned into host order in place.
    uint8_t *raw = reinterpret_cast<uint8_t *>(cso->index);
    if (!readAt(CISO_HEADER_SIZE, raw, indexBytes)) {
        DEBUG_LOG("cso: premature EOF\n");
        return -1;
    }
    for (uint32_t i = 0; i <= blocks; i++)
        cso->index[i] = le_load32(raw + 4 * i);
    return 0;
}

void readPlain(uint32_t n) {
    uint64_t offset = static_cast<uint64_t>(n) * CD_FRAMESIZE_RAW;
    if (!insideFile(offset, CD_FRAMESIZE_RAW)) return zeroSector(n, "past the end of the image");
    if (!readAt(offset, cdbuffer, CD_FRAMESIZE_RAW)) zeroSector(n, "read error");
}

void readTable(uint32_t n) {
    size_t entrySize = tableEntrySize();
    if ((static_cast<uint64_t>(n) + 1) * entrySize > ZtableSize)
        return zeroSector(n, "past the end of the table");
    const uint8_t *entry = Ztable + static_cast<size_t>(n) * entrySize;
    uint32_t offset = le_load32(entry);
    uint16_t length = le_load16(entry + 4);
    if (length > ZSECTOR_MAX) return zeroSector(n, "compressed sector longer than its buffer");
    if (!insideFile(offset, length)) return zeroSector(n, "table entry points past the image");
    uint8_t packed[ZSECTOR_MAX];
    if (!readAt(offset, packed, length)) return zeroSector(n, "read error");
    uLongf size = CD_FRAMESIZE_RAW;
    int rc = uncompress(cdbuffer, &size, packed, length);
    if (rc != Z_OK) {
        DEBUG_LOG("uncompress error %d on sector %u\n", rc, n);
        return zeroSector(n, "damaged compressed sector");
    }
    if (size != CD_FRAMESIZE_RAW) zeroSector(n, "compressed sector is short");
}

void readCiso(uint32_t n) {
    if (n >= cso->blocks) return zeroSector(n, "past the end of the image");
    uint32_t entry = cso->index[n];
    uint32_t start = entry & CISO_OFFSET;
    if (entry & CISO_PLAIN) {
        if (!insideFile(start, CD_FRAMESIZE_RAW))
            return zeroSector(n, "block index points past the image");
        if (!readAt(start, cdbuffer, CD_FRAMESIZE_RAW)) zeroSector(n, "read error");
        return;
    }
    uint32_t end = cso->index[n + 1] & CISO_OFFSET;
    if (end < start) return zeroSector(n, "block index out of order");
    if (end - start > CD_FRAMESIZE_RAW) return zeroSector(n, "block longer than its buffer");
    if (!insideFile(start, end - start)) return zeroSector(n, "block index points past the image");
    uint8_t packed[CD_FRAMESIZE_RAW];
    if (!readAt(start, packed, end - start)) return zeroSector(n, "read error");

    z_stream &z = cso->inflater;
    inflateReset(&z);
    z.next_in = packed;
    z.avail_in = end - start;
    z.next_out = cdbuffer;
    z.avail_out = CD_FRAMESIZE_RAW;
    int rc = inflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END && rc != Z_OK) {
        DEBUG_LOG("error %d while uncompressing sector %lu\n\n", rc, static_cast<unsigned long>(n));
        return zeroSector(n, "damaged block");
    }
    if (z.total_out != CD_FRAMESIZE_RAW) zeroSector(n, "block inflates short");
}

} // namespace

long CDR_init() {
    return 0;
}

long CDR_shutdown() {
    return 0;
}

long CDR_open() {
    std::memset(cdbuffer, 0, sizeof cdbuffer);
    cdlastsector = 0x7fffffff;
    if (cdHandle) return 0;
    // No image chosen (a program side-loaded without a disc): the drive is
    // empty and every sector reads as zeros.
    if (!packfile || !*packfile) {
        DEBUG_LOG("no disc image chosen: the drive is empty\n");
        return 0;
    }
    IsoFile = strdup(packfile);
    if (!IsoFile) return -1;
    fmode = UpdateZmode();
    if (fmode != 0 && loadTable() < 0) {
        releaseImage();
        return -1;
    }
    cdHandle = std::fopen(IsoFile, "rb");
    if (!cdHandle) {
        bool ciso = endsWith(IsoFile, ".cbn") || endsWith(IsoFile, ".cso");
        if (!ciso) {
            SysPrintf("Error loading %s\n", IsoFile);
            gp2x_timer_delay(1000);
        }
        releaseImage();
        return -1;
    }
    // Every read seeks; stdio's read-ahead would only copy the data twice.
    std::setvbuf(cdHandle, nullptr, _IONBF, 0);
    cdFileSize = fileLength(cdHandle);
    if (cdFileSize < 0) {
        SysPrintf("Error loading %s\n", IsoFile);
        gp2x_timer_delay(1000);
        releaseImage();
        return -1;
    }
    if (endsWith(IsoFile, ".cbn") || endsWith(IsoFile, ".cso")) {
        iscso = 1;
        if (openCiso() < 0) {
            releaseImage();
            return -1;
        }
    }
    return 0;
}

long CDR_close() {
    if (!cdHandle) return 0;
    releaseImage();
    std::memset(cdbuffer, 0, sizeof cdbuffer);
    cdlastsector = 0x7fffffff;
    return 0;
}

long CDR_getTN(uint8_t *buf) {
    buf[0] = 1;
    buf[1] = 1;
    return 0;
}

long CDR_getTD(uint8_t, uint8_t *buf) {
    buf[0] = 0; // frame
    buf[1] = 2; // second
    buf[2] = 0; // minute
    return 0;
}

long CDR_readTrack(const uint8_t *time) {
    uint32_t position = (time[0] * 60u + time[1]) * 75u + time[2];
    uint32_t n = position - CD_LEAD_IN;
    if (n == cdlastsector) return 0;
    cdlastsector = n;
    if (position < CD_LEAD_IN)
        zeroSector(n, "before 00:02:00");
    else if (!cdHandle)
        zeroSector(n, "no disc image open");
    else if (fmode != 0)
        readTable(n);
    else if (iscso)
        readCiso(n);
    else
        readPlain(n);
    return 0;
}

uint8_t *CDR_getBuffer() {
    return cdlastbuffer + 12;
}

long CDR_play(const uint8_t *) {
    return 0;
}

long CDR_stop() {
    return 0;
}

long CDR_getStatus(CdrStat *stat) {
    stat->Status = 0;
    return 0;
}
