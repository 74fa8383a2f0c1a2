// No tool tip stays over a modal dialog or an open menu, on the bare X server and under a window
// manager: the pointer rests on a button whose tip shows, then the button opens a file chooser, an
// in-window list, or a drawn pop-up menu. Whether the tip shows is read from the X server.

#include "BuildPaths.h"
#include "gui/Button.h"
#include "gui/ComboBox.h"
#include "gui/FileOpenDialog.h"
#include "gui/GenericMenu.h"
#include "gui/Label.h"
#include "gui/MenuItem.h"
#include "gui/x11/FileChooserX11.h"
#include "gui/x11/PopupMenuX11.h"
#include "gui/x11/WindowSystemFixture.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"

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
#include <vector>

namespace tool_tip_on_screen_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;
using text::FastString;

namespace {

template <class T> T onGuiThread(const std::function<T()>& f)
{
    T out{};
    callOnMainThreadAndWait([&] { out = f(); });
    return out;
}

bool viewable(::Display* d, ::Window w)
{
    XWindowAttributes a{};
    return w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Polls a condition from a thread of the test's own; generous, for a busy machine.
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

class ToolTipOnScreen : public testkit::WindowSystemWmTest
{
protected:
    void SetUp() override
    {
        testkit::WindowSystemWmTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
        editor = createWindow();
        // Wider and higher than the chooser centred on it: the button in its corner stays in sight.
        editor->setClientSize(math::Vec2i(1100, 800), true);
        editor->show();
        editor->activate();
        viewport = editor->viewportWin32();
        // The root stretches its children over the window; the panel leaves them where they are put.
        panel = new Widget(false, true);
        widgets.emplace_back(panel);
        editor->viewport()->rootWidget()->addChild(panel);
        ASSERT_TRUE(pumpUntil([this] { return viewable(pw::display(), viewport->childWindow()); }));
    }
    void TearDown() override
    {
        if (driver.joinable())
            driver.join();
        // Children before the window; each leaves its parent as it goes.
        while (!widgets.empty())
            widgets.pop_back();
        delete editor;
        testkit::WindowSystemWmTest::TearDown();
    }

    template <class W> W* add(W* w, const GuiRect& r)
    {
        widgets.emplace_back(w);
        w->setAutoSize(false);
        panel->addChild(w);
        w->setGeometry(r);
        return w;
    }
    // Puts the widget at the rectangle with its tip, rests the pointer on it and waits for the tip.
    void restPointerOn(Widget* w, const GuiRect& r, const char* tip)
    {
        add(w, r);
        w->setToolTip(FastString(tip));
        ::Display* d = pw::display();
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, viewport->childWindow(), DefaultRootWindow(d), int(r.xmin() + r.width() / 2),
                              int(r.ymin() + r.height() / 2), &x, &y, &child);
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(pumpUntil([this] { return tipMapped(); })) << "the tip never showed";
        ASSERT_EQ(viewport->shownToolTipText(), FastString(tip));
    }
    static void click()
    {
        ::Display* d = pw::display();
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    }
    bool tipMapped() const { return viewable(pw::display(), viewport->toolTipWindow()); }
    // A tip on its way shows once its delay is over: this waits for that, or for the viewport
    // to say none is coming.
    bool tipSettled() const { return tipMapped() || !viewport->isToolTipShown(); }

    WindowWin32* editor = nullptr;
    GenericViewportWin32* viewport = nullptr;
    Widget* panel = nullptr;
    std::vector<std::unique_ptr<Widget>> widgets;
    std::thread driver;
};

// The button opens the chooser, as a preset's Save as does. While the chooser is up the editor
// behind it lays out again (a job's report changes a label) with the pointer still on the button.
TEST_P(ToolTipOnScreen, NoTipShowsWhileAFileChooserIsUp)
{
    auto* status = add(new Label(FastString("Default"), ColorRGBAf(0.86f, 0.86f, 0.86f, 1.0f), 13),
                       GuiRect(20, 200, 200, 20));
    auto* button = new Button(FastString("Export"));
    char folder[] = "/tmp/oru_tool_tip_XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    std::atomic<bool> closed{false};
    button->OnClick.connect([&](const int&) {
        std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(editor, "Save"));
        dialog->setInitialPath(FastString(std::string(folder) + "/Dusk.xml"));
        dialog->showSaveDialog();
        closed = true;
    });
    restPointerOn(button, GuiRect(20, 20, 140, 30), "Click to export this preset");
    if (HasFatalFailure())
        return;

