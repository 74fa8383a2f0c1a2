// The window and the window manager's frame around it: the frame's decoration and widths as the
// manager says them, and the window's place and size (client sizes throughout), kept wholly on the
// work area of its screen.

#include "gui/x11/WindowWin32.h"

#include "debug/Log.h"
#include "eos/DisplayMonitorInfo.h"
#include "eos/XPropertyReader.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

// An unset maximum stands for this size.
constexpr int kNoMaximum = 0x10000;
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

} // namespace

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

MonitorHandle WindowWin32::monitor() const
{
    eos::DisplayMonitorInfo m = eos::DisplayMonitorInfo::fromRect(frameRect());
    if (!m.isValid)
        m = eos::DisplayMonitorInfo::primary();
    return m.monitorHandle;
}

} // namespace oru::gui
