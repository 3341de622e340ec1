/*
 * Checks the guest memory map through psxMemRead and psxMemWrite at byte, halfword and word width.
 * It covers where RAM sits on the host and how it mirrors, and what the expansion, ROM,
 * scratchpad, I/O and unmapped regions keep. It also covers how misaligned addresses are taken
 * down, how stores to 0xfffe0130 gate RAM writes through mem_writeok, and how stores clear entries
 * in psxRecLUT. The MemoryMapLifecycle tests use no fixture and call psxMemInit and psxMemShutdown
 * themselves to check the fixed-address mapping. BiosLoad points Config.biosDir at a fresh
 * temporary directory and writes image files there before psxMemReset loads them.
 */
#include "machine_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using MemoryMap = MachineTest;

TEST_F(MemoryMap, RamSitsAtItsFixedHostAddress) {
    // psxM must land on PSX_RAM_HOST_ADDRESS exactly, and the lifecycle tests below check that
    // this still holds after every rebuild.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(psxM), PSX_RAM_HOST_ADDRESS);
}

TEST_F(MemoryMap, RamIsMirroredAcrossSegmentsAndEightMegabytes) {
    psxMemWrite32(0x00001000, 0x12345678);
    // One write at 0x1000 shows up in the 0x80… and 0xa0… segments and at each 2 MiB repeat, such
    // as 0x00201000 and 0x00601000, up to the 8 MiB window.
    for (uint32_t a : {0x00001000u, 0x80001000u, 0xa0001000u, 0x00201000u, 0x00601000u, 0x80401000u,
                       0xa0201000u})
        EXPECT_EQ(psxMemRead32(a), 0x12345678u) << std::hex << a;
    // 0x00801000 is the first repeat position past 8 MiB, so it must read zero instead of the
    // stored word.
    EXPECT_EQ(psxMemRead32(0x00801000), 0u) << "past the 8 MiB window";
}

TEST_F(MemoryMap, AccessWidthsAndSignExtension) {
    // Stored little-endian, so byte 0 is 0xff and byte 1 is 0xf0 (signed -16), and the halfword at
    // +2 is 0x8081, which is negative when read signed.
    psxMemWrite32(0x80000100, 0x8081f0ff);
    EXPECT_EQ(psxMemRead8(0x80000100), 0xffu);
    EXPECT_EQ(psxMemReadS8(0x80000100), -1);
    EXPECT_EQ(psxMemReadS8(0x80000101), -16);
    EXPECT_EQ(psxMemRead16(0x80000102), 0x8081u);
    EXPECT_EQ(psxMemReadS16(0x80000102), static_cast<int16_t>(0x8081));
    psxMemWrite8(0x80000101, 0x22);
    psxMemWrite16(0x80000102, 0x3344);
    // Replacing byte 1 with 0x22 and halfword 2 with 0x3344 leaves byte 0 (0xff) alone, which
    // gives 0x334422ff.
    EXPECT_EQ(psxMemRead32(0x80000100), 0x334422ffu);
}

TEST_F(MemoryMap, ParallelPortIsPlainStorage) {
    // 0x1f000000 reads zero before any write, then keeps a full word like RAM.
    EXPECT_EQ(psxMemRead32(0x1f000000), 0u);
    psxMemWrite32(0x1f000000, 0xcafef00d);
    EXPECT_EQ(psxMemRead32(0x1f000000), 0xcafef00du);
}

