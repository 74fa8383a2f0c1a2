#include "gui/x11/WindowWin32.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/CommandLine.h"
#include "eos/DisplayMonitorInfo.h"
#include "eos/XPropertyReader.h"
#include "gpu/RendererContext.h"
#include "gui/Widget.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/MenuBarX11.h"
#include "gui/x11/MenuWin32.h"
#include "platform/x11/NativeMenus.h"
#include "platform/x11/WindowIdentity.h"
#include "platform/x11/WindowStacking.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

constexpr int kOverlappedBits =
    WindowResizable | WindowMaximizeBox | WindowMinimizeBox | WindowSystemMenu | WindowCaption;
// An unset maximum stands for this size.
constexpr int kNoMaximum = 0x10000;
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;
// The most window states read; the window manager sets a handful.
constexpr long kMaxWmStates = 32;
// The most atoms of _NET_SUPPORTED read; managers name about a hundred.
constexpr long kMaxSupported = 4096;
// How long a window about to appear waits for the manager to say how large its frame will be.
constexpr auto kFrameExtentsWait = std::chrono::milliseconds(1000);

// The window manager's decoration hints (the Motif hints every window manager reads).
struct MotifHints
{
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
};

bool isRegularFile(const text::FastString& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An icon file as the ARGB words of _NET_WM_ICON (width, height, then the pixels); empty on failure.
std::vector<unsigned long> loadIcon(const text::FastString& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    std::vector<unsigned long> words{image.width, image.height};
    words.reserve(2 + std::size_t(image.width) * image.height);
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        words.push_back(static_cast<unsigned long>(pixels[i]) |
                        (static_cast<unsigned long>(pixels[i + 1]) << 8) |
                        (static_cast<unsigned long>(pixels[i + 2]) << 16) |
                        (static_cast<unsigned long>(pixels[i + 3]) << 24));
    return words;
}

} // namespace

const char* WindowWin32::className()
{
    return pw::WindowClassName;
}

