// What the converter's buttons do: check their fields, build one command
// line, start it without waiting, animate the group's progress bar and report.
// Portable: the window and the system are reached through TarvoHost only.
#pragma once
#include "tarvo_form.h"

#include <string>

// The texts of the controls, read at the moment of a click.
struct TarvoTexts {
    std::string text[tarvoControlCount];
    const std::string &operator[](TarvoId id) const { return text[id]; }
    std::string &operator[](TarvoId id) { return text[id]; }
};

// The texts every control starts with.
TarvoTexts tarvoInitialTexts();

// One outside program to start.
struct TarvoCommand {
    std::string program;     // its bare name, as messages show it
    std::string commandLine; // the whole line, arguments quoted by Windows' rules
    bool hidden;             // start it with its window hidden
};

// The window and the system as the handlers see them.
struct TarvoHost {
    void (*setProgress)(TarvoId bar, int percent);
    void (*sleepMs)(unsigned ms);
    void (*showInfo)(const std::string &text);    // information box with one OK button
    void (*showMessage)(const std::string &text); // plain message box
    bool (*start)(const TarvoCommand &command);   // false when the program could not be started
    void (*openUrl)(const std::string &url);
};

// The web pages behind "Make Downloads" and "Blog".
struct TarvoSettings {
    std::string downloadsUrl;
    std::string blogUrl;
};
extern TarvoSettings tarvoSettings;

// True for an extension the rename accepts: 1 to 16 letters, digits, '_' or '-'.
bool tarvoPlainExtension(const std::string &text);

void Button1Click(const TarvoTexts &texts, const TarvoHost &host); // ISO to .cbn
void Button2Click(const TarvoTexts &texts, const TarvoHost &host); // pack
void Button3Click(const TarvoTexts &texts, const TarvoHost &host); // rename extensions
void Button4Click(const TarvoTexts &texts, const TarvoHost &host); // unpack
void Button5Click(const TarvoTexts &texts, const TarvoHost &host); // help
void Button6Click(const TarvoTexts &texts, const TarvoHost &host); // arcade ROM cache
void Button7Click(const TarvoTexts &texts, const TarvoHost &host); // downloads page
void Button8Click(const TarvoTexts &texts, const TarvoHost &host); // blog
