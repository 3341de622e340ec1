// The library's strings, memory, characters and numbers, called as a guest
// calls them: results, returned guest addresses, and what happens at the
// edges of guest memory.
#include "hle/hle_fixture.h"

#include <string>

using namespace std::string_literals;

namespace {

enum : uint32_t {
    ABS = 0x0e,
    LABS = 0x0f,
    ATOI = 0x10,
    ATOL = 0x11,
    STRCAT = 0x15,
    STRNCAT = 0x16,
    STRCMP = 0x17,
    STRNCMP = 0x18,
    STRCPY = 0x19,
    STRNCPY = 0x1a,
    STRLEN = 0x1b,
    INDEX = 0x1c,
    RINDEX = 0x1d,
    STRCHR = 0x1e,
    STRRCHR = 0x1f,
    STRPBRK = 0x20,
    STRSPN = 0x21,
    STRCSPN = 0x22,
    STRTOK = 0x23,
    STRSTR = 0x24,
    TOUPPER = 0x25,
    TOLOWER = 0x26,
    BCOPY = 0x27,
    BZERO = 0x28,
    BCMP = 0x29,
    MEMCPY = 0x2a,
    MEMSET = 0x2b,
    MEMMOVE = 0x2c,
    MEMCMP = 0x2d,
    MEMCHR = 0x2e,
    RAND = 0x2f,
    SRAND = 0x30,
};

constexpr uint32_t S = 0x80100000, T = 0x80100100, D = 0x80100200;
constexpr uint32_t RAM_END = 0x80200000;

int32_t sign(uint32_t v) {
    const int32_t s = static_cast<int32_t>(v);
    return (s > 0) - (s < 0);
}

using HleLibraryString = HleTest;

TEST_F(HleLibraryString, CopiesAndAppendsReturnTheirDestination) {
    putString(S, "vireo");
    EXPECT_EQ(call(0xa0, STRCPY, {D, S}), D);
    EXPECT_STREQ(ramString(D), "vireo");
    putString(T, "-bios");
    EXPECT_EQ(call(0xa0, STRCAT, {D, T}), D);
    EXPECT_STREQ(ramString(D), "vireo-bios");
    EXPECT_EQ(call(0xa0, STRNCAT, {D, S, 3}), D);
    EXPECT_STREQ(ramString(D), "vireo-biosvir");

    // strncpy pads with zeros up to n and does not end a string it cuts.
    std::memset(psxM + (D & 0x1fffff), 'x', 16);
    EXPECT_EQ(call(0xa0, STRNCPY, {D, S, 8}), D);
    EXPECT_EQ(std::string(ramString(D)), "vireo");
    EXPECT_EQ(psxM[(D & 0x1fffff) + 7], 0);
    EXPECT_EQ(psxM[(D & 0x1fffff) + 8], 'x');
    call(0xa0, STRNCPY, {D, S, 3});
    EXPECT_EQ(std::string(ramString(D), 5), "vireo") << "no 0 after a cut";

    EXPECT_EQ(call(0xa0, STRLEN, {S}), 5u);
    EXPECT_EQ(call(0xa0, STRLEN, {0x1f000000}), 0u) << "unmapped reads as an empty string";
}

TEST_F(HleLibraryString, ComparisonsHaveTheRightSign) {
    struct Case {
        uint32_t fn;
        std::string a, b;
        uint32_t n;
        int32_t sign;
    } cases[] = {
        {STRCMP, "abc", "abc", 0, 0},        {STRCMP, "abc", "abd", 0, -1},
        {STRCMP, "abd", "abc", 0, 1},        {STRCMP, "ab", "abc", 0, -1},
        {STRCMP, "\xff", "a", 0, 1},         {STRNCMP, "abcX", "abcY", 3, 0},
        {STRNCMP, "abcX", "abcY", 4, -1},    {STRNCMP, "x", "y", 0, 0},
        {MEMCMP, "ab\0x"s, "ab\0y"s, 4, -1}, {MEMCMP, "ab\0x"s, "ab\0y"s, 3, 0},
        {BCMP, "\x80", "\x7f", 1, 1},        {MEMCMP, "a", "b", 0xffffffff, 0},
    };
    for (const Case &c : cases) {
        std::memcpy(psxM + (S & 0x1fffff), c.a.c_str(), c.a.size() + 1);
        std::memcpy(psxM + (T & 0x1fffff), c.b.c_str(), c.b.size() + 1);
        EXPECT_EQ(sign(call(0xa0, c.fn, {S, T, c.n})), c.sign)
            << std::hex << c.fn << " '" << c.a << "' '" << c.b << "' " << c.n;
    }
}

TEST_F(HleLibraryString, SearchesReturnGuestAddressesOrZero) {
    putString(S, "a,b;c,b");
    struct Case {
        uint32_t fn, arg;
        const char *set;
        uint32_t expected;
    } cases[] = {
        {STRCHR, 'b', nullptr, S + 2},
        {INDEX, 'b', nullptr, S + 2},
        {STRRCHR, 'b', nullptr, S + 6},
        {RINDEX, 'b', nullptr, S + 6},
        {STRCHR, 'z', nullptr, 0},
        {STRRCHR, 'z', nullptr, 0},
        {STRCHR, 0, nullptr, S + 7},
        {STRRCHR, 0, nullptr, S + 7},
        {STRCHR, 0x162, nullptr, S + 2},
        {STRPBRK, 0, ";", S + 3},
        {STRPBRK, 0, "xyz", 0},
        {STRSTR, 0, "c,b", S + 4},
        {STRSTR, 0, "b,", 0},
        {STRSTR, 0, "", S},
        {STRSPN, 0, "a,", 2},
        {STRCSPN, 0, ";", 3},
        {STRCSPN, 0, "", 7},
        {STRSTR, 0, "a,b;c,b!", 0},
    };
    for (const Case &c : cases) {
        uint32_t second = c.arg;
        if (c.set) {
            putString(T, c.set);
            second = T;
        }
        EXPECT_EQ(call(0xa0, c.fn, {S, second}), c.expected)
            << std::hex << c.fn << " " << c.arg << " " << (c.set ? c.set : "");
    }
    putString(S, "xxxxxy0123");
    EXPECT_EQ(call(0xa0, MEMCHR, {S, '0', 10}), S + 6);
    EXPECT_EQ(call(0xa0, MEMCHR, {S, '0', 6}), 0u);
    EXPECT_EQ(call(0xa0, MEMCHR, {S, 0x100 | 'y', 10}), S + 5) << "c is taken as a byte";
    // A search through a KSEG1 pointer answers in the same segment.
    putString(S, "abc");
    EXPECT_EQ(call(0xa0, STRCHR, {S | 0x20000000, 'c'}), (S | 0x20000000) + 2);
}

TEST_F(HleLibraryString, LongSearchesAndComparisonsFindTheFirstPlace) {
    // A haystack of 64 KiB of 'a' and a needle of 300 'a' then one more
    // character: every place starts like a match, so the search has to go
    // past its quick attempts to find (or not find) the one real place.
    const uint32_t o = S & 0x1fffff, n = 0x10000;
    std::memset(psxM + o, 'a', n);
    std::memcpy(psxM + o + n, "b", 2);
    std::string needle(300, 'a');
    putString(D + 0x20000, (needle + "b").c_str());
    EXPECT_EQ(call(0xa0, STRSTR, {S, D + 0x20000}), S + n - 300);
    putString(D + 0x20000, (needle + "c").c_str());
    EXPECT_EQ(call(0xa0, STRSTR, {S, D + 0x20000}), 0u);
    EXPECT_EQ(call(0xa0, STRSTR, {S, S}), S) << "a string holds itself at its start";

    // A difference far into two long ranges, in either direction.
    std::memcpy(psxM + o + 0x20000, psxM + o, n);
    psxM[o + 40000] = 'c';
    EXPECT_EQ(sign(call(0xa0, MEMCMP, {S, S + 0x20000, n})), 1);
    EXPECT_EQ(sign(call(0xa0, MEMCMP, {S + 0x20000, S, n})), -1);
    EXPECT_EQ(call(0xa0, MEMCMP, {S, S + 0x20000, 40000}), 0u);
    // Past the scratchpad's end its side reads 0: equal until RAM's side
    // has a byte that is not.
    std::memset(psxH + 0x3fc, 'a', 4);
    std::memset(psxM + o + n, 0, 100);
    psxM[o + n + 90] = 1;
    EXPECT_EQ(call(0xa0, MEMCMP, {0x1f8003fc, S + n - 4, 90}), 0u);
    EXPECT_EQ(sign(call(0xa0, MEMCMP, {0x1f8003fc, S + n - 4, 100})), -1);
    EXPECT_EQ(sign(call(0xa0, MEMCMP, {S + n - 4, 0x1f8003fc, 0xffff})), 1);
}

TEST_F(HleLibraryString, StrtokWalksTokensThenReturnsZero) {
    putString(S, ",,one,two;;three;");
    putString(T, ",;");
    EXPECT_EQ(call(0xa0, STRTOK, {S, T}), S + 2);
    EXPECT_EQ(call(0xa0, STRTOK, {0, T}), S + 6);
    EXPECT_EQ(call(0xa0, STRTOK, {0, T}), S + 11);
    EXPECT_EQ(call(0xa0, STRTOK, {0, T}), 0u);
    EXPECT_EQ(call(0xa0, STRTOK, {0, T}), 0u);
    EXPECT_STREQ(ramString(S + 2), "one");
    EXPECT_STREQ(ramString(S + 6), "two");
    EXPECT_STREQ(ramString(S + 11), "three");

    // A new string starts a new scan; nothing was scanned after a reset.
    putString(D, "last");
    EXPECT_EQ(call(0xa0, STRTOK, {D, T}), D);
    EXPECT_EQ(call(0xa0, STRTOK, {0, T}), 0u);
    call(0xa0, STRTOK, {S, T});
    psxBiosInit();
    EXPECT_EQ(call(0xa0, STRTOK, {0, T}), 0u);
}

TEST_F(HleLibraryString, MemoryRoutinesHandleOverlap) {
    const uint32_t o = S & 0x1fffff;
    putString(S, "0123456789");
    EXPECT_EQ(call(0xa0, MEMMOVE, {S + 2, S, 6}), S + 2);
    EXPECT_STREQ(ramString(S), "0101234589");
    putString(S, "0123456789");
    call(0xa0, BCOPY, {S + 2, S, 6}); // source first
    EXPECT_STREQ(ramString(S), "2345676789");
    putString(S, "0123456789");
    EXPECT_EQ(call(0xa0, MEMCPY, {S, S + 4, 6}), S);
    EXPECT_STREQ(ramString(S), "4567896789");

    EXPECT_EQ(call(0xa0, MEMSET, {S, 0x1241, 3}), S);
    EXPECT_EQ(std::string(ramString(S)), "AAA7896789");
    call(0xa0, BZERO, {S + 1, 2});
    EXPECT_EQ(psxM[o], 'A');
    EXPECT_EQ(psxM[o + 1], 0);
    EXPECT_EQ(psxM[o + 3], '7');
    // Negative lengths move nothing.
    call(0xa0, MEMSET, {S, 'z', 0xffffffff});
    EXPECT_EQ(psxM[o], 'A');
}

TEST_F(HleLibraryString, RangesStopAtTheEndOfTheirRegion) {
    // An unterminated string at the end of RAM ends there.
    std::memcpy(psxM + 0x1ffffc, "abcd", 4);
    EXPECT_EQ(call(0xa0, STRLEN, {RAM_END - 4}), 4u);
    EXPECT_EQ(call(0xa0, STRCHR, {RAM_END - 4, 0}), 0u) << "no 0 inside RAM";

    // Copies into the last bytes of RAM do not wrap to its start.
    const uint8_t first = psxM[0];
    putString(S, "overflowing");
    call(0xa0, STRCPY, {RAM_END - 2, S});
    call(0xa0, MEMCPY, {RAM_END - 2, S, 64});
    call(0xa0, STRNCPY, {RAM_END - 2, S, 64});
    call(0xa0, MEMSET, {RAM_END - 2, 'q', 64});
    EXPECT_EQ(psxM[0], first);
    EXPECT_EQ(psxM[0x1fffff], 'q');

    // strcat onto a string with no 0 before the end of RAM writes nothing.
    std::memset(psxM + 0x1ffff0, 'x', 16);
    call(0xa0, STRCAT, {RAM_END - 16, S});
    EXPECT_EQ(psxM[0], first);
    EXPECT_EQ(psxM[0x1ffff0], 'x');

    // The scratchpad's last bytes; the I/O page after it is not touched.
    const uint8_t io = psxH[0x1000];
    call(0xa0, MEMSET, {0x1f8003fc, 0x55, 64});
    EXPECT_EQ(psxH[0x3ff], 0x55);
    EXPECT_EQ(psxH[0x1000], io);

    // The ROM is read-only; a copy out of it reads it.
    psxR[0] = 'R';
    psxR[1] = 0;
    EXPECT_EQ(call(0xa0, STRCPY, {0xbfc00000, S}), 0xbfc00000u);
    EXPECT_EQ(psxR[0], 'R');
    call(0xa0, STRCPY, {D, 0xbfc00000});
    EXPECT_STREQ(ramString(D), "R");
}

TEST_F(HleLibraryString, CharactersAndNumbers) {
    struct Case {
        uint32_t fn, arg;
        uint32_t expected;
    } cases[] = {
        {ABS, 5, 5},
        {ABS, static_cast<uint32_t>(-5), 5},
        {LABS, 0x80000000, 0x80000000},
        {ABS, 0, 0},
        {TOUPPER, 'a', 'A'},
        {TOUPPER, 'z', 'Z'},
        {TOUPPER, '{', '{'},
        {TOUPPER, 0x161, 'A'},
        {TOUPPER, 0xe9, 0xe9},
        {TOLOWER, 'Q', 'q'},
        {TOLOWER, '@', '@'},
        {TOLOWER, 0xffffff41, 'a'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(call(0xa0, c.fn, {c.arg}), c.expected) << std::hex << c.fn << " " << c.arg;

    struct Number {
        const char *text;
        int32_t value;
    } numbers[] = {
        {"42", 42},
        {"  \t\n-17xyz", -17},
        {"+8", 8},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"4294967297", 1},
        {"0012", 12},
    };
    for (const Number &n : numbers) {
        putString(S, n.text);
        EXPECT_EQ(static_cast<int32_t>(call(0xa0, ATOI, {S})), n.value) << n.text;
        EXPECT_EQ(static_cast<int32_t>(call(0xa0, ATOL, {S})), n.value) << n.text;
    }
}

TEST_F(HleLibraryString, RandFollowsTheConsolesGenerator) {
    // x = x * 0x41c64e6d + 0x3039 from 1 after a reset; bits 16-30 of x.
    EXPECT_EQ(call(0xa0, RAND), 16838u);
    EXPECT_EQ(call(0xa0, RAND), 5758u);
    EXPECT_EQ(call(0xa0, RAND), 10113u);
    call(0xa0, SRAND, {1});
    EXPECT_EQ(call(0xa0, RAND), 16838u);
    call(0xa0, SRAND, {0xdeadbeef});
    uint32_t x = 0xdeadbeef;
    for (int i = 0; i < 1000; i++) {
        x = x * 0x41c64e6d + 0x3039;
        const uint32_t r = call(0xa0, RAND);
        ASSERT_EQ(r, (x >> 16) & 0x7fff);
        ASSERT_LE(r, 0x7fffu);
    }
}

} // namespace
