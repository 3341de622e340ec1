/*
 * Carries out the converter's button actions. Each handler checks its fields' texts, builds a
 * command line for an external program, and asks the host to start it, then steps a progress bar
 * through a fixed schedule of waits and shows a message. Handlers take all their state from the
 * TarvoTexts and TarvoHost passed in, plus the two addresses in tarvoSettings, which build-time
 * macros can replace. Command lines are joined using the captions of Label13 and Label10 as
 * separators.
 */
#include "tarvo_logic.h"
#include "win_args.h"

TarvoSettings tarvoSettings = {
#ifdef TARVO_DOWNLOADS_URL
    TARVO_DOWNLOADS_URL,
#else
    "https://example.org/tarvo-converter/downloads",
#endif
#ifdef TARVO_BLOG_URL
    TARVO_BLOG_URL,
#else
    "https://example.org/tarvo-converter/blog",
#endif
};

namespace {
// One step of a progress schedule: set the bar, then wait.
struct TarvoStep {
    int percent;
    // Milliseconds passed to host.sleepMs after the bar is set.
    unsigned waitMs;
};

// After a tool has been started: the bar fills while the window waits.
constexpr TarvoStep completionSchedule[] = {{20, 500}, {50, 500}, {100, 200}};
// Waits 700 ms in total, against 1200 ms for completionSchedule.
constexpr TarvoStep renameSchedule[] = {{50, 500}, {100, 200}};

// N is deduced from the array, so both schedules share one template. The bar follows only the
// elapsed waits, never the started program's real progress, and is reset to 0 after the message so
// the next run starts empty.
template <size_t N>
void runSchedule(TarvoId bar, const TarvoStep (&steps)[N], const char *message,
                 const TarvoHost &host) {
    for (const TarvoStep &step : steps) {
        host.setProgress(bar, step.percent);
        host.sleepMs(step.waitMs);
    }
    host.showMessage(message);
    host.setProgress(bar, 0);
}

// Starts the command and, once it is running, plays the schedule. A program
// that cannot be started is reported instead of the completion message.
template <size_t N>
void launch(const TarvoCommand &command, TarvoId bar, const TarvoStep (&steps)[N],
            const char *message, const TarvoHost &host) {
    // If the start fails, the bar is never touched and the completion message is not shown.
    if (!host.start(command)) {
        host.showMessage("Could not start " + command.program);
        return;
    }
    runSchedule(bar, steps, message, host);
}

// The separator between the parts of a command line is Label13's caption.
std::string arg(const TarvoTexts &t, TarvoId field) {
    // Example: with Label13's caption " " and Edit5 holding "9", this gives " " followed by
    // winQuoteArg("9").
    return t[Label13] + winQuoteArg(t[field]);
}
} // namespace

TarvoTexts tarvoInitialTexts() {
    TarvoTexts t;
    // Copies the texts by index, so t.text[i] belongs to the control whose TarvoId is i.
    for (int i = 0; i < tarvoControlCount; i++)
        t.text[i] = tarvoControls[i].text;
    return t;
}

// Accepts 1 to 16 characters drawn from letters, digits, '_' and '-'. For example, "txt" passes,
// while ".txt", "t x" and "" fail.
bool tarvoPlainExtension(const std::string &text) {
    if (text.empty() || text.size() > 16) return false;
    for (char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

void Button1Click(const TarvoTexts &t, const TarvoHost &host) {
    // Placeholders are compared exactly, so only the untouched initial text counts as unfilled; "
    // .iso" would pass.
    if (t[Edit3] == ".iso") return host.showInfo("Enter the original filename!");
    if (t[Edit4] == ".cbn") return host.showInfo("Enter the output filename!");
    if (t[Edit5].empty()) return host.showInfo("Enter the level compress!");
    TarvoCommand c{"cbin.exe", "cbin.exe " + arg(t, Edit5) + arg(t, Edit3) + arg(t, Edit4), false};
    launch(c, ProgressBar2, completionSchedule, "Done!", host);
}

void Button3Click(const TarvoTexts &t, const TarvoHost &host) {
    if (t[Edit1].empty()) return host.showInfo("Enter the name of original format!");
    if (t[Edit2].empty()) return host.showInfo("Enter the name of output format!");
    // The shell reads this line with its own rules, so only text that no
    // rule can touch goes into it.
    if (!tarvoPlainExtension(t[Edit1]) || !tarvoPlainExtension(t[Edit2]))
        return host.showInfo("Enter a plain extension (letters and digits)!");
    // Example: with Edit1 "txt", Edit2 "bak" and Label10 " *.", the line is "cmd /k ren *.txt
    // *.bak". The extensions go in unquoted, which the plain-extension check above permits only
    // for plain text.
    TarvoCommand c{"cmd", "cmd /k ren" + t[Label10] + t[Edit1] + t[Label10] + t[Edit2], true};
    launch(c, ProgressBar1, renameSchedule, "Sucesss!", host);
}

void Button2Click(const TarvoTexts &t, const TarvoHost &host) {
    if (t[Edit7].empty()) return host.showInfo("Enter the original file name!");
    if (t[Edit6] == ".zip") return host.showInfo("Enter the output name!");
    // The archive name comes first, after "a", then the original file.
    TarvoCommand c{"rar.exe", "rar.exe a" + arg(t, Edit6) + arg(t, Edit7), false};
    launch(c, ProgressBar3, completionSchedule, "Done!", host);
}

void Button4Click(const TarvoTexts &t, const TarvoHost &host) {
    if (t[Edit8] == ".zip") return host.showInfo("Enter the original file compressed!");
    // Only the archive is passed, after "e".
    TarvoCommand c{"rar.exe", "rar.exe e" + arg(t, Edit8), false};
    launch(c, ProgressBar5, completionSchedule, "Done!", host);
}

void Button6Click(const TarvoTexts &t, const TarvoHost &host) {
    if (t[Edit9] == ".zip") return host.showInfo("Enter the original file name!");
    TarvoCommand c{"fbacache.exe", "fbacache.exe -d" + arg(t, Edit9), false};
    launch(c, ProgressBar4, completionSchedule, "Done!", host);
}

void Button5Click(const TarvoTexts &, const TarvoHost &host) {
    TarvoCommand c{"notepad.exe", "notepad.exe read-me.txt", false};
    // Help plays no schedule and touches no bar; only a failed start is reported.
    if (!host.start(c)) host.showMessage("Could not start " + c.program);
}

void Button7Click(const TarvoTexts &, const TarvoHost &host) {
    // Opens whatever address tarvoSettings holds at the time of the click.
    host.openUrl(tarvoSettings.downloadsUrl);
}

void Button8Click(const TarvoTexts &, const TarvoHost &host) {
    host.openUrl(tarvoSettings.blogUrl);
}