// The expansion regions with nothing connected: region 2 (in the I/O page)
// answers all ones at every width and keeps nothing written; region 1 is the
// parallel port's storage (0 after a reset) and region 3 an unmapped page
// (0). Writes go first, so a region that kept them would show it.
TEST_F(MemoryMap, ExpansionRegionsWithNothingConnected) {
    // Each row gives what reads back after 0xcafef00d is written: all ones where nothing answers,
    // the written bytes where storage keeps them, and zero where the page is unmapped.
    const struct {
        uint32_t address;
        uint32_t read8, read16, read32; // after the writes below
    } cases[] = {
        {0x1f802000, 0xff, 0xffff, 0xffffffff}, // region 2: its first word
        {0x1f802040, 0xff, 0xffff, 0xffffffff}, // where the console shows boot codes
        {0x1f803ffc, 0xff, 0xffff, 0xffffffff}, // its last word
        {0x1f804000, 0x0d, 0xf00d, 0xcafef00d}, // past it: plain I/O storage again
        {0x1f801ffc, 0x0d, 0xf00d, 0xcafef00d}, // before it
        {0x1f000100, 0x0d, 0xf00d, 0xcafef00d}, // region 1: storage
        {0x1fa00000, 0, 0, 0},                  // region 3: unmapped
        {0x1fbffffc, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.address));
        psxMemWrite32(c.address, 0xcafef00d);
        EXPECT_EQ(psxMemRead32(c.address), c.read32);
        EXPECT_EQ(psxMemRead16(c.address), c.read16);
        EXPECT_EQ(psxMemRead8(c.address), c.read8);
        psxMemWrite8(c.address + 1, 0x11);
        psxMemWrite16(c.address + 2, 0x2222);
        // The byte and halfword rewrites must read all ones for region 2, the new value for
        // storage and zero for the unmapped page; whether read8 and read16 are nonzero picks
        // between the last two.
        EXPECT_EQ(psxMemRead8(c.address + 1), c.read8 == 0xff ? 0xff : c.read8 ? 0x11 : 0);
        EXPECT_EQ(psxMemRead16(c.address + 2), c.read16 == 0xffff ? 0xffff : c.read16 ? 0x2222 : 0);
    }
    // Signed reads of region 2 sign-extend its all-ones answer to -1.
    EXPECT_EQ(psxMemReadS8(0x1f802001), -1);
    EXPECT_EQ(psxMemReadS16(0x1f802002), -1);
    // psxH starts at 0x1f800000, so index 0x2000 is region 2's first byte, and any write kept
    // there would have made it nonzero.
    EXPECT_EQ(psxH[0x2000], 0) << "nothing kept in the I/O page's buffer";
    // A store instruction there raises nothing and leaves the value all ones.
    psxMemWrite32(0x1f802004, 0);
    EXPECT_EQ(psxMemRead32(0x1f802004), 0xffffffffu);
}

TEST_F(MemoryMap, RomIsReadOnlyAndUnmappedViewsReadZero) {
    // The byte is set straight into the ROM buffer, because guest writes to 0xbfc00000 at every
    // width are dropped.
    psxR[0] = 0x5a;
    psxMemWrite32(0xbfc00000, 0);
    psxMemWrite16(0xbfc00000, 0);
    psxMemWrite8(0xbfc00000, 0);
    EXPECT_EQ(psxMemRead8(0xbfc00000), 0x5a);
    // ROM seen through 0x9fc00000 or 0x1fc00000, I/O seen through 0xbf801070 or 0x9f801070, and
    // 0x12340000 all read zero even after writes of all ones.
    for (uint32_t a : {0x9fc00000u, 0x1fc00000u, 0xbf801070u, 0x9f801070u, 0x12340000u}) {
        psxMemWrite32(a, 0xffffffff);
        psxMemWrite8(a, 0xff);
        EXPECT_EQ(psxMemRead32(a), 0u) << std::hex << a;
    }
    // The zero page behind every unmapped page stayed zero.
    for (uint32_t i = 0; i < 0x10000; i++)
        ASSERT_EQ(psxZeroPage[i], 0) << i;
}

TEST_F(MemoryMap, ScratchpadAndIoPageKeepTheirOwnBytes) {
    psxMemWrite8(0x1f800010, 0xab);
    // psxH holds scratchpad bytes at their offset from 0x1f800000.
    EXPECT_EQ(psxH[0x10], 0xab);
    EXPECT_EQ(psxMemRead8(0x1f800010), 0xab);
    psxMemWrite32(0x1f801080, 0x00123456); // a register with no behaviour of its own
    EXPECT_EQ(psxMemRead32(0x1f801080), 0x00123456u);
    // The halfword at +2 is the word's upper half, 0x0012.
    EXPECT_EQ(psxMemRead16(0x1f801082), 0x0012u);
}

