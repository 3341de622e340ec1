// The converter's quoting and the command lines its buttons build. The input
// is one byte of switches (bit 0: starting a program fails) and then the
// texts of the edit fields Edit1 ... Edit9, separated by NUL bytes (a field
// never holds one); fields the input does not reach keep their initial
// texts.
//
// Invariants: the whole input (NULs included) and every field, quoted,
// split back by the Windows C runtime's rules into exactly themselves; every
// command a button starts splits into its program and exactly the intended
// arguments (nothing typed adds, drops or merges an argument), the rename
// only with plain extensions; a refused click only informs, a program that
// cannot start is reported, one that starts plays its group's progress
// schedule to the end.
#include "converter/win_split.h"
#include "support/fuzz_support.h"
#include "tarvo_logic.h"
#include "win_args.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Event {
    enum Kind { progress, sleep, info, message, start, url } kind;
    TarvoId bar;
    int percent;
    std::string text;
    TarvoCommand command;
};

std::vector<Event> events;
bool startSucceeds;

const TarvoHost host = {
    [](TarvoId bar, int percent) {
        events.push_back({Event::progress, bar, percent, {}, {}});
    },
    [](unsigned) {
        events.push_back({Event::sleep, Image1, 0, {}, {}});
    },
    [](const std::string &text) {
        events.push_back({Event::info, Image1, 0, text, {}});
    },
    [](const std::string &text) {
        events.push_back({Event::message, Image1, 0, text, {}});
    },
    [](const TarvoCommand &c) {
        events.push_back({Event::start, Image1, 0, {}, c});
        return startSucceeds;
    },
    [](const std::string &url) {
        events.push_back({Event::url, Image1, 0, url, {}});
    },
};

void checkQuoting(const std::string &arg) {
    const std::vector<std::string> back = splitArgs("x.exe " + winQuoteArg(arg));
    FUZZ_CHECK(back.size() == 2 && back[1] == arg);
}

// Letters, digits, '_' and '-' (ASCII), 1 to 16 of them: nothing the shell
// reads as an operator, a variable, a quote or a separator.
bool plainExtension(const std::string &s) {
    static const char allowed[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    if (s.empty() || s.size() > 16) return false;
    for (char c : s)
        if (c == '\0' || !std::strchr(allowed, c)) return false;
    return true;
}

// Clicks the button and checks what followed. args: the program and the
// arguments it must receive when it starts; bar: the group's progress bar.
void click(TarvoHandler handler, const TarvoTexts &texts, const std::vector<std::string> &args,
           TarvoId bar, bool hidden) {
    events.clear();
    handler(texts, host);
    FUZZ_CHECK(!events.empty());
    const Event &first = events.front();
    if (first.kind == Event::info) {
        FUZZ_CHECK(events.size() == 1); // refused: nothing started, no bar moved
        return;
    }
    FUZZ_CHECK(first.kind == Event::start);
    const TarvoCommand &c = first.command;
    FUZZ_CHECK(splitArgs(c.commandLine) == args);
    FUZZ_CHECK(c.program == args[0] && c.hidden == hidden);
    if (!startSucceeds) {
        FUZZ_CHECK(events.size() == 2 && events[1].kind == Event::message &&
                   events[1].text == "Could not start " + c.program);
        return;
    }
    if (handler == Button5Click) {
        FUZZ_CHECK(events.size() == 1);
        return;
    }
    // The schedule: the group's bar rises to 100, the message, the bar at 0.
    int last = 0;
    size_t i = 1;
    for (; i < events.size() && events[i].kind != Event::message; i++) {
        if (events[i].kind == Event::sleep) continue;
        FUZZ_CHECK(events[i].kind == Event::progress && events[i].bar == bar);
        FUZZ_CHECK(events[i].percent > last && events[i].percent <= 100);
        last = events[i].percent;
    }
    FUZZ_CHECK(last == 100 && i + 2 == events.size());
    FUZZ_CHECK(events[i + 1].kind == Event::progress && events[i + 1].bar == bar &&
               events[i + 1].percent == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::string whole(reinterpret_cast<const char *>(data), size);
    checkQuoting(whole);
    startSucceeds = !(data[0] & 1);

    static const TarvoId fields[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9};
    TarvoTexts t = tarvoInitialTexts();
    size_t at = 1;
    for (TarvoId id : fields) {
        if (at > size) break;
        size_t end = whole.find('\0', at);
        if (end == std::string::npos) end = size;
        t[id] = whole.substr(at, end - at);
        checkQuoting(t[id]);
        at = end + 1;
    }

    click(Button1Click, t, {"cbin.exe", t[Edit5], t[Edit3], t[Edit4]}, ProgressBar2, false);
    click(Button2Click, t, {"rar.exe", "a", t[Edit6], t[Edit7]}, ProgressBar3, false);
    click(Button4Click, t, {"rar.exe", "e", t[Edit8]}, ProgressBar5, false);
    click(Button6Click, t, {"fbacache.exe", "-d", t[Edit9]}, ProgressBar4, false);
    click(Button5Click, t, {"notepad.exe", "read-me.txt"}, Image1, false);
    // The shell parses the rename's line by its own rules: it is started
    // only when both extensions are plain, and then it is the exact line.
    click(Button3Click, t, {"cmd", "/k", "ren", "*." + t[Edit1], "*." + t[Edit2]}, ProgressBar1,
          true);
    if (events.front().kind == Event::start) {
        FUZZ_CHECK(plainExtension(t[Edit1]) && plainExtension(t[Edit2]));
        FUZZ_CHECK(events.front().command.commandLine ==
                   "cmd /k ren *." + t[Edit1] + " *." + t[Edit2]);
    }
    for (TarvoHandler page : {Button7Click, Button8Click}) {
        events.clear();
        page(t, host);
        FUZZ_CHECK(events.size() == 1 && events[0].kind == Event::url);
    }
    return 0;
}
