// vireo-exepack: packs a raw program image into a PS-X EXE. The image is
// loaded at --load; the header sector is followed by the image padded to
// whole 2048-byte sectors.
#include "core/psxexe.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char usage[] =
    "usage: vireo-exepack [--load ADDR] [--entry ADDR] [--gp VALUE] [--stack ADDR]\n"
    "                     [--stack-size N] IMAGE.bin OUT.exe\n"
    "  --load defaults to 0x80010000, --entry to the load address;\n"
    "  --stack 0 (the default) lets the loader pick 0x801fff00.\n";

int fail(const char *fmt, const char *arg) {
    std::fprintf(stderr, "vireo-exepack: ");
    std::fprintf(stderr, fmt, arg);
    std::fputc('\n', stderr);
    return 2;
}

bool parseWord(const char *s, uint32_t &out) {
    char *end;
    errno = 0;
    unsigned long long v = std::strtoull(s, &end, 0);
    if (errno || *end || !*s || *s == '-' || v > 0xffffffffull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool readFile(const char *path, std::vector<uint8_t> &out) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    // RAM is 2 MiB: stop reading well past that rather than swallow a huge file.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && out.size() <= 0x200000)
        out.insert(out.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Writes data to path through a temporary file, so a failed write never
// leaves a damaged file where a good one was.
bool writeFile(const char *path, const std::vector<uint8_t> &data) {
    std::string tmp = std::string(path) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), path) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    EXE_HEADER h{};
    std::memcpy(h.id, EXE_ID, sizeof h.id);
    h.tAddr = 0x80010000;
    bool entryGiven = false;
    const char *in = nullptr, *out = nullptr;

    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        uint32_t *field = nullptr;
        if (!std::strcmp(a, "--load")) {
            field = &h.tAddr;
        } else if (!std::strcmp(a, "--entry")) {
            field = &h.pc0;
            entryGiven = true;
        } else if (!std::strcmp(a, "--gp")) {
            field = &h.gp0;
        } else if (!std::strcmp(a, "--stack")) {
            field = &h.sAddr;
        } else if (!std::strcmp(a, "--stack-size")) {
            field = &h.sSize;
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(usage, stdout);
            return 0;
        } else if (a[0] == '-' && a[1]) {
            std::fputs(usage, stderr);
            return fail("unknown option '%s'", a);
        } else if (!in) {
            in = a;
        } else if (!out) {
            out = a;
        } else {
            return fail("too many files ('%s')", a);
        }

        if (field) {
            if (i + 1 >= argc) return fail("%s needs a value", a);
            if (!parseWord(argv[++i], *field)) return fail("bad value '%s'", argv[i]);
        }
    }
    if (!in || !out) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (!entryGiven) h.pc0 = h.tAddr;

    std::vector<uint8_t> image;
    if (!readFile(in, image)) return fail("cannot read '%s'", in);
    // Text is whole sectors; a loader copies tSize bytes.
    size_t padded = (image.size() + EXE_SECTOR_SIZE - 1) / EXE_SECTOR_SIZE * EXE_SECTOR_SIZE;
    if (padded > 0x200000) return fail("'%s' is larger than RAM", in);
    h.tSize = static_cast<uint32_t>(padded);
    if (const char *problem = psxExeTextProblem(h)) return fail("%s", problem);

    std::vector<uint8_t> exe(EXE_SECTOR_SIZE + padded, 0);
    psxExeHeaderStore(h, exe.data());
    std::memcpy(exe.data() + EXE_SECTOR_SIZE, image.data(), image.size());
    if (!writeFile(out, exe)) return fail("cannot write '%s'", out);
    return 0;
}
