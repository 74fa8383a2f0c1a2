/*
 * Holds the widget tree and what runs over it: linking, repaint requests, painting, hit testing,
 * enabled state, styles and layout. Children form a linked list whose order is also the stacking
 * order, first at the bottom. A change calls updateRect, which clips the area, hands it to the
 * viewport and marks the widgets up to the root; preparePaintPass later clears the marks and
 * paintWidget draws from the root down. Viewport, style and cursor are handed down when a widget
 * joins a tree and taken back when it leaves. Layout turns the child hooks into new arrangements.
 */
#include "gui/Widget.h"

#include "assert/Assert.h"
#include "gui/Application.h"
#include "gui/Canvas.h"
#include "gui/GenericViewport.h"
#include "gui/Style.h"
#include "gui/WidgetAnimation.h"

#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <limits>

namespace oru::gui {

namespace {

// Truncation toward zero, kept inside the int range (a NaN counts as 0).
std::int32_t truncToInt(double v)
{
    // NaN is the one value that differs from itself. It and values outside the int range must be
    // caught first, because converting them is undefined in C++.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

std::int32_t roundToInt(double v)
{
    // Halves go up: 2.5 becomes 3 and -2.5 becomes -2.
    return truncToInt(std::floor(v + 0.5));
}

GuiRect localRect(GuiVec2 size)
{
    return GuiRect(GuiVec2(0, 0), size);
}

// Counts how deep a call is nested and counts back on every way out, exceptions included. The
// counter has to outlive the guard.
struct DepthGuard
{
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
};

} // namespace

// Widgets may be built before an application exists (tests, start-up code); only a known wrong
// thread is reported.
void Widget::checkGuiThread()
{
    if (!isGuiThreadOrNoApplication())
        ::oru::assertionFailed(ORU_ASSERT_TEXT(oru::gui::application()->isGuiThread()));
}

// ---------------------------------------------------------------------------------------------
// Construction and the tree

Widget::Widget(GenericViewport* viewport) : _viewport(viewport)
{
    checkGuiThread();
}

Widget::Widget(bool focusable, bool acceptsMouse) : _acceptsMouse(acceptsMouse), _focusable(focusable)
{
    checkGuiThread();
}

Widget::Widget(double x, double y, double width, double height, bool focusable) : _focusable(focusable)
{
    checkGuiThread();
    setGeometry(GuiRect(x, y, width, height));
}

Widget::~Widget()
{
    checkGuiThread();
    // Runs while parent and viewport are still set, as the covered area could not be reported
    // afterwards.
    update();
    // Children are detached, not deleted; whoever created them still owns them.
    while (Widget* c = _firstChild)
        detachChild(c);
    // The derived part is gone by now, so virtual calls on this widget reach the versions of
    // Widget, and the parent's childRemoved gets a pointer to a widget half destroyed.
    if (_parent)
        _parent->removeChild(this);
}

// Puts w before ref, or at the end when ref is null. Touches links and count but not w's parent,
// and expects w to be in no list.
void Widget::linkBefore(Widget* w, Widget* ref)
{
    Widget* prev = ref ? ref->previous() : _lastChild;
    w->setPrevious(prev);
    w->setNext(ref);
    if (prev)
        prev->setNext(w);
    else
        _firstChild = w;
    if (ref)
        ref->setPrevious(w);
    else
        _lastChild = w;
    ++_childCount;
}

void Widget::unlink(Widget* w)
{
    Widget* prev = w->previous();
    Widget* next = w->next();
    if (prev)
        prev->setNext(next);
    else
        _firstChild = next;
    if (next)
        next->setPrevious(prev);
    else
        _lastChild = prev;
    // Cleared links let the widget be linked again elsewhere, as raise() and lower() do at once.
    w->setPrevious(nullptr);
    w->setNext(nullptr);
    --_childCount;
}

// Does not call childRemoved: removeChild and removeAllChildren do that afterwards, and the
// destructor leaves it out. In parentChanged the widget has no parent but still its old viewport.
void Widget::detachChild(Widget* w)
{
    unlink(w);
    w->_parent = nullptr;
    w->resetAncestorMemory();
    w->parentChanged(nullptr);
    w->setViewport(nullptr);
}

void Widget::addChild(Widget* w)
{
    if (!w)
        return;
    checkGuiThread();
    // Also applies when this is already the parent, so adding a child again moves it to the end.
    if (w->_parent)
        w->_parent->removeChild(w);
    w->_parent = this;
    w->resetAncestorMemory();
    w->parentChanged(this);
    w->setViewport(_viewport);
    // Linked after parentChanged and setViewport, so in those hooks w knows its parent but is not
    // among the children yet. insertChildBeside links first.
    linkBefore(w, nullptr);
    childAdded(w);
    w->refreshStyle();
}

void Widget::insertChildBefore(Widget* w, Widget* ref) { insertChildBeside(w, ref, false); }

void Widget::insertChildAfter(Widget* w, Widget* ref) { insertChildBeside(w, ref, true); }

void Widget::insertChildBeside(Widget* w, Widget* ref, bool after)
{
    if (!ref || ref->parent() != this) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(ref->parent() == this));
        return;
    }
    if (!w || w == ref)
        return;
    if (w->_parent)
        w->_parent->removeChild(w);
    // Read after the removal: w may have been ref's next sibling.
    linkBefore(w, after ? ref->next() : ref);
    w->_parent = this;
    w->resetAncestorMemory();
    w->parentChanged(this);
    w->setViewport(_viewport);
    childAdded(w);
    w->refreshStyle();
}

