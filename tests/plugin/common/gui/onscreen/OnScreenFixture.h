#pragma once
// Dialogs and panels in real windows on the test's X server, drawn with the product's style sheet:
// modal runs are driven from viewport timers with XTest key presses, as a person would.

#include "BuildPaths.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/WindowSystemFixture.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>
#include <memory>

namespace oru::plugin_common::testing {

using gui::testkit::Capture;
using gui::testkit::captureWindow;
using gui::testkit::saveScreenshot;

class OnScreenTest : public gui::testkit::WindowSystemTest
{
protected:
    void SetUp() override
    {
        gui::testkit::WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
    }

    static bool isMapped(gui::WindowWin32* w)
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(platform::x11::display(), w->viewportWin32()->childWindow(), &a) &&
               a.map_state == IsViewable;
    }

    // Presses and releases the key with the modifier keys held, at the window's viewport.
    static void pressKey(gui::WindowWin32* w, KeySym key, std::initializer_list<KeySym> modifiers = {},
                         bool release = true)
    {
        Display* d = platform::x11::display();
        XSetInputFocus(d, w->viewportWin32()->childWindow(), RevertToParent, CurrentTime);
        for (KeySym m : modifiers)
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, CurrentTime);
        if (release)
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, CurrentTime);
        for (KeySym m : modifiers)
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), False, CurrentTime);
        XSync(d, False);
    }
    static void releaseKey(gui::WindowWin32* w, KeySym key)
    {
        Display* d = platform::x11::display();
        XSetInputFocus(d, w->viewportWin32()->childWindow(), RevertToParent, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, CurrentTime);
        XSync(d, False);
    }

    // Runs `step` from a viewport timer every 50 ms, while a modal loop runs, until it answers true.
    static void whileModal(gui::WindowWin32* w, std::function<bool()> step)
    {
        // The pending timer holds the step; the step itself only a weak reference, so no cycle.
        auto again = std::make_shared<std::function<void()>>();
        std::weak_ptr<std::function<void()>> weak = again;
        *again = [w, step, weak] {
            if (step())
                return;
            if (auto next = weak.lock())
                w->viewport()->callLater(0.05, [next] { (*next)(); });
        };
        w->viewport()->callLater(0.05, [again] { (*again)(); });
    }
};

} // namespace oru::plugin_common::testing
