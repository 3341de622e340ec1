// Compares what a program of the console's test collection printed under
// vireo with what it printed on a real console, line by line, by the
// collection's rules: line endings and trailing spaces normalised, the
// SDK's "ResetGraph:" lines, empty lines before the first and vireo-run's
// summary left out, link addresses ("addr=0x8...") masked, and per program:
//   cpu-cop            the console's lines carry "% " before each
//   dma-otc-test       the program's testOtcBigTransfer and
//                      testOtcControlBitsAfterTransferWithChopping
//                      verdicts are newer than the console's build: left
//                      out
//   gte-test-all       the program's "Total tests:" line is newer than the
//                      console's build: left out
//   dma-chain-looping  tick counts vary from run to run: numbers masked
//   gpu-gpustat        the console's capture dropped a letter here and
//                      there ("ecription", "Bt 27") and came from a build
//                      that named the DMA cases "DMAdirectionN" where this
//                      one says "dirN": after that renaming, lines at most
//                      two letters apart match
// Usage: vireo-console-check NAME CONSOLE.log OUTPUT.txt
// Prints how many of the console's lines match and the first difference;
// exits 0 when every line matches, 1 when not, 2 on bad arguments.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool readLines(const char *path, std::vector<std::string> &lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// "addr=0x8" and the hex digits after it become "addr=0x8...".
std::string maskAddresses(const std::string &line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        if (line.compare(i, 8, "addr=0x8") == 0) {
            out += "addr=0x8...";
            for (i += 8; i < line.size() && isHex(line[i]); i++) {
            }
        } else {
            out += line[i++];
        }
    }
    return out;
}

// Each run of digits becomes "#".
std::string maskNumbers(const std::string &line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        if (std::isdigit(static_cast<unsigned char>(line[i]))) {
            out += '#';
            while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
                i++;
        } else {
            out += line[i++];
        }
    }
    return out;
}

std::vector<std::string> normalise(const std::vector<std::string> &in, const std::string &name,
                                   bool console) {
    std::vector<std::string> out;
    for (std::string line : in) {
        if (console && name == "cpu-cop" && line.rfind("% ", 0) == 0) line.erase(0, 2);
        if (console && name == "cpu-cop" && line == "%") line.clear();
        if (line.rfind("ResetGraph:", 0) == 0) continue;
        if (!console && line.rfind("vireo-run: ", 0) == 0) continue;
        if (!console && name == "dma-otc-test" &&
            (line.find("testOtcBigTransfer") != std::string::npos ||
             line.find("testOtcControlBitsAfterTransferWithChopping") != std::string::npos))
            continue;
        if (!console && name == "gte-test-all" && line.rfind("Total tests:", 0) == 0) continue;
        if (out.empty() && line.empty()) continue;
        line = maskAddresses(line);
        if (name == "dma-chain-looping") line = maskNumbers(line);
        out.push_back(line);
    }
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

// Letters to insert, drop or change to turn a into b.
size_t editDistance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool matches(const std::string &console, const std::string &printed, const std::string &name) {
    if (console == printed) return true;
    if (name != "gpu-gpustat") return false;
    std::string renamed = printed;
    for (size_t at = 0; (at = renamed.find("_dir", at)) != std::string::npos; at += 4) {
        if (at + 5 < renamed.size() && std::isdigit(static_cast<unsigned char>(renamed[at + 4])) &&
            renamed[at + 5] == '_')
            renamed.replace(at, 4, "_DMAdirection");
    }
    return editDistance(console, renamed) <= 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vireo-console-check NAME CONSOLE.log OUTPUT.txt\n");
        return 2;
    }
    const std::string name = argv[1];
    std::vector<std::string> rawConsole, rawOutput;
    if (!readLines(argv[2], rawConsole) || !readLines(argv[3], rawOutput)) {
        std::fprintf(stderr, "vireo-console-check: cannot read '%s' or '%s'\n", argv[2], argv[3]);
        return 2;
    }
    const std::vector<std::string> want = normalise(rawConsole, name, true);
    const std::vector<std::string> got = normalise(rawOutput, name, false);
    size_t same = 0, first = SIZE_MAX;
    for (size_t i = 0; i < want.size(); i++) {
        if (i < got.size() && matches(want[i], got[i], name))
            same++;
        else if (first == SIZE_MAX)
            first = i;
    }
    if (first == SIZE_MAX && got.size() > want.size()) first = want.size();
    std::printf("%s: %zu of %zu lines as the console's\n", name.c_str(), same, want.size());
    if (first == SIZE_MAX) return 0;
    std::printf("line %zu:\n  console: %s\n  vireo:   %s\n", first + 1,
                first < want.size() ? want[first].c_str() : "(nothing)",
                first < got.size() ? got[first].c_str() : "(nothing)");
    return 1;
}