WindowWin32::WindowWin32(ApplicationWin32* app, int flags, WindowWin32* parent) : _app(app), _flags(flags)
{
    pw::Display* d = pw::display();
    if (!d) {
        // A playback builds the editor without ever showing it: only showing needs the display.
        ORU_LOG(debug::LogInfo, "No X display: the window has no screen");
    } else {
        const int screen = DefaultScreen(d);
        XSetWindowAttributes a{};
        a.background_pixel = BlackPixel(d, screen);
        a.event_mask = StructureNotifyMask | FocusChangeMask | ExposureMask | KeyPressMask | KeyReleaseMask |
                       ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                       PropertyChangeMask;
        _handle = XCreateWindow(d, RootWindow(d, screen), 64, 64, kDefaultWidth, kDefaultHeight, 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
        _clientSize = math::Vec2i(kDefaultWidth, kDefaultHeight);
        // The window manager focuses the frame and offers the focus (WM_TAKE_FOCUS); the frame
        // hands it on to its viewport, which takes the keys.
        Atom protocols[] = {Atom(pw::atom("WM_DELETE_WINDOW")), Atom(pw::atom("WM_TAKE_FOCUS"))};
        XSetWMProtocols(d, _handle, protocols, 2);
        XWMHints wmHints{};
        wmHints.flags = InputHint;
        wmHints.input = True;
        XSetWMHints(d, _handle, &wmHints);
        // A window that can be maximised is a main window (the editor); every other one is a dialog.
        pw::setWindowIdentity(_handle,
                              (flags & WindowMaximizeBox) ? pw::WindowType::Normal : pw::WindowType::Dialog);
        setTitle(_title);
        _decorated = false;
        setFrameDecorated(true);
        pw::registerWindow(_handle, this);
        if (parent && parent->_handle)
            pw::setTransientFor(_handle, parent->_handle);
        pw::noteWindowSize(_handle, kDefaultWidth, kDefaultHeight);
        updateSizeHints();
        XFlush(d);
    }
    _viewport = GenericViewportWin32::create(this, _handle, (flags & WindowForceGpu) != 0, true, true);
    if (_viewport && _viewport->rootWidget())
        _viewport->rootWidget()->hide(nullptr, WamReplace, 0.0);
    if (!ApplicationWin32::mainWindow())
        ApplicationWin32::setMainWindow(this);
    ORU_ASSERT(_app);
    if (_app)
        _app->registerWindow(this);
}

WindowWin32::WindowWin32(Hwnd foreignHandle) : _handle(foreignHandle), _foreign(true)
{
    pw::Display* d = pw::display();
    XWindowAttributes attributes{};
    if (d && foreignHandle && XGetWindowAttributes(d, foreignHandle, &attributes))
        _clientSize = math::Vec2i(attributes.width, attributes.height);
}

WindowWin32* WindowWin32::wrapNativeWindow(Hwnd handle)
{
    return new WindowWin32(handle);
}

WindowWin32::~WindowWin32()
{
    if (!_foreign) {
        ORU_ASSERT(_app);
        if (_app)
            _app->unregisterWindow(this);
    }
    // The bar's window goes before the frame that holds it.
    _menuBar.reset();
    delete _viewport;
    _viewport = nullptr;
    if (!_foreign && _handle) {
        pw::unregisterWindow(_handle);
        if (pw::Display* d = pw::display()) {
            XDestroyWindow(d, _handle);
            XFlush(d);
        }
    }
    delete _menu;
    if (ApplicationWin32::mainWindow() == this)
        ApplicationWin32::setMainWindow(nullptr);
}

bool WindowWin32::hasWindowManager() const
{
    pw::Display* d = pw::display();
    if (!d)
        return false;
    const auto check = eos::readCheckedXProperty(
        d, DefaultRootWindow(d), Atom(pw::atom("_NET_SUPPORTING_WM_CHECK")), 1, "_NET_SUPPORTING_WM_CHECK",
        [](const eos::XPropertyValue& v) { return eos::xPropertyWord(v, XA_WINDOW); });
    return check && *check != 0;
}

void WindowWin32::setNetWmState(bool add, const char* first, const char* second)
{
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = _handle;
    ev.xclient.message_type = Atom(pw::atom("_NET_WM_STATE"));
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = add ? 1 : 0;
    ev.xclient.data.l[1] = long(pw::atom(first));
    ev.xclient.data.l[2] = second ? long(pw::atom(second)) : 0;
    ev.xclient.data.l[3] = 1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

void WindowWin32::setFrameDecorated(bool decorated)
{
    // The style is written only when it changes.
    if (decorated == _decorated || _foreign)
        return;
    _decorated = decorated;
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return;
    MotifHints hints{};
    hints.flags = 1 | 2; // functions and decorations
    if (decorated) {
        hints.functions = 4 | 32; // move, close
        if (_flags & WindowResizable)
            hints.functions |= 2;
        if (_flags & WindowMinimizeBox)
            hints.functions |= 8;
        if (_flags & WindowMaximizeBox)
            hints.functions |= 16;
        if (_flags & WindowCaption)
            hints.decorations |= 2 | 8; // border, title
        if (_flags & WindowResizable)
            hints.decorations |= 2 | 4; // border, resize handles
        if (_flags & WindowSystemMenu)
            hints.decorations |= 16;
        if (_flags & WindowMinimizeBox)
            hints.decorations |= 32;
        if (_flags & WindowMaximizeBox)
            hints.decorations |= 64;
    } else {
        hints.functions = 4 | 32;
        hints.decorations = 0;
    }
    const Atom motif = Atom(pw::atom("_MOTIF_WM_HINTS"));
    XChangeProperty(d, _handle, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints),
                    5);
}

FrameInsets WindowWin32::frameInsets() const
{
    FrameInsets insets;
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return insets;
    const auto extents = eos::readCheckedXProperty(d, _handle, Atom(pw::atom("_NET_FRAME_EXTENTS")), 4,
                                                   "_NET_FRAME_EXTENTS", eos::xFrameExtents);
    if (!extents)
        return insets;
    // The manager says each side: its bottom edge (a resize handle, say) need not match the others,
    // and a split of the total would misplace the frame by the difference at every save and restore.
    insets.left = int(extents->left);
    insets.right = int(extents->right);
    insets.top = int(extents->top);
    insets.bottom = int(extents->bottom);
    return insets;
}

std::optional<FrameInsets> WindowWin32::knownFrameInsets() const
{
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return std::nullopt;
    const auto extents = eos::readCheckedXProperty(d, _handle, Atom(pw::atom("_NET_FRAME_EXTENTS")), 4,
                                                   "_NET_FRAME_EXTENTS", eos::xFrameExtents);
    if (!extents)
        return std::nullopt;
    return frameInsets();
}

bool WindowWin32::managerTellsFrameExtents() const
{
    pw::Display* d = pw::display();
    if (!d)
        return false;
    // A manager that ended may leave its root properties behind; its check window, which names
    // itself, goes with it.
    const auto word = [](const eos::XPropertyValue& v) { return eos::xPropertyWord(v, XA_WINDOW); };
    const Atom checkAtom = Atom(pw::atom("_NET_SUPPORTING_WM_CHECK"));
    const auto check =
        eos::readCheckedXProperty(d, DefaultRootWindow(d), checkAtom, 1, "_NET_SUPPORTING_WM_CHECK", word);
    if (!check || !*check)
        return false;
    const auto self =
        eos::readCheckedXProperty(d, ::Window(*check), checkAtom, 1, "_NET_SUPPORTING_WM_CHECK", word);
    if (!self || *self != *check)
        return false;
    const auto supported = eos::readCheckedXProperty(
        d, DefaultRootWindow(d), Atom(pw::atom("_NET_SUPPORTED")), kMaxSupported, "_NET_SUPPORTED",
        [](const eos::XPropertyValue& v) { return eos::xPropertyWords(v, XA_ATOM, 0, kMaxSupported); });
    if (!supported)
        return false;
    const auto request = std::uint32_t(pw::atom("_NET_REQUEST_FRAME_EXTENTS"));
    return std::find(supported->begin(), supported->end(), request) != supported->end();
}

FrameInsets WindowWin32::awaitFrameInsets()
{
    if (const auto known = knownFrameInsets())
        return *known;
    pw::Display* d = pw::display();
    // Without a manager nobody draws a frame.
    if (!d || !_handle || _foreign || !managerTellsFrameExtents())
        return FrameInsets();
    const Atom extents = Atom(pw::atom("_NET_FRAME_EXTENTS"));
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = _handle;
    ev.xclient.message_type = Atom(pw::atom("_NET_REQUEST_FRAME_EXTENTS"));
    ev.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(d);
    // Only the answer is taken from the queue; every other event stays for the loop.
    struct Wanted
    {
        ::Window window;
        Atom property;
    } wanted{_handle, extents};
    const auto isAnswer = [](pw::Display*, XEvent* e, XPointer arg) -> Bool {
        const auto* w = reinterpret_cast<const Wanted*>(arg);
        return e->type == PropertyNotify && e->xproperty.window == w->window &&
               e->xproperty.atom == w->property;
    };
    const auto deadline = std::chrono::steady_clock::now() + kFrameExtentsWait;
    for (;;) {
        XEvent answer{};
        if (XCheckIfEvent(d, &answer, isAnswer, reinterpret_cast<XPointer>(&wanted)) || knownFrameInsets())
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ORU_LOG(debug::LogDebug, "The window manager did not say how large its frame is");
            break;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, int(left.count()));
    }
    return frameInsets();
}

