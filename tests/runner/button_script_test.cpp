/*
 * Tests how a button script of comma-separated "frame:BUTTON+BUTTON" steps turns into one button
 * mask per frame. Each step's buttons stay held up to the frame before the next step. The vector
 * ends at the last step's frame. A failed parse empties the vector and gives an error that names
 * the step (counted from 1), its text and the reason.
 */
#include "runner/button_script.h"

#include "shell/gp2x.h"

#include <gtest/gtest.h>

namespace {

TEST(ButtonScript, StepsHoldTheirButtonsUntilTheNext) {
    std::vector<uint32_t> masks;
    std::string error;
    // The vector has 201 masks, last frame plus one. "180:" with no buttons releases START from
    // frame 180.
    ASSERT_TRUE(buttonScriptParse("120:START,180:,200:UP+B", masks, error)) << error;
    ASSERT_EQ(masks.size(), 201u);
    EXPECT_EQ(masks[0], 0u);
    EXPECT_EQ(masks[119], 0u);
    EXPECT_EQ(masks[120], BTN_START);
    EXPECT_EQ(masks[179], BTN_START);
    EXPECT_EQ(masks[180], 0u);
    EXPECT_EQ(masks[199], 0u);
    EXPECT_EQ(masks[200], BTN_UP | BTN_B);

    // Names are read in any case, as "b" and "vol_down" show. The vector is replaced, not appended
    // to: three masks, not 204.
    ASSERT_TRUE(buttonScriptParse("0:b,2:vol_down+Select", masks, error)) << error;
    EXPECT_EQ(masks, (std::vector<uint32_t>{BTN_B, BTN_B, BTN_VOL_DOWN | BTN_SELECT}));

    // All fourteen names plus a repeated UP make a single frame whose mask is their union; naming
    // a button twice changes nothing.
    ASSERT_TRUE(buttonScriptParse(
        "0:UP+DOWN+LEFT+RIGHT+START+SELECT+L+R+A+B+X+Y+VOL_DOWN+VOL_UP+UP", masks, error))
        << error;
    EXPECT_EQ(masks, std::vector<uint32_t>{0xc0ff55u});
}

// Frames must be plain digits with no sign or space, at most 1000000, and rise strictly from step
// to step.
TEST(ButtonScript, MalformedScriptsNameTheBadStep) {
    struct Case {
        const char *script;
        const char *message;
    } cases[] = {
        {"", "bad button step 1 '': empty step"},
        {"10:A,", "bad button step 2 '': empty step"},
        {"10:A,,20:B", "bad button step 2 '': empty step"},
        {"10", "bad button step 1 '10': no ':' between frame and buttons"},
        {"10:A,20B", "bad button step 2 '20B': no ':' between frame and buttons"},
        {":A", "bad button step 1 ':A': frame is not a number from 0 to 1000000"},
        {"x:A", "bad button step 1 'x:A': frame is not a number from 0 to 1000000"},
        {"-1:A", "bad button step 1 '-1:A': frame is not a number from 0 to 1000000"},
        {" 1:A", "bad button step 1 ' 1:A': frame is not a number from 0 to 1000000"},
        {"1000001:A", "bad button step 1 '1000001:A': frame is not a number from 0 to 1000000"},
        {"99999999999999999999:A",
         "bad button step 1 '99999999999999999999:A': frame is not a number from 0 to 1000000"},
        {"1:A,2:FOO", "bad button step 2 '2:FOO': unknown button 'FOO'"},
        {"1:A+VOLDOWN", "bad button step 1 '1:A+VOLDOWN': unknown button 'VOLDOWN'"},
        {"1:A+", "bad button step 1 '1:A+': empty button name"},
        {"1:+A", "bad button step 1 '1:+A': empty button name"},
        {"5:A,5:B", "bad button step 2 '5:B': frame 5 does not come after frame 5"},
        {"5:A,9:,3:B", "bad button step 3 '3:B': frame 3 does not come after frame 9"},
    };
    for (const Case &c : cases) {
        // The masks start out non-empty, so the check below shows that a failed parse clears them.
        std::vector<uint32_t> masks{1, 2, 3};
        std::string error;
        EXPECT_FALSE(buttonScriptParse(c.script, masks, error)) << c.script;
        EXPECT_EQ(error, c.message) << c.script;
        EXPECT_TRUE(masks.empty()) << c.script;
    }
}

} // namespace
