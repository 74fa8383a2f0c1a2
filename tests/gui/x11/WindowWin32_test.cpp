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

namespace window_win32_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;
using testkit::WindowSystemTest;

using WindowWin32Test = WindowSystemTest;

namespace {

bool isMapped(WindowWin32* w)
{
    XWindowAttributes a{};
    return XGetWindowAttributes(pw::display(), w->handle(), &a) && a.map_state != IsUnmapped;
}

} // namespace

TEST_F(WindowWin32Test, WindowIsCreatedHiddenAndRegistered)
{
    WindowWin32* w = createWindow();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(isMapped(w));
    EXPECT_EQ(w->title(), "WindowWin32");
    EXPECT_EQ(ApplicationWin32::mainWindow(), w);
    EXPECT_EQ(app()->registeredWindows().count(w), 1u);
    EXPECT_TRUE(w->usesGpu());
    EXPECT_EQ(app()->activeWindow(), w);
    EXPECT_FALSE(w->viewportWin32()->rootWidget()->visible());

    WindowWin32* second = createWindow();
    EXPECT_EQ(ApplicationWin32::mainWindow(), w);
    EXPECT_EQ(app()->activeWindow(), w);
    delete w;
    // The remaining GPU window takes over.
    EXPECT_EQ(ApplicationWin32::mainWindow(), nullptr);
    EXPECT_EQ(app()->activeWindow(), second);
    delete second;
    EXPECT_EQ(app()->activeWindow(), nullptr);
    EXPECT_TRUE(app()->registeredWindows().empty());
}

TEST_F(WindowWin32Test, ModalLoopServesWorkersAndEndsWithTheirResult)
{
    WindowWin32* owner = createWindow();
    owner->show();
    WindowWin32* dialog = createWindow(WindowCaption, owner);
    std::atomic<bool> ownerDisabledDuringLoop{false};
    std::atomic<bool> waitedCallRan{false};
    std::thread worker([&] {
        // A worker that writes through the GUI thread while the dialog runs is served, not blocked.
        ::usleep(50000);
        callOnMainThreadAndWait([&] {
            waitedCallRan = true;
            ownerDisabledDuringLoop = !pw::isWindowEnabled(owner->handle());
        });
        callOnMainThread([&] { dialog->endModal(1000); });
    });
    EXPECT_EQ(dialog->showModal(), 1000);
    worker.join();
    EXPECT_TRUE(waitedCallRan);
    EXPECT_TRUE(ownerDisabledDuringLoop);
    EXPECT_TRUE(pw::isWindowEnabled(owner->handle()));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->isShownModal());
    delete dialog;
    delete owner;
}

TEST_F(WindowWin32Test, ResultBeforeTheLoopIsReturnedAtOnce)
{
    WindowWin32* w = createWindow();
    w->endModal(5);
    EXPECT_EQ(w->showModal(), 5);
    EXPECT_FALSE(isMapped(w));
    EXPECT_FALSE(w->isVisible());

    // The next loop runs normally; a result of 0 ends nothing.
    callOnMainThread([w] {
        w->endModal(0);
        callOnMainThread([w] { w->endModal(3); });
    });
    EXPECT_EQ(w->showModal(), 3);

    // No result kept for a later loop: 0 before showModal leaves the next one to run.
    w->endModal(0);
    callOnMainThread([w] { w->abortModal(); });
    EXPECT_EQ(w->showModal(), 7);
    delete w;
}

TEST_F(WindowWin32Test, CloseRequestEndsTheModalLoopOrHidesTheWindow)
{
    WindowWin32* w = createWindow();
    callOnMainThread([w] { sendCloseRequest(w); });
    EXPECT_EQ(w->showModal(), 2);

    // Not modal: hidden.
    w->show();
    EXPECT_TRUE(w->isVisible());
    sendCloseRequest(w);
    EXPECT_TRUE(pumpUntil([w] { return !w->isVisible(); }));

    // With a slot the slot decides.
    int closes = 0;
    w->OnClose.connect([&] { ++closes; });
    w->show();
    sendCloseRequest(w);
    EXPECT_TRUE(pumpUntil([&] { return closes == 1; }));
    EXPECT_TRUE(w->isVisible());
    delete w;
}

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

TEST_F(WindowWin32Test, MinimizingCollapsesAndRestoringShowsTheRootAgain)
{
    WindowWin32* w = createWindow();
    w->setSize(math::Vec2i(400, 300), true);
    w->show();
    Widget* root = w->viewportWin32()->rootWidget();
    EXPECT_TRUE(root->visible());
    w->setWindowState(WindowMinimized, 0);
    EXPECT_FALSE(w->isNotMinimized());
    EXPECT_TRUE(w->isCollapsed());
    EXPECT_FALSE(root->visible());
    w->setWindowState(WindowNormal, 0);
    EXPECT_TRUE(w->isNotMinimized());
    EXPECT_FALSE(w->isCollapsed());
    EXPECT_TRUE(root->visible());
    EXPECT_EQ(w->size(), math::Vec2i(400, 300));
    delete w;
}

