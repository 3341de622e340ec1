// The GPU's environment records for state files. Fields in order, each a
// little-endian 32-bit word.
#include "gpu/gpu_state.h"

#include "core/le.h"
#include "gpu/gpu_front.h"
#include "gpu/gpu_prim.h"

#include <algorithm>

namespace {

// A pointer to every field, in record order; both directions walk it.
struct EnvField {
    int32_t *value;
    int32_t min, max;
};

// Masks the texture-window command can produce.
bool isTextureMask(int32_t m) {
    return std::find(std::begin(TextureMask), std::end(TextureMask), m) != std::end(TextureMask);
}

int32_t packetCount, packetIndex, gp0, masking, pixelMsb;

template <typename Fn> void envFields(Fn &&fn) {
    const EnvField fields[] = {
        {&DisplayArea.x, 0, 1023},
        {&DisplayArea.y, 0, 511},
        {&DisplayArea.hStart, 0, 4095},
        {&DisplayArea.hEnd, 0, 4095},
        {&DisplayArea.vStart, 0, 1023},
        {&DisplayArea.vEnd, 0, 1023},
        {&OtherEnv.reverseFlag, 0, 1},
        {&OtherEnv.textureDisable, 0, 1},
        {&DrawingArea.x0, 0, 1023},
        {&DrawingArea.y0, 0, 1023},
        {&DrawingArea.x1, 0, 1024},
        {&DrawingArea.y1, 0, 1024},
        {&DrawingOffset.x, -1024, 1023},
        {&DrawingOffset.y, -1024, 1023},
        {&TextureWindow.u, 0, 255},
        {&TextureWindow.v, 0, 255},
        {&TextureWindow.uMask, 0, 255},
        {&TextureWindow.vMask, 0, 255},
        {&masking, 0, 4},
        {&pixelMsb, 0, 0x8000},
        {&packetCount, 0, 15},
        {&packetIndex, 0, 16},
        {&gp0, INT32_MIN, INT32_MAX},
        {&FrameToWrite, 0, INT32_MAX},
        {&FrameToRead, 0, INT32_MAX},
        {&x_start, 0, 1023},
        {&x_end, 0, 1023 + 0xffff},
        {&y_end, 0, 512},
        {&px, 0, 1023 + 0xffff},
        {&py, 0, 512},
    };
    static_assert(sizeof fields / sizeof fields[0] * 4 + 16 * 4 == GPU_ENV_SIZE);
    for (size_t i = 0; i < std::size(fields); i++)
        fn(fields[i], i * 4);
}

constexpr size_t PACKET_WORDS = GPU_ENV_SIZE - 16 * 4;

int32_t loadField(const uint8_t *record, size_t at) {
    return static_cast<int32_t>(le_load32(record + at));
}

} // namespace

void gpuEnvSave(uint8_t *record) {
    packetCount = PacketCount;
    packetIndex = PacketIndex;
    gp0 = static_cast<int32_t>(GP0);
    masking = Masking;
    pixelMsb = PixelMSB;
    envFields([&](const EnvField &f, size_t at) {
        le_store32(record + at, static_cast<uint32_t>(*f.value));
    });
    for (size_t i = 0; i < 16; i++)
        le_store32(record + PACKET_WORDS + 4 * i, PacketBuffer[i]);
}

bool gpuEnvCheck(const uint8_t *record) {
    bool inRange = true;
    envFields([&](const EnvField &f, size_t at) {
        const int32_t v = loadField(record, at);
        inRange = inRange && v >= f.min && v <= f.max;
    });
    if (!inRange) return false;
    // Read the fields back by position, in envFields' order.
    auto at = [&](size_t n) { return loadField(record, n * 4); };
    const int32_t u = at(14), v = at(15), uMask = at(16), vMask = at(17);
    if (!isTextureMask(uMask) || !isTextureMask(vMask) || (u & 7) || (v & 7)) return false;
    if ((at(18) != 0 && at(18) != 4) || (at(19) != 0 && at(19) != 0x8000)) return false;
    // The next packet word goes to PacketBuffer[index] and count more follow.
    const int32_t count = at(20), index = at(21);
    if (count != 0 && (index < 1 || index + count > 16)) return false;
    // At most one transfer pends, its cursor inside its rectangle and above
    // row 512.
    const int32_t toWrite = at(23), toRead = at(24);
    const int32_t xStart = at(25), xEnd = at(26), yEnd = at(27), x = at(28), y = at(29);
    if (toWrite && toRead) return false;
    if (xEnd < xStart || xEnd - xStart > 0xffff || x < xStart || x > xEnd || y > yEnd) return false;
    if ((toWrite || toRead) && y >= yEnd) return false;
    return true;
}

void gpuEnvLoad(const uint8_t *record) {
    envFields([&](const EnvField &f, size_t at) { *f.value = loadField(record, at); });
    for (size_t i = 0; i < 16; i++)
        PacketBuffer[i] = le_load32(record + PACKET_WORDS + 4 * i);
    PacketCount = packetCount;
    PacketIndex = packetIndex;
    GP0 = static_cast<uint32_t>(gp0);
    Masking = static_cast<uint8_t>(masking);
    PixelMSB = static_cast<uint16_t>(pixelMsb);
    pvram = GPU_FrameBuffer + py * GPU_VRAM_WIDTH;
    // Derived state: the window masks, the texture page and its colour
    // table, as the next textured primitive would set them again anyway.
    gpuSetTextureWindow();
    gpuSetTexturePage(GPU_GP1);
    gpuClutForget(); // until the colour table cache's record says more
}

void gpuFlipsSave(uint8_t *record) {
    le_store32(record, static_cast<uint32_t>(TextureFlipX));
    le_store32(record + 4, static_cast<uint32_t>(TextureFlipY));
}

bool gpuFlipsCheck(const uint8_t *record) {
    return le_load32(record) <= 1 && le_load32(record + 4) <= 1;
}

void gpuFlipsLoad(const uint8_t *record) {
    TextureFlipX = record ? static_cast<int>(le_load32(record)) : 0;
    TextureFlipY = record ? static_cast<int>(le_load32(record + 4)) : 0;
}

void gpuClutSave(uint8_t *record) {
    le_store32(record, gpuClutKey);
    for (size_t i = 0; i < 256; i++)
        le_store16(record + 4 + 2 * i, gpuClut[i]);
}

bool gpuClutCheck(const uint8_t *record) {
    const uint32_t key = le_load32(record);
    return key == GPU_CLUT_NONE || key <= 0xFFFF;
}

void gpuClutLoad(const uint8_t *record) {
    if (!record) {
        gpuClutForget();
        return;
    }
    gpuClutKey = le_load32(record);
    for (size_t i = 0; i < 256; i++)
        gpuClut[i] = le_load16(record + 4 + 2 * i);
}

void gpuDisplayFromStatus() {
    // GP1 0x08 keeps its bits 0-5 in status bits 17-22, bit 6 in bit 16.
    const uint32_t mode = (GPU_GP1 >> 17 & 0x3f) | (GPU_GP1 >> 10 & 0x40);
    DisplayArea.width = HorizontalResolution[(mode & 3) * 2 + (mode >> 6 & 1)];
    DisplayArea.height = VerticalResolution[mode >> 2 & 3];
    isPAL = int(mode >> 3 & 1);
}
