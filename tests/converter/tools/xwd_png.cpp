// Turns an X window dump (xwd's format, true colour) into a PNG, optionally
// cropped to a rectangle:  tarvo-xwd2png IN.xwd OUT.png [LEFT TOP WIDTH HEIGHT]
// The window test uses it for its screenshots.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
// Header words are read big-endian whatever byteOrder says; byteOrder governs only the pixel
// bytes.
uint32_t be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void put32(std::string &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(v >> shift);
}

// A PNG chunk is its data's length, then type and data, then a CRC-32 computed over type and data
// but not the length.
void chunk(std::string &out, const char *type, const std::string &data) {
    put32(out, uint32_t(data.size()));
    std::string body = type + data;
    out += body;
    put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))));
}

// The mask's bits of a pixel, scaled to 0-255.
uint8_t channel(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0;
    int shift = 0;
    // The loop finds the mask's lowest set bit, and it ends because a zero mask has already
    // returned. For mask 0xF800 the shift is 11 and max is 31, so a field of 16 scales to 16 * 255
    // / 31 = 131.
    while (!(mask >> shift & 1))
        shift++;
    uint32_t max = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / max);
}

int fail(const char *why) {
    fprintf(stderr, "tarvo-xwd2png: %s\n", why);
    return 1;
}
} // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 7)
        return fail("usage: tarvo-xwd2png IN.xwd OUT.png [LEFT TOP WIDTH HEIGHT]");
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> xwd((std::istreambuf_iterator<char>(in)), {});
    // The 25 header words read below take exactly these 100 bytes.
    if (xwd.size() < 100) return fail("not an X window dump");
    uint32_t h[25];
    for (int i = 0; i < 25; i++)
        h[i] = be32(&xwd[i * 4]);
    uint32_t headerSize = h[0], format = h[2], width = h[4], height = h[5], byteOrder = h[7];
    uint32_t bpp = h[11], stride = h[12], red = h[14], green = h[15], blue = h[16], ncolors = h[19];
    if (h[1] != 7 || format != 2 || (bpp != 24 && bpp != 32))
        return fail("only true-colour ZPixmap dumps are read");
    // Pixels begin after headerSize bytes and 12 bytes for each colour entry; every size is
    // computed in size_t, so the bounds check cannot wrap in 32 bits.
    size_t data = size_t(headerSize) + size_t(ncolors) * 12;
    if (width == 0 || height == 0 || stride < width * (bpp / 8) ||
        data + size_t(stride) * height > xwd.size())
        return fail("the dump is cut short");

    long left = 0, top = 0, w = width, hgt = height;
    if (argc == 7) {
        left = strtol(argv[3], nullptr, 10), top = strtol(argv[4], nullptr, 10);
        w = strtol(argv[5], nullptr, 10), hgt = strtol(argv[6], nullptr, 10);
        // The rectangle must lie wholly inside the dump; a text that strtol cannot read gives 0
        // and fails the width or height test.
        if (left < 0 || top < 0 || w <= 0 || hgt <= 0 || left + w > long(width) ||
            top + hgt > long(height))
            return fail("the rectangle lies outside the dump");
    }

    std::string raw;
    for (long y = top; y < top + hgt; y++) {
        raw += '\0'; // no filter
        const uint8_t *row = &xwd[data + size_t(y) * stride];
        for (long x = left; x < left + w; x++) {
            const uint8_t *p = row + x * (bpp / 8);
            uint32_t pixel = 0;
            for (uint32_t b = 0; b < bpp / 8; b++)
                pixel |= uint32_t(p[byteOrder ? bpp / 8 - 1 - b : b]) << (8 * b);
            raw += char(channel(pixel, red));
            raw += char(channel(pixel, green));
            raw += char(channel(pixel, blue));
        }
    }
    // compressBound gives the worst-case size, and compress2 writes the real size back into
    // packedSize, which the resize below applies.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef *>(raw.data()), uLong(raw.size()), 9) != Z_OK)
        return fail("compression failed");
    packed.resize(packedSize);

    std::string png = "\x89PNG\r\n\x1a\n", ihdr;
    put32(ihdr, uint32_t(w));
    put32(ihdr, uint32_t(hgt));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", packed);
    // IEND carries no data, only its length, type and CRC.
    chunk(png, "IEND", "");
    std::ofstream out(argv[2], std::ios::binary);
    // A file that cannot be opened also makes the write fail, so both cases get this one message.
    if (!out.write(png.data(), std::streamsize(png.size())))
        return fail("cannot write the picture");
    return 0;
}
