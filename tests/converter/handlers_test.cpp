// The converter's buttons: their checks and messages, the command lines they
// start, the refusal of unsafe extensions and the progress schedule, all
// through a host that records what the window and the system were asked.
#include "tarvo_logic.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
// Each stub below appends one line here, so the vector holds every request the handler made of the
// host, in order.
std::vector<std::string> trace;
// The answer start() gives; click() resets it to true, and only the failure test sets it false.
bool startSucceeds = true;

void setProgress(TarvoId bar, int percent) {
    trace.push_back(std::string(tarvoControls[bar].name) + " " + std::to_string(percent));
}
void sleepMs(unsigned ms) {
    trace.push_back("wait " + std::to_string(ms));
}
void showInfo(const std::string &text) {
    trace.push_back("info: " + text);
}
void showMessage(const std::string &text) {
    trace.push_back("message: " + text);
}
bool start(const TarvoCommand &c) {
    // A hidden start is marked with " (hidden)" so tests can tell it from a visible one.
    trace.push_back("start: " + c.commandLine + (c.hidden ? " (hidden)" : ""));
    return startSucceeds;
}
void openUrl(const std::string &url) {
    trace.push_back("open: " + url);
}

// The stubs are listed positionally, so their order must follow the order of TarvoHost's members.
const TarvoHost host = {setProgress, sleepMs, showInfo, showMessage, start, openUrl};

using Fields = std::vector<std::pair<TarvoId, std::string>>;

// Clicks with the initial texts changed by `fields`; returns the trace.
std::vector<std::string> click(TarvoHandler handler, const Fields &fields = {}) {
    // Fields not named keep their initial texts; an untouched Edit5 is what yields the level 9 in
    // the expected convert lines.
    TarvoTexts texts = tarvoInitialTexts();
    for (const auto &[id, text] : fields)
        texts[id] = text;
    // Both the trace and the start result are reset so that no click sees what an earlier one left
    // behind.
    trace.clear();
    startSucceeds = true;
    handler(texts, host);
    return trace;
}

// The first thing a click does: a message, or the program it starts.
std::string firstAction(TarvoHandler handler, const Fields &fields = {}) {
    auto t = click(handler, fields);
    // "nothing" stands for a handler that made no request of the host at all.
    return t.empty() ? "nothing" : t.front();
}

struct CheckCase {
    const char *what;
    TarvoHandler handler;
    Fields fields;
    // The expected first line of the trace.
    std::string first;
};

TEST(ConverterButtons, CheckTheirFieldsInOrder) {
    // Convert checks the ISO name, then the output name, then the level, so emptying only the
    // level still draws the ISO message; an ISO field set to "" passes its check and is quoted as
    // "" in the command line.
    const CheckCase cases[] = {
        {"convert, initial texts", Button1Click, {}, "info: Enter the original filename!"},
        {"convert, output only",
         Button1Click,
         {{Edit4, "game.cbn"}},
         "info: Enter the original filename!"},
        {"convert, level only emptied",
         Button1Click,
         {{Edit5, ""}},
         "info: Enter the original filename!"},
        {"convert, ISO given",
         Button1Click,
         {{Edit3, "game.iso"}},
         "info: Enter the output filename!"},
        {"convert, ISO given, level emptied",
         Button1Click,
         {{Edit3, "game.iso"}, {Edit5, ""}},
         "info: Enter the output filename!"},
        {"convert, both names, level emptied",
         Button1Click,
         {{Edit3, "game.iso"}, {Edit4, "game.cbn"}, {Edit5, ""}},
         "info: Enter the level compress!"},
        {"convert, an empty ISO name is not the example",
         Button1Click,
         {{Edit3, ""}, {Edit4, "game.cbn"}},
         "start: cbin.exe  9 \"\" game.cbn"},

        {"rename, initial texts", Button3Click, {}, "info: Enter the name of original format!"},
        {"rename, output only",
         Button3Click,
         {{Edit2, "bin"}},
         "info: Enter the name of original format!"},
        {"rename, original only",
         Button3Click,
         {{Edit1, "iso"}},
         "info: Enter the name of output format!"},

        {"pack, initial texts", Button2Click, {}, "info: Enter the original file name!"},
        {"pack, archive only",
         Button2Click,
         {{Edit6, "game.rar"}},
         "info: Enter the original file name!"},
        {"pack, file only", Button2Click, {{Edit7, "game.iso"}}, "info: Enter the output name!"},

        {"unpack, initial texts", Button4Click, {}, "info: Enter the original file compressed!"},
        {"unpack, emptied", Button4Click, {{Edit8, ""}}, "start: rar.exe e \"\""},

        {"ROM cache, initial texts", Button6Click, {}, "info: Enter the original file name!"},
    };
    // Each failure is tagged with its case's description.
    for (const CheckCase &c : cases)
        EXPECT_EQ(firstAction(c.handler, c.fields), c.first) << c.what;

    // A refused click starts nothing and touches no progress bar.
    EXPECT_EQ(click(Button1Click, {{Edit3, "game.iso"}}).size(), 1u);
    // A rename refused for its missing output format likewise records nothing but its message.
    EXPECT_EQ(click(Button3Click, {{Edit1, "iso"}}).size(), 1u);
}

