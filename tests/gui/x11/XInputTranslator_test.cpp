// What the viewport window receives for X input: double clicks synthesised from press times and
// positions, key messages with their previous-state bits, and the modifier mask it reads.

#include "gui/x11/ViewportMessages.h"
#include "gui/x11/XInputTranslator.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cstring>

namespace x_input_translator_test {

using namespace oru::gui;
using namespace oru::gui::vpm;

namespace {

Message fromX(std::uint32_t message, const XEvent& ev, std::uintptr_t wParam = 0, std::intptr_t lParam = 0)
{
    Message m;
    m.hwnd = 1;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.hasXEvent = true;
    std::memcpy(m.xevent.data(), &ev, sizeof ev);
    return m;
}

Message press(unsigned xbutton, std::int64_t time, int x, int y)
{
    XEvent ev{};
    ev.type = ButtonPress;
    ev.xbutton.button = xbutton;
    ev.xbutton.time = Time(time);
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    const std::uint32_t message = xbutton == 1 ? WM_LBUTTONDOWN : xbutton == 3 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    return fromX(message, ev, 0, packPoint(x, y));
}

Message key(bool down, unsigned keycode, std::int32_t vk, unsigned state = 0)
{
    XEvent ev{};
    ev.type = down ? KeyPress : KeyRelease;
    ev.xkey.keycode = keycode;
    ev.xkey.state = state;
    return fromX(down ? WM_KEYDOWN : WM_KEYUP, ev, std::uintptr_t(vk), std::intptr_t(keycode));
}

std::uint32_t translated(XInputTranslator& t, const Message& m)
{
    const std::vector<Message> out = t.translate(m);
    return out.size() == 1 ? out[0].message : 0;
}

} // namespace

TEST(XInputTranslator, secondPressInTimeAndBoxIsADoubleClickAndTheThirdStartsAfresh)
{
    struct Case
    {
        const char* what;
        unsigned button;
        std::int64_t time;
        int x, y;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"near and soon", 1, 1200, 104, 96, WM_LBUTTONDBLCLK},
        {"box excludes its right edge", 1, 1200, 105, 100, WM_LBUTTONDOWN},
        {"box includes its left edge", 1, 1200, 95, 100, WM_LBUTTONDBLCLK},
        {"too late", 1, 1500, 100, 100, WM_LBUTTONDOWN},
        {"other button", 3, 1200, 100, 100, WM_RBUTTONDOWN},
    };
    for (const Case& c : cases) {
        XInputTranslator t;
        ASSERT_EQ(translated(t, press(1, 1000, 100, 100)), WM_LBUTTONDOWN);
        EXPECT_EQ(translated(t, press(c.button, c.time, c.x, c.y)), c.expected) << c.what;
    }

    XInputTranslator t;
    translated(t, press(3, 1000, 10, 10));
    EXPECT_EQ(translated(t, press(3, 1100, 10, 10)), WM_RBUTTONDBLCLK);
    EXPECT_EQ(translated(t, press(3, 1200, 10, 10)), WM_RBUTTONDOWN);
    EXPECT_EQ(translated(t, press(3, 1300, 10, 10)), WM_RBUTTONDBLCLK);
}

TEST(XInputTranslator, keyMessagesCarryThePreviousStateAndReleaseBits)
{
    XInputTranslator t;
    const auto lParam = [&](const Message& m) { return t.translate(m).at(0).lParam; };
    EXPECT_EQ(lParam(key(true, 38, 'A')) & (KF_REPEAT_BIT | KF_UP_BIT), 0);
    // Detectable auto-repeat: a held key sends presses without releases.
    EXPECT_EQ(lParam(key(true, 38, 'A')) & (KF_REPEAT_BIT | KF_UP_BIT), KF_REPEAT_BIT);
    EXPECT_EQ(lParam(key(false, 38, 'A')) & (KF_REPEAT_BIT | KF_UP_BIT), KF_REPEAT_BIT | KF_UP_BIT);
    EXPECT_EQ(lParam(key(true, 38, 'A')) & KF_REPEAT_BIT, 0);
}

TEST(XInputTranslator, modifierMaskFollowsXStateAndTheEventsOwnChange)
{
    XInputTranslator t;
    // The X state is the one before the event: Ctrl's own press makes it count.
    t.track(key(true, 37, VK_CONTROL, 0));
    EXPECT_EQ(t.modifiers(), 0x08u);
    t.track(key(true, 54, 'C', ControlMask | ShiftMask));
    EXPECT_EQ(t.modifiers(), 0x28u);
    t.track(key(false, 37, VK_CONTROL, ControlMask | ShiftMask));
    EXPECT_EQ(t.modifiers(), 0x20u);

    XInputTranslator injected;
    Message down;
    down.message = WM_LBUTTONDOWN;
    injected.track(down);
    Message alt;
    alt.message = WM_KEYDOWN;
    alt.wParam = VK_MENU;
    injected.track(alt);
    EXPECT_EQ(injected.modifiers(), 0x11u);
    Message up;
    up.message = WM_LBUTTONUP;
    injected.track(up);
    EXPECT_EQ(injected.modifiers(), 0x10u);
}

TEST(XInputTranslator, wheelMessagesCarryScreenPositions)
{
    XEvent ev{};
    ev.type = ButtonPress;
    ev.xbutton.button = 4;
    ev.xbutton.x = 5;
    ev.xbutton.y = 6;
    ev.xbutton.x_root = 305;
    ev.xbutton.y_root = 206;
    XInputTranslator t;
    const Message m = t.translate(fromX(WM_MOUSEWHEEL, ev, std::uintptr_t(120) << 16, packPoint(5, 6))).at(0);
    EXPECT_EQ(pointX(m.lParam), 305);
    EXPECT_EQ(pointY(m.lParam), 206);
    EXPECT_EQ(m.wParam >> 16, 120u);
}

} // namespace x_input_translator_test
