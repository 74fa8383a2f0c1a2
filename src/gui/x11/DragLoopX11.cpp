#include "gui/x11/DragLoopX11.h"

#include "assert/Assert.h"
#include "gui/DragContext.h"
#include "gui/Event.h"
#include "gui/GenericViewport.h"
#include "gui/Widget.h"
#include "gui/x11/CursorWin32.h"
#include "gui/x11/DataObjectWin32.h"
#include "gui/x11/DropSourceWin32.h"
#include "gui/x11/DropTargetWin32.h"
#include "gui/x11/XdndReceiver.h"
#include "gui/x11/XdndSource.h"
#include "platform/x11/SystemClipboard.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <memory>
#include <vector>

namespace oru::gui {

namespace pw = platform::x11;

DragLoop::DragLoop(IDataObject* data, DropSourceWin32* source, std::uint32_t allowedEffects, TargetAt targetAt)
    : _data(data), _source(source), _allowed(allowedEffects), _targetAt(std::move(targetAt))
{
}

DragLoop::~DragLoop()
{
    if (_target)
        _target->release();
}

void DragLoop::leave()
{
    if (_target) {
        _target->dragLeave();
        _target->release();
        _target = nullptr;
    }
}

void DragLoop::move(int x, int y, std::uint32_t keyState)
{
    _x = x;
    _y = y;
    const int p[2] = {x, y};
    DropTargetWin32* under = _targetAt ? _targetAt(p) : nullptr;
    std::uint32_t effect = _allowed;
    if (under != _target) {
        leave();
        if (under) {
            under->addRef();
            _target = under;
            _target->dragEnter(_data, keyState, x, y, &effect);
        } else {
            effect = DROPEFFECT_NONE;
        }
    } else if (_target) {
        _target->dragOver(keyState, x, y, &effect);
    } else {
        effect = DROPEFFECT_NONE;
    }
    _effect = effect & _allowed;
    _source->giveFeedback(_effect);
}

HResult DragLoop::step(bool escapePressed, std::uint32_t keyState)
{
    const HResult r = _source->queryContinueDrag(escapePressed, keyState);
    if (r == S_OK)
        return S_OK;
    if (r == DRAGDROP_S_DROP && _target && _effect) {
        std::uint32_t effect = _effect;
        _target->drop(_data, keyState, _x, _y, &effect);
        _effect = effect & _allowed;
        _target->release();
        _target = nullptr;
        return DRAGDROP_S_DROP;
    }
    // Released where nobody takes the data, or cancelled.
    leave();
    _effect = DROPEFFECT_NONE;
    return DRAGDROP_S_CANCEL;
}

namespace {

std::uint32_t keyStateOf(unsigned state)
{
    std::uint32_t keys = 0;
    if (state & ShiftMask)
        keys |= DragKeyShift;
    if (state & ControlMask)
        keys |= DragKeyCtrl;
    if (state & Mod1Mask)
        keys |= DragKeyAlt;
    if (state & Button1Mask)
        keys |= DragKeyLeftButton;
    return keys;
}

} // namespace

HResult doDragDrop(IDataObject* data, DropSourceWin32* source, std::uint32_t allowedEffects, unsigned long window,
                   std::uint32_t* effect)
{
    pw::Display* d = pw::display();
    if (!d || !window || !data || !source)
        return E_INVALIDARG;
    DragLoop loop(data, source, allowedEffects, [](const int* p) { return dropTargetAt(p[0], p[1]); });
    // Windows of other programs get the drag over XDND.
    XdndSource outside(window, data, allowedEffects);
    std::uint32_t outsideEffect = 0;
    const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    if (XGrabPointer(d, window, False, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
        return E_FAIL;
    XGrabKeyboard(d, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XFlush(d);
    const auto moveTo = [&](int x, int y, std::uint32_t keys, unsigned long time) {
        loop.move(x, y, keys);
        if (dropTargetAt(x, y)) {
            outside.leave();
            return;
        }
        outside.move(x, y, keys, time);
        if (outside.hasTarget())
            source->giveFeedback(outside.effect());
    };
    const auto step = [&](bool escape, std::uint32_t keys, unsigned long time) -> HResult {
        if (!outside.hasTarget())
            return loop.step(escape, keys);
        const HResult r = source->queryContinueDrag(escape, keys);
        if (r == S_OK)
            return S_OK;
        if (r == DRAGDROP_S_DROP) {
            outsideEffect = outside.drop(time) & allowedEffects;
            if (outsideEffect)
                return DRAGDROP_S_DROP;
        }
        outside.leave();
        return DRAGDROP_S_CANCEL;
    };
    {
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned state = 0;
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &state);
        moveTo(rx, ry, keyStateOf(state), CurrentTime);
    }
    std::vector<XEvent> others;
    HResult result = S_OK;
    while (result == S_OK) {
        XEvent ev;
        // The target's answers and its requests for the data.
        if (XCheckTypedWindowEvent(d, window, ClientMessage, &ev) ||
            XCheckTypedWindowEvent(d, window, SelectionRequest, &ev)) {
            if (outside.handleEvent(ev)) {
                if (outside.hasTarget())
                    source->giveFeedback(outside.effect());
            } else {
                others.push_back(ev);
            }
            continue;
        }
        if (XCheckTypedEvent(d, PropertyNotify, &ev)) {
            if (!pw::dispatchSelectionEvent(&ev))
                others.push_back(ev);
            continue;
        }
        if (!XCheckWindowEvent(d, window, long(mask | KeyPressMask | KeyReleaseMask), &ev)) {
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            if (::poll(&fd, 1, 100) < 0)
                break;
            XEventsQueued(d, QueuedAfterReading);
            continue;
        }
        switch (ev.type) {
        case MotionNotify:
            moveTo(ev.xmotion.x_root, ev.xmotion.y_root, keyStateOf(ev.xmotion.state), ev.xmotion.time);
            result = step(false, keyStateOf(ev.xmotion.state), ev.xmotion.time);
            break;
        case ButtonRelease: {
            // The state is that before the release.
            unsigned state = ev.xbutton.state;
            if (ev.xbutton.button == 1)
                state &= ~unsigned(Button1Mask);
            result = step(false, keyStateOf(state), ev.xbutton.time);
            break;
        }
        case KeyPress:
            result = step(XLookupKeysym(&ev.xkey, 0) == XK_Escape, keyStateOf(ev.xkey.state) | DragKeyLeftButton,
                          ev.xkey.time);
            break;
        default:
            break;
        }
    }
    XUngrabPointer(d, CurrentTime);
    XUngrabKeyboard(d, CurrentTime);
    for (auto it = others.rbegin(); it != others.rend(); ++it)
        XPutBackEvent(d, &*it);
    XFlush(d);
    if (effect)
        *effect = outsideEffect ? outsideEffect : loop.effect();
    return result;
}

bool runDragLoop(GenericViewport* viewport, unsigned long window, const DragData& data)
{
    ORU_ASSERT(viewport);
    std::unique_ptr<CursorWin32> cursor;
    if (data.image) {
        cursor = std::make_unique<CursorWin32>();
        if (!cursor->loadImage(data.image, Cursor::HotSpot(50, 50)))
            cursor.reset();
    }
    IDataObject* object = nullptr;
    const HResult made = IDataObjectWin32::create(data.mimetype, data.data, &object);
    ORU_ASSERT(made == S_OK);
    // Without data there is nothing to drag: no loop is started.
    if (!object)
        return true;
    auto* source = new DropSourceWin32(viewport, cursor.get(), data.image);
    std::uint32_t effect = 0;
    const HResult result = doDragDrop(object, source, toDropEffect(data.allowedOperations), window, &effect);
    if (result != DRAGDROP_S_DROP && viewport)
        viewport->handleDragCancel();
    source->release();
    object->release();
    cursor.reset();
    if (viewport) {
        Widget* hover = viewport->hoverWidget();
        Cursor* c = hover && hover->cursor() ? hover->cursor() : viewport->cursor(0);
        viewport->applyCursor(c);
    }
    return true;
}

} // namespace oru::gui
