#include "gui/testkit/FakeViewport.h"

#include "assert/Assert.h"
#include "gui/Application.h"
#include "gui/Canvas.h"
#include "gui/testkit/ProbeWidget.h"

#include <algorithm>
#include <cmath>

namespace oru::gui::testkit {

FakeViewport::FakeViewport(GuiVec2 size) : _root(new Widget(this))
{
    _root->resize(size);
}

FakeViewport::~FakeViewport()
{
    Widget* root = _root;
    _root = nullptr;
    delete root;
}

void FakeViewport::setRoot(Widget* root)
{
    Widget* old = _root;
    _root = root;
    _focusWidget = _pressedWidget = _mouseOverWidget = nullptr;
    delete old;
    _root->refreshStyle();
}

void FakeViewport::setStyle(Style* s)
{
    _style = s;
    if (_root)
        _root->refreshStyle();
}

void FakeViewport::setFocus(Widget* w)
{
    if (w)
        w->setFocus();
    else
        setFocusWidget(nullptr);
}

bool FakeViewport::setFocusWidget(Widget* w)
{
    if (!w || !w->isFocusable() || !(w->currentState().visible || w->targetState().visible) ||
        !w->isEnabled())
        w = nextFocusWidget(w, 1);
    if (!w)
        return false;
    if (w == _focusWidget)
        return true;
    Widget* old = _focusWidget;
    _focusWidget = w;
    if (old) {
        old->focusOut();
        for (Widget* a = old; a && !(a == w || a->isAncestorOf(w)); a = a->parent())
            a->focusLeftSubtree();
    }
    w->focusIn();
    for (Widget* a = w; a; a = a->parent())
        a->focusEnteredSubtree();
    return true;
}

Widget* FakeViewport::nextFocusWidget(Widget* current, int direction)
{
    if (!_root)
        return nullptr;
    std::vector<Widget*> all;
    _root->collectDescendants(all);
    std::vector<std::pair<double, Widget*>> candidates;
    for (Widget* w : all) {
        if (w == current || !w->isFocusable() || !w->visible() || !w->isEnabled())
            continue;
        if (w->size() == GuiVec2(0, 0) || w->visibleRect().empty())
            continue;
        const GuiVec2 p = w->globalPosition();
        candidates.emplace_back(p.y * 0.99 + p.x * 0.01, w);
    }
    if (candidates.empty())
        return nullptr;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    double here = direction > 0 ? -1e300 : 1e300;
    if (current && current->viewport() == this) {
        const GuiVec2 p = current->globalPosition();
        here = p.y * 0.99 + p.x * 0.01;
    }
    if (direction > 0) {
        for (auto& c : candidates)
            if (c.first > here)
                return c.second;
        return candidates.front().second;
    }
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
        if (it->first < here)
            return it->second;
    return candidates.back().second;
}

void FakeViewport::animationStarted()
{
    ++animationsStarted;
    if (!_clockRunning) {
        _clockRunning = true;
        if (hasApplication())
            application()->pauseGLProcessing();
    }
    _animationBegan = true;
}

Cursor* FakeViewport::cursorForId(std::uint32_t id)
{
    std::unique_ptr<Cursor>& c = _cursors[id];
    if (!c)
        c = std::make_unique<Cursor>(id);
    return c.get();
}

void FakeViewport::cursorChanged(Widget* w)
{
    cursorChanges.push_back(w);
    if (w == _mouseOverWidget)
        _shownCursor = w->cursor();
}

void FakeViewport::widgetRemoved(Widget* w)
{
    ORU_ASSERT(w->viewport() == this);
    removed.push_back(w);
    if (log)
        log->push_back("viewport.widgetRemoved " + ProbeWidget::nameOf(w));
    if (w == _pressedWidget) {
        _pressedWidget = nullptr;
        _dragging = false;
    }
    if (w == _mouseOverWidget || w->isAncestorOf(_mouseOverWidget)) {
        _mouseOverWidget = nullptr;
        updateHover();
    }
    ORU_ASSERT(w != _mouseOverWidget);
    if (w == _focusWidget) {
        _focusWidget = nullptr;
        setFocusWidget(nullptr);
    }
}

void FakeViewport::updateHover()
{
    if (_dragging || !_root)
        return;
    ORU_ASSERT(_hoverDepth < 100);
    if (_hoverDepth >= 100)
        return;
    ++_hoverDepth;
    Widget* now = _pressedWidget ? _pressedWidget : _root->widgetAt(_lastMouse, true);
    Widget* old = _mouseOverWidget;
    if (now != old) {
        _mouseOverWidget = now;
        if (old) {
            if (old->isEnabled())
                old->sendMouseLeave();
            for (Widget* a = old; a && !(a == now || a->isAncestorOf(now)); a = a->parent())
                a->hoverLeft();
        }
        if (now) {
            if (now->isEnabled()) {
                MouseEvent e(GuiVec2(std::trunc(_lastMouse.x), std::trunc(_lastMouse.y)));
                e.hitWidget = now;
                e.receiver = now;
                e.mapped(now->inverseGlobalTransform());
                now->sendMouseEnter(e);
            }
            for (Widget* a = now; a && !(a == old || a->isAncestorOf(old)); a = a->parent())
                a->hoverEntered();
            _shownCursor = now->cursor();
        }
    }
    --_hoverDepth;
}

template <class E> void FakeViewport::deliverMouse(Widget* w, E& e, GuiVec2 p)
{
    e.hitWidget = _root ? _root->widgetAt(p, true) : nullptr;
    e.receiver = w;
    e.mapped(w->inverseGlobalTransform());
}

void FakeViewport::mouseMove(GuiVec2 p, std::int32_t modifiers)
{
    _lastMouse = p;
    if (_pressedWidget) {
        Widget* w = _pressedWidget;
        const double dist = std::max(std::fabs(p.x - _pressPosition.x), std::fabs(p.y - _pressPosition.y));
        if (!_dragging && dist >= _dragThreshold) {
            _dragging = true;
            if (w->isEnabled()) {
                MouseEvent start(_pressPosition, modifiers);
                deliverMouse(w, start, p);
                w->sendDragStart(start);
            }
            for (int i = 0; i < 2 && _pressedWidget && _pressedWidget->isEnabled(); ++i) {
                MouseEvent m(p, modifiers);
                m.secondPosition = _pressPosition;
                deliverMouse(_pressedWidget, m, p);
                _pressedWidget->sendDragMove(m);
            }
            return;
        }
        if (_dragging) {
            if (w->isEnabled()) {
                MouseEvent m(p, modifiers);
                m.secondPosition = _pressPosition;
                deliverMouse(w, m, p);
                w->sendDragMove(m);
            }
            return;
        }
        if (w->isEnabled()) {
            MouseEvent m(p, modifiers);
            deliverMouse(w, m, p);
            w->sendMouseMove(m);
        }
        return;
    }
    updateHover();
    if (Widget* w = _mouseOverWidget; w && w->isEnabled()) {
        MouseEvent m(p, modifiers);
        deliverMouse(w, m, p);
        w->sendMouseMove(m);
    }
}

void FakeViewport::mouseDown(GuiVec2 p, std::int32_t button, std::int32_t clicks, std::int32_t modifiers)
{
    _lastMouse = p;
    if (!_pressedWidget) {
        updateHover();
        _pressedWidget = _mouseOverWidget;
        _pressedButton = button;
        _pressPosition = p;
        _dragging = false;
    }
    Widget* w = _pressedWidget;
    if (w && w->isEnabled()) {
        MouseButtonEvent e(p, button, clicks, modifiers);
        deliverMouse(w, e, p);
        w->sendMouseDown(e);
    }
}

void FakeViewport::mouseUp(GuiVec2 p, std::int32_t button, std::int32_t modifiers)
{
    _lastMouse = p;
    Widget* w = _pressedWidget;
    if (w && button == _pressedButton) {
        if (_dragging && w->isEnabled()) {
            MouseEvent end(p, modifiers);
            deliverMouse(w, end, p);
            w->sendDragEnd(end);
        }
        _dragging = false;
        _pressedWidget = nullptr;
    } else {
        w = _mouseOverWidget;
    }
    if (w && w->isEnabled() && w->viewport() == this) {
        MouseButtonEvent e(p, button, 1, modifiers);
        deliverMouse(w, e, p);
        w->sendMouseUp(e);
    }
    updateHover();
}

bool FakeViewport::mouseWheel(GuiVec2 p, GuiVec2 delta, std::int32_t modifiers)
{
    _lastMouse = p;
    updateHover();
    Widget* w = _pressedWidget ? _pressedWidget : _mouseOverWidget;
    if (!w || !w->isEnabled())
        return false;
    MouseWheelEvent e(p, delta, modifiers);
    deliverMouse(w, e, p);
    return w->sendMouseWheel(e);
}

bool FakeViewport::keyDown(std::int32_t key, std::uint32_t modifiers, bool repeat)
{
    KeyEvent e(key, modifiers, repeat);
    if (_focusWidget && _focusWidget->isEnabled() && _focusWidget->sendKeyDown(e))
        return true;
    if (key == 9 && modifiers == 0)
        setFocusWidget(nextFocusWidget(_focusWidget, 1));
    else if (key == 9 && modifiers == ModShift)
        setFocusWidget(nextFocusWidget(_focusWidget, -1));
    unhandledKeys.push_back(key);
    return false;
}

bool FakeViewport::keyUp(std::int32_t key, std::uint32_t modifiers)
{
    KeyEvent e(key, modifiers);
    if (_focusWidget && _focusWidget->isEnabled() && _focusWidget->sendKeyUp(e))
        return true;
    unhandledKeys.push_back(key);
    return false;
}

void FakeViewport::charInput(std::uint32_t code)
{
    if (_focusWidget && _focusWidget->isEnabled())
        _focusWidget->sendCharInput(code);
}

bool FakeViewport::tick(double seconds)
{
    _animationBegan = false;
    const bool running = _root && _root->advanceAnimations(seconds);
    if (!running && !_animationBegan && _clockRunning) {
        _clockRunning = false;
        ++animationsFinished;
        if (hasApplication())
            application()->resumeGLProcessing();
    }
    return running;
}

void FakeViewport::paint(Canvas& canvas)
{
    if (!_root)
        return;
    _root->preparePaintPass();
    if (_root->visible())
        _root->paintWidget(canvas, nullptr);
    else
        canvas.clear(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
}

} // namespace oru::gui::testkit
