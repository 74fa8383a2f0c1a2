#include "gui/x11/WindowSystemFixture.h"

#include "eos/DisplayMonitorInfo.h"
#include "gpu/Renderer.h"
#include "gpu/RendererContext.h"
#include "gui/Widget.h"
#include "platform/gl/Egl.h"
#include "platform/x11/X11Display.h"

#include <GL/gl.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace oru::gui::testkit {

namespace pw = platform::x11;

void WindowSystemTest::SetUp()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !pw::display())
        GTEST_SKIP() << "no X display";
    if (hasApplication())
        destroyApplication();
    _app = static_cast<ApplicationWin32*>(createDefaultApplication());
    _app->applicationName = text::FastString(std::string("oru-test-") + std::to_string(::getpid()));
    ASSERT_TRUE(_app->startup(true));
}

void WindowSystemTest::TearDown()
{
    if (!_app)
        return;
    _app->shutdown();
    destroyApplication();
    _app = nullptr;
}

WindowWin32* WindowSystemTest::createWindow(int flags, WindowWin32* parent)
{
    return static_cast<WindowWin32*>(_app->createWindow(flags, parent));
}

bool WindowSystemTest::pumpUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (pw::Display* d = pw::display())
            XSync(d, False);
        _app->processMessages(0);
        // A short nap in place of a wait, so a condition that no message announces is seen too.
        ::usleep(2000);
    }
    return true;
}

void WindowSystemTest::sendCloseRequest(WindowWin32* w)
{
    pw::Display* d = pw::display();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w->handle();
    ev.xclient.message_type = Atom(pw::atom("WM_PROTOCOLS"));
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(pw::atom("WM_DELETE_WINDOW"));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w->handle(), False, NoEventMask, &ev);
    XFlush(d);
}

std::uint32_t WindowSystemTest::screenPixel(int x, int y)
{
    pw::Display* d = pw::display();
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0xFFFFFFFF;
    const std::uint32_t pixel = std::uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

namespace {

// The window a property of `w` names, 0 when it names none.
::Window windowProperty(::Display* d, ::Window w, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window result = 0;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) ==
            Success &&
        data) {
        if (type == XA_WINDOW && format == 32 && items == 1)
            result = *reinterpret_cast<::Window*>(data);
        XFree(data);
    }
    return result;
}

int ignoreErrors(::Display*, XErrorEvent*)
{
    return 0;
}

// The check window a window manager put up, which names itself: a stale root property left by a
// manager that ended names a window that is gone.
::Window checkWindow(::Display* d)
{
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const ::Window w = windowProperty(d, DefaultRootWindow(d), check);
    if (!w)
        return 0;
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    const ::Window self = windowProperty(d, w, check);
    XSync(d, False);
    XSetErrorHandler(old);
    return self == w ? w : 0;
}

} // namespace

bool windowManagerRuns()
{
    ::Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const bool runs = checkWindow(d) != 0;
    XCloseDisplay(d);
    return runs;
}

