/*
 * Runs a drag from pointer grab to drop or cancel inside one modal event loop. DragLoop tracks the
 * target within the program's own windows, XdndSource the one in other programs' windows, and the
 * drop source decides after motion, button and key events whether the drag continues. Two local
 * functions, moveTo and step, keep the two sides apart so that one release reaches one of them.
 * Events of other kinds that the loop takes off the queue are kept and put back when it ends.
 */
#include "gui/x11/DragLoopX11.h"

#include "assert/Assert.h"
#include "gui/DragContext.h"
#include "gui/Event.h"
#include "gui/GenericViewport.h"
#include "gui/Widget.h"
#include "gui/x11/CursorWin32.h"
#include "gui/x11/DropSourceWin32.h"
#include "gui/x11/DropTargetWin32.h"
#include "gui/x11/IDataObjectWin32.h"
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

DragLoop::DragLoop(std::shared_ptr<DataObject> data, DropSourceWin32* source, std::uint32_t allowedEffects,
                   TargetAt targetAt)
    : _data(std::move(data)), _source(source), _allowed(allowedEffects), _targetAt(std::move(targetAt))
{
}

DragLoop::~DragLoop() = default;

void DragLoop::leave()
{
    if (_target) {
        _target->dragLeave();
        _target.reset();
    }
}

void DragLoop::move(int x, int y, std::uint32_t keyState)
{
    _x = x;
    _y = y;
    const int p[2] = {x, y};
    std::shared_ptr<DropTargetWin32> under = _targetAt ? _targetAt(p) : nullptr;
    std::uint32_t effect = DROPEFFECT_NONE;
    // The old target gets its dragLeave before the new one gets dragEnter, and a target just
    // entered gets no dragOver for the same move. With no target on either side the effect stays
    // none.
    if (under != _target) {
        leave();
        if (under) {
            _target = std::move(under);
            effect = _target->dragEnter(_data, keyState, x, y, _allowed);
        }
    } else if (_target) {
        effect = _target->dragOver(keyState, x, y, _allowed);
    }
    _effect = effect & _allowed;
    _source->giveFeedback(_effect);
}

DragStep DragLoop::step(bool escapePressed, std::uint32_t keyState)
{
    const DragStep r = _source->queryContinueDrag(escapePressed, keyState);
    if (r == DragStep::Continue)
        return r;
    // Only a target whose last move gave a nonzero effect receives the drop. It is then let go
    // without dragLeave, because the drop already ended its visit. Should drop() return 0, the
    // step still reports Drop, with effect 0.
    if (r == DragStep::Drop && _target && _effect) {
        _effect = _target->drop(_data, keyState, _x, _y, _effect) & _allowed;
        _target.reset();
        return DragStep::Drop;
    }
    // Released where nobody takes the data, or cancelled.
    leave();
    _effect = DROPEFFECT_NONE;
    return DragStep::Cancel;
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

DragResult doDragDrop(const std::shared_ptr<DataObject>& data, DropSourceWin32* source,
                      std::uint32_t allowedEffects, unsigned long window)
{
    pw::Display* d = pw::display();
    if (!d || !window || !data || !source)
        return {};
    DragLoop loop(data, source, allowedEffects, [](const int* p) { return dropTargetAt(p[0], p[1]); });
    // Windows of other programs get the drag over XDND.
    XdndSource outside(window, data, allowedEffects);
    std::uint32_t outsideEffect = 0;
    const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    if (XGrabPointer(d, window, False, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
        return {};
    XGrabKeyboard(d, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XFlush(d);
    // The own side moves first, so a target just left hears of it before another program is
    // entered. Its feedback shows no effect there, which the second giveFeedback replaces with the
    // outside one.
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
    // While another program's window is the target, the source is asked directly and
    // DragLoop::step is bypassed. Unlike there, an outside drop that yields no allowed effect
    // counts as a cancel.
    const auto step = [&](bool escape, std::uint32_t keys, unsigned long time) -> DragStep {
        if (!outside.hasTarget())
            return loop.step(escape, keys);
        const DragStep r = source->queryContinueDrag(escape, keys);
        if (r == DragStep::Continue)
            return r;
        if (r == DragStep::Drop) {
            outsideEffect = outside.drop(time) & allowedEffects;
            if (outsideEffect)
                return DragStep::Drop;
        }
        outside.leave();
        return DragStep::Cancel;
    };
    {
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned state = 0;
        // Enters the window already under the pointer, without waiting for a first motion event.
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &state);
        moveTo(rx, ry, keyStateOf(state), CurrentTime);
    }
    std::vector<XEvent> others;
    DragStep result = DragStep::Continue;
    while (result == DragStep::Continue) {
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
            // The queue holds nothing for the loop, so it waits up to 100 ms for the connection to
            // become readable, then reads what arrived without blocking. A failed poll leaves the
            // result at Continue, which is reported as cancelled.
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
            // For Shift with the left button, 0x101 becomes 0x001, so keyStateOf reports Shift
            // alone and the source sees the button as up.
            if (ev.xbutton.button == 1)
                state &= ~unsigned(Button1Mask);
            result = step(false, keyStateOf(state), ev.xbutton.time);
            break;
        }
        case KeyPress:
            // Keys count as pressed with the left button held, whatever the event's state says, so
            // a key press by itself does not look like a release.
            result = step(XLookupKeysym(&ev.xkey, 0) == XK_Escape, keyStateOf(ev.xkey.state) | DragKeyLeftButton,
                          ev.xkey.time);
            break;
        default:
            break;
        }
    }
    XUngrabPointer(d, CurrentTime);
    XUngrabKeyboard(d, CurrentTime);
    // XPutBackEvent pushes onto the head of the queue, so going backwards restores the order in
    // which the events came.
    for (auto it = others.rbegin(); it != others.rend(); ++it)
        XPutBackEvent(d, &*it);
    XFlush(d);
    if (result != DragStep::Drop)
        return {DragResult::End::Cancelled, 0};
    return {DragResult::End::Dropped, outsideEffect ? outsideEffect : loop.effect()};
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
    const std::shared_ptr<DataObject> object = IDataObjectWin32::create(data.mimetype, data.data);
    ORU_ASSERT(object);
    // Without data there is nothing to drag: no loop is started.
    if (!object)
        return true;
    {
        // The source is given a bare pointer to the cursor, so this block ends its life before the
        // cursor is reset.
        DropSourceWin32 source(viewport, cursor.get(), data.image);
        const DragResult result = doDragDrop(object, &source, toDropEffect(data.allowedOperations), window);
        // A drag that could not start, such as one with a refused pointer grab, counts here as
        // cancelled too.
        if (result.end != DragResult::End::Dropped && viewport)
            viewport->handleDragCancel();
    }
    cursor.reset();
    if (viewport) {
        Widget* hover = viewport->hoverWidget();
        Cursor* c = hover && hover->cursor() ? hover->cursor() : viewport->cursor(0);
        viewport->applyCursor(c);
    }
    return true;
}

} // namespace oru::gui