void Widget::removeChild(Widget* w)
{
    if (!w)
        return;
    if (!ORU_VERIFY(w->_parent == this))
        return;
    // Asked for before detaching, while the whole area is still known. childRemoved comes last, so
    // a layout arranges the children without w.
    update();
    detachChild(w);
    childRemoved(w);
}

void Widget::removeAllChildren()
{
    // Many children: one repaint of the whole instead of one per child.
    if (_childCount >= 100) {
        update();
    } else {
        for (Widget* c : children())
            c->update();
    }
    std::vector<Widget*> removed;
    removed.reserve(_childCount);
    while (Widget* c = _firstChild) {
        detachChild(c);
        removed.push_back(c);
    }
    // Called after all have been detached, so the hook finds an empty list for each of them and
    // not a half cleared one.
    for (Widget* c : removed)
        childRemoved(c);
    if (_childCount != 0 || _firstChild)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(_children.empty()));
}

// The last child is painted last and wins in find(), so this brings the widget to the top. Parent
// and viewport stay as they are and no child hooks run. Hover is worked out again because another
// widget may now lie under the pointer.
void Widget::raise()
{
    if (!_parent || _parent->_lastChild == this)
        return;
    _parent->unlink(this);
    _parent->linkBefore(this, nullptr);
    if (_viewport)
        _viewport->updateHover();
}

void Widget::lower()
{
    if (!_parent || _parent->_firstChild == this)
        return;
    _parent->unlink(this);
    // The first child is read after the unlinking and cannot be null, since a widget that is
    // already first returned above.
    _parent->linkBefore(this, _parent->_firstChild);
    if (_viewport)
        _viewport->updateHover();
}

void Widget::stackAbove(Widget* w)
{
    ORU_ASSERT(w != this);
    // Unlike raise(), this removes and inserts the widget, so the parent, viewport and child hooks
    // run. w has to be a child of the same parent.
    if (_parent && w != this)
        _parent->insertChildAfter(this, w);
}

void Widget::stackUnder(Widget* w)
{
    ORU_ASSERT(w != this);
    if (_parent && w != this)
        _parent->insertChildBefore(this, w);
}

bool Widget::isAncestorOf(const Widget* w) const
{
    if (!w)
        return false;
    for (const Widget* a = w->_parent; a; a = a->_parent)
        if (a == this)
            return true;
    return false;
}

// Appends children before their parents, leaves this widget out and does not clear the list.
void Widget::collectDescendants(std::vector<Widget*>& list) const
{
    for (Widget* c : children()) {
        c->collectDescendants(list);
        list.push_back(c);
    }
}

text::FastString Widget::demangledTypeName(const char* mangled)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    text::FastString name(status == 0 && readable ? readable : mangled);
    // The demangler allocates its result with malloc, so it is released with free, which accepts
    // null. If demangling fails, the mangled name is returned.
    std::free(readable);
    return name;
}

