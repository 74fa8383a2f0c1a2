/*
 * Shows a client widget through a view that two scroll bars move over it. The bars hold the scroll
 * position: a changed value reaches barValueChanged, which shifts the client by the negative
 * position and then emits the scroll signals. updateGeometry is the single place that decides
 * which bars show, sizes the client and sets the bars' page and range; setters, resizes and child
 * changes all lead to it. _barShown records its decision and gates most scrolling calls. The
 * area's direct children are the client view and the registered fixed children, and additions are
 * checked against _childrenModAllowed.
 */
#include "gui/ScrollArea.h"

#include "assert/Assert.h"
#include "gui/ScrollBar.h"

#include <algorithm>

namespace oru::gui {

namespace {

// The area's bars by index: 0 horizontal, 1 vertical.
double component(GuiVec2 v, int index)
{
    return index == 0 ? v.x : v.y;
}

} // namespace

// Hands a size change of the client up to the area, which lays itself out again.
void ScrollArea::ClientView::childResized(Widget*)
{
    OnChildResized.emit();
}

ScrollArea::ScrollArea(bool acceptsFocus, bool animateScrolling, const text::FastString& metricsName,
                       const text::FastString& vDownButton, const text::FastString& vUpButton,
                       const text::FastString& vTrack, const text::FastString& vThumb,
                       const text::FastString& vBackground, const text::FastString& hRightButton,
                       const text::FastString& hLeftButton, const text::FastString& hTrack,
                       const text::FastString& hThumb, const text::FastString& hBackground)
    : Control(acceptsFocus, true), _animateScrolling(animateScrolling), _clientView(new ClientView)
{
    for (int i = 0; i < 2; ++i) {
        ScrollBar* bar = new ScrollBar(i == 0 ? ScrollBar::Horizontal : ScrollBar::Vertical, metricsName,
                                       vDownButton, vUpButton, vTrack, vThumb, vBackground, hRightButton,
                                       hLeftButton, hTrack, hThumb, hBackground);
        bar->hide();
        bar->setIntegerMode(true);
        // Stored before connectBar, which looks the bar up by index.
        _scrollBars[i] = bar;
        connectBar(i);
    }
    _clientView->OnChildResized.connect([this] {
        updateGeometry();
        // Sent after the layout, so listeners find the bars already adjusted. It also goes out
        // when updateGeometry returned early because it was already running.
        OnClientResized.emit();
    });
    addOwnChild(_clientView);
    for (ScrollBar* bar : _scrollBars) {
        _nonScrollingChildren.insert(bar);
        addOwnChild(bar);
    }
}

ScrollArea::~ScrollArea()
{
    // Stays open for the rest of the destructor, as the deletions below take children away.
    _childrenModAllowed = true;
    // Cut first, so that a bar on its way out cannot call back into the area.
    for (util::Connection& c : _barConnections)
        c.disconnect();
    Widget* owned = _ownedClient;
    _ownedClient = nullptr;
    // Both pointers are cleared before the delete, so nothing reached during it finds the dying
    // client.
    if (owned == _client)
        _client = nullptr;
    delete owned;
    for (ScrollBar*& bar : _scrollBars) {
        ScrollBar* b = bar;
        bar = nullptr;
        delete b;
    }
    // Deleted while still known, so that its removal is taken for the area's own.
    delete _clientView;
    _clientView = nullptr;
}

// The flag ends up false whatever it was before. Code that opened the guard itself and still needs
// it, like replaceBar, calls addChild directly.
void ScrollArea::addOwnChild(Widget* w)
{
    _childrenModAllowed = true;
    addChild(w);
    _childrenModAllowed = false;
}

// The handler captures the index and not the bar, so it fits whichever bar holds that slot. A
// replaced bar must be disconnected first.
void ScrollArea::connectBar(int index)
{
    _barConnections[index] = _scrollBars[index]->OnValueChanged.connect(
        [this, index](const double& v) { barValueChanged(index, v); });
}

void ScrollArea::barValueChanged(int index, double value)
{
    // The client moves before the signals go out, so listeners see it in its new place.
    placeClient();
    if (index == 0) {
        OnHorizontalScroll.emit(value);
    } else {
        OnVerticalScroll.emit(value);
        OnScroll.emit(value);
    }
}

void ScrollArea::placeClient()
{
    if (!_client)
        return;
    const GuiVec2 p = scrollPosition();
    // A position of (0, 120) puts the client at (0, -120), so its row 150 appears at 30 in the
    // view.
    _client->setTransform(GuiTransform::makeTranslation(GuiVec2(-p.x, -p.y)));
}

// Deletes nothing and accepts null, which leaves the area empty. _ownedClient is untouched, so an
// owned client replaced through here stays owned until setOwnedClient or the destructor deletes
// it.
void ScrollArea::setClient(Widget* client)
{
    if (_client)
        _clientView->removeChild(_client);
    // The new client starts unscrolled. _client still names the old widget here, so value changes
    // from this reset do not move the new one.
    for (int i = 0; i < 2; ++i)
        if (_barShown[i])
            _scrollBars[i]->setValue(0.0, false);
    _client = client;
    if (client)
        _clientView->addChild(client);
    updateGeometry();
}

// The area deletes this client later. The old one is deleted only after setClient has taken it out
// of the view, and passing the same pointer again keeps it alive.
void ScrollArea::setOwnedClient(Widget* client)
{
    Widget* old = _ownedClient;
    setClient(client);
    _ownedClient = client;
    if (old != client)
        delete old;
}

void ScrollArea::setMargins(double left, double right, double top, double bottom)
{
    _margins.left = left;
    _margins.right = right;
    _margins.top = top;
    _margins.bottom = bottom;
    updateGeometry();
}

// A stretched axis takes the view's length as the client's length, so with a view of zero or more
// it needs no bar.
void ScrollArea::setStretchClient(bool width, bool height)
{
    _stretchWidth = width;
    _stretchHeight = height;
    updateGeometry();
}

// When on, shown bars take their thickness off the view; when off, they lie over its edge.
void ScrollArea::setReserveBarSpace(bool on)
{
    _reserveBarSpace = on;
    updateGeometry();
}

void ScrollArea::setHorizontalScrollBar(ScrollBar* bar)
{
    replaceBar(0, bar);
}

void ScrollArea::setVerticalScrollBar(ScrollBar* bar)
{
    replaceBar(1, bar);
}

// Takes ownership of the new bar and deletes the old one. The old scroll value is not carried
// over: the position on this axis becomes whatever the new bar holds.
void ScrollArea::replaceBar(int index, ScrollBar* bar)
{
    if (!bar) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(scrollBar));
        return;
    }
    ScrollBar* old = _scrollBars[index];
    // Setting the current bar again must stop here, or it would be deleted and then stored.
    if (old == bar)
        return;
    _barConnections[index].disconnect();
    _childrenModAllowed = true;
    removeChild(old);
    delete old;
    _scrollBars[index] = bar;
    // Registered before it becomes a child, because childRemoved expects to find every fixed child
    // in this set.
    _nonScrollingChildren.insert(bar);
    addChild(bar);
    _childrenModAllowed = false;
    connectBar(index);
    // Brings the new bar in line with _barShown, which updateGeometry trusts when it decides
    // whether to show or hide.
    bar->setVisible(_barShown[index]);
    updateGeometry();
}

