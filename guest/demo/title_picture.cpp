// title-picture: draws the demo's 320 x 240 title picture into a PNG, and
// checks a decoded copy of it. A host tool, built on the build machine; the
// build encodes its picture with vireo-mdec for the demo disc.
//
//   title-picture OUT.png
//   title-picture compare PICTURE.png SCREEN.png X Y BLOCK_LIMIT MEAN_LIMIT
//     compares the picture with the part of SCREEN.png whose top-left
//     corner is (X, Y), by the mean error over all channels of each 16 x 16
//     macroblock: fails (status 1) when one macroblock's mean is above
//     BLOCK_LIMIT or the whole picture's above MEAN_LIMIT. Single pixels at
//     hard edges ring after quantisation; a wrong or misplaced macroblock
//     raises its own mean. Prints the largest pixel error, the worst
//     macroblock and the mean.
//
// The picture: a night-to-dusk sky, stars, a setting sun, two ranges of
// hills, and the word VIREO in large outlined letters. Everything is drawn
// from shapes defined here (letters are polylines of round-ended strokes),
// each pixel sampled 4 x 4 times so that edges are smooth: hard edges cost
// the most in the MDEC's coarse quantisation.
#include "../host_picture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240, SAMPLES = 4;

struct Colour {
    double r, g, b;
};

Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A letter: strokes between points of a grid 4 units wide and 6 high; a
// point with x < 0 starts a new polyline.
struct Point {
    double x, y;
};
constexpr Point BREAK{-1, -1};

