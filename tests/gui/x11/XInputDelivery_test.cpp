// Windows that are not viewports (the message box, the menu bar, a frame) get X input as the window
// messages they speak, built from the one translated event.

#include "gui/x11/XInputDelivery.h"

#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace x_input_delivery_test {

using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

// Keeps a copy of each message, so a case can check how many arrived as well as what they hold.
struct RecordingProc : pw::WindowProc
{
    std::intptr_t windowProc(const pw::Message& msg) override
    {
        got.push_back(msg);
        return 0;
    }
    std::vector<pw::Message> got;
};

} // namespace

TEST(XInputDelivery, aWindowThatSpeaksMessagesGetsThemBuiltFromTheTranslatedEvent)
{
    pw::Display* d = pw::display();
    if (!d)
        GTEST_SKIP() << "no X display for key codes";
    // No X window is needed: the registry routes by handle.
    const pw::Hwnd hwnd = 0x7fff0001;
    RecordingProc proc;
    pw::registerWindow(hwnd, &proc);

    // Sends one X event through translation and delivery and returns the messages that came out.
    // The event is taken by value so that display and window can be filled in here, and the
    // recorder is emptied first so that a case sees only its own messages.
    const auto deliver = [&](XEvent ev) {
        ev.xany.display = d;
        ev.xany.window = hwnd;
        pw::Message m;
        m.hwnd = hwnd;
        m.hasXEvent = true;
        std::memcpy(m.xevent.data(), &ev, sizeof ev);
        proc.got.clear();
        deliverInput(hwnd, translateXInput(m));
        return proc.got;
    };
    const auto button = [](int type, unsigned xbutton, int x, int y, unsigned state = 0) {
        XEvent ev{};
        ev.type = type;
        ev.xbutton.button = xbutton;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.state = state;
        return ev;
    };
    // Key codes depend on the server's keyboard map, so they are looked up from the key symbol
    // instead of being written down.
    const auto key = [&](int type, KeySym sym, unsigned state = 0) {
        XEvent ev{};
        ev.type = type;
        ev.xkey.keycode = XKeysymToKeycode(d, sym);
        ev.xkey.state = state;
        return ev;
    };
    XEvent motion{};
    motion.type = MotionNotify;
    // Left of the window and, at 40000, past the signed 16-bit limit of 32767; both must arrive
    // unchanged in the message's x and y.
    motion.xmotion.x = -40;
    motion.xmotion.y = 40000;
    XEvent leave{};
    leave.type = LeaveNotify;
    leave.xcrossing.mode = NotifyNormal;
    // A leave caused by a grab must produce no message, while the normal one gives WM_MOUSELEAVE.
    XEvent grabLeave = leave;
    grabLeave.xcrossing.mode = NotifyGrab;

    struct Case
    {
        const char* what;
        XEvent ev;
        std::uint32_t message;
        std::uintptr_t wParam;
        int x, y;
    };
    // wParam stays 0 for the mouse rows even where the X state holds Control or button 1, so held
    // keys and buttons are not passed on. Key rows carry the virtual key there and leave the
    // position at 0.
    const Case cases[] = {
        {"left press at its position", button(ButtonPress, 1, 12, -3, ControlMask), pw::WM_LBUTTONDOWN, 0, 12,
         -3},
        {"left release", button(ButtonRelease, 1, 70000, 5, Button1Mask), pw::WM_LBUTTONUP, 0, 70000, 5},
        {"motion", motion, pw::WM_MOUSEMOVE, 0, -40, 40000},
        {"leave", leave, pw::WM_MOUSELEAVE, 0, 0, 0},
        // The keyboard's own code: the message box takes Return, Escape, Tab and the arrows.
        {"Return", key(KeyPress, XK_Return), pw::WM_KEYDOWN, 13, 0, 0},
        {"equals keeps its code", key(KeyPress, XK_equal, ShiftMask), pw::WM_KEYDOWN, 0xBB, 0, 0},
        {"key release", key(KeyRelease, XK_Escape), pw::WM_KEYUP, 27, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<pw::Message> got = deliver(c.ev);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].hwnd, hwnd) << c.what;
        EXPECT_EQ(got[0].message, c.message) << c.what;
        EXPECT_EQ(got[0].wParam, c.wParam) << c.what;
        EXPECT_EQ(got[0].x, c.x) << c.what;
        EXPECT_EQ(got[0].y, c.y) << c.what;
        EXPECT_EQ(got[0].xEvent(), nullptr) << c.what;
    }
    // What those windows do not take reaches them not at all.
    for (const XEvent& ev :
         {button(ButtonPress, 3, 1, 1), button(ButtonPress, 2, 1, 1), button(ButtonPress, 4, 1, 1),
          button(ButtonRelease, 4, 1, 1), button(ButtonPress, 8, 1, 1), grabLeave})
        EXPECT_TRUE(deliver(ev).empty()) << ev.type << " " << ev.xbutton.button;
    // proc is a local object, so its registry entry has to go before the test returns.
    pw::unregisterWindow(hwnd);
}

} // namespace x_input_delivery_test
