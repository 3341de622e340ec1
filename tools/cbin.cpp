// cbin: compresses a raw disc image (2352-byte sectors) into a CISO image
// (".cbn"): block size 2352, index shift 0, each block raw deflate, or stored
// as is (index bit 31) when deflate does not make it smaller. The output is
// written under a temporary name and renamed once complete. Built for Linux
// and, with mingw-w64, for Windows, where the converter starts it.
#include "disc/disc_format.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// Printed for a wrong number of arguments, which exits with 2, and before the bad level message.
const char usage[] = "usage: cbin LEVEL INPUT OUTPUT\n"
                     "  Compresses a raw disc image of 2352-byte sectors into a CISO image.\n"
                     "  LEVEL is the deflate level, 1 (fastest) to 9 (smallest).\n";

// fmt takes arg through at most one %s; the returned 1 becomes the exit status through return
// fail(...).
int fail(const char *fmt, const std::string &arg = "") {
    std::fprintf(stderr, "cbin: ");
    std::fprintf(stderr, fmt, arg.c_str());
    std::fputc('\n', stderr);
    return 1;
}

// Removes the partly written temporary file on any early return; tmp is cleared when nothing was
// created or the file has been renamed.
struct Output {
    std::string tmp;
    FILE *f = nullptr;
    ~Output() {
        if (f) std::fclose(f);
        if (!tmp.empty()) std::remove(tmp.c_str());
    }
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    const char *levelText = argv[1];
    const std::string in = argv[2], out = argv[3];
    // Only one digit from 1 to 9 passes: an empty argument fails the first test, and "10" fails on
    // its second character.
    if (levelText[0] < '1' || levelText[0] > '9' || levelText[1]) {
        std::fputs(usage, stderr);
        return fail("bad level '%s' (1 to 9)", levelText);
    }
    const int level = levelText[0] - '0';

    std::error_code ec;
    const uintmax_t size = fs::file_size(in, ec);
    if (ec) return fail("cannot read '%s'", in);
    FILE *input = std::fopen(in.c_str(), "rb");
    if (!input) return fail("cannot read '%s'", in);
    struct Closer {
        FILE *f;
        ~Closer() { std::fclose(f); }
    } closeInput{input};

    uint8_t block[CD_FRAMESIZE_RAW];
    // The first sector is read here to check its sync pattern, and the loop reuses it as block 0.
    if (size < CD_FRAMESIZE_RAW || std::fread(block, 1, sizeof block, input) != sizeof block)
        return fail("'%s' is too short to be a disc image", in);
    if (std::memcmp(block, CD_SYNC, sizeof CD_SYNC) != 0) {
        // A file of 2048-byte sectors has no sync pattern; a size that is a multiple of 2048, say
        // 204800 bytes, gets the cooked ISO message.
        if (size % CD_DATA_SIZE == 0)
            return fail("'%s' looks like a cooked ISO of 2048-byte sectors; cbin needs a raw "
                        "image of 2352-byte sectors",
                        in);
        return fail("'%s' is not a raw image of 2352-byte sectors (its first sector has no "
                    "sync pattern)",
                    in);
    }
    if (size % CD_FRAMESIZE_RAW) return fail("'%s' is not a whole number of 2352-byte sectors", in);
    if (size > 0xffffffffu) return fail("'%s' is larger than a CISO image can hold", in);
    // equivalent is asked only when the output exists, so a path given twice in different forms is
    // still caught.
    if (fs::exists(out, ec) && fs::equivalent(in, out, ec))
        return fail("'%s' is both input and output", in);

    const uint32_t blocks = static_cast<uint32_t>(size / CD_FRAMESIZE_RAW);
    // One entry per block plus a last one for the end offset, so block i spans from index[i] to
    // index[i + 1], once the CISO_PLAIN flag is masked off.
    std::vector<uint32_t> index(blocks + 1);
    uint8_t header[CISO_HEADER_SIZE];
    cisoHeaderStore({{'C', 'I', 'S', 'O'}, CISO_HEADER_SIZE, size, CD_FRAMESIZE_RAW, 1, 0}, header);

