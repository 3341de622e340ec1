// The game browser driven by scripted buttons on the headless platform: what
// each pass draws, where the cursor goes, what is returned.
#include "disc/disc_boot.h"
#include "platform/headless/headless.h"
#include "shell/filereq.h"
#include "shell/filereq_list.h"
#include "shell/gp2x.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A temporary folder, removed with everything in it.
struct Tree : TempFolder {
    Tree() : TempFolder("fr") {}
    void file(const std::string &name) const { std::ofstream(path(name)) << "x"; }
    void dir(const std::string &name) const { fs::create_directories(path(name)); }
};

// What one pass of the browser drew: it starts with the header.
using Pass = std::vector<HeadlessText>;

std::vector<Pass> passes() {
    std::vector<Pass> out;
    for (const HeadlessText &t : headless_texts()) {
        if (t.x == 0 && t.y == 10) out.emplace_back();
        if (!out.empty()) out.back().push_back(t);
    }
    return out;
}

std::string textAt(const Pass &p, int x, int y) {
    for (const HeadlessText &t : p)
        if (t.x == x && t.y == y) return t.text;
    return "";
}

std::vector<std::string> rows(const Pass &p) {
    std::vector<std::string> out;
    for (const HeadlessText &t : p)
        if (t.x == 150 && t.y >= 100) out.push_back(t.text);
    return out;
}

// The row of the cursor mark, -1 when there is none.
int cursorRow(const Pass &p) {
    for (const HeadlessText &t : p)
        if (t.x == 90 && t.text == "======>") return (t.y - 100) / 10;
    return -1;
}

std::vector<int> dirRows(const Pass &p) {
    std::vector<int> out;
    for (const HeadlessText &t : p)
        if (t.x == 90 && t.text == "DIR ") out.push_back((t.y - 100) / 10);
    return out;
}

bool drew(const std::string &text) {
    for (const HeadlessText &t : headless_texts())
        if (t.text == text) return true;
    return false;
}

// A browser that is still up long after its script has run out is made to
// leave (L pressed again and again), so a fault fails the test instead of
// hanging it.
uint32_t flipLimit, flips;
bool timedOut;
void watchdog(const uint16_t *) {
    if (++flips <= flipLimit) return;
    timedOut = true;
    headless_set_buttons(flips % 2 ? BTN_L | BTN_SELECT : 0);
}

// Runs the browser on a button script (one mask per poll); "(null)" when it
// returns null.
std::string run(const char *dir, const char *ext, std::vector<uint32_t> script) {
    headless_clear_record();
    headless_script_buttons(script.data(), script.size());
    flipLimit = uint32_t(script.size()) + 20;
    flips = 0;
    timedOut = false;
    headless_on_flip(watchdog);
    char *chosen = FileReq(dir, ext);
    headless_on_flip(nullptr);
    std::string out = chosen ? chosen : "(null)";
    std::free(chosen);
    headless_set_buttons(0);
    EXPECT_FALSE(timedOut) << "the browser did not leave when the script ended";
    return out;
}

struct Entry {
    std::string name;
    bool folder;
    bool operator==(const Entry &) const = default;
};
[[maybe_unused]] void PrintTo(const Entry &e, std::ostream *os) {
    *os << e.name << (e.folder ? "/" : "");
}

std::vector<Entry> listing(const std::string &dir, const char *ext) {
    std::vector<DirItem> items;
    EXPECT_TRUE(FileReqList(dir, ext, items));
    std::vector<Entry> out;
    for (const DirItem &i : items)
        out.push_back({i.name, i.type == 0});
    return out;
}

} // namespace

