// Who gets the keys while a dialog is up, on the bare X server and under a window manager (which
// focuses the frames it manages and the window clicked): a person types into a dialog as soon as it
// shows, without clicking it first, and a click on the editor it disables leaves the keys with it.
// Keys come from XTest with no focus set by the test; a second thread drives them while the GUI
// thread runs the dialog's modal loop.

#include "BuildPaths.h"
#include "eos/DisplayMonitorInfo.h"
#include "gui/FileOpenDialog.h"
#include "gui/LineEdit.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/FileChooserX11.h"
#include "gui/x11/MessageBoxX11.h"
#include "gui/x11/WindowSystemFixture.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace dialog_focus_on_screen_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

template <class T> T onGuiThread(const std::function<T()>& f)
{
    T out{};
    callOnMainThreadAndWait([&] { out = f(); });
    return out;
}

// The test thread's own connection: what the server says, and keys as a person types them.
class Driver
{
public:
    Driver() : _d(XOpenDisplay(nullptr)) {}
    ~Driver()
    {
        if (_d)
            XCloseDisplay(_d);
    }

    ::Window focus()
    {
        ::Window w = 0;
        int revert = 0;
        XGetInputFocus(_d, &w, &revert);
        return w;
    }
    // Polls the server state; generous, for a busy machine.
    bool waitFor(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void key(KeySym s)
    {
        XTestFakeKeyEvent(_d, XKeysymToKeycode(_d, s), True, CurrentTime);
        XTestFakeKeyEvent(_d, XKeysymToKeycode(_d, s), False, CurrentTime);
        XSync(_d, False);
    }
    void movePointerAway()
    {
        XTestFakeMotionEvent(_d, -1, 0, 0, CurrentTime);
        XSync(_d, False);
    }
    void click(int x, int y)
    {
        XTestFakeMotionEvent(_d, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(_d, 1, True, CurrentTime);
        XTestFakeButtonEvent(_d, 1, False, CurrentTime);
        XSync(_d, False);
    }
    // A click at a point of a window.
    void clickIn(::Window w, int x, int y)
    {
        int rx = 0, ry = 0;
        ::Window child = 0;
        XTranslateCoordinates(_d, w, DefaultRootWindow(_d), x, y, &rx, &ry, &child);
        click(rx, ry);
    }
    void syncWithWindowManager() { testkit::syncWithWindowManager(); }
    // A key sent to a window as automation does (xdotool key --window): an event with send_event
    // set, for that window whatever has the focus.
    void sendKey(::Window w, KeySym s)
    {
        for (const int type : {KeyPress, KeyRelease}) {
            XEvent ev{};
            ev.xkey.type = type;
            ev.xkey.window = w;
            ev.xkey.root = DefaultRootWindow(_d);
            ev.xkey.same_screen = True;
            ev.xkey.keycode = XKeysymToKeycode(_d, s);
            XSendEvent(_d, w, True, KeyPressMask, &ev);
        }
        XSync(_d, False);
    }
    // A window of this connection, shown and given the keyboard, as a terminal that sends keys has.
    ::Window takeFocus()
    {
        const ::Window w = XCreateSimpleWindow(_d, DefaultRootWindow(_d), 0, 0, 60, 40, 0, 0, 0);
        XMapRaised(_d, w);
        XSync(_d, False);
        waitFor([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(_d, w, &a) && a.map_state == IsViewable;
        });
        XSetInputFocus(_d, w, RevertToParent, CurrentTime);
        XSync(_d, False);
        return w;
    }

private:
    ::Display* _d;
};

class DialogFocusOnScreen : public testkit::WindowSystemWmTest
{
protected:
    void SetUp() override
    {
        testkit::WindowSystemWmTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The product's style, for the pictures.
        app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
        editor = createWindow();
        editor->show();
        editor->activate();
        const ::Window editorKeys = editor->viewportWin32()->childWindow();
        ASSERT_TRUE(pumpUntil([&] {
            ::Window w = 0;
            int revert = 0;
            XGetInputFocus(pw::display(), &w, &revert);
            return w == editorKeys;
        })) << "the editor never got the keyboard";
    }
    void TearDown() override
    {
        if (driver.joinable())
            driver.join();
        delete editor;
        testkit::WindowSystemWmTest::TearDown();
    }

    // The window that takes the keys of the message box on top, 0 while none is up.
    static ::Window messageBoxWindow()
    {
        return onGuiThread<::Window>([] {
            const std::vector<pw::Hwnd> windows = pw::topLevelWindows();
            return windows.size() > 1 ? ::Window(windows.back()) : ::Window(0);
        });
    }
    static ::Window chooserKeys()
    {
        return onGuiThread<::Window>([] {
            FileChooserDialog* c = FileChooserDialog::current();
            auto* w = c ? dynamic_cast<WindowWin32*>(c->window()) : nullptr;
            return w ? ::Window(w->viewportWin32()->childWindow()) : ::Window(0);
        });
    }
    // The whole screen for a person to look at (ORU_SCREENSHOT_DIR), under a window manager: its
    // frames and stacking show there.
    void shootScreen(const std::string& name)
    {
        if (!GetParam())
            return;
        onGuiThread<bool>([&] {
            testkit::saveScreenshot(testkit::captureWindow(DefaultRootWindow(pw::display())), name);
            return true;
        });
    }
    // Ends whatever modal window is up, so that a failed check does not leave the test hanging.
    static void closeTopWindow()
    {
        onGuiThread<bool>([] {
            pw::postMessage(pw::topLevelWindows().back(), pw::WM_CLOSE, 0, 0);
            return true;
        });
    }

    WindowWin32* editor = nullptr;
    std::thread driver;
};

TEST_P(DialogFocusOnScreen, TheSaveDialogsNameFieldTakesKeysTypedBeforeAnyClick)
{
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(editor, "Save"));
    dialog->_filters = {{"JPEG (*.JPG, *.JPEG)", "JPG;JPEG"}};
    char folder[] = "/tmp/oru_dialog_focus_XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    dialog->setInitialPath(text::FastString(std::string(folder) + "/untitled.jpg"));
    std::atomic<bool> focused{false}, typed{false}, closed{false};
    driver = std::thread([&] {
        Driver in;
        focused = in.waitFor([&] { return chooserKeys() != 0 && in.focus() == chooserKeys(); });
        if (focused) {
            // Keys go to the window under the pointer when that lies in the focus window: away.
            in.movePointerAway();
            for (KeySym k : {XK_d, XK_u, XK_s, XK_k})
                in.key(k);
            typed = in.waitFor([] {
                return onGuiThread<bool>([] {
                    const std::string name = FileChooserDialog::current()->nameEdit()->text().toStdString();
                    return name.find("dusk") != std::string::npos;
                });
            });
            shootScreen("dialog_focus_save_under_wm");
            in.key(XK_Escape);
        }
        // Escape closed it, or the checks failed and it is closed for them.
        if (!in.waitFor([&] { return closed.load(); }))
            closeTopWindow();
    });
    dialog->showSaveDialog();
    closed = true;
    driver.join();
    EXPECT_TRUE(focused) << "the name field never got the keyboard";
    EXPECT_TRUE(typed);
    EXPECT_TRUE(dialog->_fileNames.empty()) << "Escape cancels";
    ::rmdir(folder);
}

// A window manager focuses the window clicked; the editor, disabled under the box, hands the keys
// back to the box, where Return answers it.
TEST_P(DialogFocusOnScreen, AClickOnTheDisabledEditorLeavesTheKeysWithTheMessageBox)
{
    const ::Window editorFrame = editor->handle();
    std::atomic<bool> focused{false}, back{false};
    driver = std::thread([&] {
        Driver in;
        const bool up = in.waitFor([&] { return messageBoxWindow() != 0; });
        focused = up && in.waitFor([&] { return in.focus() == messageBoxWindow(); });
        if (!focused) {
            closeTopWindow();
            return;
        }
        // The editor's corner, clear of the box centred on it.
        in.clickIn(editorFrame, 20, 20);
        in.syncWithWindowManager();
        back = in.waitFor([&] { return in.focus() == messageBoxWindow(); });
        if (!back) {
            closeTopWindow();
            return;
        }
        shootScreen("dialog_focus_message_box_under_wm");
        in.key(XK_Return);
    });
    EXPECT_EQ(app()->messageBox(MbIconError, MbOkCancel, "Tonvale", "The preset cannot be imported.", editor),
              MbAnswerOk);
    driver.join();
    EXPECT_TRUE(focused);
    EXPECT_TRUE(back) << "the keyboard stayed with the disabled editor";
}

// The message box is a dialog to the desktop, and it opens wholly on the screen even when the editor
// it is centred on stands mostly past the screen's corner.
TEST_P(DialogFocusOnScreen, TheMessageBoxIsADialogWhollyOnTheScreen)
{
    editor->setPosition(math::Vec2i(1450, 1050));
    ASSERT_TRUE(pumpUntil([&] { return editor->position().x >= 1400; }));
    std::atomic<bool> up{false};
    std::string kind;
    int left = -1, top = -1, right = -1, bottom = -1;
    driver = std::thread([&] {
        Driver in;
        up = in.waitFor([&] { return messageBoxWindow() != 0; }) &&
             in.waitFor([&] { return in.focus() == messageBoxWindow(); });
        if (!up) {
            closeTopWindow();
            return;
        }
        in.syncWithWindowManager();
        ::Display* d = XOpenDisplay(nullptr);
        const ::Window box = messageBoxWindow();
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, box, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), 0, 1, False, XA_ATOM,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            if (count == 1)
                if (char* name = XGetAtomName(d, reinterpret_cast<Atom*>(data)[0])) {
                    kind = name;
                    XFree(name);
                }
            XFree(data);
        }
        XWindowAttributes a{};
        XGetWindowAttributes(d, box, &a);
        ::Window child = 0;
        XTranslateCoordinates(d, box, DefaultRootWindow(d), 0, 0, &left, &top, &child);
        right = left + a.width;
        bottom = top + a.height;
        XCloseDisplay(d);
        in.key(XK_Return);
    });
    EXPECT_EQ(app()->messageBox(MbIconError, MbOk, "Tonvale", "The preset cannot be imported.", editor),
              MbAnswerOk);
    driver.join();
    ASSERT_TRUE(up);
    EXPECT_EQ(kind, "_NET_WM_WINDOW_TYPE_DIALOG");
    const math::Recti work = eos::DisplayMonitorInfo::primary().workRect;
    EXPECT_GE(left, work.xmin());
    EXPECT_GE(top, work.ymin());
    EXPECT_LE(right, work.xmax());
    EXPECT_LE(bottom, work.ymax());
}

