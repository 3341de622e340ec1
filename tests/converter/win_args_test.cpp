// Quoting of command-line arguments by the rules Windows programs use to
// split their command line.
#include "win_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Splits the arguments of a command line as the C runtime does: blanks and
// tabs separate outside quotes, quotes group, 2n backslashes before a quote
// stand for n and the quote groups, 2n+1 stand for n and a literal quote;
// other backslashes are literal.
std::vector<std::string> splitArgs(const std::string &line) {
    std::vector<std::string> args;
    size_t i = 0, n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            i++;
        if (i == n) return args;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                size_t count = 0;
                while (i < n && line[i] == '\\')
                    count++, i++;
                if (i < n && line[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2) arg += '"', i++;
                } else {
                    arg.append(count, '\\');
                }
            } else if (line[i] == '"') {
                quoted = !quoted, i++;
            } else {
                arg += line[i++];
            }
        }
        args.push_back(arg);
    }
}

TEST(WinQuoteArg, LeavesPlainArgumentsAlone) {
    for (const char *plain : {"game.iso", "9", "C:\\games\\", "a\\b", "x*?.<>|&^%", "-d"})
        EXPECT_EQ(winQuoteArg(plain), plain);
}

TEST(WinQuoteArg, QuotesWhatTheParserWouldSplitOrDrop) {
    struct Case {
        const char *arg, *quoted;
    };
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
