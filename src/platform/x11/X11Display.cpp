#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>

namespace oru::platform::x11 {

namespace {

// A request on a window that went away meanwhile (a focus change, a property of a foreign window)
// is no reason to end the process, which Xlib's own handler does.
int onXError(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

Display* display()
{
    static std::once_flag once;
    static Display* s_display = nullptr;
    std::call_once(once, [] {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name)
            return;
        // EGL and the message loop may meet on the connection from different threads in tests.
        XInitThreads();
        s_display = XOpenDisplay(nullptr);
        if (s_display)
            XSetErrorHandler(onXError);
    });
    return s_display;
}

unsigned long atom(const char* name)
{
    Display* d = display();
    return d ? XInternAtom(d, name, False) : 0;
}

int displayBitsPerPixel()
{
    Display* x = display();
    if (!x)
        return 0;
    const int depth = DefaultDepth(x, DefaultScreen(x));
    int count = 0;
    int bpp = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(x, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth)
                bpp = formats[i].bits_per_pixel;
        XFree(formats);
    }
    return bpp ? bpp : depth;
}

} // namespace oru::platform::x11