math::Vec2i WindowWin32::frameCorner() const
{
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return math::Vec2i();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    const bool listed = XQueryTree(d, _handle, &root, &parent, &children, &count);
    if (children)
        XFree(children);
    if (listed && parent == root) {
        // Not (or no longer) in a manager's frame: the window stands where the frame is to go.
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, _handle, root, 0, 0, &x, &y, &child);
        return math::Vec2i(x, y);
    }
    return position();
}

void WindowWin32::fitIntoWorkArea()
{
    if (!pw::display() || !_handle || _foreign || _state != WindowNormal)
        return;
    const FrameInsets i = awaitFrameInsets();
    _fitWithoutFrame = !knownFrameInsets() && hasWindowManager();
    const math::Vec2i extra(i.left + i.right, i.top + i.bottom);
    const math::Vec2i corner = frameCorner();
    const math::Recti frame(corner.x, corner.y, _clientSize.x + extra.x, _clientSize.y + extra.y);
    eos::DisplayMonitorInfo m = eos::DisplayMonitorInfo::fromRect(frame);
    if (!m.isValid)
        m = eos::DisplayMonitorInfo::primary();
    // A dialog of fixed size keeps it: its content is laid out for that size.
    math::Vec2i minimum = _clientSize;
    if (_flags & WindowResizable)
        minimum = math::Vec2i(std::max(_minSize.x, 1), std::max(_minSize.y, 1));
    const math::Recti fitted = eos::fitIntoArea(m.workRect, frame, minimum + extra);
    if (fitted.width() != frame.width() || fitted.height() != frame.height())
        resizeClient(math::Vec2i(fitted.width() - extra.x, fitted.height() - extra.y), true);
    if (fitted.mins != frame.mins)
        moveFrame(fitted.mins, _positionHint == USPosition);
}

void WindowWin32::onFrameExtents()
{
    if (!_fitWithoutFrame)
        return;
    _fitWithoutFrame = false;
    if (_visible && _state == WindowNormal)
        fitIntoWorkArea();
}

// On X the window the program sizes is the client area; the frame around it is the manager's, which
// sets its extents when it gets round to it. Sizes are therefore client sizes throughout, so a size
// never depends on whether the extents are known yet.
math::Vec2i WindowWin32::size() const
{
    return _clientSize;
}

math::Vec2i WindowWin32::position() const
{
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return math::Vec2i();
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, _handle, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    const FrameInsets i = frameInsets();
    return math::Vec2i(x - i.left, y - i.top);
}

math::Recti WindowWin32::placementRect() const
{
    const math::Vec2i p = position();
    return math::Recti(p.x, p.y, _clientSize.x, _clientSize.y);
}