// With plain input each command line is exactly the one the tools expect.
TEST(ConverterButtons, StartTheirCommandLines) {
    // Every convert line has two blanks after cbin.exe, and the level goes in just as typed, even
    // a non-number such as "x".
    const CheckCase cases[] = {
        {"convert",
         Button1Click,
         {{Edit3, "game.iso"}, {Edit4, "game.cbn"}},
         "start: cbin.exe  9 game.iso game.cbn"},
        {"convert, level as typed",
         Button1Click,
         {{Edit3, "game.iso"}, {Edit4, "game.cbn"}, {Edit5, "12"}},
         "start: cbin.exe  12 game.iso game.cbn"},
        {"convert, any text as level",
         Button1Click,
         {{Edit3, "game.iso"}, {Edit4, "game.cbn"}, {Edit5, "x"}},
         "start: cbin.exe  x game.iso game.cbn"},
        {"rename",
         Button3Click,
         {{Edit1, "iso"}, {Edit2, "bin"}},
         "start: cmd /k ren *.iso *.bin (hidden)"},
        {"pack",
         Button2Click,
         {{Edit7, "game.iso"}, {Edit6, "game.rar"}},
         "start: rar.exe a game.rar game.iso"},
        {"unpack", Button4Click, {{Edit8, "game.zip"}}, "start: rar.exe e game.zip"},
        {"ROM cache", Button6Click, {{Edit9, "sf2.zip"}}, "start: fbacache.exe -d sf2.zip"},
        {"help", Button5Click, {}, "start: notepad.exe read-me.txt"},
        {"downloads", Button7Click, {}, "open: " + tarvoSettings.downloadsUrl},
        {"blog", Button8Click, {}, "open: " + tarvoSettings.blogUrl},
    };
    for (const CheckCase &c : cases)
        EXPECT_EQ(firstAction(c.handler, c.fields), c.first) << c.what;
    // The two settings differ, so a downloads and a blog button that opened the same link would
    // fail one of the cases above.
    EXPECT_NE(tarvoSettings.downloadsUrl, tarvoSettings.blogUrl);
}

// Names with blanks or quotes stay one argument each; nothing typed can end
// the argument early or add another.
TEST(ConverterButtons, QuoteNamesByWindowsRules) {
    // A name with blanks is wrapped in double quotes and stays one argument.
    EXPECT_EQ(firstAction(Button1Click, {{Edit3, "my game.iso"}, {Edit4, "C:\\out dir\\g.cbn"}}),
              "start: cbin.exe  9 \"my game.iso\" \"C:\\out dir\\g.cbn\"");
    // An embedded quote becomes a backslash and a quote inside the quoted argument, so the "&" and
    // what follows it stay part of the one name.
    EXPECT_EQ(firstAction(Button1Click, {{Edit3, "a.iso\" & del *.* & \""}, {Edit4, "b.cbn"}}),
              "start: cbin.exe  9 \"a.iso\\\" & del *.* & \\\"\" b.cbn");
    // The level is quoted as well, so "-x" cannot become an option of its own.
    EXPECT_EQ(firstAction(Button1Click, {{Edit3, "g.iso"}, {Edit4, "g.cbn"}, {Edit5, "9 -x"}}),
              "start: cbin.exe  \"9 -x\" g.iso g.cbn");
    // A trailing backslash is doubled before the closing quote so it cannot escape that quote; rar
    // gets the archive before the file.
    EXPECT_EQ(firstAction(Button2Click, {{Edit7, "my file.txt"}, {Edit6, "out dir\\"}}),
              "start: rar.exe a \"out dir\\\\\" \"my file.txt\"");
    EXPECT_EQ(firstAction(Button4Click, {{Edit8, "my game.zip"}}),
              "start: rar.exe e \"my game.zip\"");
    EXPECT_EQ(firstAction(Button6Click, {{Edit9, "my rom.zip"}}),
              "start: fbacache.exe -d \"my rom.zip\"");
}

