// vireo-contact-sheet: pictures side by side on one sheet.
//   vireo-contact-sheet OUT.png COLUMNS IN.png...
// The pictures go left to right, top to bottom, COLUMNS to a row, each in a
// cell the size of the largest, 8 grey pixels apart and around.
#include "../host_picture.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vireo-contact-sheet OUT.png COLUMNS IN.png...\n");
        return 2;
    }
    char *end;
    const long columns = std::strtol(argv[2], &end, 10);
    // The column count must be a whole decimal number from 1 to 16; `*end` rejects trailing
    // characters such as "3x".
    if (*end || columns < 1 || columns > 16) {
        std::fprintf(stderr, "vireo-contact-sheet: bad column count '%s'\n", argv[2]);
        return 2;
    }
    std::vector<Picture> pictures(size_t(argc - 3));
    int cellW = 0, cellH = 0;
    for (size_t i = 0; i < pictures.size(); i++) {
        if (!readPng("vireo-contact-sheet", argv[3 + i], pictures[i])) return 1;
        cellW = std::max(cellW, pictures[i].width);
        cellH = std::max(cellH, pictures[i].height);
    }
    constexpr int gap = 8;
    // Columns are capped at the picture count, so two pictures with COLUMNS 5 make a sheet only
    // two cells wide.
    const int n = int(pictures.size()), cols = int(std::min<long>(columns, n));
    // Rows round up: 5 pictures in 2 columns take 3 rows, the last with one cell.
    const int rows = (n + cols - 1) / cols;
    // Each cell adds its size plus one gap, after a leading gap: 2 columns of 100-pixel cells give
    // 8 + 2 × 108 = 224 pixels.
    const int width = gap + cols * (cellW + gap), height = gap + rows * (cellH + gap);
    if (size_t(width) * size_t(height) > 64u << 20) {
        std::fprintf(stderr, "vireo-contact-sheet: the sheet would be too large\n");
        return 1;
    }
    // Every channel starts at 64, the grey of gaps and unused cell space.
    std::vector<uint8_t> sheet(size_t(width) * height * 3, 64);
    for (int i = 0; i < n; i++) {
        const Picture &p = pictures[size_t(i)];
        // Picture i sits in column i % cols, row i / cols, at its cell's top-left; a smaller
        // picture leaves grey to its right and below.
        const int x0 = gap + i % cols * (cellW + gap), y0 = gap + i / cols * (cellH + gap);
        for (int y = 0; y < p.height; y++)
            std::copy_n(&p.rgb[size_t(y) * p.width * 3], size_t(p.width) * 3,
                        &sheet[(size_t(y0 + y) * width + x0) * 3]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // Row stride 0 tells libpng the rows are packed, width × 3 bytes apart.
    if (!png_image_write_to_file(&image, argv[1], 0, sheet.data(), 0, nullptr)) {
        std::fprintf(stderr, "vireo-contact-sheet: cannot write '%s': %s\n", argv[1],
                     image.message);
        return 1;
    }
    return 0;
}
