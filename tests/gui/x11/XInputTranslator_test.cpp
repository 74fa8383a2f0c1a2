// What the viewport window's X input becomes: the toolkit's events at the X event's own full-width
// position, click counts synthesised from press times and places, and the modifier mask.

#include "gui/x11/XInputTranslator.h"

#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace x_input_translator_test {

using namespace oru::gui;

namespace {

// Builds a press or release. state follows X and holds the mask from before the event, so a
// release of button 1 is made with Button1Mask set.
XEvent buttonEvent(bool press, unsigned xbutton, int x, int y, Time time = 0, unsigned state = 0)
{
    XEvent ev{};
    ev.type = press ? ButtonPress : ButtonRelease;
    ev.xbutton.button = xbutton;
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.time = time;
    ev.xbutton.state = state;
    return ev;
}

XEvent motionEvent(int x, int y, unsigned state = 0)
{
    XEvent ev{};
    ev.type = MotionNotify;
    ev.xmotion.x = x;
    ev.xmotion.y = y;
    ev.xmotion.state = state;
    return ev;
}

// Returns the click count of a press, or -1 if the translator made something else of it, so a
// wrong kind cannot pass for a count. The press enters t's click history, so the order of calls
// matters.
std::int32_t clicks(XInputTranslator& t, unsigned xbutton, Time time, int x, int y)
{
    const ViewportInput in = t.translate(buttonEvent(true, xbutton, x, y, time));
    return in.kind == ViewportInput::ButtonDown ? in.button.clicks : -1;
}

} // namespace

TEST(XInputTranslator, positionsKeepTheirFullWidthAndSign)
{
    // Left of or above the window (a drag that left it) and beyond what 16 bits hold (a window far
    // right or low on a wide multi-monitor screen).
    const struct
    {
        int x, y;
    } cases[] = {{-1, -1}, {-40, 7}, {7, -32769}, {32767, 32768}, {40000, 600}, {-70000, 2000000}};
    // The pairs lie on both sides of the signed 16-bit limits. Cut to 16 bits, 40000 would come
    // out as -25536 and -32769 as 32767.
    for (const auto& c : cases) {
        XInputTranslator t;
        const GuiVec2 expected(c.x, c.y);
        const ViewportInput down = t.translate(buttonEvent(true, 1, c.x, c.y));
        ASSERT_EQ(down.kind, ViewportInput::ButtonDown);
        EXPECT_EQ(down.button.position, expected) << c.x << "," << c.y;
        const ViewportInput move = t.translate(motionEvent(c.x, c.y, Button1Mask));
        ASSERT_EQ(move.kind, ViewportInput::MouseMove);
        EXPECT_EQ(move.move.position, expected) << c.x << "," << c.y;
        const ViewportInput up = t.translate(buttonEvent(false, 1, c.x, c.y, 0, Button1Mask));
        ASSERT_EQ(up.kind, ViewportInput::ButtonUp);
        EXPECT_EQ(up.button.position, expected) << c.x << "," << c.y;
        // X reports the wheel as presses of buttons 4 and 5, so this press must become a wheel
        // event and not a button.
        const ViewportInput wheel = t.translate(buttonEvent(true, 4, c.x, c.y));
        ASSERT_EQ(wheel.kind, ViewportInput::Wheel);
        EXPECT_EQ(wheel.wheel.position, expected) << c.x << "," << c.y;
    }
}

TEST(XInputTranslator, secondPressInTimeAndBoxIsADoubleClickAndTheThirdStartsAfresh)
{
    struct Case
    {
        const char* what;
        unsigned button;
        Time time;
        int x, y;
        std::int32_t expected;
    };
    // The first press is at (100, 100) and time 1000. A second one 200 ms later counts as double
    // at x = 95 and 104 but not at 105, and 500 ms later is too late even at the same spot. The x
    // of -32668 lies 32768 to the left, a distance that does not fit in signed 16 bits.
    const Case cases[] = {
        {"near and soon", 1, 1200, 104, 96, 2},
        {"box excludes its right edge", 1, 1200, 105, 100, 1},
        {"box includes its left edge", 1, 1200, 95, 100, 2},
        {"too late", 1, 1500, 100, 100, 1},
        {"other button", 3, 1200, 100, 100, 1},
        {"far away with negative coordinates", 1, 1200, -32668, 100, 1},
    };
    for (const Case& c : cases) {
        XInputTranslator t;
        ASSERT_EQ(clicks(t, 1, 1000, 100, 100), 1);
        EXPECT_EQ(clicks(t, c.button, c.time, c.x, c.y), c.expected) << c.what;
    }

    // Right presses never count three; the left after a double counts three, then two again.
    XInputTranslator t;
    // Calls in a braced list run from left to right, which the shared click history relies on. The
    // left presses at 2000, 2100, 2200 and 2300 count 1, 2, 3 and 2, while the third right press,
    // at 1200, falls back to 1.
    EXPECT_EQ((std::vector<std::int32_t>{clicks(t, 3, 1000, 10, 10), clicks(t, 3, 1100, 10, 10),
                                         clicks(t, 3, 1200, 10, 10), clicks(t, 1, 2000, 10, 10),
                                         clicks(t, 1, 2100, 10, 10), clicks(t, 1, 2200, 10, 10),
                                         clicks(t, 1, 2300, 10, 10)}),
              (std::vector<std::int32_t>{1, 2, 1, 1, 2, 3, 2}));
}