math::Recti WindowWin32::frameRect() const
{
    const math::Vec2i p = position();
    const FrameInsets i = frameInsets();
    return math::Recti(p.x, p.y, _clientSize.x + i.left + i.right, _clientSize.y + i.top + i.bottom);
}

void WindowWin32::setPosition(math::Vec2i position)
{
    moveFrame(position, false);
}

void WindowWin32::placeAt(math::Vec2i position, bool chosenByUser)
{
    _placed = true;
    moveFrame(position, chosenByUser);
}

void WindowWin32::moveFrame(math::Vec2i position, bool chosenByUser)
{
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return;
    _hintedPosition = position;
    _positionHint = chosenByUser ? USPosition : PPosition;
    // Before the move: a manager that maps the window reads where it is meant to go from the hints.
    updateSizeHints();
    XMoveWindow(d, _handle, position.x, position.y);
    XSync(d, False);
}

void WindowWin32::resizeClient(math::Vec2i client, bool)
{
    pw::Display* d = pw::display();
    client.x = std::max(client.x, 0);
    client.y = std::max(client.y, 0);
    if (d && _handle) {
        // X has no empty windows: a zero size is kept here and shown as one pixel.
        const int w = std::max(client.x, 1), h = std::max(client.y, 1);
        XResizeWindow(d, _handle, unsigned(w), unsigned(h));
        pw::noteWindowSize(_handle, w, h);
        _clientSize = client;
        updateSizeHints();
        XSync(d, False);
    }
    // The frame's size message comes at once, as it does for a size set by the program elsewhere.
    onSize(client.x, client.y);
}

void WindowWin32::setSize(math::Vec2i size, bool repaint)
{
    const int minW = _minSize.x < 1 ? 0 : _minSize.x, minH = _minSize.y < 1 ? 0 : _minSize.y;
    const int maxW = _maxSize.x < 1 ? kNoMaximum : _maxSize.x,
              maxH = _maxSize.y < 1 ? kNoMaximum : _maxSize.y;
    size.x = size.x < minW ? minW : std::min(size.x, maxW);
    size.y = size.y < minH ? minH : std::min(size.y, maxH);
    resizeClient(size, repaint);
}

void WindowWin32::setClientSize(math::Vec2i size, bool repaint)
{
    setSize(size, repaint);
}

void WindowWin32::updateSizeHints()
{
    pw::Display* d = pw::display();
    if (!d || !_handle || _foreign)
        return;
    // The limits are client sizes, as the manager reads them. The position is the frame's corner
    // (north-west gravity), which is what position() answers: a place read back and set again
    // stays where it was, with a manager's frame around the window or without one.
    XSizeHints hints{};
    hints.flags = PSize | PWinGravity | _positionHint;
    hints.x = _hintedPosition.x;
    hints.y = _hintedPosition.y;
    hints.width = std::max(1, _clientSize.x);
    hints.height = std::max(1, _clientSize.y);
    hints.win_gravity = NorthWestGravity;
    if (!(_flags & WindowResizable) && _decorated) {
        // A dialog of fixed size: equal limits, so that managers offer neither sizing nor maximise.
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = hints.width;
        hints.min_height = hints.max_height = hints.height;
        XSetWMNormalHints(d, _handle, &hints);
        return;
    }
    if (_minSize.x > 0 || _minSize.y > 0) {
        hints.flags |= PMinSize;
        hints.min_width = std::max(1, _minSize.x);
        hints.min_height = std::max(1, _minSize.y);
    }
    if (_maxSize.x > 0 || _maxSize.y > 0) {
        hints.flags |= PMaxSize;
        hints.max_width = _maxSize.x > 0 ? _maxSize.x : kNoMaximum;
        hints.max_height = _maxSize.y > 0 ? _maxSize.y : kNoMaximum;
    }
    XSetWMNormalHints(d, _handle, &hints);
}

void WindowWin32::setMinimumSize(math::Vec2i size)
{
    _minSize = size;
    updateSizeHints();
    setSize(this->size(), true);
}

void WindowWin32::setMaximumSize(math::Vec2i size)
{
    _maxSize = size;
    updateSizeHints();
    setSize(this->size(), true);
}

void WindowWin32::setGeometry(const math::Recti& rect)
{
    // Without the size limits; the position and the size as setPosition and setSize take them.
    setPosition(rect.mins);
    resizeClient(math::Vec2i(rect.width(), rect.height()), true);
}

void WindowWin32::ensureOnScreen()
{
    const math::Recti r = frameRect();
    // The title band; with no frame drawn around the window (no window manager, or a frame
    // without caption) it is the top strip of the window itself, never empty.
    const int band = std::max(frameInsets().top, 8);
    const math::Recti b(r.mins, math::Vec2i(std::max(r.xmin() + 16, r.xmax() - 100), r.ymin() + band));
    for (const eos::DisplayMonitorInfo& m : eos::DisplayMonitorInfo::enumerate()) {
        const math::Recti part = m.monitorRect & b;
        if (part.width() >= 8 && part.height() >= 8)
            return;
    }
    resetPlacement();
}

