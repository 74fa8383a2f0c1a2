// A pastable line edit in a real window on the test's X server, driven by XTest: typed keys, the
// selection keys and the clipboard shortcuts go the whole way from the server to the text, and the
// clipboard is the system's.

#include "gui/x11/WindowSystemFixture.h"

#include "BuildPaths.h"
#include "gui/Clipboard.h"
#include "gui/LineEditPane.h"
#include "gui/PastableLineEdit.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>

namespace line_edit_on_screen_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

class LineEditOnScreen : public testkit::WindowSystemTest
{
protected:
    void SetUp() override
    {
        testkit::WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
        window = createWindow(WindowCaption | WindowResizable | WindowSystemMenu | WindowForceGpu);
        window->setPosition(math::Vec2i(150, 120));
        window->setSize(math::Vec2i(300, 120), true);
        viewport = window->viewportWin32();
        panel = new Widget(false, false);
        viewport->rootWidget()->addChild(panel);
        edit = new PastableLineEdit("LineEdit");
        panel->addChild(edit);
        edit->setTransform(GuiTransform::makeTranslation(GuiVec2(20, 20)));
        edit->resize(200, 22);
        window->show();
        pw::Display* d = pw::display();
        ASSERT_TRUE(pumpUntil([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, viewport->childWindow(), &a) && a.map_state == IsViewable;
        }));
        XSetInputFocus(d, viewport->childWindow(), RevertToParent, CurrentTime);
        XSync(d, False);
    }

    void TearDown() override
    {
        delete edit;
        delete panel;
        delete window;
        testkit::WindowSystemTest::TearDown();
    }

    // Presses and releases each key with the modifiers held, then waits until the text settles on
    // the expected one.
    void keys(std::initializer_list<KeySym> syms, std::initializer_list<KeySym> held = {})
    {
        pw::Display* d = pw::display();
        for (KeySym m : held)
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), True, CurrentTime);
        for (KeySym s : syms) {
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, s), True, CurrentTime);
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, s), False, CurrentTime);
        }
        for (KeySym m : held)
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), False, CurrentTime);
        XSync(d, False);
    }
    bool textBecomes(const std::string& text)
    {
        return pumpUntil([&] { return edit->text().toStdString() == text; });
    }

    WindowWin32* window = nullptr;
    GenericViewportWin32* viewport = nullptr;
    Widget* panel = nullptr;
    PastableLineEdit* edit = nullptr;
};

} // namespace

TEST_F(LineEditOnScreen, TypingSelectionKeysAndTheClipboardWorkFromRealKeys)
{
    // A click into the field gives it the focus.
    pw::Display* d = pw::display();
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, viewport->childWindow(), DefaultRootWindow(d), 60, 30, &x, &y, &child);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(pumpUntil([&] { return edit->pane()->hasFocus(); }));

    keys({XK_t, XK_o, XK_n, XK_e, XK_s});
    ASSERT_TRUE(textBecomes("tones"));
    // Shift+Left twice selects "es"; typing replaces it.
    keys({XK_Left, XK_Left}, {XK_Shift_L});
    keys({XK_a, XK_l});
    ASSERT_TRUE(textBecomes("tonal"));
    keys({XK_BackSpace});
    ASSERT_TRUE(textBecomes("tona"));

    // Select all, copy, go to the end and paste: through the system clipboard.
    keys({XK_a, XK_c}, {XK_Control_L});
    keys({XK_End});
    keys({XK_v}, {XK_Control_L});
    ASSERT_TRUE(textBecomes("tonatona"));
    util::SharedPtr<Clipboard> clipboard = Clipboard::create();
    text::FastString copied;
    ASSERT_TRUE(clipboard->getData("text/plain", copied));
    EXPECT_EQ(copied.toStdString(), "tona");

    // Cut the selection at the front.
    keys({XK_Home});
    keys({XK_Right, XK_Right}, {XK_Shift_L});
    keys({XK_x}, {XK_Control_L});
    ASSERT_TRUE(textBecomes("natona"));
    EXPECT_EQ(edit->cursorPosition(), 0u);
}

TEST_F(LineEditOnScreen, APasteBeyondTheFieldsCapIsCutAndAMessageSaysSo)
{
    pw::Display* d = pw::display();
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, viewport->childWindow(), DefaultRootWindow(d), 60, 30, &x, &y, &child);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(pumpUntil([&] { return edit->pane()->hasFocus(); }));

    const std::string big(3 * LineEditPane::kPasteLimitBytes, 'p');
    ASSERT_TRUE(Clipboard::create()->setData("text/plain", text::FastString(big)));
    const std::size_t windowsBefore = pw::topLevelWindows().size();
    std::atomic<bool> boxShown{false};
    // The message box is modal: it is looked at and closed from the GUI thread's own loop.
    std::thread worker([&] {
        pw::Hwnd box = 0;
        for (int i = 0; i < 400 && !box; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            app()->callOnMainThreadAndWait([&] {
                if (pw::topLevelWindows().size() > windowsBefore)
                    box = pw::topLevelWindows().back();
            });
        }
        if (!box)
            return;
        boxShown = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        app()->callOnMainThreadAndWait([&] {
            testkit::saveScreenshot(testkit::captureWindow(box), "paste-cut-message");
            pw::postMessage(box, pw::WM_CLOSE, 0, 0);
        });
    });
    keys({XK_v}, {XK_Control_L});
    const bool pasted = pumpUntil([&] { return !edit->text().empty() && boxShown; });
    worker.join();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(edit->text().toStdString().size(), LineEditPane::kPasteLimitBytes);
}

} // namespace line_edit_on_screen_test
