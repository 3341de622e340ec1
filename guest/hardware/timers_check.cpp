// vireo-timers-check CONSOLE.log OUTPUT.txt: compares what the timers
// program printed under vireo with what it printed on a real console.
//
// Both are read up to "Done.", without the SDK's "ResetGraph:" lines and
// vireo-run's summary, and must hold the same lines in the same order. A
// line that ends in a list of counts ("..., 1011, 1011,") is compared by
// what it measures:
// - a delay or a frame delay: every count within 2 % of the console's
//   median (at least 1 apart allowed), leaving out the first count of a
//   frame delay and any count an interrupt fell into (more than 20 % above
//   the median);
// - counter 2's sync modes: the stop modes read 0, the free-run modes step
//   by the console's step (within 2 %);
// - every other list (the blank-synced modes) depends on where the beam
//   stood: only its length is compared; so does the tick spread after the
//   target test, of which only the verdicts are compared.
// Lines without counts (headers, the target verdicts) must be the same.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Line {
    int number;
    std::string label; // the text before the counts, spaces folded
    std::vector<long> counts;
    bool hasCounts = false;
};

std::string fold(const std::string &s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Splits off the trailing "N, N, ..., N," of a line. The tick spread's
// "counter == N, T ticks ..." keeps its label without T.
Line parse(const std::string &text, int number) {
    Line line{number, "", {}, false};
    if (text.rfind("counter ==", 0) == 0) {
        const size_t comma = text.find(','), ticks = text.find("ticks");
        if (comma != std::string::npos && ticks != std::string::npos) {
            line.label = fold(text.substr(0, comma + 1) + text.substr(ticks + 5));
            return line;
        }
    }
    size_t end = text.size();
    std::vector<long> counts;
    for (;;) {
        size_t p = end;
        while (p > 0 && std::isspace(static_cast<unsigned char>(text[p - 1])))
            p--;
        if (p == 0 || text[p - 1] != ',') break;
        size_t q = p - 1;
        while (q > 0 && std::isdigit(static_cast<unsigned char>(text[q - 1])))
            q--;
        if (q == p - 1) break;
        if (q > 0 && text[q - 1] == '-') q--;
        // "counter ==  0," is a label, not a count: counts follow spaces.
        if (q > 0 && !std::isspace(static_cast<unsigned char>(text[q - 1]))) break;
        counts.push_back(std::strtol(text.c_str() + q, nullptr, 10));
        end = q;
    }
    std::reverse(counts.begin(), counts.end());
    line.label = fold(text.substr(0, end));
    line.counts = counts;
    line.hasCounts = !counts.empty();
    return line;
}

bool readLines(const char *path, std::vector<Line> &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        number++;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        if (text.rfind("ResetGraph:", 0) == 0 || text.rfind("vireo-run:", 0) == 0) continue;
        if (fold(text).empty()) continue;
        out.push_back(parse(text, number));
        if (text == "Done.") break;
    }
    return true;
}

long median(std::vector<long> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool near(long value, long expected) {
    const long slack = std::max(1L, std::labs(expected) / 50);
    return std::labs(value - expected) <= slack;
}

int failures = 0;

void fail(const Line &ours, const std::string &why) {
    std::printf("line %d (%s): %s\n", ours.number, ours.label.c_str(), why.c_str());
    failures++;
}

std::string list(const std::vector<long> &v) {
    std::ostringstream s;
    for (size_t i = 0; i < v.size(); i++)
        s << (i ? ", " : "") << v[i];
    return s.str();
}

// Counts of one measurement: all within 2 % of the console's median, with
// the values interrupts fell into left out on both sides.
void compareDelays(const Line &console, const Line &ours, size_t skip) {
    std::vector<long> reference(
        console.counts.begin() + long(std::min(skip, console.counts.size())), console.counts.end());
    const long rough = median(reference);
    std::vector<long> clean;
    for (long v : reference)
        if (v <= rough + rough / 5 + 1) clean.push_back(v);
    const long expected = median(clean);
    for (size_t i = skip; i < ours.counts.size(); i++) {
        const long v = ours.counts[i];
        if (v > expected + expected / 5 + 1) continue; // an interrupt fell into it
        if (!near(v, expected))
            fail(ours, "count " + std::to_string(v) + " is not within 2 % of the console's " +
                           std::to_string(expected) + " (" + list(ours.counts) + ")");
    }
}

std::vector<long> steps(const std::vector<long> &v) {
    std::vector<long> d;
    for (size_t i = 1; i < v.size(); i++)
        d.push_back(v[i] - v[i - 1]);
    return d;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vireo-timers-check CONSOLE.log OUTPUT.txt\n");
        return 2;
    }
    std::vector<Line> console, ours;
    if (!readLines(argv[1], console) || !readLines(argv[2], ours)) {
        std::fprintf(stderr, "vireo-timers-check: cannot read %s\n",
                     console.empty() ? argv[1] : argv[2]);
        return 2;
    }
    std::string section;
    size_t compared = 0;
    const size_t n = std::min(console.size(), ours.size());
    for (size_t i = 0; i < n; i++) {
        const Line &c = console[i], &o = ours[i];
        if (c.label != o.label || c.hasCounts != o.hasCounts) {
            fail(o, "the console printed \"" + c.label + "\" here (its line " +
                        std::to_string(c.number) + ")");
            break;
        }
        compared++;
        if (!c.hasCounts) {
            if (c.label.rfind("Testing", 0) == 0) section = c.label;
            continue;
        }
        if (o.counts.size() != c.counts.size()) {
            fail(o, std::to_string(o.counts.size()) + " counts where the console printed " +
                        std::to_string(c.counts.size()));
            continue;
        }
        if (c.label.find("cycles delay:") != std::string::npos) {
            compareDelays(c, o, 0);
        } else if (c.label.find("frame delay:") != std::string::npos) {
            compareDelays(c, o, 1);
        } else if (section.rfind("Testing Timer2 sync modes", 0) == 0) {
            if (c.label.find("Stop counter") != std::string::npos) {
                for (long v : o.counts)
                    if (v != 0) fail(o, "a stopped counter moved (" + list(o.counts) + ")");
            } else {
                const long step = median(steps(c.counts));
                for (long d : steps(o.counts))
                    if (!near(d, step))
                        fail(o, "steps by " + std::to_string(d) + ", the console by " +
                                    std::to_string(step) + " (" + list(o.counts) + ")");
            }
        }
    }
    if (console.size() != ours.size() && failures == 0)
        fail(ours.empty() ? Line{0, "", {}, false} : ours.back(),
             std::to_string(ours.size()) + " lines up to \"Done.\" where the console printed " +
                 std::to_string(console.size()));
    std::printf("vireo-timers-check: %zu lines compared, %d differ from the console's\n", compared,
                failures);
    return failures ? 1 : 0;
}
