// vireo-zimage: writes a sector-compressed disc image from a raw one. Every
// 2352-byte sector is compressed by itself with zlib and stored one after
// the other in OUT; OUT.table gets one entry per sector: offset (4 bytes) and
// length (2 bytes), plus 4 zero bytes for a ".znx" image. The kind follows
// OUT's name, as the reader chooses it. Both files are written under
// temporary names and renamed once complete.
#include "disc/disc_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>
#include <zlib.h>

namespace {

// Every failure path prints this text to stderr, and only for an unknown option or missing files;
// there is no --help branch.
const char usage[] = "usage: vireo-zimage [--level N] IN.bin OUT.z|OUT.znx\n"
                     "  Compresses each sector of a raw image of 2352-byte sectors; writes\n"
                     "  OUT and its side table OUT.table. LEVEL is 1 to 9 (default 9).\n";

// Prints one message with a single %s argument and returns 1, the status used for I/O and
// compression failures; argument errors that print the usage text return 2 instead.
int fail(const char *fmt, const std::string &arg = "") {
    std::fprintf(stderr, "vireo-zimage: ");
    std::fprintf(stderr, fmt, arg.c_str());
    std::fputc('\n', stderr);
    return 1;
}

// The match ignores case, so "DISC.ZNX" is taken as a ".znx" image.
bool endsWith(const std::string &s, const char *tail) {
    size_t t = std::strlen(tail);
    return s.size() >= t && !strcasecmp(s.c_str() + s.size() - t, tail);
}

// The file is closed even when the write came up short, and the result is true only if both the
// write and the close succeed.
bool writeFile(const std::string &path, const std::vector<uint8_t> &data) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    int level = 9;
    const char *in = nullptr, *outName = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // --level must be followed by exactly one digit from 1 to 9, so "10" or "0" is refused; a
        // trailing --level with no value falls through to the unknown-option branch.
        if (!std::strcmp(a, "--level") && i + 1 < argc) {
            const char *v = argv[++i];
            if (v[0] < '1' || v[0] > '9' || v[1]) return fail("bad level '%s' (1 to 9)", v);
            level = v[0] - '0';
        } else if (a[0] == '-' && a[1]) {
            std::fputs(usage, stderr);
            return fail("unknown option '%s'", a);
        } else if (!in)
            in = a;
        else if (!outName)
            outName = a;
        else
            return fail("too many files ('%s')", a);
    }
    if (!in || !outName) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string out = outName;
    size_t entrySize;
    // Testing ".z" first cannot catch a ".znx" name, since "x.znx" does not end in ".z".
    if (endsWith(out, ".z"))
        entrySize = ZTABLE_ENTRY_Z;
    else if (endsWith(out, ".znx"))
        entrySize = ZTABLE_ENTRY_ZNX;
    else
        return fail("'%s' must end in .z or .znx", out);

    FILE *f = std::fopen(in, "rb");
    if (!f) return fail("cannot read '%s'", in);
    std::vector<uint8_t> image, table;
    uint8_t sector[CD_FRAMESIZE_RAW];
    size_t n;
    // Only full 2352-byte reads are compressed; a short final read leaves n non-zero. For example,
    // 3 × 2352 + 100 bytes gives three entries and then n = 100.
    while ((n = std::fread(sector, 1, sizeof sector, f)) == sizeof sector) {
        uint8_t packed[ZSECTOR_MAX];
        // The value goes in as the buffer's capacity and comes back as the compressed size; output
        // too large for ZSECTOR_MAX makes compress2 fail.
        uLongf length = sizeof packed;
        if (compress2(packed, &length, sector, sizeof sector, level) != Z_OK) {
            std::fclose(f);
            return fail("cannot compress '%s'", in);
        }
        if (image.size() + length > 0xffffffffu) {
            std::fclose(f);
            return fail("'%s' is too large for 32-bit table offsets", in);
        }
        // The entry starts zeroed, which supplies the four zero bytes of a ".znx" entry; for ".z"
        // only the first entrySize bytes are appended.
        uint8_t entry[ZTABLE_ENTRY_ZNX] = {};
        le_store32(entry, static_cast<uint32_t>(image.size()));
        le_store16(entry + 4, static_cast<uint16_t>(length));
        table.insert(table.end(), entry, entry + entrySize);
        image.insert(image.end(), packed, packed + length);
    }
    bool readOk = !std::ferror(f);
    std::fclose(f);
    if (!readOk) return fail("read error in '%s'", in);
    if (n != 0) return fail("'%s' is not a whole number of 2352-byte sectors", in);

    const std::string tableName = out + ".table";
    // Both temporary files are written before either is renamed, and any failure removes both
    // temporaries.
    if (!writeFile(out + ".tmp", image) || !writeFile(tableName + ".tmp", table) ||
        std::rename((tableName + ".tmp").c_str(), tableName.c_str()) != 0 ||
        std::rename((out + ".tmp").c_str(), out.c_str()) != 0) {
        std::remove((out + ".tmp").c_str());
        std::remove((tableName + ".tmp").c_str());
        return fail("cannot write '%s'", out);
    }
    return 0;
}
