// vireo-mdec: encodes a PNG picture into the MDEC's run-length stream.
//
// Usage: vireo-mdec [--qscale N] [--table FILE] [--rows] IN.png OUT.mdec
//
// The picture is cut into 16 x 16 macroblocks (its edges repeated out to a
// multiple of 16), converted to YCbCr with the standard (JFIF) conversion,
// chroma averaged over 2 x 2 pixels, and each 8 x 8 block goes through a
// forward DCT, quantisation and zigzag ordering into run-length codes.
// The macroblocks follow each other in the order the MDEC decodes them:
// Cr, Cb, then the four luma blocks (top left, top right, bottom left,
// bottom right); blocks are written column by column of macroblocks (each
// column then decodes to one 16-pixel-wide strip of the picture), or row
// by row with --rows.
//
// Each block is a DC halfword (quantiser scale in bits 10-15, the signed
// 10-bit DC in bits 0-9), one halfword per non-zero coefficient (the run
// of zeros before it in bits 10-15, the signed 10-bit level in bits 0-9)
// and the end code 0xfe00. The stream is little-endian and padded with end
// codes to a whole number of 32-bit words.
//
//   --qscale N   quantiser scale of every block, 1-63 (default 2): higher
//                is smaller and coarser
//   --table FILE also writes the 128 bytes of quantisation tables (luma,
//                then chroma, in coding order) that the stream is coded
//                with, for the MDEC's table command 0x40000001
//   --rows       macroblocks row by row instead of column by column
//
// Prints the picture's size, the macroblock count and the stream's length
// in words. Exit status 0, 1 for a file that cannot be read or written, 2
// for bad arguments.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The standard zigzag order: natural position of the k-th coefficient.
constexpr uint8_t zigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Quantisation steps in natural order: the MPEG-1 default intra matrix,
// with a DC step of 2 (the DC then keeps 10 bits of a 0-255 mean).
constexpr uint8_t steps[64] = {
    2,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, //
    19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40, //
    22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58, //
    26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83, //
};

constexpr uint16_t END_OF_BLOCK = 0xfe00;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Pixel (x, y) with the edges repeated beyond the picture.
    const uint8_t *at(int x, int y) const {
        x = std::min(x, width - 1);
        y = std::min(y, height - 1);
        return &rgb[3 * (size_t(y) * width + x)];
    }
};

bool readPng(const char *path, Picture &p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::fprintf(stderr, "vireo-mdec: cannot read '%s': %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    p.width = int(image.width);
    p.height = int(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "vireo-mdec: cannot read '%s': %s\n", path, image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

// Forward DCT of an 8 x 8 block (row-major, samples centred on 0), with
// the scaling of JPEG: F(u, v) = C(u) C(v) / 4 sum f(x, y) cos cos.
void forwardDct(const double *in, double *out) {
    static double basis[8][8];
    static bool ready = false;
    if (!ready) {
        for (int u = 0; u < 8; u++)
            for (int x = 0; x < 8; x++)
                basis[u][x] =
                    (u ? 0.5 : 0.5 / std::sqrt(2.0)) * std::cos((2 * x + 1) * u * M_PI / 16);
        ready = true;
    }
    double rows[64];
    for (int y = 0; y < 8; y++)
        for (int v = 0; v < 8; v++) {
            double s = 0;
            for (int x = 0; x < 8; x++)
                s += basis[v][x] * in[8 * y + x];
            rows[8 * y + v] = s;
        }
    for (int u = 0; u < 8; u++)
        for (int v = 0; v < 8; v++) {
            double s = 0;
            for (int y = 0; y < 8; y++)
                s += basis[u][y] * rows[8 * y + v];
            out[8 * u + v] = s;
        }
}

uint16_t codeWord(int top, long value) {
    return static_cast<uint16_t>(top << 10 | (static_cast<unsigned long>(value) & 0x3ff));
}

// Quantises one block and appends its run-length codes.
void encodeBlock(const double *samples, int qscale, std::vector<uint16_t> &out) {
    double f[64];
    forwardDct(samples, f);
    // The decoder gives back DC x step / 8 as the mean, and level x qscale
    // x step / 8 for each other coefficient.
    out.push_back(codeWord(qscale, std::clamp(std::lround(f[0] / steps[0]), -511L, 511L)));
    int run = 0;
    for (int k = 1; k < 64; k++) {
        const int z = zigzag[k];
        const long level = std::clamp(std::lround(f[z] * 8 / (qscale * steps[z])), -512L, 511L);
        if (level == 0) {
            run++;
            continue;
        }
        out.push_back(codeWord(run, level));
        run = 0;
    }
    out.push_back(END_OF_BLOCK);
}

// Appends the macroblock whose top-left pixel is (x0, y0).
void encodeMacroblock(const Picture &p, int x0, int y0, int qscale, std::vector<uint16_t> &out) {
    double y[4][64], cr[64], cb[64];
    for (int j = 0; j < 16; j++)
        for (int i = 0; i < 16; i++) {
            const uint8_t *c = p.at(x0 + i, y0 + j);
            y[2 * (j / 8) + i / 8][8 * (j % 8) + i % 8] =
                0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2] - 128;
        }
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++) {
            double r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; k++) {
                const uint8_t *c = p.at(x0 + 2 * i + k % 2, y0 + 2 * j + k / 2);
                r += c[0] / 4.0;
                g += c[1] / 4.0;
                b += c[2] / 4.0;
            }
            cr[8 * j + i] = 0.5 * r - 0.418688 * g - 0.081312 * b;
            cb[8 * j + i] = -0.168736 * r - 0.331264 * g + 0.5 * b;
        }
    encodeBlock(cr, qscale, out);
    encodeBlock(cb, qscale, out);
    for (const double *block : y)
        encodeBlock(block, qscale, out);
}

