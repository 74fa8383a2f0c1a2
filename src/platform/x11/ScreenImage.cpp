#include "platform/x11/ScreenImage.h"

#include "platform/x11/X11Display.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace oru::platform::x11 {

struct ScreenImage::Shared
{
    XShmSegmentInfo info{};
};

namespace {

bool s_attachFailed = false;

int onAttachError(Display*, XErrorEvent*)
{
    s_attachFailed = true;
    return 0;
}

// A segment id names memory of this machine only: a server reached over the network would attach
// whatever segment of its own machine has that id.
bool connectionIsLocal(Display* d)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(ConnectionNumber(d), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    return address.ss_family == AF_UNIX;
}

} // namespace

ScreenImage::ScreenImage(Transport transport) : _transport(transport) {}

ScreenImage::~ScreenImage()
{
    release();
}

bool ScreenImage::screenMatches()
{
    Display* d = display();
    if (!d)
        return false;
    const int screen = DefaultScreen(d);
    const Visual* v = DefaultVisual(d, screen);
    if (DefaultDepth(d, screen) != 24 && DefaultDepth(d, screen) != 32)
        return false;
    if (v->red_mask != 0xff0000 || v->green_mask != 0x00ff00 || v->blue_mask != 0x0000ff)
        return false;
    if (displayBitsPerPixel() != 32)
        return false;
    // The server takes the client's byte order for images; ours is little-endian.
    const std::uint32_t one = 1;
    return *reinterpret_cast<const std::uint8_t*>(&one) == 1;
}

void ScreenImage::release()
{
    Display* d = display();
    if (_putPending && d)
        XSync(d, False);
    _putPending = false;
    auto* image = static_cast<XImage*>(_image);
    if (_shm) {
        if (d)
            XShmDetach(d, &_shm->info);
        if (image) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        if (d)
            XSync(d, False);
        if (_shm->info.shmaddr)
            ::shmdt(_shm->info.shmaddr);
        delete _shm;
        _shm = nullptr;
    } else {
        if (image) {
            // The pixels are ours, not Xlib's.
            image->data = nullptr;
            XDestroyImage(image);
        }
        std::free(_pixels);
    }
    _image = nullptr;
    _pixels = nullptr;
    _width = _height = _capacityWidth = _capacityHeight = 0;
    _stride = 0;
}

bool ScreenImage::resize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (_image && width <= _capacityWidth && height <= _capacityHeight) {
        _width = width;
        _height = height;
        return true;
    }
    release();
    Display* d = display();
    if (!d)
        return false;
    // Slack, so that a window dragged larger does not reallocate at every step.
    const int w = width + width / 8, h = height + height / 8;
    const bool tryShared = _transport == Transport::Automatic && !_sharedFailed && XShmQueryExtension(d) &&
                           connectionIsLocal(d);
    bool ok = tryShared && allocateShared(w, h);
    if (!ok) {
        if (tryShared)
            _sharedFailed = true;
        ok = allocatePlain(w, h);
    }
    if (!ok) {
        release();
        return false;
    }
    _capacityWidth = w;
    _capacityHeight = h;
    _width = width;
    _height = height;
    return true;
}

bool ScreenImage::allocateShared(int width, int height)
{
    Display* d = display();
    const int screen = DefaultScreen(d);
    auto shared = std::make_unique<Shared>();
    XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, nullptr,
                                    &shared->info, unsigned(width), unsigned(height));
    if (!image)
        return false;
    if (image->bits_per_pixel != 32) {
        XDestroyImage(image);
        return false;
    }
    const std::size_t bytes = std::size_t(image->bytes_per_line) * std::size_t(height);
    shared->info.shmid = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shared->info.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    void* address = ::shmat(shared->info.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        ::shmctl(shared->info.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    shared->info.shmaddr = image->data = static_cast<char*>(address);
    shared->info.readOnly = True;
    // An error of the attach comes back asynchronously: a round trip under a handler of our own tells.
    XSync(d, False);
    s_attachFailed = false;
    XErrorHandler previous = XSetErrorHandler(onAttachError);
    const bool attached = XShmAttach(d, &shared->info);
    XSync(d, False);
    XSetErrorHandler(previous);
    // Marked for removal now: the segment goes away with the last process that has it attached,
    // also when this one ends abnormally.
    ::shmctl(shared->info.shmid, IPC_RMID, nullptr);
    if (!attached || s_attachFailed) {
        image->data = nullptr;
        XDestroyImage(image);
        ::shmdt(address);
        return false;
    }
    _image = image;
    _pixels = static_cast<std::uint8_t*>(address);
    _stride = std::size_t(image->bytes_per_line);
    _shm = shared.release();
    return true;
}

bool ScreenImage::allocatePlain(int width, int height)
{
    Display* d = display();
    const int screen = DefaultScreen(d);
    const std::size_t stride = std::size_t(width) * 4;
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(stride * std::size_t(height)));
    if (!pixels)
        return false;
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels), unsigned(width), unsigned(height), 32, int(stride));
    if (!image || image->bits_per_pixel != 32) {
        if (image) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        std::free(pixels);
        return false;
    }
    _image = image;
    _pixels = pixels;
    _stride = stride;
    return true;
}

std::uint8_t* ScreenImage::row(int y)
{
    return _pixels ? _pixels + std::size_t(y) * _stride : nullptr;
}

void ScreenImage::waitForPuts()
{
    if (!_putPending)
        return;
    _putPending = false;
    if (Display* d = display())
        XSync(d, False);
}

void ScreenImage::put(Hwnd window, int x, int y, int width, int height)
{
    Display* d = display();
    auto* image = static_cast<XImage*>(_image);
    if (!d || !image || !window)
        return;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, _width), y1 = std::min(y + height, _height);
    if (x1 <= x0 || y1 <= y0)
        return;
    GC gc = DefaultGC(d, DefaultScreen(d));
    if (_shm) {
        XShmPutImage(d, window, gc, image, x0, y0, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), False);
        // The server reads the memory when it gets to the request: the next write waits for that.
        _putPending = true;
    } else {
        // Xlib copies the pixels into the request: they may be rewritten at once.
        XPutImage(d, window, gc, image, x0, y0, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0));
    }
    XFlush(d);
}

} // namespace oru::platform::x11