TEST_F(WindowWin32Test, FullScreenCoversTheWorkAreaAndRestoreBringsThePlacementBack)
{
    WindowWin32* w = createWindow();
    w->setPosition(math::Vec2i(120, 80));
    w->setSize(math::Vec2i(500, 400), true);
    w->show();
    const math::Vec2i pos = w->position();
    const eos::DisplayMonitorInfo m = eos::DisplayMonitorInfo::fromMonitor(w->monitor());
    ASSERT_TRUE(m.isValid);

    w->setWindowState(WindowFullScreen, 0);
    EXPECT_EQ(w->windowState(), WindowFullScreen);
    EXPECT_EQ(w->position(), m.workRect.mins);
    EXPECT_EQ(w->size(), math::Vec2i(m.workRect.width(), m.workRect.height()));

    w->setWindowState(WindowNormal, 0);
    EXPECT_EQ(w->windowState(), WindowNormal);
    EXPECT_EQ(w->position(), pos);
    EXPECT_EQ(w->size(), math::Vec2i(500, 400));

    // Maximized without a window manager: the work area, and back.
    w->maximize();
    EXPECT_EQ(w->size(), math::Vec2i(m.workRect.width(), m.workRect.height()));
    w->setWindowState(WindowNormal, 0);
    EXPECT_EQ(w->size(), math::Vec2i(500, 400));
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

TEST_F(WindowWin32Test, HandedOverPathsAreSplitLikeACommandLine)
{
    WindowWin32* w = createWindow();
    char tmpl[] = "/tmp/oru-copydata-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::ofstream(dir + "/my photo.jpg") << "x";
    std::ofstream(dir + "/b.jpg") << "x";
    std::vector<std::vector<text::FastString>> requests;
    app()->OnFilesOpenRequest.connect([&](const std::vector<text::FastString>& p) { requests.push_back(p); });

    auto send = [&](const std::string& text) {
        pw::CopyData data;
        data.dwData = 1;
        data.cbData = std::uint32_t(text.size());
        data.lpData = text.data();
        pw::sendMessage(w->handle(), pw::WM_COPYDATA, 0, std::intptr_t(&data));
    };
    send("\"" + dir + "/my photo.jpg\" " + dir + "/b.jpg");
    send(dir + "/my\\ photo.jpg");
    send("");
    send(dir + "/none.jpg " + dir);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], (std::vector<text::FastString>{text::FastString(dir + "/my photo.jpg"),
                                                          text::FastString(dir + "/b.jpg")}));
    EXPECT_EQ(requests[1], (std::vector<text::FastString>{text::FastString(dir + "/my photo.jpg")}));
    delete w;
    std::remove((dir + "/my photo.jpg").c_str());
    std::remove((dir + "/b.jpg").c_str());
    ::rmdir(dir.c_str());
}

TEST_F(WindowWin32Test, HideWithNotificationEmitsOnHiddenLater)
{
    WindowWin32* w = createWindow();
    w->show();
    int hidden = 0;
    w->OnHidden.connect([&] { ++hidden; });
    w->hide(true);
    EXPECT_EQ(hidden, 0);
    EXPECT_TRUE(pumpUntil([&] { return hidden == 1; }));
    w->show();
    w->hide(false);
    app()->processMessages(0);
    EXPECT_EQ(hidden, 1);
    // A window deleted before the posted emission runs emits nothing.
    w->show();
    w->hide(true);
    delete w;
    app()->processMessages(0);
    EXPECT_EQ(hidden, 1);
}

TEST_F(WindowWin32Test, ShownWindowShowsWhatItsViewportDraws)
{
    WindowWin32* w = createWindow();
    w->setTitle("Tonvale \xC3\xA9");
    w->setPosition(math::Vec2i(200, 150));
    w->setSize(math::Vec2i(320, 240), true);
    app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
    w->show();
    pw::Display* d = pw::display();
    ASSERT_TRUE(pumpUntil([&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, w->viewportWin32()->childWindow(), &a) &&
               a.map_state == IsViewable;
    }));
    w->update();
    XSync(d, False);
    const std::uint32_t pixel = screenPixel(200 + 160, 150 + 120);
    // The style sheet's window background.
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), 42, 2);
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), 42, 2);
    EXPECT_NEAR(int(pixel & 0xFF), 42, 2);
    EXPECT_EQ(w->title(), "Tonvale \xC3\xA9");
    delete w;
}

TEST_F(WindowWin32Test, IconFromAPngFileOrNone)
{
    WindowWin32* w = createWindow();
    pw::Display* d = pw::display();
    auto iconWords = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, w->handle(), Atom(pw::atom("_NET_WM_ICON")), 0, 1 << 16, False, AnyPropertyType,
                           &type, &format, &n, &after, &data);
        std::vector<unsigned long> words;
        for (unsigned long i = 0; data && i < n; ++i)
            words.push_back(reinterpret_cast<unsigned long*>(data)[i]);
        if (data)
            XFree(data);
        return words;
    };
    // A 3 x 2 icon, opaque red.
    const std::string png = "/tmp/oru-icon-" + std::to_string(::getpid()) + ".png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    const std::uint8_t pixels[24] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,
                                     255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    ASSERT_TRUE(png_image_write_to_file(&image, png.c_str(), 0, pixels, 0, nullptr));
    w->setIcon(png);
    const auto words = iconWords();
    ASSERT_EQ(words.size(), 2u + 6u);
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(words[1], 2u);
    // Format-32 properties come back as longs.
    EXPECT_EQ(words[2] & 0xFFFFFFFFu, 0xFFFF0000u);
    std::remove(png.c_str());

    w->setIcon("/nonexistent/icon.png");
    EXPECT_TRUE(iconWords().empty());
    delete w;
}

} // namespace window_win32_test