namespace {

// Until the display service reads the work area asked for, or a generous deadline passes; `nudge`
// runs now and then meanwhile.
bool awaitWorkArea(const math::Recti& wanted, const std::function<void()>& nudge = {})
{
    const auto start = std::chrono::steady_clock::now();
    auto nudged = start;
    while (eos::DisplayMonitorInfo::primary().workRect != wanted) {
        const auto now = std::chrono::steady_clock::now();
        if (now - start > std::chrono::seconds(60))
            return false;
        if (nudge && now - nudged > std::chrono::seconds(1)) {
            nudge();
            nudged = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

SmallWorkArea::SmallWorkArea(int width, int height)
{
    _d = XOpenDisplay(nullptr);
    if (!_d) {
        _error = "no X display";
        return;
    }
    const ::Window root = DefaultRootWindow(_d);
    const int screenWidth = DisplayWidth(_d, DefaultScreen(_d)),
              screenHeight = DisplayHeight(_d, DefaultScreen(_d));
    if (width > screenWidth || height > screenHeight) {
        _error = "the screen is smaller than the work area asked for";
        return;
    }
    std::function<void()> remap;
    _before = eos::DisplayMonitorInfo::primary().workRect;
    if (checkWindow(_d)) {
        // A panel along the right and the bottom edge that reserves what lies beyond the area.
        XSetWindowAttributes a{};
        _panel = XCreateWindow(_d, root, screenWidth - 10, screenHeight - 10, 10, 10, 0, CopyFromParent,
                               InputOutput, CopyFromParent, 0, &a);
        const Atom dock = XInternAtom(_d, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(_d, _panel, XInternAtom(_d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
        const long right = screenWidth - width, bottom = screenHeight - height;
        const long strut[4] = {0, right, 0, bottom};
        XChangeProperty(_d, _panel, XInternAtom(_d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 4);
        const long partial[12] = {0, right, 0, bottom, 0, 0, 0, screenHeight - 1, 0, 0, 0, screenWidth - 1};
        XChangeProperty(_d, _panel, XInternAtom(_d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(partial), 12);
        XMapWindow(_d, _panel);
        // Mapped again while the area has not changed: a manager still starting up when the panel
        // came may have passed it by.
        remap = [this] {
            XUnmapWindow(_d, _panel);
            XSync(_d, False);
            XMapWindow(_d, _panel);
            XSync(_d, False);
        };
    } else {
        const long area[4] = {0, 0, width, height};
        XChangeProperty(_d, root, XInternAtom(_d, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(area), 4);
    }
    XSync(_d, False);
    if (!awaitWorkArea(math::Recti(0, 0, width, height), remap))
        _error = "the work area did not change";
}

SmallWorkArea::~SmallWorkArea()
{
    if (!_d)
        return;
    if (_panel) {
        XDestroyWindow(_d, _panel);
        XSync(_d, False);
        // The manager gives the area back once it sees the panel go: what its own bars leave.
        awaitWorkArea(_before);
    } else {
        XDeleteProperty(_d, DefaultRootWindow(_d), XInternAtom(_d, "_NET_WORKAREA", False));
        XSync(_d, False);
    }
    XCloseDisplay(_d);
}

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `w`, whose property changes the connection hears, gets `property`, or until `until`;
// answers whether it came. Woken by the server's events, not by a clock.
bool propertyArrives(::Display* d, ::Window w, Atom property, Clock::time_point until)
{
    for (;;) {
        XEvent ev{};
        while (XCheckTypedWindowEvent(d, w, PropertyNotify, &ev))
            if (ev.xproperty.atom == property && ev.xproperty.state == PropertyNewValue)
                return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, int(left));
    }
}

// Whether the window manager answers a frame-extents request before the deadline: it does so in
// order, once it handles the events that reached the server before.
bool answersInOrder(::Display* d, Clock::time_point deadline)
{
    const ::Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(d, probe, PropertyChangeMask);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = probe;
    ev.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    ev.xclient.format = 32;
    bool answered = false;
    // Asked again after a pause that grows: a request sent while the manager had announced itself
    // but did not yet redirect the root's requests reached nobody, and the manager would never
    // answer it; one that reached a busy manager is answered within the pause.
    auto pause = std::chrono::milliseconds(20);
    while (!answered && Clock::now() < deadline) {
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XFlush(d);
        answered = propertyArrives(d, probe, extents, std::min(deadline, Clock::now() + pause));
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    return answered;
}

// The name the manager gives its check window, empty when it gives none.
std::string managerName(::Display* d, ::Window check)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    if (XGetWindowProperty(d, check, XInternAtom(d, "_NET_WM_NAME", False), 0, 64, False, AnyPropertyType,
                           &type, &format, &items, &after, &data) == Success &&
        data) {
        if (format == 8)
            name.assign(reinterpret_cast<const char*>(data), items);
        XFree(data);
    }
    XSync(d, False);
    XSetErrorHandler(old);
    return name;
}

// Whether the window manager frames a window that is shown, before the deadline: a manager that
// says its frame only for shown windows (fluxbox) serves once it does.
bool framesShownWindows(::Display* d, Clock::time_point deadline)
{
    const ::Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(d, probe, PropertyChangeMask);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    XMapWindow(d, probe);
    XSync(d, False);
    const bool framed = propertyArrives(d, probe, extents, deadline);
    XDestroyWindow(d, probe);
    XSync(d, False);
    return framed;
}

} // namespace

void syncWithWindowManager()
{
    ::Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    if (const ::Window check = checkWindow(d)) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        // fluxbox answers no frame request for a window not shown.
        if (managerName(d, check) == "Fluxbox")
            framesShownWindows(d, deadline);
        else
            answersInOrder(d, deadline);
    }
    XCloseDisplay(d);
}

WindowManagerRun::WindowManagerRun(const std::string& program)
{
    ::Display* d = XOpenDisplay(nullptr);
    if (!d) {
        _error = "no X display";
        return;
    }
    if (checkWindow(d)) {
        XCloseDisplay(d);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its chatter about missing themes and menus is no part of the test's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const bool fluxbox = program == "fluxbox";
    std::vector<std::string> args = {program};
    if (!fluxbox)
        args.push_back("--sm-disable");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!fluxbox || std::strncmp(*e, "HOME=", 5) != 0)
            env.push_back(*e);
    if (fluxbox) {
        char pattern[] = "/tmp/oru_fluxbox_XXXXXX";
        if (!::mkdtemp(pattern)) {
            _error = "no folder for fluxbox's settings";
            XCloseDisplay(d);
            return;
        }
        _home = pattern;
        env.push_back("HOME=" + _home);
    }
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> p;
        for (std::string& s : strings)
            p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    const int failed = posix_spawnp(&_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        _pid = -1;
        _error = program + " cannot be started (scripts/install-deps.sh installs it)";
        XCloseDisplay(d);
        stop();
        return;
    }
    // A busy machine may take long to start it. It puts its check window up first thing, then reads
    // its configuration and theme (fonts) and only then manages windows: it serves once it answers
    // a request, and a test's first window would otherwise wait out the rest of its start-up.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    // The root's property changes wake the wait for the check window; a manager that ends at once
    // is seen within a tenth of a second.
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    const Atom checkAtom = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    while (!checkWindow(d)) {
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            _error = program + " ended at once";
            break;
        }
        if (Clock::now() > deadline) {
            _error = program + " did not take over the screen";
            break;
        }
        propertyArrives(d, DefaultRootWindow(d), checkAtom,
                        std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
    }
    XSelectInput(d, DefaultRootWindow(d), NoEventMask);
    if (_error.empty() && !(fluxbox ? framesShownWindows(d, deadline) : answersInOrder(d, deadline)))
        _error = program + " did not begin to serve";
    XCloseDisplay(d);
    if (!_error.empty())
        stop();
}

WindowManagerRun::~WindowManagerRun()
{
    stop();
}

void WindowManagerRun::stop()
{
    if (_pid > 0) {
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = -1;
        // The server is the test's: the next test finds it without a manager, also in the root's
        // record, and without the work area fluxbox's tool bar left.
        if (::Display* d = XOpenDisplay(nullptr)) {
            XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False));
            if (!_home.empty())
                XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False));
            XSync(d, False);
            XCloseDisplay(d);
        }
    }
    if (!_home.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(_home, ignored);
        _home.clear();
    }
}

void WindowManagerParam::startWindowManagerIfAsked()
{
    if (!GetParam())
        return;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    _wm = std::make_unique<WindowManagerRun>();
    if (!_wm->error().empty()) {
        const std::string why = _wm->error();
        _wm.reset();
        GTEST_SKIP() << why;
    }
}

} // namespace oru::gui::testkit
