#include "gui/x11/WindowSystemFixture.h"

#include "gpu/Renderer.h"
#include "gpu/RendererContext.h"
#include "gui/Widget.h"
#include "platform/gl/Egl.h"
#include "platform/x11/X11Display.h"

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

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

} // namespace oru::gui::testkit