void Widget::setViewport(GenericViewport* vp)
{
    // Relies on a subtree sharing the viewport of its top widget: when that one matches, the
    // children are not visited.
    if (vp == _viewport)
        return;
    for (Widget* c : children())
        c->setViewport(vp);
    // The old viewport is told while _viewport still points to it. Children have gone through this
    // already, so leaving runs from the bottom up.
    if (_viewport)
        _viewport->widgetRemoved(this);
    _viewport = vp;
    // Cursor objects and the style sheet belong to one viewport; a new one gives its own.
    _cursor = nullptr;
    // Forgetting the style makes refreshStyle call styleChanged again under the new viewport.
    _style = nullptr;
    if (vp && !_cursor && _cursorId != 0)
        applyCursor(vp->cursorForId(_cursorId));
    viewportChanged(vp);
}

void Widget::resetAncestorMemory()
{
    // A sentinel no sum of change counts can equal: the next use rebuilds the cached transform,
    // also when the new ancestors happen to sum to the old value.
    _ancestorCountSum = -1;
    for (Widget* c : children())
        c->resetAncestorMemory();
}

// ---------------------------------------------------------------------------------------------
// Virtual defaults

void Widget::setFocus()
{
    if (_viewport)
        _viewport->setFocusWidget(this);
}

GuiVec2 Widget::sizeHintFor(GuiVec2)
{
    return sizeHint();
}
GuiVec2 Widget::sizeHint()
{
    return size();
}
bool Widget::isActionEnabled(const text::FastString&)
{
    return false;
}
void Widget::performAction(const text::FastString&) {}
void Widget::setToolTip(const text::FastString& text)
{
    _toolTip = text;
}
bool Widget::acceptsMouse() const
{
    return _acceptsMouse;
}
bool Widget::hitTest(GuiVec2) const
{
    return acceptsMouse();
}
void Widget::adjustSize(GuiVec2&) {}
void Widget::onAnimationEvent(const WidgetAnimationEvent& e)
{
    OnAnimation.emit(e);
}
bool Widget::keyDown(KeyEvent&)
{
    return false;
}
bool Widget::keyUp(KeyEvent&)
{
    return false;
}
bool Widget::charInput(std::uint32_t)
{
    return false;
}
bool Widget::mouseMove(MouseEvent&)
{
    return false;
}
void Widget::mouseEnter(MouseEvent&) {}

bool Widget::mouseDown(MouseButtonEvent&)
{
    // Takes the focus but returns false, so the press still counts as unhandled.
    if (_focusable)
        setFocus();
    return false;
}

bool Widget::mouseUp(MouseButtonEvent&)
{
    return false;
}
bool Widget::mouseWheel(MouseWheelEvent&)
{
    return false;
}
bool Widget::dragStart(MouseEvent&)
{
    return false;
}
bool Widget::dragMove(MouseEvent&)
{
    return false;
}
bool Widget::dragEnd(MouseEvent&)
{
    return false;
}
bool Widget::gesture(GestureEvent&)
{
    return false;
}
void Widget::shownChanged(bool) {}
void Widget::visibleRectChanged(const GuiRect&) {}

void Widget::updateVisualState()
{
    // isEnabled() includes the ancestors, so children of a disabled widget look disabled while
    // their own flag stays on.
    _stateName = isEnabled() ? text::FastString("normal") : text::FastString("disabled");
    update();
}

std::uint32_t Widget::dropEnter(DragEvent&)
{
    return 0;
}
std::uint32_t Widget::dropOver(DragEvent&)
{
    return 0;
}
std::uint32_t Widget::drop(DragEvent&)
{
    return 0;
}
void Widget::parentChanged(Widget*) {}
void Widget::viewportChanged(GenericViewport*) {}
// Layout overrides this and the four child hooks that follow to arrange itself again.
void Widget::childAdded(Widget*) {}
void Widget::childRemoved(Widget*) {}
void Widget::childResized(Widget*) {}
void Widget::childMoved(Widget*) {}
void Widget::childVisibilityChanged(Widget*) {}

