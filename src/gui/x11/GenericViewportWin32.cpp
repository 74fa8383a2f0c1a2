/*
 * Creates, runs and tears down the child window a viewport draws in. The constructor enters it in
 * a map from handle to viewport, which the lookups and the X event hook search, and the destructor
 * takes it out before destroying the window. Messages reach handleMessage, which makes the GL
 * context current and hands on sizes, paints, text, lost captures and the tool tip timer. Painting
 * and animations also run from the application's idle signal. Without a display or a parent there
 * is no child window, but the object still exists.
 */
#include "gui/x11/GenericViewportWin32.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/RendererContext.h"
#include "gui/Application.h"
#include "gui/CanvasGDI.h"
#include "gui/Event.h"
#include "gui/ScreenCanvas.h"
#include "gui/x11/CursorWin32.h"
#include "gui/x11/DragLoopX11.h"
#include "gui/x11/DropTargetWin32.h"
#include "gui/x11/InputMethod.h"
#include "gui/x11/MenuItemWin32.h"
#include "gui/x11/MenuWin32.h"
#include "gui/x11/ViewportMessages.h"
#include "gui/x11/ProcessGesture.h"
#include "gui/x11/WindowWin32.h"
#include "gui/x11/XInputGestures.h"
#include "gui/x11/XInputTranslator.h"
#include "gui/x11/XdndReceiver.h"
#include "platform/gl/Egl.h"
#include "platform/x11/ScreenImage.h"
#include "platform/x11/X11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>