void WindowWin32::resetPlacement()
{
    const eos::DisplayMonitorInfo primary = eos::DisplayMonitorInfo::primary();
    const math::Recti w = primary.workRect;
    setPosition(math::Vec2i(w.xmin() + 100, w.ymin() + 100));
    const FrameInsets i = frameInsets();
    resizeClient(math::Vec2i(w.width() - 200 - i.left - i.right, w.height() - 200 - i.top - i.bottom), true);
    setWindowState(WindowMaximized, monitor());
}

void WindowWin32::setTitle(const text::FastString& title)
{
    _title = title;
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return;
    const Atom utf8 = Atom(pw::atom("UTF8_STRING"));
    const std::string t = title.toStdString();
    XChangeProperty(d, _handle, Atom(pw::atom("_NET_WM_NAME")), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    XChangeProperty(d, _handle, XA_WM_NAME, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    XFlush(d);
}

void WindowWin32::setIcon(const text::FastString& iconPath)
{
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return;
    const std::vector<unsigned long> words = loadIcon(iconPath);
    const Atom property = Atom(pw::atom("_NET_WM_ICON"));
    if (words.empty())
        XDeleteProperty(d, _handle, property);
    else
        XChangeProperty(d, _handle, property, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(words.data()), int(words.size()));
    XFlush(d);
}

void WindowWin32::applyState()
{
    pw::Display* d = pw::display();
    const bool wasVisible = _visible;
    int state = _state;
    if (state < WindowMinimized || state > WindowFullScreen) {
        ORU_ASSERT(false);
        state = WindowMinimized;
    }
    if (d && _handle) {
        // The whole frame on the screen it opens on, whatever place and size it was given.
        if (!wasVisible && state == WindowNormal)
            fitIntoWorkArea();
        // A window that appears comes up on top, as a shown window does elsewhere; without a
        // window manager a dialog created before its owner was last raised would stay behind it.
        if (wasVisible)
            XMapWindow(d, _handle);
        else
            XMapRaised(d, _handle);
        pw::raiseOwnedWindows(_handle);
        const bool wm = hasWindowManager();
        if (state == WindowMaximized) {
            if (wm) {
                setNetWmState(true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
            } else if (!_restoreRectSaved) {
                // Nobody maximizes here: the window takes its monitor's work area itself.
                _restoreRect = placementRect();
                _restoreRectSaved = true;
                const math::Recti work = eos::DisplayMonitorInfo::fromMonitor(monitor()).workRect;
                setPosition(work.mins);
                resizeClient(math::Vec2i(work.width(), work.height()), true);
            }
        } else if (state == WindowNormal) {
            if (wm)
                setNetWmState(false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
            if (_restoreRectSaved) {
                _restoreRectSaved = false;
                setPosition(_restoreRect.mins);
                resizeClient(math::Vec2i(_restoreRect.width(), _restoreRect.height()), true);
            } else if (_collapsed) {
                onSize(_clientSize.x, _clientSize.y);
            }
        } else if (state == WindowMinimized) {
            XIconifyWindow(d, _handle, DefaultScreen(d));
            // A minimized frame has no client area; restoring brings back the one it had.
            const math::Vec2i restored = _clientSize;
            onSize(0, 0);
            _clientSize = restored;
        }
        XFlush(d);
    }
    _visible = true;
    if (!wasVisible && _viewport && _viewport->rootWidget())
        _viewport->rootWidget()->show(nullptr, WamReplace, 0.0);
}

void WindowWin32::show()
{
    if (_visible)
        return;
    if (!_handle)
        ORU_LOG(debug::LogError, "No X display: the window cannot be shown");
    updateMenuBar();
    applyState();
    // Makes the viewport lay out and draw the fresh frame.
    const math::Vec2i s = size();
    setSize(math::Vec2i(s.x + 1, s.y + 1), true);
    setSize(s, true);
}

void WindowWin32::hide(bool notify)
{
    if (!_visible)
        return;
    if (pw::Display* d = pw::display(); d && _handle) {
        XUnmapWindow(d, _handle);
        XFlush(d);
    }
    _visible = false;
    if (_viewport && _viewport->rootWidget())
        _viewport->rootWidget()->hide(nullptr, WamReplace, 0.0);
    if (notify) {
        // The call runs later: a window deleted meanwhile emits nothing.
        std::weak_ptr<bool> alive = _alive;
        oru::gui::callOnMainThread([this, alive] {
            if (!alive.expired())
                OnHidden.emit();
        });
    }
}

bool WindowWin32::isNotMinimized() const
{
    return _state != WindowMinimized;
}

void WindowWin32::activate()
{
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return;
    // A dialog of this window stays above it and keeps the keyboard.
    const ::Window owned = ::Window(pw::raiseWithOwnedWindows(_handle));
    XWindowAttributes attributes{};
    ::Window target = 0;
    if (owned)
        target = owned;
    else if (XGetWindowAttributes(d, _handle, &attributes) && attributes.map_state == IsViewable)
        target = _viewport && _viewport->childWindow() ? _viewport->childWindow() : _handle;
    // Focusing the window that has the focus again makes the server report a focus change, whose
    // activation would come back here without end.
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (target && focus != target)
        XSetInputFocus(d, target, RevertToParent, CurrentTime);
    if (hasWindowManager()) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = _handle;
        ev.xclient.message_type = Atom(pw::atom("_NET_ACTIVE_WINDOW"));
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 1;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }
    XFlush(d);
}

void WindowWin32::endModal(int result)
{
    _modalResult = result;
    if (_app)
        _app->wakeUp();
    // No result means nothing to keep for a later loop.
    if (result != 0 || _modalState == 1)
        _modalState = 2;
}

void WindowWin32::setWindowState(int state, MonitorHandle monitorHandle)
{
    if (state == WindowFullScreen) {
        _placementSaved = true;
        // The client size: the frame's extents change as the decoration goes and comes back.
        _savedPlacement = placementRect();
        _savedPlacementState = _state;
        if (_attachedMenu)
            setMenu(nullptr);
    }
    if (!monitorHandle)
        monitorHandle = monitor();
    setFrameDecorated(state != WindowFullScreen);
    if (_state == WindowFullScreen && state != WindowFullScreen && _menu)
        setMenu(_menu);
    if (state == WindowFullScreen) {
        const math::Recti work = eos::DisplayMonitorInfo::fromMonitor(monitorHandle).workRect;
        _restoreRectSaved = false;
        setPosition(work.mins);
        resizeClient(math::Vec2i(work.width(), work.height()), true);
        setNetWmState(true, "_NET_WM_STATE_ABOVE", nullptr);
        if (pw::Display* d = pw::display(); d && _handle)
            XRaiseWindow(d, _handle);
    } else if (_placementSaved) {
        _placementSaved = false;
        setPosition(_savedPlacement.mins);
        resizeClient(math::Vec2i(_savedPlacement.width(), _savedPlacement.height()), true);
        setNetWmState(false, "_NET_WM_STATE_ABOVE", nullptr);
    }
    _state = state;
    updateMenuBar();
    if (_visible)
        applyState();
}

int WindowWin32::windowState() const
{
    return _state;
}

int WindowWin32::showModal()
{
    if (_modalState == 2) {
        _modalState = 0;
        return _modalResult;
    }
    ORU_ASSERT(!_shownModal);
    _shownModal = true;
    _modalState = 1;
    _modalResult = 0;

    pw::Display* d = pw::display();
    ::Window foreground = 0;
    int revert = 0;
    if (d)
        XGetInputFocus(d, &foreground, &revert);

    GenericViewportWin32::hideAllToolTips();
    std::vector<Hwnd> disabled;
    for (Hwnd w : pw::topLevelWindows())
        if (pw::isWindowEnabled(w)) {
            pw::enableWindow(w, false);
            disabled.push_back(w);
        }

    // Centred on the owner where it is on the screen, else on the work area of its screen (the
    // primary one without an owner); showing keeps the frame on that screen. A window placed where
    // it belongs (the editor where the user left it) stays there.
    if (d && !_placed) {
        const FrameInsets i = awaitFrameInsets();
        const math::Vec2i s(_clientSize.x + i.left + i.right, _clientSize.y + i.top + i.bottom);
        math::Recti ref;
        bool onOwner = false;
        eos::DisplayMonitorInfo m = eos::DisplayMonitorInfo::primary();
        if (const ::Window owner = ::Window(pw::windowOwner(_handle))) {
            WindowWin32* ownerWindow = wrapNativeWindow(owner);
            ref = ownerWindow->frameRect();
            delete ownerWindow;
            XWindowAttributes attributes{};
            onOwner = XGetWindowAttributes(d, owner, &attributes) && attributes.map_state == IsViewable;
            if (const eos::DisplayMonitorInfo ownerScreen = eos::DisplayMonitorInfo::fromRect(ref);
                ownerScreen.isValid)
                m = ownerScreen;
        }
        if (!onOwner)
            ref = m.workRect;
        setPosition(
            math::Vec2i((ref.xmin() + ref.xmax()) / 2 - s.x / 2, (ref.ymin() + ref.ymax()) / 2 - s.y / 2));
    }

    pw::enableWindow(_handle, true);
    show();
    // The keyboard goes to the dialog at once: keys typed before a click would otherwise reach the
    // disabled owner and be dropped.
    activate();

    if (_app) {
        while (_app->processMessages(_handle) && _modalResult == 0)
            if (!_app->waitForMessage())
                break;
    }

    _shownModal = false;
    for (Hwnd w : disabled)
        pw::enableWindow(w, true);
    hide(false);
    if (d && foreground && foreground != PointerRoot && pw::isRegisteredWindow(foreground)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, foreground, &attributes) && attributes.map_state == IsViewable)
            XSetInputFocus(d, foreground, RevertToParent, CurrentTime);
    }
    _modalState = 0;
    return _modalResult;
}

GenericViewport* WindowWin32::viewport() const
{
    return _viewport;
}

IMenu* WindowWin32::menu()
{
    if (!_menu)
        _menu = MenuWin32::create();
    return _menu;
}

void WindowWin32::setMenu(IMenu* menu)
{
    MenuWin32* m = dynamic_cast<MenuWin32*>(menu);
    if (m && !m->isBuilt())
        m->build();
    _attachedMenu = m;
    if (_app)
        _app->rebuildAcceleratorTable();
    updateMenuBar();
}

void WindowWin32::updateMenuBar()
{
    // A menu's refresh redraws the bars of the windows that show it.
    static const bool s_redrawHook = (pw::setMenuBarRedrawHook([](pw::Hwnd frame) {
                                          if (!hasApplication())
                                              return;
                                          for (Window* w : application()->registeredWindows())
                                              if (auto* win = dynamic_cast<WindowWin32*>(w); win && win->handle() == frame)
                                                  win->updateMenuBar();
                                      }),
                                      true);
    (void)s_redrawHook;
    MenuWin32* shown = _attachedMenu;
    if (!shown && _menu && _menu->Menu::count() > 0)
        shown = _menu;
    if (_foreign || !_handle || _state == WindowFullScreen)
        shown = nullptr;
    if (!shown) {
        if (!_menuBar)
            return;
        _menuBar.reset();
    } else if (!_menuBar || _menuBar->menu() != shown) {
        _menuBar = std::make_unique<MenuBarX11>(this, shown);
    } else {
        _menuBar->redraw();
        return;
    }
    placeViewport(_clientSize.x, _clientSize.y);
}

void WindowWin32::placeViewport(int width, int height)
{
    const int bar = _menuBar ? MenuBarX11::Height : 0;
    if (_menuBar)
        _menuBar->setWidth(width);
    if (!_viewport)
        return;
    if (pw::Display* d = pw::display(); d && _viewport->childWindow())
        XMoveWindow(d, _viewport->childWindow(), 0, bar);
    _viewport->setClientSize(width, std::max(height - bar, 0));
}

MonitorHandle WindowWin32::monitor() const
{
    eos::DisplayMonitorInfo m = eos::DisplayMonitorInfo::fromRect(frameRect());
    if (!m.isValid)
        m = eos::DisplayMonitorInfo::primary();
    return m.monitorHandle;
}

bool WindowWin32::usesGpu() const
{
    return _viewport && _viewport->hasGLContext();
}

void WindowWin32::makeContextCurrent(util::SharedPtr<void>& guard)
{
    ORU_ASSERT(_viewport);
    if (_viewport)
        _viewport->makeGLContextCurrent(guard);
}

void WindowWin32::enableLayeredUpdate()
{
    if (_viewport)
        _viewport->enableLayeredUpdate();
}

void WindowWin32::update()
{
    ORU_ASSERT(_viewport);
    if (_viewport)
        _viewport->repaintAll();
}

bool WindowWin32::menuCommand(IMenuItem* item)
{
    if (!item || item->subMenu())
        return false;
    triggerItem(item);
    return true;
}

void WindowWin32::triggerItem(IMenuItem* item)
{
    item->OnTriggered.emit(MenuEvent(item->isChecked()));
}

void WindowWin32::onSize(int width, int height)
{
    if (width && height) {
        if (_collapsed && _viewport && _viewport->rootWidget())
            _viewport->rootWidget()->show(nullptr, WamReplace, 0.0);
        _collapsed = false;
        _clientSize = math::Vec2i(width, height);
    } else {
        if (!_collapsed && _viewport && _viewport->rootWidget())
            _viewport->rootWidget()->hide(nullptr, WamReplace, 0.0);
        _collapsed = true;
        _clientSize = math::Vec2i(width, height);
    }
    placeViewport(width, height);
    if (_decorated && (_flags & kOverlappedBits) && _state != WindowFullScreen && hasWindowManager()) {
        // The window manager may have maximized or minimized the frame on the user's request.
        pw::Display* d = pw::display();
        const auto states = eos::readCheckedXProperty(
            d, _handle, Atom(pw::atom("_NET_WM_STATE")), kMaxWmStates, "_NET_WM_STATE",
            [](const eos::XPropertyValue& v) { return eos::xPropertyWords(v, XA_ATOM, 0, kMaxWmStates); });
        if (states) {
            bool maxV = false, maxH = false, hidden = false;
            for (const std::uint32_t a : *states) {
                maxV |= Atom(a) == Atom(pw::atom("_NET_WM_STATE_MAXIMIZED_VERT"));
                maxH |= Atom(a) == Atom(pw::atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
                hidden |= Atom(a) == Atom(pw::atom("_NET_WM_STATE_HIDDEN"));
            }
            _state = maxV && maxH ? WindowMaximized : hidden ? WindowMinimized : WindowNormal;
        }
    }
    if (!_resizePending && _viewport) {
        _viewport->resizing.emit();
        _viewport->resizeFinished.emit();
    }
}

bool WindowWin32::frameHasFocus() const
{
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus == _handle;
}

void WindowWin32::onActivate(bool active)
{
    if (!_viewport)
        return;
    if (!active) {
        _viewport->setActive(false);
        return;
    }
    // A window disabled under a modal dialog takes no keyboard: a late activation of it would pull
    // the focus from the dialog, whose own activation would pull it back, without end.
    if (_handle && !pw::isWindowEnabled(_handle))
        return;
    if (pw::Display* d = pw::display(); d && _viewport->childWindow()) {
        XWindowAttributes attributes{};
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        // Only the focus on the frame itself is handed on to the view. An activation read late, when
        // the manager has given the focus to another window since, must not take it back: that
        // window's own late activation would answer, without end.
        if (focus == _handle && XGetWindowAttributes(d, _viewport->childWindow(), &attributes) &&
            attributes.map_state == IsViewable)
            XSetInputFocus(d, _viewport->childWindow(), RevertToParent, CurrentTime);
    }
    _viewport->setActive(true);
    if (_shownModal)
        activate();
}

void WindowWin32::onCopyData(const std::string& text)
{
    if (text.empty())
        return;
    std::vector<text::FastString> paths;
    for (const text::FastString& p : eos::splitCommandLine(text::FastString(text))) {
        // Another process chose these: only files that exist are passed on to be opened.
        if (isRegularFile(p))
            paths.push_back(p);
        else
            ORU_LOG(debug::LogWarning, "Ignoring handed-over path '%*': no such file") % p;
    }
    if (!paths.empty() && hasApplication())
        application()->OnFilesOpenRequest.emit(paths);
}

std::intptr_t WindowWin32::windowProc(const pw::Message& msg)
{
    switch (msg.message) {
    case pw::WM_MOVE:
        OnMoved.emit();
        return 0;
    case pw::WM_SIZE: {
        // A size the program set itself was handled when it set it; this is the server's own.
        int width = msg.x, height = msg.y;
        // A move's report carries the size of its moment, which a later resize may have changed
        // (maximise, restore): the layout follows the size the window has now.
        if (pw::Display* d = pw::display(); d && _handle && width && height) {
            ::Window root = 0;
            int x = 0, y = 0;
            unsigned w = 0, h = 0, border = 0, depth = 0;
            if (XGetGeometry(d, _handle, &root, &x, &y, &w, &h, &border, &depth) && w > 1 && h > 1) {
                width = int(w);
                height = int(h);
            }
        }
        onSize(width, height);
        return 0;
    }
    case pw::WM_ACTIVATE:
        onActivate(msg.wParam != pw::WA_INACTIVE);
        return 0;
    case pw::WM_NCCALCSIZE:
        onFrameExtents();
        return 0;
    case pw::WM_SETFOCUS:
        // The frame's own focus, read late without a time: handed on only while the frame still has it.
        if (msg.wParam == 0 && msg.lParam == 0 && !frameHasFocus())
            return 0;
        pw::focusWindow(_handle, _viewport ? _viewport->childWindow() : 0,
                        static_cast<unsigned long>(msg.lParam), msg.wParam != 0);
        return 0;
    case pw::WM_CLOSE:
        if (!OnClose.empty())
            OnClose.emit();
        else if (_shownModal)
            endModal(2);
        else
            hide(false);
        return 0;
    case pw::WM_COPYDATA: {
        const auto* data = reinterpret_cast<const pw::CopyData*>(msg.lParam);
        if (!data)
            return 0;
        if (!data->lpData) {
            ::oru::assertionFailed(ORU_ASSERT_TEXT(str != 0));
            return 0;
        }
        onCopyData(std::string(static_cast<const char*>(data->lpData), data->cbData));
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace oru::gui
