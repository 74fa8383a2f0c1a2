#include "gui/x11/WindowWin32.h"

#include "BuildPaths.h"
#include "eos/DisplayMonitorInfo.h"
#include "gui/Widget.h"
#include "gui/x11/WindowSystemFixture.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"
#include "util/AssertionRecorder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <tuple>
#include <utility>

namespace window_win32_frame_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;
using testkit::WindowSystemTest;

using WindowWin32Test = WindowSystemTest;

TEST_F(WindowWin32Test, SetSizeClampsToTheLimits)
{
    WindowWin32* w = createWindow();
    // No window manager on the test server: the frame is the client area.
    EXPECT_EQ(w->frameInsets().top, 0);

    w->setSize(math::Vec2i(0, 0), true);
    EXPECT_EQ(w->size(), math::Vec2i(0, 0));
    EXPECT_TRUE(w->isCollapsed());
    EXPECT_FALSE(w->viewportWin32()->rootWidget()->visible());

    w->setMaximumSize(math::Vec2i(800, -1));
    w->setSize(math::Vec2i(1000, 3000), true);
    EXPECT_EQ(w->size(), math::Vec2i(800, 3000));
    EXPECT_FALSE(w->isCollapsed());

    w->setMinimumSize(math::Vec2i(300, 200));
    w->setSize(math::Vec2i(100, 100), true);
    EXPECT_EQ(w->size(), math::Vec2i(300, 200));
    // The server's window follows, and so does the viewport's child window.
    XWindowAttributes a{};
    XSync(pw::display(), False);
    ASSERT_TRUE(XGetWindowAttributes(pw::display(), w->handle(), &a));
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 200);
    EXPECT_EQ(w->viewportWin32()->size(), math::Vec2i(300, 200));

    w->setClientSize(math::Vec2i(640, 480), true);
    EXPECT_EQ(w->clientSize(), math::Vec2i(640, 480));
    delete w;
}

// The frame's sides are the manager's own: a bottom edge thicker than the others (a resize handle)
// moves neither the frame's reported top nor its position, so a saved place comes back where it was.
TEST_F(WindowWin32Test, TheFrameIsEachSideTheManagerReports)
{
    WindowWin32* w = createWindow();
    Display* peer = XOpenDisplay(nullptr);
    ASSERT_NE(peer, nullptr);
    const long extents[4] = {1, 1, 21, 5};
    XChangeProperty(peer, w->handle(), XInternAtom(peer, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
    XSync(peer, False);
    const FrameInsets i = w->frameInsets();
    EXPECT_EQ(std::make_tuple(i.left, i.top, i.right, i.bottom), std::make_tuple(1, 21, 1, 5));
    int x = 0, y = 0;
    ::Window child = 0;
    XSync(pw::display(), False);
    XTranslateCoordinates(pw::display(), w->handle(), DefaultRootWindow(pw::display()), 0, 0, &x, &y, &child);
    EXPECT_EQ(std::make_pair(w->position().x, w->position().y), std::make_pair(x - 1, y - 21));
    XCloseDisplay(peer);
    delete w;
}

// The manager's frame is its own: with its extents on the window, the sizes the program sets, reads
// and hands the manager as limits are the client area's, and the server's window has them at once.
TEST_F(WindowWin32Test, SizesAreTheClientAreasWhateverFrameTheManagerDrawsAround)
{
    WindowWin32* w = createWindow();
    Display* peer = XOpenDisplay(nullptr);
    ASSERT_NE(peer, nullptr);
    const Atom extentsAtom = XInternAtom(peer, "_NET_FRAME_EXTENTS", False);
    // Left, right, top and bottom, as a manager with a title bar writes them.
    const long extents[4] = {1, 1, 20, 1};
    XChangeProperty(peer, w->handle(), extentsAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents), 4);
    XSync(peer, False);
    ASSERT_EQ(w->frameInsets().top, 20);

    auto wh = [](math::Vec2i v) { return std::make_pair(v.x, v.y); };
    auto clientIs = [&](math::Vec2i expected) {
        XSync(pw::display(), False);
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(pw::display(), w->handle(), &root, &x, &y, &width, &height, &border, &depth);
        EXPECT_EQ(std::make_pair(int(width), int(height)), wh(expected));
        EXPECT_EQ(wh(w->size()), wh(expected));
        EXPECT_EQ(wh(w->clientSize()), wh(expected));
        EXPECT_EQ(wh(w->viewportWin32()->size()), wh(expected));
    };
    w->setSize(math::Vec2i(500, 440), true);
    clientIs(math::Vec2i(500, 440));
    w->setClientSize(math::Vec2i(460, 92), true);
    clientIs(math::Vec2i(460, 92));
    w->show();
    clientIs(math::Vec2i(460, 92));

    // The limits the manager reads are client sizes too.
    w->setMinimumSize(math::Vec2i(520, 300));
    w->setMaximumSize(math::Vec2i(800, 600));
    clientIs(math::Vec2i(520, 300));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(pw::display(), w->handle(), &hints, &supplied));
    EXPECT_EQ(std::make_pair(hints.min_width, hints.min_height), std::make_pair(520, 300));
    EXPECT_EQ(std::make_pair(hints.max_width, hints.max_height), std::make_pair(800, 600));

    // Full screen drops the decoration and its extents; back from it the client area is as it was.
    w->setWindowState(WindowFullScreen, 0);
    XDeleteProperty(peer, w->handle(), extentsAtom);
    XSync(peer, False);
    w->setWindowState(WindowNormal, 0);
    clientIs(math::Vec2i(520, 300));

    XCloseDisplay(peer);
    delete w;
}