GuiVec2 ScrollArea::scrollPosition() const
{
    return GuiVec2(_scrollBars[0]->value(), _scrollBars[1]->value());
}

// Differs from scrollPosition while a bar is still on its way to a new value.
GuiVec2 ScrollArea::targetScrollPosition() const
{
    return GuiVec2(_scrollBars[0]->targetValue(), _scrollBars[1]->targetValue());
}

// An axis whose bar is hidden ignores its component.
void ScrollArea::setScrollPosition(GuiVec2 position, bool animate)
{
    for (int i = 0; i < 2; ++i)
        if (_barShown[i])
            _scrollBars[i]->setValue(component(position, i), animate);
}

void ScrollArea::setVerticalScrollPosition(double y, bool animate)
{
    if (_barShown[1])
        _scrollBars[1]->setValue(y, animate);
}

// Unlike setVerticalScrollPosition, this reaches the bar even while it is hidden, and never
// animates.
void ScrollArea::setVerticalValue(double y)
{
    _scrollBars[1]->setValue(y, false);
}

void ScrollArea::scrollBy(GuiVec2 delta)
{
    for (int i = 0; i < 2; ++i)
        if (_barShown[i])
            _scrollBars[i]->stepForward(component(delta, i), _animateScrolling);
}

void ScrollArea::ensureVisible(const GuiRect& rect, bool animate, bool alignStart)
{
    ensureVisibleWithFlags(rect, alignStart ? AlignStartY : 0, animate);
}