namespace oru::gui {

using namespace vpm;
namespace pw = platform::x11;

namespace {

GenericViewportWin32::Factory& factory()
{
    // Built on first use, so setFactory works even during the static initialisation of another
    // source file.
    static GenericViewportWin32::Factory s_factory;
    return s_factory;
}

// Holds plain pointers and owns nothing: an entry lives from the constructor's window creation to
// the destructor.
std::map<pw::Hwnd, GenericViewportWin32*>& viewports()
{
    static std::map<pw::Hwnd, GenericViewportWin32*> s_viewports;
    return s_viewports;
}

// Sees X events before the queue takes them: the input method takes its keys, and a grab
// by another client ends the implicit capture of a viewport window.
bool viewportEventHook(void* xevent)
{
    if (XimInputMethod::filterEvent(xevent))
        return true;
    const XEvent* ev = static_cast<const XEvent*>(xevent);
    if (ev->type == LeaveNotify && ev->xcrossing.mode == NotifyGrab &&
        GenericViewportWin32::fromWindow(ev->xcrossing.window)) {
        pw::Message m;
        m.hwnd = ev->xcrossing.window;
        m.message = WM_CAPTURECHANGED;
        // Root coordinates, since the WM_CAPTURECHANGED handler converts them with screenToClient.
        m.x = ev->xcrossing.x_root;
        m.y = ev->xcrossing.y_root;
        pw::postMessage(m);
    }
    // The leave event itself still goes on to the queue; the message is sent in addition to it.
    return false;
}

} // namespace

void GenericViewportWin32::setFactory(Factory f)
{
    // An empty function brings back the default, as create tests the factory before calling it.
    factory() = std::move(f);
}

GenericViewportWin32* GenericViewportWin32::create(WindowWin32* window, Hwnd parent, bool useOpenGL,
                                                   bool useDoubleBuffer, bool useTextureTarget)
{
    if (factory())
        return factory()(window, parent, useOpenGL, useDoubleBuffer, useTextureTarget);
    return new GenericViewportWin32(window, parent, useOpenGL, useDoubleBuffer, useTextureTarget);
}

GenericViewportWin32* GenericViewportWin32::fromWindow(Hwnd window)
{
    auto it = viewports().find(window);
    return it == viewports().end() ? nullptr : it->second;
}

// Searches the whole map in handle order and returns the first match; a zero frame matches
// nothing.
GenericViewportWin32* GenericViewportWin32::ofFrame(Hwnd frame)
{
    for (const auto& [window, viewport] : viewports())
        if (frame && viewport->_parent == frame)
            return viewport;
    return nullptr;
}

void GenericViewportWin32::hideAllToolTips()
{
    for (const auto& [window, viewport] : viewports()) {
        viewport->hideToolTip();
        // hideToolTip leaves this text alone, so it is cleared separately.
        viewport->_toolTipText = text::FastString();
    }
}

// The child window comes first because the drop target, input method, tool tip and gestures are
// set up only when it exists. setUpSurface runs in either case.
GenericViewportWin32::GenericViewportWin32(WindowWin32* window, Hwnd parent, bool useOpenGL, bool useDoubleBuffer,
                                           bool useTextureTarget)
    : GenericViewport(window), _windowWin32(window), _parent(parent), _doubleBuffer(useDoubleBuffer),
      _input(std::make_unique<XInputTranslator>())
{
    // One hook serves all viewports, as it finds the one concerned through the map.
    static bool s_hookInstalled = false;
    if (!s_hookInstalled) {
        pw::setXEventHook(viewportEventHook);
        s_hookInstalled = true;
    }
    pw::Display* d = pw::display();
    if (d && parent) {
        static bool s_autoRepeatSet = false;
        if (!s_autoRepeatSet) {
            // A held key then sends presses only, which is how Windows reports auto-repeat.
            Bool supported = False;
            XkbSetDetectableAutoRepeat(d, True, &supported);
            s_autoRepeatSet = true;
        }
        XSetWindowAttributes a{};
        a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                       ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                       FocusChangeMask;
        // Nothing erased: the paint covers the window.
        a.background_pixmap = None;
        // On a resize the server keeps the old pixels at the top left; the default gravity would
        // discard them until the next paint.
        a.bit_gravity = NorthWestGravity;
        _widget = XCreateWindow(d, parent, 0, 0, unsigned(_clientSize.x), unsigned(_clientSize.y), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWEventMask | CWBackPixmap | CWBitGravity, &a);
        ORU_ASSERT(_widget);
        if (_widget) {
            pw::registerWindow(_widget, this, parent);
            pw::noteWindowSize(_widget, _clientSize.x, _clientSize.y);
            // Entered before the window is mapped, so fromWindow knows it by the time its first
            // events are read.
            viewports()[_widget] = this;
            XMapWindow(d, _widget);
            XFlush(d);
            CursorWin32::registerViewportWindow(_widget);
        }
    } else if (d) {
        // Without a display (a run without a window, such as a playback) the viewport draws nowhere.
        ORU_ASSERT(parent);
    }

    setUpSurface(useOpenGL, useTextureTarget);

    if (_widget) {
        // Converts the point in place from root to client coordinates. The callback holds this, so
        // the destructor has to revoke the target.
        _dropTarget = std::make_shared<DropTargetWin32>(this, [this](int* point) {
            const math::Vec2i client = screenToClient(math::Vec2i(point[0], point[1]));
            point[0] = client.x;
            point[1] = client.y;
        });
        registerDragDrop(_widget, _dropTarget);
        // These messages go straight into handleMessage, so they run under the same GL context
        // guard as those from windowProc.
        _inputMethod = XimInputMethod::create(_widget, [this](std::uint32_t message, std::intptr_t lParam) {
            pw::Message m;
            m.hwnd = _widget;
            m.message = message;
            m.lParam = lParam;
            handleMessage(m);
        });
        ORU_LOG(debug::LogDebug, "Creating the tool tip window");
        createToolTipWindow();
        if (gesturesEnabled())
            createGestureFeed();
    }

    if (hasApplication())
        _connections.push_back(application()->OnIdle.connect([this] { onIdle(); }));
}

// The order matters: callbacks that hold this go first, then GL objects while their context still
// exists, then the surface, and the windows last.
GenericViewportWin32::~GenericViewportWin32()
{
    stopTimers();
    for (util::Connection& c : _connections)
        c.disconnect();
    _connections.clear();
    if (_dropTarget) {
        revokeDragDrop(_widget);
        _dropTarget.reset();
    }
    _inputMethod.reset();
    _gestures.reset();
    _gestureTranslator.reset();
    {
        // The canvas is released with its context current. The inner scope ends the guard before
        // _gpuContext is reset, because the guard restores through that object.
        util::SharedPtr<void> guard;
        if (_gpuContext)
            _gpuContext->makeCurrentScoped(guard);
        _screenCanvas.reset();
    }
    _gdiCanvas.reset();
    _gpuContext.reset();
    if (_eglSurface) {
        // The surface may still be current on this thread.
        if (platform::gl::currentDC() == _eglSurface)
            platform::gl::makeCurrent(nullptr, nullptr);
        platform::gl::destroySurface(_eglSurface);
        _eglSurface = nullptr;
    }
    _backBuffer.clear();
    _screenImage.reset();
    pw::Display* d = pw::display();
    if (_widget) {
        pw::killTimer(_widget, ToolTipTimer);
        CursorWin32::unregisterViewportWindow(_widget);
        // Once erased, events still queued for this window no longer lead to the dying viewport
        // through fromWindow.
        viewports().erase(_widget);
        pw::unregisterWindow(_widget);
        if (d)
            XDestroyWindow(d, _widget);
    }
    // A child of the root window, so destroying _widget does not take it along.
    if (_tooltipWindow && d)
        XDestroyWindow(d, _tooltipWindow);
    if (d)
        XFlush(d);
}

// --- window procedure ---------------------------------------------------------------------------

std::intptr_t GenericViewportWin32::windowProc(const pw::Message& msg)
{
    return handleMessage(msg);
}

std::intptr_t GenericViewportWin32::defaultProc(const pw::Message&)
{
    // Zero is the answer for whatever handleMessage does not handle; there is no system procedure
    // to pass it to.
    return 0;
}

std::intptr_t GenericViewportWin32::handleMessage(const pw::Message& msg)
{
    // The guard restores through the context object, which a size change may replace.
    const util::SharedPtr<gpu::RendererContext> context = _gpuContext;
    // Declared after context and so destroyed before it, which keeps the context object alive
    // while the guard restores.
    util::SharedPtr<void> guard;
    if (_haveGL && _gpuContext)
        _gpuContext->makeCurrentScoped(guard);
    const std::uint32_t mods = _input->modifiers();

    switch (msg.message) {
    case WM_SIZE:
        // A minimised window skips onSize, so no surface is resized to nothing.
        if (msg.wParam == SIZE_MINIMIZED)
            return defaultProc(msg);
        onSize(msg);
        return 0;
    case WM_PAINT: {
        // Uncovered parts of the window (a closed menu, a tool tip gone) are in the kept frame: only
        // what changed meanwhile is drawn.
        paintNow();
        if (presentKeptFrame())
            return 0;
        // With no kept frame to put back, the whole client area is marked dirty and drawn anew.
        const math::Vec2i s = size();
        update(GuiRect(GuiVec2(0, 0), GuiVec2(s.x, s.y)));
        paintNow();
        return 0;
    }
    case WM_CHAR: {
        handleText(std::u32string(1, char32_t(msg.wParam)));
        return 0;
    }
    case WM_UNICHAR: {
        // The probe by which a sender asks whether WM_UNICHAR is supported; 1 says yes, and no
        // text is entered.
        if (msg.wParam == UNICODE_NOCHAR)
            return 1;
        handleText(std::u32string(1, char32_t(msg.wParam)));
        return 0;
    }
    case WM_IME_STARTCOMPOSITION:
        return 1;
    case WM_IME_COMPOSITION:
        return onImeComposition(msg.lParam) ? 1 : defaultProc(msg);
    case WM_IME_ENDCOMPOSITION:
        return onImeEndComposition() ? 1 : defaultProc(msg);
    case WM_IME_REQUEST:
        return onImeRequest(msg.wParam, msg.lParam) ? 1 : defaultProc(msg);
    case WM_COMMAND:
        // Commands go to the frame, never to its viewport window.
        ORU_ASSERT(false);
        return defaultProc(msg);
    case WM_INITMENUPOPUP:
        // Lets the program refresh a menu as it opens. A handle that belongs to no menu of its own
        // is tried as a submenu, which is updated through its item.
        if (msg.wParam) {
            const auto handle = pw::Hmenu(msg.wParam);
            if (MenuWin32* menu = MenuWin32::menuForHandle(handle))
                menu->OnUpdate.emit(EmptyEvent());
            else if (MenuItemWin32* item = MenuWin32::itemForSubmenu(handle))
                item->emitUpdate();
        }
        return defaultProc(msg);
    case WM_CAPTURECHANGED:
        // If the capture is lost with a button down, its real release may never arrive, so one is
        // made up here to end the press. Nothing happens with no button pressed or while
        // _releasingCapture is set.
        if (pressedButton() != 0 && !_releasingCapture) {
            const math::Vec2i client = screenToClient(math::Vec2i(msg.x, msg.y));
            MouseButtonEvent e(GuiVec2(client.x, client.y), pressedButton(), 1, std::int32_t(mods));
            handleButtonUp(e);
        }
        return 0;
    case EXECUTEMESSAGE:
        if (advanceAnimations() && hasApplication())
            application()->wakeUp();
        return 0;
    case WM_TIMER:
        if (msg.wParam == ToolTipTimer) {
            // Stopped before drawing, so one request draws one tip and the timer does not fire
            // again.
            pw::killTimer(_widget, ToolTipTimer);
            drawToolTip();
        }
        return 0;
    default:
        return defaultProc(msg);
    }
}

// Needs a display and the child window, and asserts without them. With the window's corner at
// (300, 200) on the root, (310, 225) becomes (10, 25).
math::Vec2i GenericViewportWin32::screenToClient(math::Vec2i screen) const
{
    pw::Display* d = pw::display();
    int x = screen.x, y = screen.y;
    ::Window child = 0;
    if (!d || !_widget || !XTranslateCoordinates(d, DefaultRootWindow(d), _widget, screen.x, screen.y, &x, &y, &child))
        ORU_ASSERT(false);
    return math::Vec2i(x, y);
}

// The reverse of screenToClient, but it tolerates a missing window and then returns the point
// unchanged.
math::Vec2i GenericViewportWin32::clientToScreen(math::Vec2i client) const
{
    pw::Display* d = pw::display();
    int x = client.x, y = client.y;
    ::Window child = 0;
    if (d && _widget)
        XTranslateCoordinates(d, _widget, DefaultRootWindow(d), client.x, client.y, &x, &y, &child);
    return math::Vec2i(x, y);
}

// The size is the stored client size, not asked from the server; without a window the rectangle
// starts at (0, 0).
math::Recti GenericViewportWin32::windowScreenRect() const
{
    const math::Vec2i origin = clientToScreen(math::Vec2i(0, 0));
    return math::Recti(origin, origin + _clientSize);
}

// --- the rest -----------------------------------------------------------------------------------

Cursor* GenericViewportWin32::createCursor()
{
    // A viewport without a window of its own has no pointer to show.
    if (!_widget)
        return nullptr;
    return new CursorWin32();
}

Menu* GenericViewportWin32::createPopupMenu()
{
    return new PopupMenuWin32();
}

int GenericViewportWin32::runDragLoop(const DragData& data)
{
    // The qualified name is needed: inside the class, this method hides the free function.
    return oru::gui::runDragLoop(this, _widget, data) ? 1 : 0;
}

void GenericViewportWin32::applyCursor(Cursor* c)
{
    if (c)
        c->apply(this);
}

void GenericViewportWin32::wakeUp()
{
    if (hasApplication())
        application()->wakeUp();
}

void GenericViewportWin32::onIdle()
{
    paintNow();
    // A true result asks for another round, and waking the application brings it; otherwise the
    // loop may rest until the next event.
    if (advanceAnimations() && hasApplication())
        application()->wakeUp();
}

} // namespace oru::gui
