// A picture decoded by a real console (guest/mdec/hardware): its stream
// decoded here with the tables the console was given, against the VRAM the
// console left.
#include "core/le.h"
#include "core/machine_fixture.h"
#include "disc/mdec_decode.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The fixture's folder, beside the guest program that decodes it.
std::filesystem::path fixture() {
    return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "guest" / "mdec" /
           "hardware";
}

std::vector<uint8_t> readFile(const std::string &name) {
    const auto path = fixture() / name;
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// VRAM's 5-bit components (R, G, B), row by row, 1024 wide; empty on failure.
std::vector<uint8_t> readVram() {
    const auto path = fixture() / "vram-15bit.png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (image.width != 1024 || !png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return {};
    for (uint8_t &c : rgb)
        c >>= 3;
    return rgb;
}

constexpr uint32_t STREAM_AT = 0x10000;
constexpr int MACROBLOCKS = 300, COLUMN = 15;

class MdecConsoleFrame : public MachineTest {};

TEST_F(MdecConsoleFrame, DecodesWithinOneStepOfTheConsole) {
    const std::vector<uint8_t> stream = readFile("sunset.mdec"), quant = readFile("quant.bin"),
                               table = readFile("idct.bin"), vram = readVram();
    ASSERT_EQ(quant.size(), 128u);
    ASSERT_EQ(table.size(), 128u);
    ASSERT_FALSE(vram.empty());
    ASSERT_FALSE(stream.empty());
    std::copy(stream.begin(), stream.end(), psxM + STREAM_AT);
    int16_t values[64];
    for (int i = 0; i < 64; i++)
        values[i] = static_cast<int16_t>(le_load16(table.data() + 2 * i));
    MdecIdctTable idct;
    mdecSetIdctTable(idct, values);

    uint32_t pos = STREAM_AT;
    long exact = 0, total = 0;
    int worst = 0;
    for (int n = 0; n < MACROBLOCKS; n++) {
        MdecMacroblock mb;
        const bool wide = mdecDecodeMacroblock(mb, quant.data(), quant.data() + 64, pos, idct);
        if (wide) mdecFillFlat(mb);
        uint8_t out[512];
        mdecColour15(mb, out, wide, false, true);
        const int left = 16 * (n / COLUMN), top = 16 * (n % COLUMN);
        for (int i = 0; i < 256; i++) {
            const uint16_t p = le_load16(out + 2 * i);
            const uint8_t *want = &vram[3 * (1024 * (top + i / 16) + left + i % 16)];
            for (int c = 0; c < 3; c++) {
                const int error = std::abs((p >> (5 * c) & 31) - want[c]);
                worst = std::max(worst, error);
                exact += error == 0;
                total++;
            }
        }
    }
    // The stream is used up, its padding included, and no further.
    EXPECT_EQ(mdecSkipPadding(pos), STREAM_AT + stream.size());
    std::printf("exact components: %.2f %% (%ld of %ld), largest error %d\n",
                100.0 * double(exact) / double(total), exact, total, worst);
    EXPECT_LE(worst, 1);
    EXPECT_GE(100 * exact, 95 * total);
}

} // namespace
