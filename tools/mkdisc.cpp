// vireo-mkdisc: masters a raw disc image. xorriso lays out the ISO 9660 file
// system in 2048-byte sectors; this program turns each of them into a raw
// 2352-byte Mode 2 Form 1 sector: sync, header with the disc time in BCD,
// subheader, the data, EDC and the P and Q parity of the ECC. The last
// sector of every file, directory and of the volume descriptor set carries
// the end-of-file flag in its subheader, as on a pressed disc.
#include "disc/disc_format.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const char usage[] =
    "usage: vireo-mkdisc [--volume LABEL] [--xorriso PROGRAM] OUT.bin ITEM...\n"
    "       vireo-mkdisc --raw IN.iso OUT.bin\n"
    "  Masters a raw image of 2352-byte Mode 2 Form 1 sectors. An ITEM is a file,\n"
    "  a folder whose contents go to the root, or NAME=PATH to store PATH as NAME.\n"
    "  --raw turns an existing ISO 9660 image (2048-byte sectors) into raw sectors.\n";

int fail(const char *fmt, const char *arg = "") {
    std::fprintf(stderr, "vireo-mkdisc: ");
    std::fprintf(stderr, fmt, arg);
    std::fputc('\n', stderr);
    return 1;
}

// Subheader submode bits.
constexpr uint8_t SUB_EOR = 0x01, SUB_DATA = 0x08, SUB_EOF = 0x80;
constexpr uint32_t MAX_SECTORS = 100 * 60 * 75 - CD_LEAD_IN; // minutes must fit two BCD digits

uint32_t edcTable[256];
uint8_t eccForward[256], eccBackward[256];

void buildTables() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t edc = i;
        for (int k = 0; k < 8; k++)
            edc = (edc >> 1) ^ (edc & 1 ? 0xd8018001u : 0);
        edcTable[i] = edc;
        // Multiplication by 2 in GF(2^8) with the polynomial x^8+x^4+x^3+x^2+1,
        // and the inverse of (a ^ 2a) for the second parity byte.
        uint8_t twice = static_cast<uint8_t>((i << 1) ^ (i & 0x80 ? 0x11d : 0));
        eccForward[i] = twice;
        eccBackward[i ^ twice] = static_cast<uint8_t>(i);
    }
}

uint32_t edc(const uint8_t *p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++)
        crc = (crc >> 8) ^ edcTable[(crc ^ p[i]) & 0xff];
    return crc;
}

// One parity set of the ECC over the 2340 bytes from the header on, viewed
// as two interleaved planes of bytes: `vectors` code words of `length` data
// bytes each, the first starting at (v / 2) * start + v % 2 and stepping by
// `step` modulo the area; the two parity bytes of word v go to parity[v]
// and parity[v + vectors].
void eccBlock(const uint8_t *src, int vectors, int length, int start, int step, uint8_t *parity) {
    const int area = vectors * length;
    for (int v = 0; v < vectors; v++) {
        int index = (v >> 1) * start + (v & 1);
        uint8_t a = 0, b = 0;
        for (int k = 0; k < length; k++) {
            uint8_t byte = src[index];
            index += step;
            if (index >= area) index -= area;
            a ^= byte;
            b ^= byte;
            a = eccForward[a];
        }
        a = eccBackward[eccForward[a] ^ b];
        parity[v] = a;
        parity[v + vectors] = a ^ b;
    }
}

uint8_t bcd(uint32_t v) {
    return static_cast<uint8_t>(v / 10 << 4 | v % 10);
}

void encodeSector(uint8_t *out, const uint8_t *data, uint32_t lba, uint8_t submode) {
    uint32_t t = lba + CD_LEAD_IN;
    std::memcpy(out, CD_SYNC, sizeof CD_SYNC);
    uint8_t header[4] = {bcd(t / 4500), bcd(t / 75 % 60), bcd(t % 75), 2};
    const uint8_t subheader[8] = {0, 0, submode, 0, 0, 0, submode, 0};
    std::memcpy(out + 16, subheader, sizeof subheader);
    std::memcpy(out + 24, data, CD_DATA_SIZE);
    le_store32(out + 2072, edc(out + 16, 2056));
    // Mode 2 computes the ECC with the header taken as zeros.
    std::memset(out + 12, 0, 4);
    eccBlock(out + 12, 86, 24, 2, 86, out + 2076);  // P: 172 bytes
    eccBlock(out + 12, 52, 43, 86, 88, out + 2248); // Q: 104 bytes
    std::memcpy(out + 12, header, sizeof header);
}

// Finds the extents of the files and directories of the ISO 9660 image and
// marks the last sector of each (and of the volume descriptor set) with the
// end-of-file flag. Records that point outside the image are ignored.
struct Marker {
    const std::vector<uint8_t> &iso;
    std::vector<uint8_t> &submode;
    std::set<uint32_t> visited;

    uint32_t sectors() const { return static_cast<uint32_t>(submode.size()); }

    void markEnd(uint32_t lba, uint32_t size) {
        if (size == 0 || lba >= sectors()) return;
        uint64_t last = lba + (static_cast<uint64_t>(size) - 1) / CD_DATA_SIZE;
        if (last < sectors()) submode[last] |= SUB_EOF | SUB_EOR;
    }