    std::atomic<bool> up{false}, mappedWhenUp{true}, mappedAfterLayout{true};
    driver = std::thread([&] {
        ::Display* d = pw::display();
        const auto chooser = [] {
            FileChooserDialog* c = FileChooserDialog::current();
            return c ? ::Window(static_cast<WindowWin32*>(c->window())->handle()) : ::Window(0);
        };
        up = waitFor([&] { return onGuiThread<bool>([&] { return viewable(d, chooser()); }); });
        if (up) {
            mappedWhenUp = onGuiThread<bool>([&] { return tipMapped(); });
            onGuiThread<bool>([&] {
                status->setCaption(FastString("Preset exported"));
                status->setGeometry(GuiRect(20, 200, 260, 20));
                return true;
            });
            waitFor([&] { return onGuiThread<bool>([&] { return tipSettled(); }); });
            mappedAfterLayout = onGuiThread<bool>([&] { return tipMapped(); });
        }
        onGuiThread<bool>([&] {
            if (const ::Window w = chooser())
                pw::postMessage(w, pw::WM_CLOSE, 0, 0);
            return true;
        });
    });
    click();
    EXPECT_TRUE(pumpUntil([&] { return closed.load(); }));
    driver.join();
    ::rmdir(folder);
    ASSERT_TRUE(up) << "the chooser never showed";
    EXPECT_FALSE(mappedWhenUp);
    EXPECT_FALSE(mappedAfterLayout) << "the tip came back over the chooser";
}

// The zoom list: a click opens its entries under the button, where a tip would cover the first.
TEST_P(ToolTipOnScreen, NoTipShowsOverAnOpenList)
{
    auto* zoom = new ComboBox(false, FastString("ComboBox"));
    for (const char* stage : {"400 %", "200 %", "100 %", "50 %"})
        zoom->addEntry(FastString(stage));
    restPointerOn(zoom, GuiRect(20, 20, 120, 24), "Choose the zoom factor");
    if (HasFatalFailure())
        return;
    click();
    const auto listOpen = [] {
        GenericMenu* m = GenericMenu::mostRecentlyOpened();
        return m && m->visible();
    };
    ASSERT_TRUE(pumpUntil(listOpen));
    ASSERT_TRUE(pumpUntil([&] { return tipSettled(); }));
    EXPECT_FALSE(tipMapped()) << "the tip covers the open list";
    GenericMenu::mostRecentlyOpened()->close();
}

// A pop-up menu drawn in a window of its own runs a loop of its own, which reads nothing else.
TEST_P(ToolTipOnScreen, NoTipStaysOverADrawnPopUpMenu)
{
    auto* button = new Button(FastString("Zoom"));
    restPointerOn(button, GuiRect(20, 20, 120, 30), "Click to toggle between Zoom and Fit To Screen");
    if (HasFatalFailure())
        return;
    std::unique_ptr<Menu> menu(viewport->createPopupMenu());
    ASSERT_TRUE(menu);
    menu->addItem(FastString("400 %"), Shortcut());
    menu->addItem(FastString("200 %"), Shortcut());
    const ::Window tip = viewport->toolTipWindow();
    std::atomic<bool> up{false}, mappedWhileUp{true};
    driver = std::thread([&] {
        // The GUI thread is inside the menu's loop: only the server is asked.
        ::Display* d = XOpenDisplay(nullptr);
        up = waitFor([] { return openDrawnMenuWindow() != 0; });
        if (const ::Window w = openDrawnMenuWindow(); w && d) {
            // The menu synchronised with the server after it opened.
            mappedWhileUp = viewable(d, tip);
            // Escape straight to the menu's window, which its loop reads whoever holds the keyboard.
            XEvent ev{};
            ev.xkey.type = KeyPress;
            ev.xkey.window = w;
            ev.xkey.root = DefaultRootWindow(d);
            ev.xkey.same_screen = True;
            ev.xkey.keycode = XKeysymToKeycode(d, XK_Escape);
            XSendEvent(d, w, False, KeyPressMask, &ev);
            XSync(d, False);
        }
        if (d)
            XCloseDisplay(d);
    });
    menu->popup(button, GuiVec2(0, 30));
    driver.join();
    ASSERT_TRUE(up) << "the menu never opened";
    EXPECT_FALSE(mappedWhileUp) << "the tip stayed over the menu";
}

INSTANTIATE_TEST_SUITE_P(, ToolTipOnScreen, ::testing::Values(false, true),
                         testkit::WindowManagerParam::name);

} // namespace
} // namespace tool_tip_on_screen_test
