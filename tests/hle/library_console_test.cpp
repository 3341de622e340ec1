// The guest's console: the formatter's conversions and bounds, and what
// putchar, puts, printf and getchar do on the host's standard output.
#include "core/machine_fixture.h"
#include "hle/format.h"
#include "hle/hle_fixture.h"

#include <string>

namespace {

constexpr uint32_t FMT = 0x80100000, STR = 0x80100800, UNMAPPED = 0x1f000000;

uint32_t args[8];
uint32_t argOf(unsigned n) {
    return n < 8 ? args[n] : 0;
}

class HleLibraryConsole : public HleTest {
  protected:
    std::string format(const char *fmt, std::initializer_list<uint32_t> values = {},
                       size_t cap = HLE_OUTPUT_CAP) {
        putString(FMT, fmt);
        std::fill(std::begin(args), std::end(args), 0);
        std::copy(values.begin(), values.end(), args);
        std::string out(cap, '\0');
        out.resize(hleFormat(FMT, argOf, 0, out.data(), cap));
        return out;
    }
};

TEST_F(HleLibraryConsole, FormatsEveryConversion) {
    putString(STR, "vireo");
    struct Case {
        const char *fmt;
        std::initializer_list<uint32_t> args;
        const char *expected;
    } cases[] = {
        {"%d|%i", {42, static_cast<uint32_t>(-42)}, "42|-42"},
        {"%d", {0x80000000}, "-2147483648"},
        {"%u", {0xffffffff}, "4294967295"},
        {"%x %X", {0xdeadbeef, 0xdeadbeef}, "deadbeef DEADBEEF"},
        {"%#x %#X %#x", {255, 255, 0}, "0xff 0XFF 0"},
        {"%o %#o %#o", {8, 8, 0}, "10 010 0"},
        {"[%5d] [%-5d] [%05d]", {42, 42, static_cast<uint32_t>(-42)}, "[   42] [42   ] [-0042]"},
        {"%+d %+d % d", {5, static_cast<uint32_t>(-5), 5}, "+5 -5  5"},
        {"%.3d|%.0d|%08.3d", {7, 0, 7}, "007||     007"},
        {"%#08x", {0xab}, "0x0000ab"},
        {"[%*d] [%*d]", {6, 42, static_cast<uint32_t>(-6), 42}, "[    42] [42    ]"},
        // Flags after the width count as flags; a 0 there is a digit.
        {"[%2-d] [%3+d] [%4-x] [%10d]", {5, 5, 0xab, 7}, "[5 ] [ +5] [ab  ] [         7]"},
        {"%.*d %.*d", {4, 5, static_cast<uint32_t>(-1), 0}, "0005 0"},
        {"%hd %hu %hhx %ld", {0x18000, 0x12345, 0x1ff, 0xffffffff}, "-32768 9029 ff -1"},
        {"%c|%3c|%-3c|", {'A', 'B', 0x143}, "A|  B|C  |"},
        {"%s|%.3s|%7s|%-7s|", {STR, STR, STR, STR}, "vireo|vir|  vireo|vireo  |"},
        {"[%s]", {UNMAPPED}, "[]"},
        {"%p %p", {0x80010000, 0x1234}, "0x80010000 0x00001234"},
        {"100%% %d", {1}, "100% 1"},
        // Unknown conversions stand as they are and take no argument.
        {"%q %5k %n%d", {7}, "%q %5k %n7"},
        {"end %", {}, "end %"},
        {"end %-0", {}, "end %-0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(c.fmt, c.args), c.expected) << c.fmt;
}

TEST_F(HleLibraryConsole, OutputAndInputAreBounded) {
    putString(STR, "vireo");
    EXPECT_EQ(format("%5000d", {1}).size(), HLE_OUTPUT_CAP);
    EXPECT_EQ(format("%.5000d", {1}).size(), HLE_OUTPUT_CAP);
    EXPECT_EQ(format("%2147483647d%d", {1, 2}).size(), HLE_OUTPUT_CAP);
    // A field wider than the output fills it as C's would: all padding, or
    // all of a string longer than the width, whatever the digits or the
    // string's length.
    EXPECT_EQ(format("%5000d", {static_cast<uint32_t>(-12345)}), std::string(HLE_OUTPUT_CAP, ' '));
    EXPECT_EQ(format("%*d", {100000, 7}), std::string(HLE_OUTPUT_CAP, ' '));
    EXPECT_EQ(format("%.5000d", {static_cast<uint32_t>(-7)}),
              "-" + std::string(HLE_OUTPUT_CAP - 1, '0'));
    EXPECT_EQ(format("abcdef", {}, 4), "abcd");
    EXPECT_EQ(format("%s", {STR}, 3), "vir");
    std::memset(psxM + (STR & 0x1fffff), 'b', 6000);
    putString(STR + 6000, "");
    EXPECT_EQ(format("%5000s", {STR}), std::string(HLE_OUTPUT_CAP, 'b'));
    EXPECT_EQ(format("%7000s", {STR}), std::string(1000, ' ') + std::string(3096, 'b'));
    EXPECT_EQ(format("%11000s", {STR}), std::string(HLE_OUTPUT_CAP, ' '));

    // A format with no end is read up to the cap.
    std::memset(psxM + (FMT & 0x1fffff), 'a', 3 * HLE_FORMAT_CAP);
    std::fill(std::begin(args), std::end(args), 0);
    char out[HLE_OUTPUT_CAP];
    EXPECT_EQ(hleFormat(FMT, argOf, 0, out, sizeof out), HLE_FORMAT_CAP);
    // A format at the very end of RAM stops there.
    std::memcpy(psxM + 0x1ffffd, "%dx", 3);
    args[0] = 9;
    EXPECT_EQ(std::string(out, hleFormat(0x801ffffd, argOf, 0, out, sizeof out)), "9x");
    // A string argument with no end is cut at the output's size.
    std::memset(psxM + (STR & 0x1fffff), 'b', 3 * HLE_OUTPUT_CAP);
    putString(FMT, "%s");
    args[0] = STR;
    EXPECT_EQ(hleFormat(FMT, argOf, 0, out, sizeof out), HLE_OUTPUT_CAP);
}

TEST_F(HleLibraryConsole, PrintsOnStandardOutput) {
    putString(FMT, "%d %d %d %d %d|%s");
    putString(STR, "tail");
    uint32_t printed = 0;
    const std::string out = captureMessages([&] {
        printed = call(0xa0, 0x3f, {FMT, 1, 2, 3, 4, 5, STR});
        putString(FMT, "line");
        call(0xa0, 0x3e, {FMT});
        call(0xb0, 0x3f, {FMT});
        call(0xa0, 0x3c, {'x'});
        call(0xb0, 0x3d, {0x100 | 'y'});
        call(0xa0, 0x3e, {UNMAPPED});
    });
    EXPECT_EQ(out, "1 2 3 4 5|tailline\nline\nxy\n");
    EXPECT_EQ(printed, 14u) << "printf returns its count";

    // Quiet without consoleOutput; getchar never waits for input.
    Config.consoleOutput = 0;
    testing::internal::CaptureStdout();
    call(0xa0, 0x3e, {FMT});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(call(0xa0, 0x3b), 0xffffffffu);
    EXPECT_EQ(call(0xb0, 0x3c), 0xffffffffu);
}

TEST_F(HleLibraryConsole, GuestFormatNeverReachesTheHostPrintf) {
    // Conversions that would read or write host memory through a host
    // printf print as text here.
    putString(FMT, "%n%n%s%s%99999999s");
    std::fill(std::begin(args), std::end(args), 0xffffffff);
    char out[HLE_OUTPUT_CAP];
    const size_t n = hleFormat(FMT, argOf, 0, out, sizeof out);
    EXPECT_EQ(std::string(out, 4), "%n%n");
    EXPECT_EQ(n, HLE_OUTPUT_CAP) << "the width, cut at the output's size";
}

} // namespace