TEST_F(WindowWin32Test, FrameOffEveryMonitorIsPlacedOnThePrimary)
{
    WindowWin32* w = createWindow();
    w->setSize(math::Vec2i(400, 300), true);
    w->setPosition(math::Vec2i(100, 100));
    w->ensureOnScreen();
    EXPECT_EQ(w->position(), math::Vec2i(100, 100));

    w->setPosition(math::Vec2i(-5000, -5000));
    w->ensureOnScreen();
    const math::Recti work = eos::DisplayMonitorInfo::primary().workRect;
    EXPECT_EQ(w->windowState(), WindowMaximized);
    w->setWindowState(WindowNormal, 0);
    w->show();
    w->setWindowState(WindowNormal, 0);
    EXPECT_EQ(w->position(), math::Vec2i(work.xmin() + 100, work.ymin() + 100));
    delete w;
}

// The window manager's properties are another client's: a hostile one writes them in the wrong
// format or with sizes beyond X's, and the window ignores them instead of reading past them.
TEST_F(WindowWin32Test, MalformedWindowManagerPropertiesAreIgnored)
{
    WindowWin32* w = createWindow();
    w->setClientSize(math::Vec2i(400, 300), true);
    Display* peer = XOpenDisplay(nullptr);
    ASSERT_NE(peer, nullptr);
    const ::Window root = DefaultRootWindow(peer);
    const ::Window wm = XCreateSimpleWindow(peer, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom check = XInternAtom(peer, "_NET_SUPPORTING_WM_CHECK", False);
    auto sync = [&] {
        XSync(peer, False);
        XSync(pw::display(), False);
    };

    // The manager's check window as one byte.
    const unsigned char one = 1;
    XChangeProperty(peer, root, check, XA_WINDOW, 8, PropModeReplace, &one, 1);
    sync();
    w->setClientSize(math::Vec2i(410, 300), true);
    EXPECT_EQ(w->windowState(), WindowNormal);

    // A manager that is there, with the window's states as 128 bytes instead of atoms.
    XChangeProperty(peer, root, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&wm), 1);
    const std::vector<unsigned char> bytes(128, 0x41);
    XChangeProperty(peer, w->handle(), XInternAtom(peer, "_NET_WM_STATE", False), XA_ATOM, 8, PropModeReplace,
                    bytes.data(), int(bytes.size()));
    sync();
    w->setClientSize(math::Vec2i(420, 300), true);
    EXPECT_EQ(w->windowState(), WindowNormal);

    // Frame widths that would overflow the window's size.
    const long extents[4] = {0x3FFFFFFF, 0x3FFFFFFF, 0, 0};
    XChangeProperty(peer, w->handle(), XInternAtom(peer, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
    sync();
    EXPECT_EQ(w->size(), w->clientSize());

    XDeleteProperty(peer, root, check);
    XDestroyWindow(peer, wm);
    XCloseDisplay(peer);
    delete w;
}

} // namespace window_win32_frame_test
