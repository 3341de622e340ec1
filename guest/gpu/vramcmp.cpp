// vireo-vramcmp: compares a VRAM dump with a reference dump, region by
// region, on VRAM's 5-bit channel values (each PNG channel >> 3).
//   vireo-vramcmp REFERENCE.png DUMP.png [--min-exact PERCENT] [--max-step N]
//                 [--show N] NAME=X0,Y0,X1,Y1[-EX0,EY0,EX1,EY1]... ...
// Each region is a rectangle with inclusive corners, less any number of
// excluded rectangles (each introduced by '-'). For every region it prints
// the pixels compared, the share equal in all three channels, the share
// within one step (no channel off by more than 1), the largest step, and the
// first N differing pixels (default 8) as (x, y) got DUMP want REFERENCE.
// A region falls short when its exact share is below PERCENT (default 100)
// or a channel is off by more than N steps (default 0). Exit status: 0 when
// every region passes, 1 when one falls short or a picture cannot be read,
// 2 for bad arguments.
#include "../host_picture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rect {
    int x0, y0, x1, y1;
};

struct Region {
    std::string name;
    Rect box;
    std::vector<Rect> excluded;
};

[[noreturn]] void usage(const char *why, const char *what) {
    std::fprintf(stderr, "vireo-vramcmp: %s '%s'\n", why, what);
    std::fprintf(stderr, "usage: vireo-vramcmp REFERENCE.png DUMP.png [--min-exact PERCENT] "
                         "[--max-step N] [--show N] NAME=X0,Y0,X1,Y1[-EX0,EY0,EX1,EY1]...\n");
    std::exit(2);
}

double number(const char *s, double limit, bool whole) {
    char *end;
    const double v = std::strtod(s, &end);
    if (*s == '\0' || *end != '\0' || !(v >= 0 && v <= limit) || (whole && v != int(v)))
        usage("bad number", s);
    return v;
}

// Reads "X0,Y0,X1,Y1" from *p, moving *p past it.
bool readRect(const char *&p, Rect &r) {
    int *fields[] = {&r.x0, &r.y0, &r.x1, &r.y1};
    for (int i = 0; i < 4; i++) {
        if (i && *p++ != ',') return false;
        char *end;
        const long v = std::strtol(p, &end, 10);
        if (end == p || v < 0 || v > 100000) return false;
        *fields[i] = int(v);
        p = end;
    }
    return r.x0 <= r.x1 && r.y0 <= r.y1;
}

Region parseRegion(const char *arg, int width, int height) {
    const char *eq = std::strchr(arg, '=');
    if (!eq || eq == arg) usage("bad region", arg);
    Region region{std::string(arg, eq), {}, {}};
    const char *p = eq + 1;
    if (!readRect(p, region.box)) usage("bad region", arg);
    while (*p == '-') {
        Rect r;
        ++p;
        if (!readRect(p, r)) usage("bad excluded rectangle in", arg);
        region.excluded.push_back(r);
    }
    if (*p) usage("bad region", arg);
    if (region.box.x1 >= width || region.box.y1 >= height) usage("region outside the picture", arg);
    return region;
}

bool inside(const Rect &r, int x, int y) {
    return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
}

struct Pixel {
    int c[3];
};

Pixel pixel(const Picture &p, int x, int y) {
    const uint8_t *q = &p.rgb[3 * (size_t(y) * p.width + x)];
    return {{q[0] >> 3, q[1] >> 3, q[2] >> 3}};
}

// Compares one region; prints its figures and returns whether it passes.
bool compare(const Region &r, const Picture &want, const Picture &got, double minExact, int maxStep,
             int show) {
    long pixels = 0, exact = 0, withinOne = 0;
    int largest = 0;
    std::vector<std::string> shown;
    for (int y = r.box.y0; y <= r.box.y1; y++) {
        for (int x = r.box.x0; x <= r.box.x1; x++) {
            if (std::any_of(r.excluded.begin(), r.excluded.end(),
                            [&](const Rect &e) { return inside(e, x, y); }))
                continue;
            const Pixel g = pixel(got, x, y), w = pixel(want, x, y);
            int step = 0;
            for (int c = 0; c < 3; c++)
                step = std::max(step, std::abs(g.c[c] - w.c[c]));
            pixels++;
            exact += step == 0;
            withinOne += step <= 1;
            largest = std::max(largest, step);
            if (step && int(shown.size()) < show) {
                char line[96];
                std::snprintf(line, sizeof line, "  (%d, %d) got %d,%d,%d want %d,%d,%d\n", x, y,
                              g.c[0], g.c[1], g.c[2], w.c[0], w.c[1], w.c[2]);
                shown.push_back(line);
            }
        }
    }
    const double exactShare = pixels ? 100.0 * double(exact) / double(pixels) : 100.0;
    const double oneShare = pixels ? 100.0 * double(withinOne) / double(pixels) : 100.0;
    // Compared on whole pixels so that a share printed as 99.00 is not
    // failed for a rounding below it.
    const bool pass = double(exact) * 100.0 >= minExact * double(pixels) && largest <= maxStep;
    std::printf("%s (%d,%d)-(%d,%d): %ld pixels, exact %.2f%%, within one %.2f%%, largest step "
                "%d: %s\n",
                r.name.c_str(), r.box.x0, r.box.y0, r.box.x1, r.box.y1, pixels, exactShare,
                oneShare, largest, pass ? "pass" : "FAIL");
    for (const std::string &line : shown)
        std::fputs(line.c_str(), stdout);
    return pass;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) usage("too few arguments", argc > 1 ? argv[1] : "");
    double minExact = 100;
    int maxStep = 0, show = 8;
    std::vector<const char *> regionArgs;
    for (int i = 3; i < argc; i++) {
        const char *a = argv[i];
        const bool option = !std::strcmp(a, "--min-exact") || !std::strcmp(a, "--max-step") ||
                            !std::strcmp(a, "--show");
        if (option && i + 1 == argc) usage("no value for", a);
        if (!std::strcmp(a, "--min-exact"))
            minExact = number(argv[++i], 100, false);
        else if (!std::strcmp(a, "--max-step"))
            maxStep = int(number(argv[++i], 31, true));
        else if (!std::strcmp(a, "--show"))
            show = int(number(argv[++i], 1000, true));
        else if (a[0] == '-')
            usage("unknown option", a);
        else
            regionArgs.push_back(a);
    }
    if (regionArgs.empty()) usage("no region given after", argv[2]);
    Picture want, got;
    if (!readPng("vireo-vramcmp", argv[1], want) || !readPng("vireo-vramcmp", argv[2], got))
        return 1;
    if (want.width != got.width || want.height != got.height) {
        std::fprintf(stderr, "vireo-vramcmp: %dx%d against %dx%d\n", want.width, want.height,
                     got.width, got.height);
        return 1;
    }
    std::vector<Region> regions;
    for (const char *a : regionArgs)
        regions.push_back(parseRegion(a, want.width, want.height));
    bool pass = true;
    for (const Region &r : regions)
        pass &= compare(r, want, got, minExact, maxStep, show);
    return pass ? 0 : 1;
}