TEST(FileReqList, FiltersByEndingAndSortsFoldersFirst) {
    Tree t;
    for (const char *name :
         {"README",   "ab",    "a.",    ".z",    "x.z",   "Y.Z",   "a.is",        ".iso",  "a.iso",
          "GAME.ISO", "g.BIN", "g.img", "g.znx", "g.Cbn", "g.pbp", "g.cue",       "g.psx", "g.zip",
          "g.mdf",    "g.txt", "g.svs", "s.SVS", ".svs",  "..odd", "game.iso.bak"})
        t.file(name);
    for (const char *name : {"saves", "Zdir", "d.svs"})
        t.dir(name);

    const std::vector<Entry> games = {
        {"..", true},        {"Zdir", true},    {"saves", true},  {"..odd", false},
        {"GAME.ISO", false}, {"README", false}, {"Y.Z", false},   {"a.iso", false},
        {"ab", false},       {"g.BIN", false},  {"g.Cbn", false}, {"g.cue", false},
        {"g.img", false},    {"g.mdf", false},  {"g.pbp", false}, {"g.psx", false},
        {"g.zip", false},    {"g.znx", false},  {"x.z", false},
    };
    EXPECT_EQ(listing(t.root, nullptr), games);
    // States: files only, no folders, no "..", nothing shorter than 5.
    EXPECT_EQ(listing(t.root, ".svs"), (std::vector<Entry>{{"g.svs", false}, {"s.SVS", false}}));

    // ".." heads the list even where the folder has none; an empty listing
    // is a listing.
    EXPECT_EQ(listing("/", nullptr).front(), (Entry{"..", true}));
    Tree empty;
    EXPECT_TRUE(listing(empty.root, ".svs").empty());
    std::vector<DirItem> untouched = {{"keep", 2}};
    EXPECT_FALSE(FileReqList(t.path("missing"), nullptr, untouched));
    EXPECT_EQ(untouched.size(), 1u);
}

TEST(FileReqList, NormalisesPaths) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/..", "/"},
        {"/x/..", "/"},
        {"//a//b/", "/a/b"},
        {"/a/./b/.", "/a/b"},
        {"/a/b/../..", "/"},
        {"/a/b/../c", "/a/c"},
        {".", "."},
        {"", "."},
        {"a/..", "."},
        {"a/../..", ".."},
        {"../x/../y", "../y"},
        {"a//b", "a/b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileReqNormalise(c.in), c.out) << c.in;
    EXPECT_EQ(FileReqJoin("/", "a"), "/a");
    EXPECT_EQ(FileReqJoin("/g", "a"), "/g/a");
}

TEST(FileReq, DrawsTheListingWithFoldersMarkedAndLeavesOnL) {
    Tree t;
    t.dir("b");
    t.dir("a");
    for (const char *name : {"z.iso", "GAME.ISO", "c.bin"})
        t.file(name);

    EXPECT_EQ(run(t.root.c_str(), nullptr, {0, BTN_L}), "(null)");
    const std::vector<Pass> p = passes();
    ASSERT_EQ(p.size(), 2u); // the list, then the pass that leaves
    EXPECT_EQ(textAt(p[0], 0, 40), "CHOOSE A GAME OR PRESS L TO EXIT");
    EXPECT_EQ(textAt(p[0], 90, 90), t.root);
    EXPECT_EQ(rows(p[0]), (std::vector<std::string>{"..", "a", "b", "GAME.ISO", "c.bin", "z.iso"}));
    EXPECT_EQ(dirRows(p[0]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(cursorRow(p[0]), 0);
    EXPECT_TRUE(rows(p[1]).empty());
    // A pass is 75 ms; leaving waits 90 ms.
    EXPECT_EQ(headless_delays(), (std::vector<uint32_t>{75, 90}));
    EXPECT_EQ(gp2x_video_pixels(), frontscreen);
}

TEST(FileReq, ScrollsByRowAndByPage) {
    Tree t;
    std::vector<std::string> names = {".."};
    for (int i = 0; i < 29; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "f%02d.iso", i);
        t.file(name);
        names.push_back(name);
    }
    std::vector<uint32_t> script = {0};
    script.insert(script.end(), 12, BTN_DOWN); // passes 1-12
    script.insert(script.end(), {BTN_RIGHT, BTN_LEFT, BTN_LEFT, BTN_DOWN, BTN_DOWN, BTN_DOWN,
                                 BTN_LEFT, BTN_RIGHT, BTN_RIGHT, BTN_RIGHT, BTN_DOWN, 0, BTN_L});
    EXPECT_EQ(run(t.root.c_str(), nullptr, script), "(null)");

    const std::vector<Pass> p = passes();
    ASSERT_EQ(p.size(), script.size());
    // Pass, then the entry at the cursor and the entry in the top row.
    const struct {
        size_t pass;
        int cursor, top;
    } expect[] = {
        {0, 0, 0},    {11, 11, 0}, // eleven DOWNs: still on the first screen
        {12, 12, 1},               // the twelfth scrolls by one
        {13, 22, 11},              // RIGHT: ten on, cursor on the bottom row
        {14, 12, 11}, {15, 2, 2},  // LEFT: ten back; above the top row the top follows
        {18, 5, 2},   {19, 0, 0},  // LEFT from entry 5 goes to 0
        {20, 10, 0},  {21, 20, 9}, // RIGHT again
        {22, 29, 18},              // RIGHT near the end stops on the last entry
        {23, 29, 18},              // DOWN at the end stays
    };
    for (const auto &e : expect) {
        const std::vector<std::string> r = rows(p[e.pass]);
        ASSERT_FALSE(r.empty()) << "pass " << e.pass;
        EXPECT_EQ(r.front(), names[size_t(e.top)]) << "pass " << e.pass;
        EXPECT_EQ(cursorRow(p[e.pass]), e.cursor - e.top) << "pass " << e.pass;
        EXPECT_LE(r.size(), 12u);
    }
    // Held directions slow the pass to 125 ms.
    const std::vector<uint32_t> &d = headless_delays();
    ASSERT_GE(d.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(d.begin(), d.begin() + 3), (std::vector<uint32_t>{75, 75, 50}));
}

TEST(FileReq, ListsTheFirst1024EntriesOfALargeFolder) {
    Tree t;
    for (int i = 0; i < 1100; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "f%04d.iso", i);
        t.file(name);
    }
    std::vector<DirItem> items;
    ASSERT_TRUE(FileReqList(t.root, nullptr, items));
    ASSERT_EQ(items.size(), FILEREQ_MAX_ITEMS);
    EXPECT_EQ(items.front().name, "..");

    std::vector<uint32_t> script = {0};
    script.insert(script.end(), 110, BTN_RIGHT);
    script.insert(script.end(), {0, BTN_L});
    EXPECT_EQ(run(t.root.c_str(), nullptr, script), "(null)");
    const Pass last = passes()[script.size() - 2];
    EXPECT_EQ(rows(last).size(), 12u);
    EXPECT_EQ(cursorRow(last), 11);
    EXPECT_EQ(rows(last).back(), items.back().name);
}