// Misaligned guest addresses are taken down to the access width, so no
// access reaches past the end of a page buffer or traps on the host.
TEST_F(MemoryMap, MisalignedAccessesStayInsideTheirPage) {
    // alignedTo is the address with its low two bits cleared; the cases are the last bytes of RAM,
    // scratchpad, the I/O page, the parallel-port page and ROM, where an unaligned host access
    // would run off the buffer.
    struct Case {
        uint32_t address;
        uint32_t alignedTo;
    } cases[] = {
        {0x801fffff, 0x801ffffc}, {0x801ffffe, 0x801ffffc}, {0x1f800fff, 0x1f800ffc},
        {0x1f80ffff, 0x1f80fffc}, {0x1f00ffff, 0x1f00fffc}, {0xbfc7ffff, 0xbfc7fffc},
    };
    for (const Case &c : cases) {
        psxMemWrite32(c.alignedTo, 0x11223344);
        psxMemWrite32(c.address, 0xa1b2c3d4);
        // The word written at the odd address must land on, and be read from, the aligned word;
        // for ROM, both reads see the unchanged image.
        EXPECT_EQ(psxMemRead32(c.address), psxMemRead32(c.alignedTo)) << std::hex << c.address;
        EXPECT_EQ(psxMemRead16(c.address), psxMemRead16(c.address & ~1u)) << std::hex << c.address;
    }
    // The misaligned write to 0x801fffff went to 0x801ffffc, the last RAM word.
    EXPECT_EQ(psxMemRead32(0x801ffffc), 0xa1b2c3d4u);
    psxMemWrite16(0x801fffff, 0xbeef);
    // A halfword written to 0x801fffff is taken down to 0x801ffffe.
    EXPECT_EQ(psxMemRead16(0x801ffffe), 0xbeefu);
}

TEST_F(MemoryMap, CacheIsolationDropsRamWrites) {
    psxMemWrite32(0x80001000, 1);
    // Writing 0x804 to 0xfffe0130 sets mem_writeok to 0, and RAM writes stop.
    psxMemWrite32(0xfffe0130, 0x804);
    EXPECT_EQ(mem_writeok, 0);
    psxMemWrite32(0x80001000, 2);
    // Writes to the same word through the 0x00… and 0xa0… segments are dropped as well.
    psxMemWrite16(0x00001000, 2);
    psxMemWrite8(0xa0001000, 2);
    EXPECT_EQ(psxMemRead32(0x80001000), 1u) << "reads still see RAM";
    psxMemWrite32(0xfffe0130, 0x800); // already isolated: nothing changes
    EXPECT_EQ(mem_writeok, 0);
    psxMemWrite32(0xfffe0130, 0x12345); // other values do nothing
    EXPECT_EQ(mem_writeok, 0);
    // 0x1e988 sets mem_writeok back to 1, and RAM takes writes again.
    psxMemWrite32(0xfffe0130, 0x1e988);
    EXPECT_EQ(mem_writeok, 1);
    psxMemWrite32(0x80001000, 3);
    EXPECT_EQ(psxMemRead32(0x00001000), 3u);
    psxMemWrite32(0xfffe0130, 0x800);
    EXPECT_EQ(mem_writeok, 0);
    psxMemWrite32(0xfffe0130, 0x1e988);
}

TEST_F(MemoryMap, GuestStoresDropTranslatedCode) {
    // There is one entry per 4-byte word of a 64 KiB page (0x10000 / 4 = 0x4000), each set to a
    // non-null marker, and the page table has one slot for each value of the upper 16 address
    // bits.
    std::vector<uint8_t *> entries(0x4000, reinterpret_cast<uint8_t *>(1));
    std::vector<uint8_t **> pages(0x10000, nullptr);
    // Only page 0x8000, the upper half of 0x80000101, gets a translation table.
    pages[0x8000] = entries.data();
    psxRecLUT = pages.data();

    psxMemWrite8(0x80000101, 0);
    // A byte store at 0x101 clears entry 0x40, the word holding it, and leaves the next word's
    // entry 0x41 alone.
    EXPECT_EQ(entries[0x100 / 4], nullptr);
    EXPECT_NE(entries[0x104 / 4], nullptr);
    psxMemWrite32(0x1f000000, 0); // no translation table for the page: nothing to clear

    // While isolated, the BIOS's cache flush stores discard translations
    // but leave RAM alone.
    psxMemWrite32(0x80000200, 0x77);
    entries[0x200 / 4] = reinterpret_cast<uint8_t *>(1);
    psxMemWrite32(0xfffe0130, 0x804);
    psxMemWrite32(0x80000200, 0);
    EXPECT_EQ(entries[0x200 / 4], nullptr);
    EXPECT_EQ(psxMemRead32(0x80000200), 0x77u);
    psxMemWrite32(0xfffe0130, 0x1e988);
    // The vectors are freed when the test returns, so psxRecLUT must not keep pointing into them.
    psxRecLUT = nullptr;
}