const std::vector<Point> letters[] = {
    /* V */ {{0, 0}, {2, 6}, {4, 0}},
    /* I */ {{1, 0}, {3, 0}, BREAK, {2, 0}, {2, 6}, BREAK, {1, 6}, {3, 6}},
    /* R */ {{0, 6}, {0, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {0, 3}, BREAK, {2, 3}, {4, 6}},
    /* E */ {{4, 0}, {0, 0}, {0, 6}, {4, 6}, BREAK, {0, 3}, {3, 3}},
    /* O */ {{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}},
};

// The word's placement: grid unit, stroke width, letter pitch and the top
// left corner of the first letter's grid.
constexpr double UNIT = 9, STROKE = 11, PITCH = 56, LEFT = 30, TOP = 38;

double segmentDistance(double px, double py, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t = ((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - a.x - t * dx, py - a.y - t * dy);
}

// Distance from (px, py) to the nearest stroke of the word.
double wordDistance(double px, double py) {
    double best = 1e9;
    for (int i = 0; i < 5; i++) {
        const std::vector<Point> &l = letters[i];
        for (size_t k = 1; k < l.size(); k++) {
            if (l[k].x < 0 || l[k - 1].x < 0) continue;
            const Point a{LEFT + i * PITCH + l[k - 1].x * UNIT, TOP + l[k - 1].y * UNIT};
            const Point b{LEFT + i * PITCH + l[k].x * UNIT, TOP + l[k].y * UNIT};
            best = std::min(best, segmentDistance(px, py, a, b));
        }
    }
    return best;
}

// Height of the far and the near range of hills at x.
double farHills(double x) {
    return 168 - 18 * std::sin(x * 0.021 + 0.6) - 9 * std::sin(x * 0.057 + 2.0);
}
double nearHills(double x) {
    return 196 - 14 * std::sin(x * 0.015 + 2.4) - 6 * std::sin(x * 0.071);
}

// The colour of one sample point.
Colour sample(double x, double y) {
    // Sky: deep blue at the top to orange at the horizon.
    const Colour top{18, 16, 64}, middle{112, 48, 120}, low{246, 150, 80};
    const double h = y / 180;
    Colour c =
        h < 0.55 ? mix(top, middle, h / 0.55) : mix(middle, low, std::min(1.0, (h - 0.55) / 0.45));

    // Stars: small soft dots in the upper sky.
    static const Point stars[] = {{14, 12},  {58, 22},  {96, 8},    {140, 18}, {176, 6},
                                  {214, 24}, {262, 10}, {300, 20},  {30, 120}, {292, 118},
                                  {8, 70},   {312, 64}, {150, 118}, {250, 132}};
    for (const Point &s : stars) {
        const double d = std::hypot(x - s.x, y - s.y);
        if (d < 2.2) c = mix(c, {255, 255, 230}, 1 - d / 2.2);
    }

    // The sun, with a glow around it.
    const double sun = std::hypot(x - 236, y - 160);
    if (sun < 60) c = mix(c, {255, 190, 110}, 0.35 * (1 - sun / 60));
    if (sun < 32) c = {255, 214, 120};

    // Hills in front of the sun, the near range darker.
    if (y > farHills(x)) c = mix({92, 40, 96}, {60, 28, 72}, std::min(1.0, (y - 150) / 60));
    if (y > nearHills(x)) c = mix({40, 22, 56}, {20, 12, 30}, std::min(1.0, (y - 180) / 60));

    // The word: a dark outline and drop shadow, then pale letters lit from
    // above.
    const double shadow = wordDistance(x - 4, y - 4);
    if (shadow < STROKE / 2 + 1) c = mix(c, {24, 8, 40}, 0.8);
    const double d = wordDistance(x, y);
    if (d < STROKE / 2 + 3) c = {40, 16, 64};
    if (d < STROKE / 2)
        c = mix({255, 250, 220}, {250, 196, 90}, std::clamp((y - TOP) / (6 * UNIT), 0.0, 1.0));
    return c;
}

int compare(const char *picturePath, const char *screenPath, int x0, int y0, double blockLimit,
            double meanLimit) {
    Picture pic, screen;
    if (!readPng("title-picture", picturePath, pic) ||
        !readPng("title-picture", screenPath, screen))
        return 1;
    if (pic.width % 16 || pic.height % 16 || x0 + pic.width > screen.width ||
        y0 + pic.height > screen.height) {
        std::fprintf(stderr, "title-picture: the picture does not fit in '%s' at %d,%d\n",
                     screenPath, x0, y0);
        return 1;
    }
    int largest = 0;
    double sum = 0, worst = 0;
    int worstX = 0, worstY = 0;
    for (int by = 0; by < pic.height; by += 16) {
        for (int bx = 0; bx < pic.width; bx += 16) {
            double block = 0;
            for (int y = by; y < by + 16; y++) {
                for (int x = bx; x < bx + 16; x++) {
                    const uint8_t *a = &pic.rgb[3 * (size_t(y) * pic.width + x)];
                    const uint8_t *b = &screen.rgb[3 * (size_t(y0 + y) * screen.width + x0 + x)];
                    for (int c = 0; c < 3; c++) {
                        const int d = std::abs(a[c] - b[c]);
                        block += d;
                        largest = std::max(largest, d);
                    }
                }
            }
            sum += block;
            block /= 3 * 16 * 16;
            if (block > worst) {
                worst = block;
                worstX = bx;
                worstY = by;
            }
        }
    }
    const double mean = sum / (3.0 * pic.width * pic.height);
    std::printf("title-picture: largest error %d, worst macroblock %.2f at %d,%d, mean %.2f\n",
                largest, worst, worstX, worstY, mean);
    return worst <= blockLimit && mean <= meanLimit ? 0 : 1;
}

int number(const char *s) {
    char *end;
    const long v = std::strtol(s, &end, 10);
    if (*s == '\0' || *end != '\0' || v < 0 || v > 4096) {
        std::fprintf(stderr, "title-picture: bad number '%s'\n", s);
        std::exit(2);
    }
    return int(v);
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 8 && !std::strcmp(argv[1], "compare"))
        return compare(argv[2], argv[3], number(argv[4]), number(argv[5]), number(argv[6]),
                       number(argv[7]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: title-picture OUT.png\n"
                             "       title-picture compare PICTURE.png SCREEN.png X Y "
                             "BLOCK_LIMIT MEAN_LIMIT\n");
        return 2;
    }
    std::vector<uint8_t> rgb(size_t(WIDTH) * HEIGHT * 3);
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            Colour sum{0, 0, 0};
            for (int sy = 0; sy < SAMPLES; sy++) {
                for (int sx = 0; sx < SAMPLES; sx++) {
                    const Colour c = sample(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            }
            const double n = SAMPLES * SAMPLES;
            uint8_t *p = &rgb[3 * (size_t(y) * WIDTH + x)];
            p[0] = uint8_t(std::lround(std::clamp(sum.r / n, 0.0, 255.0)));
            p[1] = uint8_t(std::lround(std::clamp(sum.g / n, 0.0, 255.0)));
            p[2] = uint8_t(std::lround(std::clamp(sum.b / n, 0.0, 255.0)));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = WIDTH;
    image.height = HEIGHT;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, argv[1], 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "title-picture: cannot write '%s': %s\n", argv[1], image.message);
        return 1;
    }
    return 0;
}
