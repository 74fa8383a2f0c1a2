/*
 * Checks how X11 input values turn into the program's own codes: keysyms into virtual keys, state
 * masks into modifier bits, button numbers into buttons or wheel lines, and timed presses into
 * click counts. The translations are plain functions checked value by value. ClickCounter keeps
 * state between presses, so its expectations hold only in the order written.
 */
#include "platform/x11/InputTranslation.h"

#include <gtest/gtest.h>

// After the test framework: X.h defines macros (None) that its headers use as names.
#include <X11/X.h>
#include <X11/keysym.h>

namespace input_translation_test {

using namespace oru::platform::x11;

namespace {

TEST(InputTranslation, KeysymsBecomeVirtualKeys)
{
    struct Case
    {
        unsigned long keysym;
        int vk;
    };
    // The main and keypad plus share 107, and a letter gives its upper-case code in either case. A
    // keysym without a virtual key, such as eacute, gives 0.
    for (Case c : {Case{XK_Tab, 9},     Case{XK_ISO_Left_Tab, 9},  Case{XK_plus, 107}, Case{XK_KP_Add, 107},
                   Case{XK_minus, 109}, Case{XK_KP_Subtract, 109}, Case{XK_a, 0x41},   Case{XK_Z, 0x5A},
                   Case{XK_0, 0x30},    Case{XK_9, 0x39},          Case{XK_KP_5, 101}, Case{XK_Left, 37},
                   Case{XK_Down, 40},   Case{XK_F1, 112},          Case{XK_F12, 123},  Case{XK_Return, 13},
                   Case{XK_Escape, 27}, Case{XK_Delete, 46},       Case{XK_space, 32}, Case{XK_Control_R, 17},
                   Case{XK_eacute, 0}})
        EXPECT_EQ(virtualKeyFromKeysym(c.keysym), c.vk) << std::hex << c.keysym;
}

TEST(InputTranslation, StateMaskBecomesModifierBits)
{
    EXPECT_EQ(modifiersFromState(ControlMask), 8u);
    EXPECT_EQ(modifiersFromState(Mod1Mask | ShiftMask), 48u);
    EXPECT_EQ(modifiersFromState(Mod4Mask), 64u);
    EXPECT_EQ(modifiersFromState(Button1Mask | Button2Mask | Button3Mask), 7u);
    EXPECT_EQ(modifiersFromState(Button3Mask), 2u);
    // Caps Lock and Mod2 (usually Num Lock) add no bits, so a lock left on does not read as a held
    // modifier.
    EXPECT_EQ(modifiersFromState(LockMask | Mod2Mask), 0u);
    EXPECT_EQ(buttonFromX(Button1), 1);
    EXPECT_EQ(buttonFromX(Button2), 4);
    EXPECT_EQ(buttonFromX(Button3), 2);
    EXPECT_EQ(buttonFromX(4), 0);
}

TEST(InputTranslation, WheelNotchesAreThreeLines)
{
    // Starting at 9 shows that a vertical notch also resets dx to 0.
    double dx = 9, dy = 9;
    ASSERT_TRUE(wheelLinesFromX(4, dx, dy));
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(dy, 3.0);
    ASSERT_TRUE(wheelLinesFromX(5, dx, dy));
    EXPECT_EQ(dy, -3.0);
    ASSERT_TRUE(wheelLinesFromX(7, dx, dy));
    EXPECT_EQ(dx, 3.0);
    EXPECT_FALSE(wheelLinesFromX(1, dx, dy));
}

TEST(InputTranslation, ClicksCountWithinTimeAndDistance)
{
    ClickCounter c;
    EXPECT_EQ(c.press(1000, 10, 10, 1), 1);
    EXPECT_EQ(c.press(1400, 14, 6, 1), 2);
    // The box lies around the second press: x 15 is 1 from its 14, but 5 from the first press's
    // 10, which would be outside.
    EXPECT_EQ(c.press(1800, 15, 7, 1), 3);
    // Only 200 ms later on the same spot, yet 1: a triple click ends the run.
    EXPECT_EQ(c.press(2000, 15, 7, 1), 1);
    // Too late, too far, another button.
    EXPECT_EQ(c.press(2501, 15, 7, 1), 1);
    EXPECT_EQ(c.press(2600, 21, 7, 1), 1);
    EXPECT_EQ(c.press(2700, 21, 7, 4), 1);
    // A middle double click, and no triple click for it.
    EXPECT_EQ(c.press(2800, 21, 7, 4), 2);
    EXPECT_EQ(c.press(2900, 21, 7, 4), 1);
}

// The third click is measured against the double click's 10 by 10 box, whose right and bottom edges
// lie outside it.
TEST(InputTranslation, TripleClickBoxExcludesRightAndBottomEdges)
{
    struct Case
    {
        int x, y;
        std::int32_t clicks;
    };
    for (const Case& k : {Case{104, 96, 3}, Case{95, 95, 3}, Case{105, 100, 1}, Case{100, 105, 1},
                          Case{94, 100, 1}, Case{100, 104, 3}}) {
        ClickCounter c;
        ASSERT_EQ(c.press(1000, 100, 100, 1), 1);
        ASSERT_EQ(c.press(1100, 100, 100, 1), 2);
        EXPECT_EQ(c.press(1200, k.x, k.y, 1), k.clicks) << k.x << "," << k.y;
    }
    // The double-click time is exclusive too.
    ClickCounter c;
    c.press(1000, 100, 100, 1);
    // A gap of exactly 500 ms already starts a new count.
    EXPECT_EQ(c.press(1500, 100, 100, 1), 1);
}

} // namespace

} // namespace input_translation_test
