// The window's life on the screen: showing and hiding, its states (normal, maximized, minimized,
// full screen), the modal run, activation and focus, and what the server's size reports change.

#include "gui/x11/WindowWin32.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/DisplayMonitorInfo.h"
#include "eos/XPropertyReader.h"
#include "gui/Widget.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/MenuWin32.h"
#include "platform/x11/WindowStacking.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <vector>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

constexpr int kOverlappedBits =
    WindowResizable | WindowMaximizeBox | WindowMinimizeBox | WindowSystemMenu | WindowCaption;
// The most window states read; the window manager sets a handful.
constexpr long kMaxWmStates = 32;

} // namespace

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

} // namespace oru::gui