// The low four bits of flags steer the horizontal axis, the next four the vertical one. Bit 1
// aligns to the start, 4 to the end and 2 to the centre; they apply when bit 8 is set or the
// rectangle is longer than the view. Otherwise the scroll is the smallest that works. So 0x90 puts
// the top edge at the view's top even if the rectangle was already visible.
void ScrollArea::ensureVisibleWithFlags(const GuiRect& rect, int flags, bool animate)
{
    const GuiRect v = visibleRect();
    const GuiVec2 current = scrollPosition();
    double target[2];
    for (int i = 0; i < 2; ++i) {
        const int bits = (flags >> (4 * i)) & 0xF;
        const double c = component(current, i);
        // The client sits in the view at minus the scroll position, so the value c shows the client's
        // range [c, c + e] whatever the margins.
        const double e = i == 0 ? v.width() : v.height();
        const double r0 = component(rect.mins, i);
        const double r1 = component(rect.maxs, i);
        double value = c;
        if ((bits & 0x8) || (r1 - r0 > e && bits != 0)) {
            if (bits & 0x1)
                value = r0;
            else if (bits & 0x4)
                value = r1 - e;
            else if (bits & 0x2)
                value = (r0 + r1) / 2.0 - e / 2.0;
        } else if (r1 > c + e) {
            // With c 100 and e 200 the view shows 100..300; a rectangle 350..380 gives 180, and
            // one at 50..80 gives 50 in the branch below.
            value = r1 - e;
        } else if (r0 < c) {
            value = r0;
        }
        target[i] = value;
    }
    // Already in place on both axes, so the bars are left alone.
    if (target[0] == current.x && target[1] == current.y)
        return;
    for (int i = 0; i < 2; ++i)
        if (_barShown[i])
            _scrollBars[i]->setValue(target[i], animate);
}

// Walks outwards from the widget, so each outer area aims at the place the inner ones will leave
// it in. True only if at least one area was found and each one found had a client; an area without
// a client is skipped and the walk goes on.
bool ScrollArea::scrollWidgetIntoView(Widget* widget, int flags)
{
    if (!widget)
        return false;
    bool met = false;
    bool allHadClient = true;
    // How far the areas already handled are still going to scroll.
    GuiVec2 pending(0.0, 0.0);
    for (Widget* a = widget->parent(); a; a = a->parent()) {
        ScrollArea* area = dynamic_cast<ScrollArea*>(a);
        if (!area)
            continue;
        met = true;
        if (!area->client()) {
            allHadClient = false;
            continue;
        }
        // The widget will end up shifted by minus the pending scroll: if inner areas have 40 left
        // to go down, its corner is mapped from y = -40.
        const GuiVec2 p0 = widget->mapToGlobal(GuiVec2(-pending.x, -pending.y));
        const GuiVec2 p1 =
            widget->mapToGlobal(GuiVec2(widget->width() - pending.x, widget->height() - pending.y));
        const GuiVec2 q0 = area->client()->mapFromGlobal(p0);
        const GuiVec2 q1 = area->client()->mapFromGlobal(p1);
        // Sorted again, since the mapping may swap the corners.
        const GuiRect r(GuiVec2(std::min(q0.x, q1.x), std::min(q0.y, q1.y)),
                        GuiVec2(std::max(q0.x, q1.x), std::max(q0.y, q1.y)));
        area->ensureVisibleWithFlags(r, flags, false);
        const GuiVec2 t = area->targetScrollPosition();
        const GuiVec2 s = area->scrollPosition();
        pending = GuiVec2(pending.x + t.x - s.x, pending.y + t.y - s.y);
    }
    return met && allHadClient;
}