TEST(FileReq, StateBrowserInAFolderWithoutStatesSaysSoAndIgnoresChoosing) {
    Tree t;
    t.file("game.iso");
    t.dir("sub");
    EXPECT_EQ(
        run(t.root.c_str(), ".svs", {0, BTN_B, 0, BTN_RIGHT, BTN_B | BTN_DOWN, BTN_UP, 0, BTN_L}),
        "(null)");
    const std::vector<Pass> p = passes();
    ASSERT_EQ(p.size(), 8u);
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        EXPECT_EQ(textAt(p[i], 150, 100), "NO FILES HERE") << "pass " << i;
        EXPECT_EQ(cursorRow(p[i]), -1);
    }
    EXPECT_FALSE(drew("ARE YOU SURE YOU WANT TO SELECT..."));
}

TEST(FileReq, ConfirmedChoiceReturnsThePathAndSetsTheLabel) {
    Tree t;
    t.file("GAME.ISO");
    std::memset(CdromLabel, 0, sizeof CdromLabel);
    // B and START pressed together at the list: START, still held when the
    // question appears, is no answer; it must be pressed again.
    EXPECT_EQ(run(t.root.c_str(), nullptr,
                  {0, BTN_DOWN, BTN_B | BTN_START, BTN_B | BTN_START, 0, BTN_START}),
              t.root + "/GAME.ISO");
    EXPECT_STREQ(CdromLabel, "  GAME.ISO");
    EXPECT_EQ(headless_poll_count(), 6u);
    const Pass last = passes().back();
    EXPECT_EQ(textAt(last, 10, 120), "ARE YOU SURE YOU WANT TO SELECT...");
    EXPECT_EQ(textAt(last, 10, 130), t.root + "/GAME.ISO");
    EXPECT_EQ(textAt(last, 10, 140), "PRESS START FOR YES OR SELECT FOR NO");
    EXPECT_EQ(gp2x_video_pixels(), frontscreen);
}

TEST(FileReq, SelectAtTheQuestionLeavesAndTheFolderIsKept) {
    Tree t;
    t.dir("sub");
    t.file("sub/GAME.ISO");
    std::memcpy(CdromLabel, "unchanged", 10);
    // Into "sub", choose the image, answer no.
    EXPECT_EQ(run(t.root.c_str(), nullptr, {0, BTN_DOWN, BTN_B, BTN_DOWN, BTN_B, 0, BTN_SELECT}),
              "(null)");
    EXPECT_STREQ(CdromLabel, "unchanged");
    EXPECT_EQ(passes().size(), 5u); // no list after the answer
    // The next call, state browser included, starts in the folder last shown.
    EXPECT_EQ(run(nullptr, ".svs", {0, BTN_L}), "(null)");
    EXPECT_EQ(textAt(passes()[0], 90, 90), t.path("sub"));
    EXPECT_EQ(run(nullptr, nullptr, {0, BTN_L}), "(null)");
    EXPECT_EQ(rows(passes()[0]), (std::vector<std::string>{"..", "GAME.ISO"}));
}

