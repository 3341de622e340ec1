/*
 * Fills the converter's control table and form layout, mostly through small constexpr helpers that
 * fix the height, font height, colour, cursor and handler for each kind of control. The table is
 * indexed by TarvoId, so its entries must stay in the enum's order, and each parent names a group
 * box by that id. Group boxes and the bottom row take F as parent, so they are placed on the form
 * itself; every other control sits inside its box. The layout record gives the window's caption,
 * frame and font, and the button that Esc runs.
 */
#include "tarvo_form.h"
#include "tarvo_logic.h"

namespace {
// The parent value that means the form rather than a group box.
constexpr int F = -1; // on the form itself
// Marks a control as keeping its own text colour instead of an explicit one.
constexpr uint32_t DEF = tarvoDefaultColour;

// Field labels: 15 pixels, green, the no-entry cursor.
constexpr TarvoControl label(const char *name, int parent, int left, int top, const char *text) {
    return {name, tarvoLabel, parent, left,       top,           0,
            0,    text,       15,     tarvoGreen, tarvoCursorNo, nullptr};
}
// Edits always have height 21 and font height 11, with the text cursor.
constexpr TarvoControl edit(const char *name, int parent, int left, int top, int width,
                            const char *text) {
    return {name, tarvoEdit, parent, left, top, width, 21, text, 11, DEF, tarvoCursorText, nullptr};
}
// Boxes always take the form as parent, so group boxes cannot be nested.
constexpr TarvoControl box(const char *name, int left, int top, int width, int height,
                           const char *text) {
    return {name,       tarvoGroupBox,    F,      left, top, width, height, text, 11,
            tarvoGreen, tarvoCursorArrow, nullptr};
}
// Buttons are 25 pixels high. The cursor defaults to the hand, and only Help passes its own.
constexpr TarvoControl button(const char *name, int parent, int left, int top, int width,
                              const char *text, TarvoHandler click,
                              TarvoCursor cursor = tarvoCursorHand) {
    return {name, tarvoButton, parent, left, top, width, 25, text, 11, DEF, cursor, click};
}
// Every bar is 150 by 17 with empty text; its value is set through the host by the handlers.
constexpr TarvoControl bar(const char *name, int parent, int left, int top) {
    return {name, tarvoProgressBar, parent, left, top, 150, 17, "", 11,
            DEF,  tarvoCursorNo,    nullptr};
}
} // namespace

// Some captions double as data for the handlers. The " *." of Label10 is placed before each
// extension of the rename command, and the " " of Label13 separates command-line arguments. The
// initial texts of Edit3, Edit4, Edit6, Edit8 and Edit9 are the placeholders that the handlers
// treat as not yet filled in. Editing any of these captions therefore changes the commands or the
// checks.
const TarvoControl tarvoControls[tarvoControlCount] = {
    {"Image1", tarvoImage, F, 8, -16, 337, 81, "", 11, DEF, tarvoCursorNo, nullptr},

    box("GroupBox1", 8, 64, 345, 121, "Basic Conversion (Changes the file extension.)"),
    edit("Edit1", GroupBox1, 32, 16, 121, ""),
    label("Label1", GroupBox1, 168, 16, "Original Format"),
    edit("Edit2", GroupBox1, 32, 48, 121, ""),
    label("Label2", GroupBox1, 168, 48, "Output Format"),
    {"Label10", tarvoLabel, GroupBox1, 48, 76, 10, 13, " *.", 11, tarvoGreen, tarvoCursorNo,
     nullptr},
    {"Label11", tarvoLabel, GroupBox1, 64, 76, 0, 0, "only the file extension, not the file name",
     11, tarvoGreen, tarvoCursorNo, nullptr},
    button("Button3", GroupBox1, 264, 88, 75, "Rename!", Button3Click),
    bar("ProgressBar1", GroupBox1, 80, 96),

    box("GroupBox2", 8, 192, 345, 129, "Vireo Conversion"),
    edit("Edit3", GroupBox2, 32, 16, 121, ".iso"),
    label("Label3", GroupBox2, 168, 16, "Original .Iso"),
    edit("Edit4", GroupBox2, 32, 48, 121, ".cbn"),
    label("Label4", GroupBox2, 168, 48, "Output .Cbn"),
    edit("Edit5", GroupBox2, 32, 80, 17, "9"),
    label("Label5", GroupBox2, 64, 80, "Compression Level 1-9"),
    button("Button1", GroupBox2, 264, 96, 75, "Convert!", Button1Click),
    bar("ProgressBar2", GroupBox2, 80, 104),

    box("GroupBox3", 8, 328, 345, 104, "Compress"),
    edit("Edit7", GroupBox3, 32, 16, 121, ""),
    label("Label6", GroupBox3, 168, 16, "Original File"),
    edit("Edit6", GroupBox3, 32, 48, 121, ".zip"),
    label("Label7", GroupBox3, 168, 48, "Output .Rar or  .Zip"),
    button("Button2", GroupBox3, 264, 72, 75, "Compress!", Button2Click),
    bar("ProgressBar3", GroupBox3, 80, 80),

    box("GroupBox4", 8, 440, 345, 72, "Decompress"),
    edit("Edit8", GroupBox4, 32, 16, 121, ".zip"),
    label("Label8", GroupBox4, 168, 16, "Original File .Rar or .Zip"),
    button("Button4", GroupBox4, 264, 40, 75, "Decompress!", Button4Click),
    bar("ProgressBar5", GroupBox4, 80, 48),

    box("GroupBox5", 8, 520, 345, 73, "FBA Conversion"),
    edit("Edit9", GroupBox5, 32, 16, 121, ".zip"),
    label("Label14", GroupBox5, 168, 16, "Example : rom.zip"),
    button("Button6", GroupBox5, 264, 40, 75, "Convert!", Button6Click),
    bar("ProgressBar4", GroupBox5, 80, 48),

    button("Button7", F, 16, 600, 97, "Make Downloads", Button7Click),
    {"Label9", tarvoLabel, F, 80, 600, 3, 13, " ", 15, tarvoGreen, tarvoCursorNo, nullptr},
    button("Button5", F, 152, 600, 81, "Help", Button5Click, tarvoCursorHelp),
    button("Button8", F, 272, 600, 75, "Blog", Button8Click),
    {"Label13", tarvoLabel, F, 27, 632, 3, 13, " ", 15, tarvoGreen, tarvoCursorNo, nullptr},
    {"Label12", tarvoLabel, F, 80, 632, 213, 16, "Made by the vireo developers", 13, tarvoGreen,
     tarvoCursorNo, nullptr},
};

// Fields in order: the caption, the title, the frame's left 961, top 6, width 378 and height 689,
// the font and its height, and Button3 as the cancel button, so Esc runs the rename handler.
const TarvoFormLayout tarvoForm = {
    "Tarvo Converter V.4.1.1 Redone",
    "Tarvo Converter",
    961,
    6,
    378,
    689,
    "MS Sans Serif",
    11,
    Button3,
};
