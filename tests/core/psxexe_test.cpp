// Side-loading PS-X EXE files: the header layout, the copy into RAM, the
// start registers, and the rejection of executables that do not fit.
#include "core/psxexe.h"
#include "machine_fixture.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// An executable image: header sector plus `textSize` bytes of patterned text.
std::vector<uint8_t> makeExe(uint32_t tAddr, uint32_t tSize, uint32_t textSize,
                             uint32_t sAddr = 0) {
    // Value-initialized, so every field not set below is zero. tSize is the text size the header
    // claims and textSize is how many bytes follow the header sector, so a case can make the
    // header promise more text than the image holds.
    EXE_HEADER h{};
    std::memcpy(h.id, EXE_ID, sizeof h.id);
    h.pc0 = tAddr + 8;
    h.gp0 = 0x80018000;
    h.tAddr = tAddr;
    h.tSize = tSize;
    h.sAddr = sAddr;
    std::vector<uint8_t> image(EXE_SECTOR_SIZE + textSize);
    psxExeHeaderStore(h, image.data());
    // Because 7 is odd, each run of 256 bytes holds every byte value once, so a copied block
    // cannot be mistaken for untouched zeroed RAM.
    for (uint32_t i = 0; i < textSize; i++)
        image[EXE_SECTOR_SIZE + i] = static_cast<uint8_t>(i * 7 + 1);
    return image;
}

using ExeLoad = MachineTest;

TEST(ExeHeader, FieldsSitAtTheirFileOffsets) {
    EXE_HEADER h{};
    std::memcpy(h.id, EXE_ID, sizeof h.id);
    // Each field in EXE_WORDS gets its own value, counting up from 0x01020300, so a field stored
    // at another field's offset fails its check.
    uint32_t n = 0x01020300;
    for (auto field : EXE_WORDS)
        h.*field = n++;
    uint8_t bytes[EXE_HEADER_SIZE];
    psxExeHeaderStore(h, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), 8), "PS-X EXE");
    EXPECT_EQ(le_load32(bytes + 16), h.pc0);
    EXPECT_EQ(le_load32(bytes + 20), h.gp0);
    EXPECT_EQ(le_load32(bytes + 24), h.tAddr);
    EXPECT_EQ(le_load32(bytes + 28), h.tSize);
    EXPECT_EQ(le_load32(bytes + 48), h.sAddr);
    EXPECT_EQ(le_load32(bytes + 72), h.savedS0);
    EXPECT_EQ(bytes[16], 0x02) << "little-endian";

    EXE_HEADER back;
    psxExeHeaderLoad(back, bytes);
    EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
}

TEST_F(ExeLoad, CopiesTextAndSetsStartRegisters) {
    auto image = makeExe(0x80010000, 4096, 4096);
    ASSERT_EQ(psxExeLoadImage(image.data(), image.size(), "test.exe"), 0);
    // Text at 0x80010000 lands at RAM offset 0x10000. The bytes at 0xffff and 0x11000, one on
    // either side of the 4096 copied, must still be zero.
    EXPECT_EQ(std::memcmp(psxM + 0x10000, image.data() + EXE_SECTOR_SIZE, 4096), 0);
    EXPECT_EQ(psxM[0xffff], 0) << "nothing before the text";
    EXPECT_EQ(psxM[0x11000], 0) << "nothing after it";
    EXPECT_EQ(psxRegs->pc, 0x80010008u);
    EXPECT_EQ(psxRegs->gpr[28], 0x80018000u);
    EXPECT_EQ(psxRegs->gpr[29], 0x801fff00u) << "sAddr 0 means the default stack";

    image = makeExe(0x80010000, 2048, 2048, 0x801ff000);
    ASSERT_EQ(psxExeLoadImage(image.data(), image.size(), "test.exe"), 0);
    EXPECT_EQ(psxRegs->gpr[29], 0x801ff000u);
}

// The back-end drops its translations of every word the text touches: an
// unaligned start covers one word more than its size alone.
TEST_F(ExeLoad, TheBackEndHearsOfEveryWordTheTextTouches) {
    // Static so that the captureless lambda below, which converts to a plain function pointer, can
    // reach it.
    static std::vector<std::pair<uint32_t, uint32_t>> clears;
    // Only the fifth member is given: a lambda that records each address and word count the loader
    // reports.
    CpuBackend recorder = {nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           [](uint32_t a, uint32_t n) { clears.emplace_back(a, n); },
                           nullptr};
    // The real back end is put back after the loop so that later tests use it.
    CpuBackend *saved = psxCpu;
    psxCpu = &recorder;
    for (uint32_t tAddr : {0x80010000u, 0x80010002u}) {
        clears.clear();
        auto image = makeExe(tAddr, 2048, 2048);
        EXPECT_EQ(psxExeLoadImage(image.data(), image.size(), "test.exe"), 0);
        ASSERT_EQ(clears.size(), 1u);
        EXPECT_EQ(clears[0].first, 0x80010000u);
        // With 2048 bytes at 0x80010000 the range is 512 words. At 0x80010002 the bytes run to
        // 0x80010801, so the words from 0x80010000 through 0x80010800 make 513, with the start
        // rounded down to its word.
        EXPECT_EQ(clears[0].second, tAddr & 3 ? 513u : 512u) << std::hex << tAddr;
    }
    psxCpu = saved;
}

