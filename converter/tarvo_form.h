// The converter's window as data: every control with its place, size, text,
// font, colour, cursor and click handler. The window layer builds the real
// controls from this table; the handlers and the tests read it too.
#pragma once
#include <cstdint>

// Controls in table order. Group boxes come before their contents.
enum TarvoId {
    Image1,
    GroupBox1,
    Edit1,
    Label1,
    Edit2,
    Label2,
    Label10,
    Label11,
    Button3,
    ProgressBar1,
    GroupBox2,
    Edit3,
    Label3,
    Edit4,
    Label4,
    Edit5,
    Label5,
    Button1,
    ProgressBar2,
    GroupBox3,
    Edit7,
    Label6,
    Edit6,
    Label7,
    Button2,
    ProgressBar3,
    GroupBox4,
    Edit8,
    Label8,
    Button4,
    ProgressBar5,
    GroupBox5,
    Edit9,
    Label14,
    Button6,
    ProgressBar4,
    Button7,
    Label9,
    Button5,
    Button8,
    Label13,
    Label12,
    tarvoControlCount
};

enum TarvoKind { tarvoImage, tarvoGroupBox, tarvoEdit, tarvoLabel, tarvoButton, tarvoProgressBar };

enum TarvoCursor {
    tarvoCursorArrow,
    tarvoCursorNo,
    tarvoCursorText,
    tarvoCursorHand,
    tarvoCursorHelp
};

struct TarvoTexts;
struct TarvoHost;
using TarvoHandler = void (*)(const TarvoTexts &texts, const TarvoHost &host);

// Colours are 0x00BBGGRR, as Windows' COLORREF.
constexpr uint32_t tarvoGreen = 0x008000;
constexpr uint32_t tarvoDefaultColour = 0xffffffff; // the control's own text colour

struct TarvoControl {
    const char *name;
    TarvoKind kind;
    int parent;        // the group box it sits in, or -1 for the form
    int left, top;     // inside the parent's area
    int width, height; // 0 for a label sized to its text
    const char *text;  // caption or initial text
    int fontHeight;    // character height in pixels
    uint32_t colour;   // text colour
    TarvoCursor cursor;
    TarvoHandler click;
};

extern const TarvoControl tarvoControls[tarvoControlCount];

struct TarvoFormLayout {
    const char *caption;
    const char *title; // the application's title, also the caption of plain message boxes
    int left, top, width, height; // the outer frame
    const char *fontName;
    int fontHeight;
    TarvoId cancelButton; // Esc anywhere runs its handler
};

extern const TarvoFormLayout tarvoForm;
