// Quoting of command-line arguments by the rules Windows programs use to
// split their command line.
#include "win_args.h"
#include "win_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Each of these holds no blank, tab or quote, so the parser returns it as written; a backslash not
// followed by a quote, as at the end of "C:\games\", stays literal.
TEST(WinQuoteArg, LeavesPlainArgumentsAlone) {
    for (const char *plain : {"game.iso", "9", "C:\\games\\", "a\\b", "x*?.<>|&^%", "-d"})
        EXPECT_EQ(winQuoteArg(plain), plain);
}

TEST(WinQuoteArg, QuotesWhatTheParserWouldSplitOrDrop) {
    struct Case {
        const char *arg, *quoted;
    };
    // A backslash run is doubled only where a quote follows it: in "C:\my dir\" the final
    // backslash comes before the closing quote and becomes two, and in a b\"c one backslash and a
    // quote become three backslashes and an escaped quote, the 2n+1 case.
    const Case cases[] = {
        {"", "\"\""},
        {"my game.iso", "\"my game.iso\""},
        {"tab\there", "\"tab\there\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"a b\\\"c", "\"a b\\\\\\\"c\""},
        {"a\\\\ b", "\"a\\\\ b\""}, // backslashes not before a quote stay single
    };
    for (const Case &c : cases)
        EXPECT_EQ(winQuoteArg(c.arg), c.quoted) << c.arg;
}

TEST(WinQuoteArg, EveryArgumentComesBackWhole) {
    const std::vector<std::string> args = {
        "",       "plain",    "two words",  "\"",        "\\", "\\\"",        "end\\", "a\\\\",
        "a \\\\", "q\"q\" q", "\"quoted\"", "x & del *", "\t", "line\nbreak", "  ",
    };
    // A program name comes first because splitArgs reads the first word by its own rules; only the
    // words after it are compared.
    std::string line = "tool.exe";
    for (const std::string &arg : args) {
        line += ' ';
        line += winQuoteArg(arg);
    }
    std::vector<std::string> back = splitArgs(line);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(std::vector<std::string>(back.begin() + 1, back.end()), args) << line;
}
} // namespace