// The shell reads the rename's line with its own rules: only plain
// extensions reach it.
TEST(ConverterButtons, RenameRefusesUnsafeExtensions) {
    // Each entry holds a character outside letters, digits, "_" and "-", or is too long: 16
    // characters pass, 17 do not.
    const char *refused[] = {
        "iso & del *.*",
        "iso|calc",
        "a>b",
        "%PATH%",
        "^x",
        "i so",
        ".iso",
        "iso\"",
        "*",
        "a/b",
        "a\\b",
        "x(1)",
        "\xc3\xa9t\xc3\xa9",
        "abcdefghijklmnopq" /* 17 */,
    };
    // Each value is tried in both fields, and the whole trace must be the one message: nothing
    // starts and no bar moves.
    for (const char *ext : refused) {
        EXPECT_EQ(click(Button3Click, {{Edit1, ext}, {Edit2, "bin"}}),
                  std::vector<std::string>{"info: Enter a plain extension (letters and digits)!"})
            << "original " << ext;
        EXPECT_EQ(click(Button3Click, {{Edit1, "iso"}, {Edit2, ext}}),
                  std::vector<std::string>{"info: Enter a plain extension (letters and digits)!"})
            << "output " << ext;
    }
    // An extension keeps its case in the command line, as "ISO" shows.
    const char *accepted[] = {"ISO", "bin", "cbn", "tar_gz", "x-1", "7z", "abcdefghijklmnop"};
    for (const char *ext : accepted)
        EXPECT_EQ(firstAction(Button3Click, {{Edit1, ext}, {Edit2, "bin"}}),
                  "start: cmd /k ren *." + std::string(ext) + " *.bin (hidden)");
    // An empty field keeps its own message.
    EXPECT_EQ(firstAction(Button3Click, {{Edit1, "a b"}}),
              "info: Enter the name of output format!");
}

TEST(ConverterButtons, PlayTheProgressSchedule) {
    // Convert steps its bar through 20, 50 and 100 with waits of 500, 500 and 200 ms, shows its
    // message, then empties the bar.
    EXPECT_EQ(
        click(Button1Click, {{Edit3, "g.iso"}, {Edit4, "g.cbn"}}),
        (std::vector<std::string>{"start: cbin.exe  9 g.iso g.cbn", "ProgressBar2 20", "wait 500",
                                  "ProgressBar2 50", "wait 500", "ProgressBar2 100", "wait 200",
                                  "message: Done!", "ProgressBar2 0"}));
    // Rename starts its bar at 50 and leaves out the 20 step.
    EXPECT_EQ(click(Button3Click, {{Edit1, "iso"}, {Edit2, "bin"}}),
              (std::vector<std::string>{"start: cmd /k ren *.iso *.bin (hidden)", "ProgressBar1 50",
                                        "wait 500", "ProgressBar1 100", "wait 200",
                                        "message: Sucesss!", "ProgressBar1 0"}));
    // Each task fills its own group's bar.
    const std::pair<TarvoHandler, Fields> tasks[] = {
        {Button2Click, {{Edit7, "f"}, {Edit6, "a.rar"}}},
        {Button4Click, {{Edit8, "a.zip"}}},
        {Button6Click, {{Edit9, "r.zip"}}},
    };
    const char *bars[] = {"ProgressBar3", "ProgressBar5", "ProgressBar4"};
    for (int i = 0; i < 3; i++) {
        std::string bar = bars[i];
        // The start line differs for each task, so only what follows it is compared.
        auto t = click(tasks[i].first, tasks[i].second);
        EXPECT_EQ(
            std::vector<std::string>(t.begin() + 1, t.end()),
            (std::vector<std::string>{bar + " 20", "wait 500", bar + " 50", "wait 500",
                                      bar + " 100", "wait 200", "message: Done!", bar + " 0"}))
            << bar;
    }
}

// A tool that cannot be started is reported as such, never as done.
TEST(ConverterButtons, ReportProgramsThatCannotStart) {
    struct Case {
        TarvoHandler handler;
        Fields fields;
        const char *message;
    };
    const Case cases[] = {
        {Button1Click, {{Edit3, "g.iso"}, {Edit4, "g.cbn"}}, "message: Could not start cbin.exe"},
        {Button3Click, {{Edit1, "iso"}, {Edit2, "bin"}}, "message: Could not start cmd"},
        {Button2Click, {{Edit7, "f"}, {Edit6, "a.rar"}}, "message: Could not start rar.exe"},
        {Button4Click, {{Edit8, "a.zip"}}, "message: Could not start rar.exe"},
        {Button6Click, {{Edit9, "r.zip"}}, "message: Could not start fbacache.exe"},
        {Button5Click, {}, "message: Could not start notepad.exe"},
    };
    for (const Case &c : cases) {
        // The click() helper cannot be used here because it resets startSucceeds to true.
        TarvoTexts texts = tarvoInitialTexts();
        for (const auto &[id, text] : c.fields)
            texts[id] = text;
        trace.clear();
        startSucceeds = false;
        c.handler(texts, host);
        // A failed start gives exactly the start request and one message: no bar moves and no
        // success message follows.
        ASSERT_EQ(trace.size(), 2u) << c.message;
        EXPECT_EQ(trace[1], c.message);
    }
}
} // namespace
