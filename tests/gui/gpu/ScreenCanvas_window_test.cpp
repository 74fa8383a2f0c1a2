// The screen canvas presenting into a real X window (under Xvfb): what reaches the screen is read
// back from the X server. Skipped without an X display.

#include "CanvasGPUTestSupport.h"

#include "gui/ScreenCanvas.h"
#include "platform/gl/Egl.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace screen_canvas_window_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::gui;

namespace {

// Corners, not origin and size: rectXY(0, 0, 128, 16) covers x 0 to 128 and y 0 to 16.
GuiRect rectXY(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

// Holds its own X connection together with a mapped window on it. If the display can't be opened,
// the constructor returns early with display null, and the destructor then has nothing to release;
// callers check display before using pixel().
struct XWindow
{
    Display* display = nullptr;
    Window window = 0;

    XWindow(int w, int h)
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(w), unsigned(h), 0, 0, 0);
        // Has to come before XMapWindow: without StructureNotifyMask the server would not report
        // MapNotify here, and the loop below would block forever.
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        XEvent e;
        do
            XNextEvent(display, &e);
        while (e.type != MapNotify);
    }
    ~XWindow()
    {
        if (!display)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    test::RGBA pixel(int x, int y)
    {
        XImage* img = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img)
            return {-1, -1, -1, -1};
        // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0xFF0000
        // reads as {255, 0, 0}. Alpha is set to 255 to compare with opaque colours; a failed read
        // gives -1 in its place.
        const unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255), 255};
    }
};

} // namespace

class ScreenCanvasWindow : public test::CanvasGPUTest
{
};

TEST_F(ScreenCanvasWindow, framesReachTheWindowUpright)
{
    if (!std::getenv("DISPLAY") || platform::gl::isSurfaceless())
        GTEST_SKIP() << "no X display";
    XWindow win(128, 96);
    ASSERT_TRUE(win.display);
    const auto surface = platform::gl::createWindowSurface(win.window, true);
    ASSERT_TRUE(surface);
    // Kept so that the fixture's context can go back to its former drawable once the window
    // surface is finished with.
    const auto previousDC = platform::gl::currentDC();
    const auto context = platform::gl::currentContext();
    ASSERT_TRUE(platform::gl::makeCurrent(surface, context));
    {
        // The inner scope destroys the canvas, and the targets handed to it, while the context is
        // still current on the window surface.
        ScreenCanvas c(gl().createFramebufferTarget(),
                       gl().createTextureTarget(math::Vec2i(128, 96), imaging::PfRGBA8, gpu::DrawParameters()));
        c.resize(math::Vec2i(128, 96));
        c.beginFrame();
        c.clear(ColorRGBAf(0, 0, 0, 1));
        // The red band lies only along the top, so a flipped picture would show it at rows 80 to
        // 96 and fail the check at (10, 5).
        c.fillRect(rectXY(0, 0, 128, 16), ColorRGBAf(1, 0, 0, 1));
        c.fillCircle(GuiVec2(64, 60), 20, ColorRGBAf(0, 1, 0, 1));
        c.endFrame();
        // A second, partial frame: the window shows both.
        c.beginFrame();
        // The clip limits the blue clear to rows 88 to 96. The band and circle of the first frame
        // must survive it, which shows that a new frame keeps the old content.
        c.pushClipRect(Recti(math::Vec2i(0, 88), math::Vec2i(128, 96)));
        c.clear(ColorRGBAf(0, 0, 1, 1));
        c.popClipRect();
        c.endFrame();
        // The frames reach the server on the GL driver's own connection, not on this one: wait until
        // the server shows the last of them.
        for (int i = 0; i < 400 && !test::near(win.pixel(10, 92), {0, 0, 255, 255}, 1); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

        // If the wait above runs out after 400 sleeps of 5 ms, the checks still run and report
        // what the window holds. (10, 40) lies 54 pixels left of the circle's centre, well outside
        // its radius of 20, so it shows the first clear.
        EXPECT_TRUE(test::near(win.pixel(10, 5), {255, 0, 0, 255}, 1));
        EXPECT_TRUE(test::near(win.pixel(64, 60), {0, 255, 0, 255}, 1));
        EXPECT_TRUE(test::near(win.pixel(10, 40), {0, 0, 0, 255}, 1));
        EXPECT_TRUE(test::near(win.pixel(10, 92), {0, 0, 255, 255}, 1));
    }
    // The surface stops being current before it is destroyed.
    platform::gl::makeCurrent(previousDC, context);
    platform::gl::destroySurface(surface);
}

} // namespace screen_canvas_window_test