// For widgets that stay put while the client scrolls. Registered first, so a later removal finds
// its entry.
void ScrollArea::addNonScrollingChild(Widget* w)
{
    if (!w)
        return;
    _nonScrollingChildren.insert(w);
    addOwnChild(w);
}

// In the area's own coordinates. A 200 by 100 area without margins and with a reserved vertical
// bar 12 wide gives 188 by 100. Since it depends on _barShown, the result can change between
// passes of updateGeometry.
GuiRect ScrollArea::visibleRect() const
{
    double right = width() - _margins.right;
    double bottom = height() - _margins.bottom;
    if (_reserveBarSpace) {
        if (_barShown[0])
            bottom -= _scrollBars[0]->height();
        if (_barShown[1])
            right -= _scrollBars[1]->width();
    }
    return GuiRect(GuiVec2(_margins.left, _margins.top), GuiVec2(right, bottom));
}

// Example with reserved bars 12 thick, an area of 200 by 100 and a fixed client of 195 by 150:
// pass one shows the vertical bar; pass two finds only 188 of width and shows the horizontal one;
// pass three places both in a view of 188 by 88, changes nothing and ends the loop. The cap on
// passes ends a layout that would keep switching.
void ScrollArea::updateGeometry()
{
    // Resizing the bars or the client in here can report back through childResized, which must not
    // start a second layout.
    if (_updating)
        return;
    _updating = true;
    const bool before[2] = {_barShown[0], _barShown[1]};
    // Showing one bar narrows the view and may call for the other; a few passes settle it.
    for (int pass = 0; pass < 6; ++pass) {
        bool changed = false;
        const GuiRect v = visibleRect();
        const GuiVec2 view(v.width(), v.height());
        GuiVec2 s(0.0, 0.0);
        if (_client) {
            if (_client->isAutoSize())
                s = _client->sizeHintFor(
                    GuiVec2(std::max(_client->width(), view.x), std::max(_client->height(), view.y)));
            else
                s = _client->size();
            s = GuiVec2(std::max(_stretchWidth ? view.x : s.x, 0.0),
                        std::max(_stretchHeight ? view.y : s.y, 0.0));
        }
        for (int i = 0; i < 2; ++i) {
            ScrollBar* bar = _scrollBars[i];
            if (component(view, i) >= component(s, i)) {
                if (_barShown[i]) {
                    // scrollPosition reads hidden bars too, so a leftover value would keep the
                    // client shifted on an axis without a bar.
                    bar->setValue(0.0, false);
                    bar->hide();
                    _barShown[i] = false;
                    changed = true;
                }
            } else if (_barShown[i]) {
                bar->raise();
                if (i == 0) {
                    bar->resize(view.x, bar->height());
                    // A reserved bar starts where the view ends, say at 100; an overlaid one 12
                    // high starts at 88, inside the view.
                    const double y = v.maxs.y - (_reserveBarSpace ? 0.0 : bar->height());
                    bar->setTransform(GuiTransform::makeTranslation(GuiVec2(v.mins.x, y)));
                } else {
                    bar->resize(bar->width(), view.y);
                    const double x = v.maxs.x - (_reserveBarSpace ? 0.0 : bar->width());
                    bar->setTransform(GuiTransform::makeTranslation(GuiVec2(x, v.mins.y)));
                }
            } else {
                // Placed by the next pass.
                bar->show();
                _barShown[i] = true;
                changed = true;
            }
        }
        if (_client) {
            const GuiRect now = visibleRect();
            if (_client->isAutoSize()) {
                // Measured again because the bars may just have changed the view; this time the
                // client is offered no more than the space now left.
                const GuiVec2 hint =
                    _client->sizeHintFor(GuiVec2(std::min(s.x, now.width()), std::min(s.y, now.height())));
                s = GuiVec2(_stretchWidth ? now.width() : hint.x, _stretchHeight ? now.height() : hint.y);
            }
            _client->resize(s);
            for (int i = 0; i < 2; ++i) {
                if (!_barShown[i])
                    continue;
                _scrollBars[i]->setPage(i == 0 ? now.width() : now.height());
                // Read back from the client after the resize, so the range follows the size it
                // really has.
                _scrollBars[i]->setRange(std::max(component(_client->size(), i), 0.0));
            }
            placeClient();
        }
        if (!changed && !(visibleRect() == v))
            changed = true;
        if (!changed)
            break;
    }
    // The view widget is sized once, after the bars have settled.
    const GuiRect v = visibleRect();
    _clientView->resize(v.width(), v.height());
    _clientView->setTransform(GuiTransform::makeTranslation(v.mins));
    // Compares with the state at entry, so a bar shown and hidden again between passes is not
    // announced. _updating is still set, so a listener that calls back in starts no nested layout.
    if (before[0] != _barShown[0] || before[1] != _barShown[1])
        OnScrollBarsShownChanged.emit(BarsShown{_barShown[0], _barShown[1]});
    _updating = false;
}

