// mdec-picture: the MDEC end-to-end test's picture and its check. A host
// tool, built on the build machine.
//
//   mdec-picture make OUT.png WIDTH HEIGHT
//     writes the test picture: its top third cells of eight flat colours,
//     16 x 16 pixels each, its middle third colour gradients, its bottom
//     third a smooth pattern with detail in every direction.
//   mdec-picture compare PICTURE.png SCREEN.png X Y LARGEST MEAN
//     compares the picture with the part of SCREEN.png whose top-left
//     corner is (X, Y); fails (status 1) when a channel of a pixel is off by
//     more than LARGEST, or the mean error over all channels is above MEAN.
//     Prints the largest and the mean error.
#include "../host_picture.h"

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint8_t byte(double v) {
    return uint8_t(std::lround(std::fmin(255, std::fmax(0, v))));
}

int make(const char *path, int w, int h) {
    static const uint8_t colours[8][3] = {{255, 0, 0},     {0, 255, 0},   {0, 0, 255},
                                          {255, 255, 0},   {0, 255, 255}, {255, 0, 255},
                                          {255, 255, 255}, {0, 0, 0}};
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            uint8_t *p = &rgb[3 * (size_t(y) * w + x)];
            const int band = 3 * y / h;
            if (band == 0) {
                const uint8_t *c = colours[(x / 16 + y / 16) % 8];
                std::memcpy(p, c, 3);
            } else if (band == 1) {
                const double u = double(x) / (w - 1), v = double(y - h / 3) / (h / 3);
                p[0] = byte(255 * u);
                p[1] = byte(64 + 160 * v);
                p[2] = byte(255 * (1 - u));
            } else {
                const double s = std::sin(x * 0.35) * std::cos(y * 0.27);
                p[0] = byte(128 + 90 * s);
                p[1] = byte(128 + 60 * std::sin(x * 0.11 + y * 0.07));
                p[2] = byte(128 - 70 * s);
            }
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "mdec-picture: cannot write '%s': %s\n", path, image.message);
        return 1;
    }
    return 0;
}

int compare(const char *picturePath, const char *screenPath, int x0, int y0, int largest,
            double meanLimit) {
    Picture pic, screen;
    if (!readPng("mdec-picture", picturePath, pic) || !readPng("mdec-picture", screenPath, screen))
        return 1;
    if (x0 < 0 || y0 < 0 || x0 + pic.width > screen.width || y0 + pic.height > screen.height) {
        std::fprintf(stderr, "mdec-picture: the picture does not fit in '%s' at %d,%d\n",
                     screenPath, x0, y0);
        return 1;
    }
    int worst = 0, worstX = 0, worstY = 0;
    double sum = 0;
    for (int y = 0; y < pic.height; y++) {
        for (int x = 0; x < pic.width; x++) {
            const uint8_t *a = &pic.rgb[3 * (size_t(y) * pic.width + x)];
            const uint8_t *b = &screen.rgb[3 * (size_t(y0 + y) * screen.width + x0 + x)];
            for (int c = 0; c < 3; c++) {
                const int d = std::abs(a[c] - b[c]);
                sum += d;
                if (d > worst) {
                    worst = d;
                    worstX = x;
                    worstY = y;
                }
            }
        }
    }
    const double mean = sum / (3.0 * pic.width * pic.height);
    std::printf("mdec-picture: largest error %d at %d,%d, mean %.2f\n", worst, worstX, worstY,
                mean);
    return worst <= largest && mean <= meanLimit ? 0 : 1;
}

int number(const char *s) {
    char *end;
    const long v = std::strtol(s, &end, 10);
    if (*s == '\0' || *end != '\0' || v < 0 || v > 4096) {
        std::fprintf(stderr, "mdec-picture: bad number '%s'\n", s);
        std::exit(2);
    }
    return int(v);
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 5 && !std::strcmp(argv[1], "make")) {
        const int w = number(argv[3]), h = number(argv[4]);
        if (w < 1 || h < 3) return 2;
        return make(argv[2], w, h);
    }
    if (argc == 8 && !std::strcmp(argv[1], "compare"))
        return compare(argv[2], argv[3], number(argv[4]), number(argv[5]), number(argv[6]),
                       number(argv[7]));
    std::fprintf(stderr, "usage: mdec-picture make OUT.png WIDTH HEIGHT\n"
                         "       mdec-picture compare PICTURE.png SCREEN.png X Y LARGEST MEAN\n");
    return 2;
}
