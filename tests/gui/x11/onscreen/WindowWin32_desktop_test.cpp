// What a frame tells the desktop: its program and class, where it is meant to go and whether it can
// be sized, and what a window manager makes of that (openbox here): a dialog of fixed size is
// offered neither sizing nor maximise.

#include "gui/x11/WindowSystemFixture.h"
#include "gui/x11/WindowWin32.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace window_win32_desktop_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

constexpr int DialogFlags = WindowCaption | WindowSystemMenu;
constexpr int EditorFlags = WindowCaption | WindowSystemMenu | WindowResizable | WindowMaximizeBox;

XSizeHints normalHints(WindowWin32* w)
{
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(pw::display(), w->handle(), &hints, &supplied);
    return hints;
}

// The names of the atoms in a window's atom list property.
std::vector<std::string> atomNames(::Window w, const char* property)
{
    std::vector<std::string> names;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(pw::display(), w, Atom(pw::atom(property)), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        for (unsigned long i = 0; i < count; ++i)
            if (char* name = XGetAtomName(pw::display(), reinterpret_cast<Atom*>(data)[i])) {
                names.emplace_back(name);
                XFree(name);
            }
        XFree(data);
    }
    return names;
}

bool has(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}

} // namespace

using WindowDesktop = testkit::WindowSystemTest;

TEST_F(WindowDesktop, EveryFrameNamesTheProgramAndTheProductsClass)
{
    for (int flags : {EditorFlags, DialogFlags}) {
        WindowWin32* w = createWindow(flags);
        XClassHint hint{};
        ASSERT_TRUE(XGetClassHint(pw::display(), w->handle(), &hint));
        EXPECT_EQ(std::string(hint.res_name), program_invocation_short_name);
        EXPECT_EQ(std::string(hint.res_class), "Tonvale2");
        XFree(hint.res_name);
        XFree(hint.res_class);
        delete w;
    }
}

// The place is the frame's corner (north-west gravity); who chose it tells a manager whether to keep
// it. A fixed-size frame's limits are its size, whatever it is set to; a sizable one keeps its own.
TEST_F(WindowDesktop, HintsCarryThePlaceTheSizeAndFixedLimits)
{
    WindowWin32* dialog = createWindow(DialogFlags);
    dialog->setClientSize(math::Vec2i(500, 440), true);
    dialog->setPosition(math::Vec2i(30, 40));
    XSizeHints h = normalHints(dialog);
    EXPECT_EQ(h.flags & (PPosition | USPosition), PPosition);
    EXPECT_EQ(h.win_gravity, NorthWestGravity);
    EXPECT_EQ(std::make_pair(h.width, h.height), std::make_pair(500, 440));
    EXPECT_EQ(std::make_pair(h.min_width, h.min_height), std::make_pair(500, 440));
    EXPECT_EQ(std::make_pair(h.max_width, h.max_height), std::make_pair(500, 440));
    dialog->setClientSize(math::Vec2i(460, 92), true);
    h = normalHints(dialog);
    EXPECT_EQ(std::make_pair(h.min_width, h.min_height), std::make_pair(460, 92));
    EXPECT_EQ(std::make_pair(h.max_width, h.max_height), std::make_pair(460, 92));

    WindowWin32* editor = createWindow(EditorFlags);
    editor->setMinimumSize(math::Vec2i(800, 600));
    editor->setClientSize(math::Vec2i(1000, 700), true);
    editor->placeAt(math::Vec2i(0, 7), true);
    h = normalHints(editor);
    EXPECT_EQ(h.flags & (PPosition | USPosition), USPosition);
    EXPECT_EQ(std::make_pair(h.min_width, h.min_height), std::make_pair(800, 600));
    EXPECT_FALSE(h.flags & PMaxSize);

    // A placed window keeps its place through its modal loop; any other is centred on its owner.
    editor->viewport()->callLater(0.01, [editor] { editor->endModal(1); });
    editor->showModal();
    EXPECT_EQ(std::make_pair(editor->position().x, editor->position().y), std::make_pair(0, 7));
    delete editor;
    delete dialog;
}

// A focus change is read when the program gets to it, by then the focus may be on another window:
// handing it on to the late window's view would take the focus back, and under a manager that
// window's own late activation would answer, without end.
TEST_F(WindowDesktop, AFocusChangeReadLateTakesNoFocusBack)
{
    WindowWin32* late = createWindow(EditorFlags);
    WindowWin32* focused = createWindow(EditorFlags);
    late->show();
    focused->show();
    Display* d = pw::display();
    const ::Window view = focused->viewportWin32()->childWindow();
    ASSERT_TRUE(pumpUntil([&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, view, &a) && a.map_state == IsViewable &&
               XGetWindowAttributes(d, late->viewportWin32()->childWindow(), &a) && a.map_state == IsViewable;
    }));
    XSetInputFocus(d, view, RevertToParent, CurrentTime);
    app()->processMessages(0);

    // The frame's focus as the server reported it before the focus moved on.
    XEvent ev{};
    ev.xfocus.type = FocusIn;
    ev.xfocus.window = late->handle();
    ev.xfocus.mode = NotifyNormal;
    ev.xfocus.detail = NotifyNonlinear;
    XSendEvent(d, late->handle(), False, FocusChangeMask, &ev);
    XSync(d, False);
    app()->processMessages(0);
    XSync(d, False);

    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    EXPECT_EQ(focus, view);
    delete focused;
    delete late;
}

class WindowDesktopUnderAManager : public testkit::WindowSystemWmTest
{
};

TEST_P(WindowDesktopUnderAManager, AFixedSizeDialogIsOfferedNoMaximise)
{
    WindowWin32* dialog = createWindow(DialogFlags);
    dialog->setClientSize(math::Vec2i(500, 440), true);
    dialog->show();
    WindowWin32* editor = createWindow(EditorFlags);
    editor->setClientSize(math::Vec2i(900, 600), true);
    editor->show();
    // The manager states what it offers once it manages the frame.
    ASSERT_TRUE(pumpUntil([&] {
        return !atomNames(dialog->handle(), "_NET_WM_ALLOWED_ACTIONS").empty() &&
               !atomNames(editor->handle(), "_NET_WM_ALLOWED_ACTIONS").empty();
    }));
    testkit::syncWithWindowManager();
    const auto offered = atomNames(dialog->handle(), "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_TRUE(has(offered, "_NET_WM_ACTION_CLOSE"));
    EXPECT_FALSE(has(offered, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(has(offered, "_NET_WM_ACTION_MAXIMIZE_VERT"));
    EXPECT_FALSE(has(offered, "_NET_WM_ACTION_RESIZE"));
    // The editor may be maximised: the limits are the dialog's alone.
    EXPECT_TRUE(has(atomNames(editor->handle(), "_NET_WM_ALLOWED_ACTIONS"), "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    delete editor;
    delete dialog;
}

INSTANTIATE_TEST_SUITE_P(Manager, WindowDesktopUnderAManager, ::testing::Values(true),
                         testkit::WindowManagerParam::name);

} // namespace window_win32_desktop_test