TEST(MemoryMapLifecycle, RebuildsAtTheSameAddressAfterShutdown) {
    for (int i = 0; i < 3; i++) {
        // Each rebuild maps RAM at the same fixed host address again.
        ASSERT_EQ(psxMemInit(), 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(psxM), PSX_RAM_HOST_ADDRESS);
        psxMemShutdown();
    }
    psxMemShutdown(); // twice is harmless
}

TEST(MemoryMapLifecycle, AClashWithAnExistingMappingFailsWithoutReplacingIt) {
    // A page 64 KiB into the range psxMemInit maps is taken first and filled with 0x5c.
    void *want = reinterpret_cast<void *>(PSX_RAM_HOST_ADDRESS + 0x10000);
    void *other = mmap(want, 0x1000, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Without MAP_FIXED the address is only a hint, and a page placed elsewhere would not produce
    // a clash.
    ASSERT_EQ(other, want) << "test needs that address free";
    std::memset(other, 0x5c, 0x1000);

    int result = 0;
    std::string out = captureMessages([&] { result = psxMemInit(); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(out.find("Error allocating memory"), std::string::npos);
    // The failure must not overwrite the existing page, so its first and last bytes still hold
    // 0x5c.
    EXPECT_EQ(static_cast<uint8_t *>(other)[0], 0x5c);
    EXPECT_EQ(static_cast<uint8_t *>(other)[0xfff], 0x5c);
    munmap(other, 0x1000);

    // With the page unmapped the same call succeeds, which ties the earlier failure to the clash.
    ASSERT_EQ(psxMemInit(), 0) << "the address is free again";
    psxMemShutdown();
}

// Runs each test with Config.biosDir set to a new empty directory under /tmp and the high-level
// BIOS off, so psxMemReset looks for an image file there; TearDown removes the file and the
// directory.
class BiosLoad : public MachineTest {
  protected:
    std::string dir;
    void SetUp() override {
        MachineTest::SetUp();
        char tmpl[] = "/tmp/vireo-bios-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::snprintf(Config.biosDir, sizeof Config.biosDir, "%s", dir.c_str());
        Config.hleBios = 0;
    }
    void TearDown() override {
        // The image path is the directory joined directly with Config.biosName, the same path
        // writeBios writes.
        std::string path = dir + Config.biosName;
        unlink(path.c_str());
        rmdir(dir.c_str());
        MachineTest::TearDown();
    }
    void writeBios(size_t size) {
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; i++)
            data[i] = static_cast<uint8_t>(i * 7 + 1);
        FILE *f = std::fopen((dir + Config.biosName).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, size, f);
        std::fclose(f);
    }
};

TEST_F(BiosLoad, ImageSizes) {
    for (size_t size : {size_t(0x80000), size_t(1000), size_t(0x90000)}) {
        writeBios(size);
        // Filling ROM with 0xee shows whether the reset clears the bytes a short image does not
        // cover.
        std::memset(psxR, 0xee, 0x80000);
        psxMemReset();
        EXPECT_EQ(Config.hleBios, 0);
        // At most 0x80000 bytes are loaded, so a 0x90000 image is cut there, and a 1000-byte image
        // ends at psxR[999] = (999*7+1) & 0xff = 0x52.
        size_t loaded = std::min<size_t>(size, 0x80000);
        EXPECT_EQ(psxMemRead8(0xbfc00001), 8);
        EXPECT_EQ(psxR[loaded - 1], static_cast<uint8_t>((loaded - 1) * 7 + 1)) << size;
        if (loaded < 0x80000) {
            EXPECT_EQ(psxR[loaded], 0) << "the rest of a short image reads as zero";
            EXPECT_EQ(psxR[0x7ffff], 0);
        }
    }
}

TEST_F(BiosLoad, MissingImageSwitchesToTheHighLevelBios) {
    // RAM starts nonzero, so the check below shows that the reset cleared it.
    psxMemWrite32(0x80000000, 0xffffffff);
    uint32_t before = gp2x_timer_raw();
    std::string out = captureMessages([] { psxMemReset(); });
    EXPECT_EQ(out, "BIOS NOT FOUND: " + dir + "/scph7502.bin");
    // gp2x_timer_raw must have advanced by at least 2000 across the reset.
    EXPECT_GE(gp2x_timer_raw() - before, 2000u) << "the message stays up for two seconds";
    EXPECT_EQ(Config.hleBios, 1);
    EXPECT_EQ(psxMemRead32(0x80000000), 0u) << "RAM is cleared";
    EXPECT_EQ(psxMemRead32(0xbfc00000), 0u);
}
