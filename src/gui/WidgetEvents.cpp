// Event delivery: an event goes to the chosen widget and climbs to its parents until one handles
// it, mapped into each parent's coordinates where it carries a position.

#include "gui/Widget.h"

#include "gui/GenericViewport.h"

namespace oru::gui {

template <class E, class Handler> bool Widget::climb(E& e, Handler handler, bool withMapping)
{
    Widget* w = this;
    if ((w->*handler)(e))
        return true;
    while (w->_parent) {
        if constexpr (requires { e.mapped(w->_current.transform); }) {
            if (withMapping)
                e.mapped(w->_current.transform);
        }
        w = w->_parent;
        if ((w->*handler)(e))
            return true;
    }
    return false;
}

bool Widget::sendKeyDown(KeyEvent& e) { return climb(e, &Widget::keyDown, false); }
bool Widget::sendKeyUp(KeyEvent& e) { return climb(e, &Widget::keyUp, false); }
void Widget::sendCharInput(std::uint32_t code) { climb(code, &Widget::charInput, false); }
void Widget::sendMouseMove(MouseEvent& e) { climb(e, &Widget::mouseMove, true); }
void Widget::sendMouseDown(MouseButtonEvent& e) { climb(e, &Widget::mouseDown, true); }
void Widget::sendMouseUp(MouseButtonEvent& e) { climb(e, &Widget::mouseUp, true); }
bool Widget::sendMouseWheel(MouseWheelEvent& e) { return climb(e, &Widget::mouseWheel, true); }
bool Widget::sendDragStart(MouseEvent& e) { return climb(e, &Widget::dragStart, true); }
void Widget::sendDragMove(MouseEvent& e) { climb(e, &Widget::dragMove, true); }
bool Widget::sendDragEnd(MouseEvent& e) { return climb(e, &Widget::dragEnd, true); }
bool Widget::sendGesture(GestureEvent& e) { return climb(e, &Widget::gesture, false); }

namespace {

// The widget that takes an external drag: the first, climbing, that does not pass drags on; the
// event is rebuilt in each parent's coordinates on the way.
template <class Op> std::uint32_t deliverDrop(Widget* w, DragEvent& e, Op op)
{
    DragEvent ev = e;
    for (;;) {
        if (!w->passesDragsToParent())
            return op(w, ev);
        Widget* p = w->parent();
        if (!p)
            return 0;
        ev = DragEvent(ev.context, w->currentState().transform.map(ev.position), ev.source);
        w = p;
    }
}

} // namespace

std::uint32_t Widget::sendDropEnter(DragEvent& e)
{
    return deliverDrop(this, e, [](Widget* w, DragEvent& d) { return w->dropEnter(d); });
}

std::uint32_t Widget::sendDropOver(DragEvent& e)
{
    return deliverDrop(this, e, [](Widget* w, DragEvent& d) { return w->dropOver(d); });
}

std::uint32_t Widget::sendDrop(DragEvent& e)
{
    return deliverDrop(this, e, [](Widget* w, DragEvent& d) { return w->drop(d); });
}

void Widget::sendDropLeave()
{
    Widget* w = this;
    while (w && w->_passDragsToParent)
        w = w->_parent;
    if (w)
        w->dropLeave();
}

bool Widget::hasFocus() const
{
    return _viewport && _viewport->hasFocus() && _viewport->focusWidget() == this;
}

bool Widget::hasFocusWithin() const
{
    if (!_viewport || !_viewport->hasFocus())
        return false;
    const Widget* f = _viewport->focusWidget();
    return f && (f == this || isAncestorOf(f));
}

} // namespace oru::gui
