// vireo-picdiff: compares a screenshot with its baseline.
//   vireo-picdiff BASELINE.png PICTURE.png TOLERANCE MAX_PER_MILLE
// A pixel differs when one of its channels is off by more than TOLERANCE.
// Prints the share of differing pixels and the largest error; fails
// (status 1) when the pictures' sizes differ or more than MAX_PER_MILLE
// thousandths of the pixels differ.
#include "../host_picture.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

long number(const char *s) {
    char *end;
    const long v = std::strtol(s, &end, 10);
    if (*s == '\0' || *end != '\0' || v < 0 || v > 1000) {
        std::fprintf(stderr, "vireo-picdiff: bad number '%s'\n", s);
        std::exit(2);
    }
    return v;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: vireo-picdiff BASELINE.png PICTURE.png TOLERANCE MAX_PER_MILLE\n");
        return 2;
    }
    const long tolerance = number(argv[3]), limit = number(argv[4]);
    Picture a, b;
    if (!readPng("vireo-picdiff", argv[1], a) || !readPng("vireo-picdiff", argv[2], b)) return 1;
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "vireo-picdiff: %dx%d against %dx%d\n", a.width, a.height, b.width,
                     b.height);
        return 1;
    }
    const size_t pixels = size_t(a.width) * a.height;
    size_t differing = 0;
    int largest = 0;
    for (size_t i = 0; i < pixels; i++) {
        bool differs = false;
        for (int c = 0; c < 3; c++) {
            const int d = std::abs(a.rgb[3 * i + c] - b.rgb[3 * i + c]);
            if (d > largest) largest = d;
            if (d > tolerance) differs = true;
        }
        differing += differs;
    }
    const double share = pixels ? 100.0 * double(differing) / double(pixels) : 0.0;
    std::printf("vireo-picdiff: %zu of %zu pixels differ (%.3f%%), largest channel error %d\n",
                differing, pixels, share, largest);
    return differing * 1000 > size_t(limit) * pixels ? 1 : 0;
}