TEST(XInputTranslator, modifierMaskFollowsXStateAndTheEventsOwnChange)
{
    // In the mask 0x01 is the left button, 0x08 Control, 0x10 Mod1 and 0x20 Shift, so the first
    // press below gives 0x20 + 0x01 = 0x21.
    XInputTranslator t;
    // The X state is the one before the event: the press's own button counts, the release's not.
    EXPECT_EQ(t.translate(buttonEvent(true, 1, 0, 0, 0, ShiftMask)).button.modifiers, 0x21);
    EXPECT_EQ(t.translate(motionEvent(0, 0, Button1Mask | Mod1Mask)).move.modifiers, 0x11);
    EXPECT_EQ(t.translate(buttonEvent(false, 1, 0, 0, 0, Button1Mask)).button.modifiers, 0);
    EXPECT_EQ(t.translate(buttonEvent(true, 5, 0, 0, 0, ControlMask)).wheel.modifiers, 0x08);

    // Touch emulating the left button changes the state like a press of it.
    EXPECT_EQ(t.emulatedButton(true, ButtonLeft, -3, 40000).position, GuiVec2(-3, 40000));
    // Control is left over from the wheel event above, because emulatedButton() gets no X state
    // and changes the mask the translator holds: 0x08 + 0x01.
    EXPECT_EQ(t.modifiers(), 0x09u);
    t.emulatedButton(false, ButtonLeft, 0, 0);
    EXPECT_EQ(t.modifiers(), 0x08u);

    oru::platform::x11::Display* d = oru::platform::x11::display();
    if (!d)
        GTEST_SKIP() << "no X display for key codes";
    const auto key = [&](bool press, KeySym sym, unsigned state) {
        XEvent ev{};
        ev.type = press ? KeyPress : KeyRelease;
        ev.xkey.display = d;
        ev.xkey.keycode = XKeysymToKeycode(d, sym);
        ev.xkey.state = state;
        return t.translate(ev);
    };
    XInputTranslator fresh;
    // key holds t by reference, so t is reset in place. This clears the Control bit left from
    // above, and the 0x08 expected next has to come from the key press itself.
    t = fresh;
    // X reports state 0 for this press, so the translator has to add Control itself. In the
    // release below the state still holds Control and it has to be taken away: 0x28 becomes 0x20.
    const ViewportInput ctrl = key(true, XK_Control_L, 0);
    EXPECT_EQ(ctrl.kind, ViewportInput::KeyDown);
    EXPECT_EQ(ctrl.key.key, 17);
    EXPECT_EQ(ctrl.key.modifiers, 0x08u);
    EXPECT_EQ(key(true, XK_c, ControlMask | ShiftMask).key.modifiers, 0x28u);
    const ViewportInput release = key(false, XK_Control_L, ControlMask | ShiftMask);
    EXPECT_EQ(release.kind, ViewportInput::KeyUp);
    EXPECT_EQ(release.key.modifiers, 0x20u);
}

TEST(XInputTranslator, aKeyPressCarriesItsTextAndTheKeyboardsOwnCode)
{
    oru::platform::x11::Display* d = oru::platform::x11::display();
    if (!d)
        GTEST_SKIP() << "no X display for key codes";
    const auto keyEvent = [&](bool press, KeySym sym, unsigned state = 0) {
        XEvent ev{};
        ev.type = press ? KeyPress : KeyRelease;
        ev.xkey.display = d;
        ev.xkey.keycode = sym ? XKeysymToKeycode(d, sym) : 0;
        ev.xkey.state = state;
        return ev;
    };
    const auto text = [](const ViewportInput& in) {
        std::u32string s;
        for (std::uint64_t i = 0; i < in.text.length(); ++i)
            s.push_back(in.text[i]);
        return s;
    };
    struct Case
    {
        const char* what;
        XEvent ev;
        ViewportInput::Kind kind;
        // key is the code widgets see and virtualKey the keyboard's own; they differ for the
        // equals key, 0x6B against 0xBB.
        std::int32_t key, virtualKey;
        std::u32string text;
    };
    // Both codes stay 'A' with or without Shift; only the text changes from a to A.
    const Case cases[] = {
        {"a letter", keyEvent(true, XK_a), ViewportInput::KeyDown, 'A', 'A', U"a"},
        {"shifted", keyEvent(true, XK_a, ShiftMask), ViewportInput::KeyDown, 'A', 'A', U"A"},
        {"the main keyboard's equals looks like the keypad's plus to widgets", keyEvent(true, XK_equal),
         ViewportInput::KeyDown, 0x6B, 0xBB, U"="},
        {"Delete types nothing", keyEvent(true, XK_Delete), ViewportInput::KeyDown, 46, 46, U""},
        {"a release types nothing", keyEvent(false, XK_a), ViewportInput::KeyUp, 'A', 'A', U""},
        {"a press without a key is text alone", keyEvent(true, 0), ViewportInput::NoInput, 0, 0, U""},
    };
    for (const Case& c : cases) {
        XInputTranslator t;
        const ViewportInput in = t.translate(c.ev);
        EXPECT_EQ(in.kind, c.kind) << c.what;
        EXPECT_EQ(in.key.key, c.key) << c.what;
        EXPECT_EQ(in.virtualKey, c.virtualKey) << c.what;
        EXPECT_EQ(text(in), c.text) << c.what;
    }
}

} // namespace x_input_translator_test