// Automation sends keys to the editor's top-level window, which another program found by its name,
// while a terminal has the keyboard: they reach the widget with the focus, as typed keys do.
TEST_P(DialogFocusOnScreen, KeysSentToTheFrameReachItsFocusWidget)
{
    auto field = std::make_unique<LineEdit>(text::FastString("LineEdit"));
    field->setAutoSize(false);
    editor->viewport()->rootWidget()->addChild(field.get());
    field->setGeometry(GuiRect(20, 20, 200, 24));
    field->setFocus();
    int returns = 0;
    field->returnPressed.connect([&] { ++returns; });
    Driver in;
    const ::Window terminal = in.takeFocus();
    ASSERT_TRUE(pumpUntil([&] { return in.focus() == terminal; }));
    for (KeySym k : {XK_d, XK_u, XK_s, XK_k, XK_Return})
        in.sendKey(editor->handle(), k);
    EXPECT_TRUE(pumpUntil([&] { return returns == 1; })) << "Return never reached the field";
    EXPECT_EQ(field->text().toStdString(), "dusk");
    editor->viewport()->rootWidget()->removeChild(field.get());
}

INSTANTIATE_TEST_SUITE_P(, DialogFocusOnScreen, ::testing::Values(false, true),
                         testkit::WindowManagerParam::name);

} // namespace
} // namespace dialog_focus_on_screen_test