void Widget::paintChildren(Canvas&, const PaintFunction& f)
{
    // Visibility is tested in every round, so painting stops if a child hides this widget.
    for (Widget* c = _firstChild; c && _current.visible; c = c->next())
        f(c);
}

// ---------------------------------------------------------------------------------------------
// Geometry, visibility, enabled state

void Widget::setMinimumSize(GuiVec2 s)
{
    _minimumSize = s;
    resize(_autoSize ? sizeHint() : size());
}

void Widget::setMaximumSize(GuiVec2 s)
{
    _maximumSize = s;
    resize(_autoSize ? sizeHint() : size());
}

void Widget::setAutoSize(bool on)
{
    _autoSize = on;
    if (on)
        resize(sizeHint());
}

void Widget::resizeToSizeHint()
{
    // Ignores the auto size flag, unlike updateAutoSize.
    resize(sizeHint());
}

void Widget::updateAutoSize()
{
    if (_autoSize)
        resize(sizeHint());
}

GuiRect Widget::geometry() const
{
    return _current.transform.mapRect(localRect(size()));
}

GuiRect Widget::globalGeometry()
{
    return globalTransform().mapRect(localRect(size()));
}

namespace {

// The part of r (in a's coordinates) that a and its ancestors leave visible.
GuiRect clipByAncestors(const Widget* a, GuiRect r)
{
    if (r.empty())
        return r;
    if (const Widget* p = a->parent()) {
        // Goes up one level, lets the parent and its ancestors clip there, comes back down and
        // clips to a's own size last.
        r = a->currentState().transform.mapRect(r);
        r = clipByAncestors(p, r);
        if (r.empty())
            return r;
        r = a->inverseTransform().mapRect(r);
    }
    r = r & localRect(a->size());
    if (r.empty())
        r = GuiRect();
    return r;
}

} // namespace

GuiRect Widget::visibleRect() const
{
    if (!_parent)
        return localRect(size());
    GuiRect r = _current.transform.mapRect(localRect(size()));
    // A widget 100 wide at x = 50 in a root 120 wide covers 50 to 150 there, is clipped to 50 to
    // 120, and comes back as 0 to 70 in its own coordinates.
    r = clipByAncestors(_parent, r);
    if (!r.empty())
        r = _inverseTransform.mapRect(r);
    return r;
}

const GuiTransform& Widget::globalTransform()
{
    // The sum of the ancestors' change counts tells whether the cached product still holds: counts
    // of 3 and 4 give 7, and the cache stays in use while the sum is 7. This saves the matrix
    // products, though not the walk up the tree.
    long long s = 0;
    for (const Widget* a = _parent; a; a = a->_parent)
        s += a->_transformChangeCount;
    if (s != _ancestorCountSum) {
        GuiTransform ancestors;
        // Each further ancestor is multiplied on the left, so a point passes through the nearest
        // parent first and the root last.
        for (const Widget* a = _parent; a; a = a->_parent)
            ancestors = a->_current.transform * ancestors;
        _ancestorsTransform = ancestors;
        _ancestorCountSum = s;
        _globalTransform = _ancestorsTransform * _current.transform;
        _globalTransformStale = false;
    }
    // Reached when just the widget's own transform changed, so the ancestors' product is used
    // again.
    if (_globalTransformStale) {
        _globalTransform = _ancestorsTransform * _current.transform;
        _globalTransformStale = false;
    }
    return _globalTransform;
}

GuiTransform Widget::transformTo(Widget* w)
{
    ORU_ASSERT(w->viewport() == this->viewport());
    // Goes through the global coordinates, which both widgets share only within one viewport. w
    // must not be null.
    return w->inverseGlobalTransform() * globalTransform();
}

bool Widget::visible() const
{
    if (!_viewport || !_current.visible)
        return false;
    return !_parent || _parent->visible();
}

void Widget::setEnabled(bool on)
{
    // Compares the widget's own flag, not isEnabled(), so the flag can be changed under a disabled
    // parent.
    if (_enabled == on)
        return;
    _enabled = on;
    if (_viewport)
        _viewport->setFocus(_viewport->focusWidget());
    updateVisualState();
    std::vector<Widget*> stack;
    for (Widget* c = _lastChild; c; c = c->previous())
        stack.push_back(c);
    // Depth-first, each widget before its children, children first to last.
    while (!stack.empty()) {
        Widget* w = stack.back();
        stack.pop_back();
        w->updateVisualState();
        for (Widget* c = w->_lastChild; c; c = c->previous())
            stack.push_back(c);
    }
}

