// The control table: names line up with the ids the handlers use, and the
// controls lie inside their group boxes.
#include "tarvo_logic.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(ConverterForm, EveryIdNamesItsControl) {
// Each entry pairs the enumerator with its own spelling through the stringizing operator, so
// ID(Edit1) becomes { Edit1, "Edit1" }.
#define ID(name)                                                                                   \
    { name, #name }
    const struct {
        TarvoId id;
        const char *name;
    } ids[] = {
        ID(Image1),       ID(GroupBox1), ID(Edit1),   ID(Label1),       ID(Edit2),
        ID(Label2),       ID(Label10),   ID(Label11), ID(Button3),      ID(ProgressBar1),
        ID(GroupBox2),    ID(Edit3),     ID(Label3),  ID(Edit4),        ID(Label4),
        ID(Edit5),        ID(Label5),    ID(Button1), ID(ProgressBar2), ID(GroupBox3),
        ID(Edit7),        ID(Label6),    ID(Edit6),   ID(Label7),       ID(Button2),
        ID(ProgressBar3), ID(GroupBox4), ID(Edit8),   ID(Label8),       ID(Button4),
        ID(ProgressBar5), ID(GroupBox5), ID(Edit9),   ID(Label14),      ID(Button6),
        ID(ProgressBar4), ID(Button7),   ID(Label9),  ID(Button5),      ID(Button8),
        ID(Label13),      ID(Label12),
    };
#undef ID
    // A control added to or removed from the table without a matching change here stops the build.
    static_assert(sizeof ids / sizeof ids[0] == tarvoControlCount);
    for (const auto &i : ids)
        EXPECT_STREQ(tarvoControls[i.id].name, i.name);
}

TEST(ConverterForm, ControlsSitInsideTheirGroupBoxes) {
    for (const TarvoControl &c : tarvoControls) {
        // A negative parent marks a control that sits on the form itself, with no group box to
        // check.
        if (c.parent < 0) continue;
        const TarvoControl &box = tarvoControls[c.parent];
        EXPECT_EQ(box.kind, tarvoGroupBox) << c.name;
        // The child's position is compared only with the box's width and height, so children are
        // placed relative to their box, not to the form.
        EXPECT_TRUE(c.left >= 0 && c.top >= 0 && c.left + c.width <= box.width &&
                    c.top + c.height <= box.height)
            << c.name << " in " << box.name;
    }
}
} // namespace
