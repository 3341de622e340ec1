// The library's place in the tables with a BIOS image, and its part of the
// state block: heap, strtok and generator survive a save and a load; a
// block that does not hold together is refused.
#include "hle/hle_fixture.h"
#include "hle/library.h"
#include "shell/config.h"

#include <vector>

namespace {

using HleLibraryState = HleTest;

TEST_F(HleLibraryState, WithABiosImageOnlyThePrintEntriesExist) {
    Config.hleBios = 0;
    psxBiosInit();
    std::vector<std::pair<char, int>> set;
    for (int i = 0; i < 256; i++) {
        if (biosA0[i]) set.emplace_back('A', i);
        if (biosB0[i]) set.emplace_back('B', i);
        if (biosC0[i]) set.emplace_back('C', i);
    }
    const std::vector<std::pair<char, int>> expected = {
        {'B', 0x3d}, {'A', 0x3e}, {'A', 0x3f}, {'B', 0x3f}};
    EXPECT_EQ(set, expected);
}

TEST_F(HleLibraryState, SaveAndLoadCarryHeapTokensAndGenerator) {
    constexpr uint32_t S = 0x80090000, DELIMS = 0x80090100;
    putString(S, "a b c");
    putString(DELIMS, " ");
    call(0xa0, 0x39, {0x80100000, 0x1000});
    call(0xa0, 0x33, {0x40});
    call(0xa0, 0x23, {S, DELIMS});
    call(0xa0, 0x30, {1234});
    call(0xa0, 0x2f);

    uint8_t block[4096];
    const size_t n = psxBiosStateSave(block, sizeof block);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(psxBiosStateSave(block, 8), 0u) << "too small a buffer";
    const uint32_t nextRand = call(0xa0, 0x2f);

    psxBiosInit();
    EXPECT_EQ(call(0xa0, 0x33, {0x40}), 0u);
    ASSERT_EQ(psxBiosStateLoad(block, n), 0);
    EXPECT_EQ(call(0xa0, 0x33, {0x40}), 0x80100060u);
    EXPECT_EQ(call(0xa0, 0x23, {0, DELIMS}), S + 2);
    EXPECT_EQ(call(0xa0, 0x2f), nextRand);
    EXPECT_EQ(psxBiosStateLoad(block, n - 1), -1) << "a cut block";
}

TEST_F(HleLibraryState, UnsoundBlocksAreRefused) {
    struct Case {
        uint32_t words[5]; // version, heap start and end, strtok, seed
        bool ok;
    } cases[] = {
        {{1, 0x80100000, 0x80101010, 0x80090000, 7}, true},
        {{1, 0, 0, 0, 0}, true},
        {{1, 0x801ffff0, 0x80200000, 0, 0}, true},
        {{2, 0x80100000, 0x80101010, 0, 0}, false}, // unknown version
        {{1, 0x1f800000, 0x1f800100, 0, 0}, false}, // heap outside RAM
        {{1, 0x00100000, 0x00101000, 0, 0}, false}, // not the cached segment
        {{1, 0x80100000, 0x80100008, 0, 0}, false}, // no room for a header
        {{1, 0x80100000, 0x80200010, 0, 0}, false}, // past the end of RAM
        {{1, 0, 0x80100000, 0, 0}, false},          // an end without a heap
    };
    for (const Case &c : cases) {
        uint8_t bytes[20];
        HleBlobWriter w{bytes, sizeof bytes, 0, true};
        for (uint32_t v : c.words)
            hleBlobPut32(w, v);
        HleBlobReader r{bytes, sizeof bytes, 0, true};
        EXPECT_EQ(hleLibraryLoad(r), c.ok)
            << std::hex << c.words[0] << " " << c.words[1] << " " << c.words[2];
    }
}

} // namespace