    void walk(uint32_t lba, uint32_t size) {
        if (!visited.insert(lba).second) return;
        markEnd(lba, size);
        uint64_t count = (static_cast<uint64_t>(size) + CD_DATA_SIZE - 1) / CD_DATA_SIZE;
        for (uint64_t s = lba; s < lba + count && s < sectors(); s++) {
            const uint8_t *sector = iso.data() + s * CD_DATA_SIZE;
            for (size_t at = 0; at + 34 <= CD_DATA_SIZE;) {
                const uint8_t *r = sector + at;
                if (r[0] < 34 || at + r[0] > CD_DATA_SIZE || 33 + r[32] > r[0]) break;
                at += r[0];
                bool self = r[32] == 1 && r[33] <= 1; // "." and ".."
                if (self) continue;
                if (r[25] & 0x02)
                    walk(le_load32(r + 2), le_load32(r + 10));
                else
                    markEnd(le_load32(r + 2), le_load32(r + 10));
            }
        }
    }
};

std::vector<uint8_t> submodes(const std::vector<uint8_t> &iso) {
    std::vector<uint8_t> submode(iso.size() / CD_DATA_SIZE, SUB_DATA);
    Marker m{iso, submode, {}};
    for (uint32_t s = 16; s < m.sectors(); s++) {
        const uint8_t *vd = iso.data() + s * CD_DATA_SIZE;
        if (std::memcmp(vd + 1, "CD001", 5) != 0) break;
        submode[s] |= SUB_EOR;
        if (vd[0] == 255) {
            submode[s] |= SUB_EOF;
            break;
        }
        if (vd[0] == 1) m.walk(le_load32(vd + 156 + 2), le_load32(vd + 156 + 10));
    }
    return submode;
}

bool readFile(const char *path, std::vector<uint8_t> &out) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Writes the raw image through a temporary name, so a failed run never
// leaves a partial image under the final one.
int convert(const std::vector<uint8_t> &iso, const char *isoName, const char *out) {
    if (iso.empty() || iso.size() % CD_DATA_SIZE)
        return fail("'%s' is not a whole number of 2048-byte sectors", isoName);
    if (iso.size() / CD_DATA_SIZE > MAX_SECTORS)
        return fail("'%s' is too long for a disc", isoName);
    if (iso.size() < 17 * CD_DATA_SIZE || std::memcmp(&iso[16 * CD_DATA_SIZE + 1], "CD001", 5))
        return fail("'%s' has no ISO 9660 volume descriptor", isoName);
    buildTables();
    std::vector<uint8_t> submode = submodes(iso);
    std::string tmp = std::string(out) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) return fail("cannot write '%s'", tmp.c_str());
    bool ok = true;
    uint8_t sector[CD_FRAMESIZE_RAW];
    for (uint32_t s = 0; s < submode.size() && ok; s++) {
        encodeSector(sector, &iso[s * CD_DATA_SIZE], s, submode[s]);
        ok = std::fwrite(sector, 1, sizeof sector, f) == sizeof sector;
    }
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), out) == 0;
    if (!ok) {
        std::remove(tmp.c_str());
        return fail("cannot write '%s'", out);
    }
    return 0;
}

// Runs xorriso to lay out the file system; its chatter is shown only when
// it fails.
int master(const char *xorriso, const char *volume, const char *out,
           const std::vector<const char *> &items) {
    std::string iso = std::string(out) + ".iso.tmp", log = std::string(out) + ".log.tmp";
    std::vector<const char *> args = {xorriso,         "-as", "mkisofs",  "-quiet", "-no-pad",
                                      "--norock",      "-V",  volume,     "-sysid", "PLAYSTATION",
                                      "-graft-points", "-o",  iso.c_str()};
    args.insert(args.end(), items.begin(), items.end());
    args.push_back(nullptr);

    // xorriso has been seen to die of a signal now and then on a loaded
    // machine; such a run is tried again, a refusal (an exit status) is not.
    int err = 0, status = 0;
    for (int attempt = 0; attempt < 3; attempt++) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid;
        err = posix_spawnp(&pid, xorriso, &actions, nullptr, const_cast<char **>(args.data()),
                           environ);
        posix_spawn_file_actions_destroy(&actions);
        status = 0;
        if (err == 0 && waitpid(pid, &status, 0) < 0) err = errno;
        if (err || !WIFSIGNALED(status)) break;
        std::remove(iso.c_str());
    }
    bool ran = err == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ran) {
        std::vector<uint8_t> text;
        if (readFile(log.c_str(), text) && !text.empty())
            std::fwrite(text.data(), 1, text.size(), stderr);
        std::remove(log.c_str());
        std::remove(iso.c_str());
        if (err) return fail("cannot run '%s'", xorriso);
        return fail("%s could not build the file system", xorriso);
    }
    std::remove(log.c_str());
    std::vector<uint8_t> image;
    bool read = readFile(iso.c_str(), image);
    std::remove(iso.c_str());
    if (!read) return fail("cannot read the file system xorriso wrote");
    return convert(image, "the file system", out);
}

} // namespace

int main(int argc, char **argv) {
    const char *volume = "VIREO", *xorriso = "xorriso", *raw = nullptr, *out = nullptr;
    std::vector<const char *> items;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char **value = nullptr;
        if (!std::strcmp(a, "--volume"))
            value = &volume;
        else if (!std::strcmp(a, "--xorriso"))
            value = &xorriso;
        else if (!std::strcmp(a, "--raw"))
            value = &raw;
        else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(usage, stdout);
            return 0;
        } else if (a[0] == '-' && a[1]) {
            std::fputs(usage, stderr);
            return fail("unknown option '%s'", a);
        } else if (!out)
            out = a;
        else
            items.push_back(a);
        if (value) {
            if (i + 1 >= argc) return fail("%s needs a value", a);
            *value = argv[++i];
        }
    }
    if (!out || (raw && !items.empty()) || (!raw && items.empty())) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (raw) {
        std::vector<uint8_t> iso;
        if (!readFile(raw, iso)) return fail("cannot read '%s'", raw);
        return convert(iso, raw, out);
    }
    return master(xorriso, volume, out, items);
}