TEST(FileReq, HeldBChoosesOnceAndNotOnEntry) {
    Tree t;
    t.dir("a/b");
    // B held on entry (from the menu) does nothing; a press held for three
    // passes goes up one folder, not three.
    EXPECT_EQ(run(t.path("a/b").c_str(), nullptr, {BTN_B, BTN_B, 0, BTN_B, BTN_B, BTN_B, 0, BTN_L}),
              "(null)");
    const std::vector<Pass> p = passes();
    ASSERT_EQ(p.size(), 8u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(textAt(p[i], 90, 90), t.path("a/b")) << "pass " << i;
    for (size_t i = 3; i < 7; ++i)
        EXPECT_EQ(textAt(p[i], 90, 90), t.path("a")) << "pass " << i;
}

TEST(FileReq, ParentOfRootIsRoot) {
    EXPECT_EQ(run("//", nullptr, {0, BTN_B, 0, BTN_B, 0, BTN_L}), "(null)");
    const std::vector<Pass> p = passes();
    ASSERT_EQ(p.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(textAt(p[i], 90, 90), "/") << "pass " << i;
        EXPECT_EQ(rows(p[i]).front(), "..") << "pass " << i;
    }
}

TEST(FileReq, FolderThatWillNotOpenKeepsTheOldFolder) {
    Tree t;
    t.file("a.iso");
    // An entry whose status fails is shown as a folder; opening it fails.
    ASSERT_EQ(symlink("nowhere", t.path("broken").c_str()), 0);
    std::vector<std::string> bad = {"broken"};
    t.dir("locked");
    chmod(t.path("locked").c_str(), 0);
    if (access(t.path("locked").c_str(), R_OK) != 0) bad.push_back("locked"); // not as root

    for (const std::string &name : bad) {
        SCOPED_TRACE(name);
        std::vector<std::string> names = {"..", "broken", "locked", "a.iso"};
        const int row = name == "broken" ? 1 : 2;
        std::vector<uint32_t> script = {0};
        script.insert(script.end(), size_t(row), BTN_DOWN);
        script.insert(script.end(), {0, BTN_B, 0, BTN_L});
        EXPECT_EQ(run(t.root.c_str(), nullptr, script), "(null)");
        EXPECT_TRUE(drew("Error opening directory"));
        EXPECT_EQ(std::count(headless_delays().begin(), headless_delays().end(), 1000u), 1);
        const std::vector<Pass> p = passes();
        const Pass &after = p[p.size() - 2];
        EXPECT_EQ(textAt(after, 90, 90), t.root);
        EXPECT_EQ(rows(after), names);
        EXPECT_EQ(cursorRow(after), row);
    }

    // A start folder that will not open: the message, null, and the folder
    // last shown is kept.
    EXPECT_EQ(run(t.path("missing").c_str(), nullptr, {0, BTN_L}), "(null)");
    EXPECT_TRUE(drew("Error opening directory"));
    EXPECT_EQ(gp2x_video_pixels(), frontscreen);
    EXPECT_EQ(run(nullptr, nullptr, {0, BTN_L}), "(null)");
    EXPECT_EQ(textAt(passes()[0], 90, 90), t.root);
}

TEST(FileReq, LongNamesAreDrawnWholeAndTheFolderByItsEnd) {
    Tree t;
    const std::string folder = "a-folder-name-long-enough-to-overflow-the-line";
    const std::string name = std::string(36, 'n') + ".iso"; // 40 characters
    t.dir(folder);
    t.file(folder + "/" + name);
    EXPECT_EQ(run(t.path(folder).c_str(), nullptr, {0, BTN_DOWN, 0, BTN_L}), "(null)");
    const Pass p = passes()[1];
    EXPECT_EQ(rows(p), (std::vector<std::string>{"..", name}));
    const std::string dir = t.path(folder);
    EXPECT_EQ(textAt(p, 90, 90), dir.substr(dir.size() - 38));
    // The name runs off the right edge and is cut there: nothing wraps
    // round to the left of its row or the one below.
    for (int y = 110; y <= 120; ++y)
        for (int x = 0; x < 90; ++x)
            ASSERT_EQ(frontscreen[y * GP2X_SCREEN_W + x], 0) << x << "," << y;
}