// Takes an outer size and returns one, margins included and bars left out. The client is offered
// at least its present size; without a client only the margins remain.
GuiVec2 ScrollArea::sizeHintFor(GuiVec2 available)
{
    const GuiVec2 m(_margins.left + _margins.right, _margins.top + _margins.bottom);
    GuiVec2 a(available.x - m.x, available.y - m.y);
    GuiVec2 body(0.0, 0.0);
    if (_client) {
        a = GuiVec2(std::max(a.x, _client->width()), std::max(a.y, _client->height()));
        body = _client->isAutoSize() ? _client->sizeHintFor(a) : _client->size();
    }
    return GuiVec2(body.x + m.x, body.y + m.y);
}

// With a width of 200, side margins of 10 and a narrow client, 180 is passed on and the client is
// offered 160.
GuiVec2 ScrollArea::sizeHint()
{
    // The margins come off here and again in sizeHintFor; callers' layouts rely on the result.
    GuiVec2 a(width() - _margins.left - _margins.right, height() - _margins.top - _margins.bottom);
    if (_client)
        a = GuiVec2(std::max(a.x, _client->width()), std::max(a.y, _client->height()));
    return sizeHintFor(a);
}

void ScrollArea::onResized()
{
    updateGeometry();
}

// Counts from the target value, so quick wheel steps add up during an animation: a target of 100
// and a delta of 3 give 70. Returns true even when no bar is shown.
bool ScrollArea::mouseWheel(MouseWheelEvent& e)
{
    for (int i = 0; i < 2; ++i) {
        if (!_barShown[i])
            continue;
        ScrollBar* bar = _scrollBars[i];
        bar->setValue(bar->targetValue() - 10.0 * component(e.delta, i), _animateScrolling);
    }
    return true;
}

void ScrollArea::childAdded(Widget*)
{
    // Clients belong in the client view, fixed children go through addNonScrollingChild.
    if (!_childrenModAllowed)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(_childrenModAllowed));
}

// Only the client view needs the guard open to leave. Other children may go at any time, provided
// they were registered, and their entry is dropped so the set keeps no pointer to a widget that
// has left.
void ScrollArea::childRemoved(Widget* child)
{
    if (child == _clientView) {
        if (!_childrenModAllowed)
            ::oru::assertionFailed(ORU_ASSERT_TEXT(_childrenModAllowed));
        return;
    }
    if (_nonScrollingChildren.empty()) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(!_nonScrollingChildren.empty()));
        return;
    }
    auto it = _nonScrollingChildren.find(child);
    if (it == _nonScrollingChildren.end()) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(it != _nonScrollingChildren.end()));
        return;
    }
    _nonScrollingChildren.erase(it);
}

// A fixed child or bar changed size; a bar's thickness affects the view when its space is
// reserved.
void ScrollArea::childResized(Widget*)
{
    updateGeometry();
}

} // namespace oru::gui