bool writeFile(const char *path, const void *data, size_t size) {
    FILE *f = std::fopen(path, "wb");
    bool ok = f && std::fwrite(data, 1, size, f) == size;
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "vireo-mdec: cannot write '%s'\n", path);
    return ok;
}

int usage() {
    std::fprintf(stderr,
                 "usage: vireo-mdec [--qscale N] [--table FILE] [--rows] IN.png OUT.mdec\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    int qscale = 2;
    const char *table = nullptr;
    bool rows = false;
    std::vector<const char *> files;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--qscale" || a == "--table") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vireo-mdec: %s needs a value\n", a.c_str());
                return usage();
            }
            const char *v = argv[++i];
            if (a == "--table") {
                table = v;
                continue;
            }
            char *end;
            const long n = std::strtol(v, &end, 10);
            if (*v == '\0' || *end != '\0' || n < 1 || n > 63) {
                std::fprintf(stderr, "vireo-mdec: bad quantiser scale '%s' (1-63)\n", v);
                return 2;
            }
            qscale = int(n);
        } else if (a == "--rows") {
            rows = true;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "vireo-mdec: unknown option '%s'\n", a.c_str());
            return usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return usage();

    Picture p;
    if (!readPng(files[0], p)) return 1;
    const int columns = (p.width + 15) / 16, lines = (p.height + 15) / 16;
    std::vector<uint16_t> stream;
    for (int a = 0; a < (rows ? lines : columns); a++)
        for (int b = 0; b < (rows ? columns : lines); b++)
            encodeMacroblock(p, 16 * (rows ? b : a), 16 * (rows ? a : b), qscale, stream);
    if (stream.size() % 2) stream.push_back(END_OF_BLOCK);

    std::vector<uint8_t> bytes(2 * stream.size());
    for (size_t i = 0; i < stream.size(); i++) {
        bytes[2 * i] = uint8_t(stream[i]);
        bytes[2 * i + 1] = uint8_t(stream[i] >> 8);
    }
    if (!writeFile(files[1], bytes.data(), bytes.size())) return 1;
    if (table) {
        uint8_t t[128];
        for (int k = 0; k < 64; k++)
            t[k] = t[64 + k] = steps[zigzag[k]];
        if (!writeFile(table, t, sizeof t)) return 1;
    }
    std::printf("vireo-mdec: %dx%d, %d macroblocks, %zu words\n", p.width, p.height,
                columns * lines, stream.size() / 2);
    return 0;
}