TEST_F(ExeLoad, AnyRamViewReachesTheSameRam) {
    // Masking with 0x1fffff gives the RAM offset: 0x00020000 maps to 0x20000, 0xa0030000 to
    // 0x30000, and 0x80640000 to 0x40000.
    for (uint32_t tAddr : {0x00020000u, 0xa0030000u, 0x80640000u /* a mirror of 0x40000 */}) {
        auto image = makeExe(tAddr, 2048, 2048);
        ASSERT_EQ(psxExeLoadImage(image.data(), image.size(), "test.exe"), 0) << std::hex << tAddr;
        EXPECT_EQ(std::memcmp(psxM + (tAddr & 0x1fffff), image.data() + EXE_SECTOR_SIZE, 2048), 0)
            << std::hex << tAddr;
    }
    // Text that ends exactly at the end of RAM fits.
    auto image = makeExe(0x801ff800, 2048, 2048);
    // 0x801ff800 plus 2048 is 0x80200000, exactly where the 0x1fffff offset range ends.
    EXPECT_EQ(psxExeLoadImage(image.data(), image.size(), "test.exe"), 0);
}

TEST_F(ExeLoad, BadExecutablesAreRejectedWithoutTouchingTheMachine) {
    // In the last three cases the end address decides the result. 0x801ff800 plus 4096 ends 2048
    // bytes past that range, 0x200800 alone exceeds it, and 0x80010000 plus 0xfffff800 wraps in 32
    // bits to 0x8000f800, below the start, yet the case still expects a rejection.
    struct Case {
        const char *what;
        std::vector<uint8_t> image;
        const char *message;
    } cases[] = {
        {"empty file", {}, "too short"},
        {"header cut short", std::vector<uint8_t>(EXE_SECTOR_SIZE - 1), "too short"},
        {"text cut short", makeExe(0x80010000, 4096, 4095), "truncated"},
        {"scratchpad", makeExe(0x1f800000, 2048, 2048), "not in RAM"},
        {"I/O page", makeExe(0xbf801000, 2048, 2048), "not in RAM"},
        {"ROM", makeExe(0xbfc00000, 2048, 2048), "not in RAM"},
        {"past the 8 MiB window", makeExe(0x80800000, 2048, 2048), "not in RAM"},
        {"kseg2", makeExe(0xc0000000, 2048, 2048), "not in RAM"},
        {"runs off the end of RAM", makeExe(0x801ff800, 4096, 4096), "does not fit"},
        {"larger than RAM", makeExe(0x80000000, 0x200800, 2048), "does not fit"},
        {"size wraps the address space", makeExe(0x80010000, 0xfffff800, 2048), "does not fit"},
    };
    for (auto &c : cases) {
        // Marker values in pc, sp and every RAM byte show any change a rejected load makes before
        // it fails.
        psxRegs->pc = 0x12345678;
        psxRegs->gpr[29] = 0x87654321;
        std::memset(psxM, 0xa5, PSX_RAM_SIZE);
        int result = 0;
        std::string message = captureMessages(
            [&] { result = psxExeLoadImage(c.image.data(), c.image.size(), "bad.exe"); });
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("bad.exe"), std::string::npos) << c.what;
        EXPECT_EQ(psxRegs->pc, 0x12345678u) << c.what;
        EXPECT_EQ(psxRegs->gpr[29], 0x87654321u) << c.what;
        bool untouched = true;
        for (uint32_t i = 0; i < PSX_RAM_SIZE && untouched; i++)
            untouched = psxM[i] == 0xa5;
        EXPECT_TRUE(untouched) << c.what;
    }
}

TEST_F(ExeLoad, LoadsFromFilesAndReportsUnreadableOnes) {
    char path[] = "/tmp/vireo-exe-XXXXXX";
    // mkstemp rewrites the XXXXXX in path with the unique name of the file it creates.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    auto image = makeExe(0x80010000, 2048, 2048);
    ASSERT_EQ(write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
    close(fd);
    EXPECT_EQ(psxExeLoad(path), 0);
    EXPECT_EQ(psxRegs->pc, 0x80010008u);
    EXPECT_EQ(std::memcmp(psxM + 0x10000, image.data() + EXE_SECTOR_SIZE, 2048), 0);

    // The header promises more text than the file holds.
    ASSERT_EQ(truncate(path, EXE_SECTOR_SIZE + 1000), 0);
    // The file now holds only 1000 bytes of text against the header's 2048.
    std::string message = captureMessages([&] { EXPECT_EQ(psxExeLoad(path), -1); });
    EXPECT_NE(message.find("truncated"), std::string::npos) << message;
    std::remove(path);

    // The file was removed just above, so the same path can no longer be opened.
    message = captureMessages([&] { EXPECT_EQ(psxExeLoad(path), -1); });
    EXPECT_NE(message.find("cannot open"), std::string::npos) << message;
}

} // namespace