bool Widget::isEnabled() const
{
    return _enabled && (!_parent || _parent->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Repaint, painting, hit testing

void Widget::updateRect(const GuiRect& rect)
{
    checkGuiThread();
    if (!_viewport || !_viewport->isShown() || !visible())
        return;
    GuiRect r = rect;
    r.mins.x = std::max(r.mins.x, 0.0);
    r.mins.y = std::max(r.mins.y, 0.0);
    r.maxs.x = std::min(r.maxs.x, width());
    r.maxs.y = std::min(r.maxs.y, height());
    r = r & visibleRect();
    if (r.maxs.x <= r.mins.x || r.maxs.y <= r.mins.y)
        return;
    GuiRect g = globalTransform().mapRect(r);
    // Rounded outwards so that partly covered pixels are repainted: 10.3 to 20.2 becomes 10 to 21.
    g = GuiRect(GuiVec2(std::floor(g.mins.x), std::floor(g.mins.y)),
                GuiVec2(std::ceil(g.maxs.x), std::ceil(g.maxs.y)));
    _viewport->repaint(g);
    // Stops at the first widget already marked, so OnUpdateRequested comes once per widget until
    // preparePaintPass clears the mark.
    for (Widget* w = this; w && !w->_repaintRequested; w = w->_parent) {
        w->_repaintRequested = true;
        w->OnUpdateRequested.emit();
    }
}

void Widget::update()
{
    updateRect(localRect(size()));
}

void Widget::preparePaintPass()
{
    if (!_current.visible)
        return;
    // Cleared before beforePaint, so an update asked for in that hook marks the widget again. A
    // hidden widget keeps its mark, and its children are not visited.
    _repaintRequested = false;
    beforePaint();
    for (Widget* c = _firstChild; c; c = c->next())
        c->preparePaintPass();
}

void Widget::paintWidget(Canvas& canvas, const GuiTransform* transform)
{
    if (!_current.visible)
        return;
    // A given transform replaces the widget's own for this painting; children are called with null
    // and use theirs.
    canvas.pushTransform(transform ? *transform : _current.transform);
    const GuiRect b = canvas.transform().mapRect(localRect(size()));
    // Truncated bounds decide whether to paint at all: 10.2 to 10.8 becomes 10 to 10, which is
    // empty, and the widget and its children are skipped. The clip below uses rounded bounds
    // instead.
    Recti device(math::Vec2i(truncToInt(b.mins.x), truncToInt(b.mins.y)),
                 math::Vec2i(truncToInt(b.maxs.x), truncToInt(b.maxs.y)));
    device = device & canvas.clippingRect();
    if (!(device.mins.x >= device.maxs.x || device.mins.y >= device.maxs.y)) {
        canvas.pushColorFactor(_current.colorFactor);
        canvas.pushClipRect(Recti(math::Vec2i(roundToInt(b.mins.x), roundToInt(b.mins.y)),
                                  math::Vec2i(roundToInt(b.maxs.x), roundToInt(b.maxs.y))));
        paint(canvas);
        // Children are drawn under this widget's colour factor and clip, and the overlay lies
        // above them. The pops must mirror the pushes in reverse order.
        paintChildren(canvas, PaintFunction([&canvas](Widget* c) { c->paintWidget(canvas, nullptr); }));
        paintOverlay(canvas);
        canvas.popClipRect();
        canvas.popColorFactor();
    }
    canvas.popTransform();
}

void Widget::paint(Canvas& canvas)
{
    if (_styleName.empty())
        return;
    if (Style* s = style())
        s->drawPart(canvas, localRect(size()), _styleName, _stateName, text::FastString());
}

void Widget::paintOverlay(Canvas& canvas)
{
    if (_overlayStyleName.empty())
        return;
    if (Style* s = style())
        s->drawPart(canvas, localRect(size()), _overlayStyleName, _stateName, text::FastString());
}

Widget* Widget::find(GuiVec2 p, bool mouseOnly)
{
    if (!_current.visible)
        return nullptr;
    // Written so that a NaN coordinate lies outside.
    if (!(p.x >= 0.0 && p.x < width() && p.y >= 0.0 && p.y < height()))
        return nullptr;
    // A widget that fails the hit test is still searched, so its children can be found. A child
    // outside its parent's rectangle cannot.
    Widget* candidate = (!mouseOnly || hitTest(p)) ? this : nullptr;
    for (Widget* c = _firstChild; c; c = c->next()) {
        Widget* w = c->find(c->_inverseTransform.map(p), mouseOnly);
        if (w) {
            ORU_ASSERT(!w || w->visible());
            // Later children replace earlier finds, which makes the topmost and deepest widget the
            // result.
            candidate = w;
        }
    }
    return candidate;
}

Widget* Widget::widgetAt(GuiVec2 p, bool mouseOnly)
{
    Widget* top = find(p, mouseOnly);
    ORU_ASSERT(!top || top->visible());
    return top;
}

// ---------------------------------------------------------------------------------------------
// Style and cursor

Style* Widget::style() const
{
    return _viewport ? _viewport->style() : nullptr;
}

void Widget::refreshStyle()
{
    if (!_viewport)
        return;
    Style* s = _viewport->style();
    // A widget that already has this style also ends the walk for its children.
    if (!s || s == _style)
        return;
    _style = s;
    for (Widget* c = _firstChild; c; c = c->next())
        c->refreshStyle();
    // Comes after the children, so a parent that sizes itself from their hints, such as a button
    // group, reads hints made with the new style.
    styleChanged();
}

void Widget::applyStyleName(const text::FastString& name)
{
    _styleName = name;
    if (style())
        styleChanged();
}

// Repaints without running styleChanged, whereas applyStyleName runs styleChanged and leaves any
// repaint to it.
void Widget::changeStyleName(const text::FastString& name)
{
    _styleName = name;
    update();
}

void Widget::setCursor(std::uint32_t id)
{
    checkGuiThread();
    if (id == _cursorId)
        return;
    // The id is kept even without a viewport, and setViewport looks up the cursor once there is
    // one.
    _cursorId = id;
    applyCursor(_viewport ? _viewport->cursorForId(id) : nullptr);
}

void Widget::applyCursor(Cursor* c)
{
    checkGuiThread();
    if (c == _cursor)
        return;
    _cursor = c;
    if (_viewport)
        _viewport->cursorChanged(this);
}

// ---------------------------------------------------------------------------------------------
// Layout and Control

Layout::Layout(GenericViewport* viewport) : Widget(viewport) {}
Layout::Layout() : Widget(false, true) {}
Layout::Layout(bool focusable, bool acceptsMouse) : Widget(focusable, acceptsMouse) {}
Layout::Layout(double x, double y, double width, double height) : Widget(x, y, width, height, false) {}

void Layout::onResized()
{
    DepthGuard guard(_resizeDepth);
    doLayout(nullptr);
}

void Layout::childAdded(Widget* child)
{
    invalidateLayout(child);
}
void Layout::childRemoved(Widget* child)
{
    invalidateLayout(child);
}
void Layout::childResized(Widget* child)
{
    invalidateLayout(child);
}
void Layout::childMoved(Widget* child)
{
    invalidateLayout(child);
}
void Layout::childVisibilityChanged(Widget* child)
{
    invalidateLayout(child);
}

void Layout::doLayout(Widget* cause)
{
    DepthGuard guard(_layoutDepth);
    arrange(cause);
}

void Layout::invalidateLayout(Widget* child)
{
    // Inside its own resize the arrangement runs at once.
    if (_resizeDepth > 0) {
        // Skips updateAutoSize, which could start a second resize from inside the first.
        doLayout(child);
        return;
    }
    // If the auto size changes, say from 100 to 120 wide, onResized arranges with no cause. If it
    // stays the same, the call below arranges with the child as the cause.
    const GuiVec2 before = size();
    updateAutoSize();
    // A size change has run the arrangement through onResized already.
    if (size() == before)
        doLayout(child);
}

Control::~Control() = default;

} // namespace oru::gui