    Output o;
    o.tmp = out + ".tmp";
    o.f = std::fopen(o.tmp.c_str(), "wb");
    if (!o.f) {
        o.tmp.clear();
        return fail("cannot write '%s'", out + ".tmp");
    }
    // The zeros reserve space for the index, which is written over them after the loop.
    std::vector<uint8_t> indexBytes(4 * index.size());
    if (std::fwrite(header, 1, sizeof header, o.f) != sizeof header ||
        std::fwrite(indexBytes.data(), 1, indexBytes.size(), o.f) != indexBytes.size())
        return fail("cannot write '%s'", o.tmp);

    z_stream z{};
    // Window bits of -15 give raw deflate, with no zlib header or trailer.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail("out of memory");
    uint64_t at = sizeof header + indexBytes.size();
    uint32_t stored = 0;
    int shown = -1;
    bool ok = true;
    for (uint32_t i = 0; i < blocks && ok; i++) {
        if (i > 0 && std::fread(block, 1, sizeof block, input) != sizeof block) {
            deflateEnd(&z);
            return fail("read error in '%s'", in);
        }
        uint8_t packed[CD_FRAMESIZE_RAW];
        // Resetting for each block lets any block be inflated on its own.
        deflateReset(&z);
        z.next_in = block;
        z.avail_in = sizeof block;
        z.next_out = packed;
        z.avail_out = sizeof packed;
        // The output buffer is one sector long, so a block that does not finish in under 2352
        // bytes is stored raw; one that packs to exactly 2352 is stored raw too.
        const bool smaller = deflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out < sizeof block;
        const uint8_t *data = smaller ? packed : block;
        const size_t length = smaller ? z.total_out : sizeof block;
        // Every offset must stay within CISO_OFFSET, since CISO_PLAIN is ORed into the same 32-bit
        // entry.
        if (at + length > CISO_OFFSET) {
            deflateEnd(&z);
            return fail("'%s' would grow past 2 GiB, more than a CISO image can address", out);
        }
        index[i] = static_cast<uint32_t>(at) | (smaller ? 0 : CISO_PLAIN);
        stored += !smaller;
        // A failed write ends the loop through ok, and is reported after the index and close
        // steps.
        ok = std::fwrite(data, 1, length, o.f) == length;
        at += length;
        // Progress is shown only when the whole percent changes.
        int percent = static_cast<int>((i + 1) * 100ull / blocks);
        if (percent != shown) {
            std::fprintf(stderr, "\rcbin: %3d%%", percent);
            shown = percent;
        }
    }
    deflateEnd(&z);
    std::fputc('\n', stderr);
    index[blocks] = static_cast<uint32_t>(at);
    for (size_t i = 0; i < index.size(); i++)
        le_store32(&indexBytes[4 * i], index[i]);
    ok = ok && std::fseek(o.f, sizeof header, SEEK_SET) == 0 &&
         std::fwrite(indexBytes.data(), 1, indexBytes.size(), o.f) == indexBytes.size();
    // fclose runs even when ok is already false, and its result counts because buffered data may
    // fail to write only at close.
    ok = std::fclose(o.f) == 0 && ok;
    o.f = nullptr;
    if (!ok) return fail("cannot write '%s'", o.tmp);
    // The output name appears only once the image is complete.
    fs::rename(o.tmp, out, ec);
    if (ec) return fail("cannot rename the finished image to '%s'", out);
    o.tmp.clear();
    std::fprintf(stderr, "cbin: %s: %u blocks (%u stored as is), %llu -> %llu bytes\n", out.c_str(),
                 blocks, stored, static_cast<unsigned long long>(size),
                 static_cast<unsigned long long>(at));
    return 0;
}
