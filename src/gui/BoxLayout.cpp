/*
 * Keeps an ordered list of entries beside the base class's children and turns it into sizes and
 * positions. childAdded and childRemoved keep that list in step and invalidate the layout. arrange
 * works in two passes, first sizing the children and then placing them, while layoutDepth keeps
 * the notifications of its own changes from starting further work. The reordering methods change
 * only the entries and arrange at once.
 */
#include "gui/BoxLayout.h"

#include "gui/GuiTransform.h"

#include <algorithm>

namespace oru::gui {

namespace {

// A child's size as a layout sees it: its hint when it sizes itself and nothing animates it,
// else its current size, kept within its minimum and maximum.
GuiVec2 measure(Widget* w, GuiVec2 available)
{
    GuiVec2 s = (!w->isAutoSize() || w->isAnimating()) ? w->size() : w->sizeHintFor(available);
    const GuiVec2 lo = w->minimumSize();
    const GuiVec2 hi = w->maximumSize();
    // The minimum is tested first and wins over a smaller maximum: with limits 50 and 30, a width
    // of 40 becomes 50.
    s.x = s.x < lo.x ? lo.x : std::min(s.x, hi.x);
    s.y = s.y < lo.y ? lo.y : std::min(s.y, hi.y);
    return s;
}

} // namespace

BoxLayout::BoxLayout() : Layout(false, true) {}

BoxLayout::BoxLayout(std::int32_t direction) : Layout(false, true), _direction(direction) {}

void BoxLayout::append(Widget* widget, bool stretch)
{
    if (!widget)
        return;
    if (widget->parent() == this)
        removeChild(widget);
    // The entry must exist before addChild, or childAdded would push its own with a stretch flag
    // taken from isAutoSize.
    _entries.push_back({widget, stretch});
    addChild(widget);
}

void BoxLayout::add(Widget* widget)
{
    append(widget, false);
}

void BoxLayout::addStretched(Widget* widget)
{
    append(widget, true);
}

bool BoxLayout::hasEntry(const Widget* widget) const
{
    return std::any_of(_entries.begin(), _entries.end(), [widget](const Entry& e) { return e.widget == widget; });
}

std::vector<Widget*> BoxLayout::entries() const
{
    std::vector<Widget*> list;
    list.reserve(_entries.size());
    for (const Entry& e : _entries)
        list.push_back(e.widget);
    return list;
}

void BoxLayout::moveToFront(Widget* widget)
{
    moveToFront(std::vector<Widget*>{widget});
}

void BoxLayout::moveToFront(const std::vector<Widget*>& widgets)
{
    // Each widget in turn goes to the very front, so the given order ends up reversed: moving {B,
    // C} in A B C gives C B A. Widgets without an entry are skipped.
    for (Widget* w : widgets) {
        auto it = std::find_if(_entries.begin(), _entries.end(), [w](const Entry& e) { return e.widget == w; });
        if (it != _entries.end())
            std::rotate(_entries.begin(), it, it + 1);
    }
    arrange(nullptr);
}

void BoxLayout::moveToBack(Widget* widget)
{
    moveToBack(std::vector<Widget*>{widget});
}

void BoxLayout::moveToBack(const std::vector<Widget*>& widgets)
{
    // The given order survives here: moving {A, B} in A B C gives first B C A, then C A B.
    for (Widget* w : widgets) {
        auto it = std::find_if(_entries.rbegin(), _entries.rend(), [w](const Entry& e) { return e.widget == w; });
        if (it != _entries.rend()) {
            // base() points one past the element found, so one step back gives its forward
            // iterator.
            auto fwd = std::prev(it.base());
            std::rotate(fwd, fwd + 1, _entries.end());
        }
    }
    arrange(nullptr);
}

GuiVec2 BoxLayout::sizeHintFor(GuiVec2 available)
{
    const bool horizontal = isHorizontal();
    GuiVec2 result(0.0, 0.0);
    // Lengths add up along the stacking axis and the largest cross size wins: stacked vertically,
    // 30 x 10 and 50 x 20 give 50 x 30.
    for (Widget* c : children()) {
        const GuiVec2 offer = horizontal ? GuiVec2(c->width(), available.y) : GuiVec2(available.x, c->height());
        const GuiVec2 s = measure(c, offer);
        if (horizontal) {
            result.x += s.x;
            result.y = std::max(result.y, s.y);
        } else {
            result.x = std::max(result.x, s.x);
            result.y += s.y;
        }
    }
    return result;
}

GuiVec2 BoxLayout::sizeHint()
{
    return sizeHintFor(size());
}

void BoxLayout::childAdded(Widget* child)
{
    // Children added by plain addChild stretch when they size themselves.
    if (!hasEntry(child))
        _entries.push_back({child, child->isAutoSize()});
    invalidateLayout(child);
}

void BoxLayout::childRemoved(Widget* child)
{
    std::erase_if(_entries, [child](const Entry& e) { return e.widget == child; });
    invalidateLayout(child);
}

void BoxLayout::childResized(Widget* child)
{
    // arrange resizes and moves children itself; during a pass those changes must not request
    // another one.
    if (layoutDepth() < 1)
        invalidateLayout(child);
}

void BoxLayout::childMoved(Widget* child)
{
    if (layoutDepth() < 1)
        invalidateLayout(child);
}

void BoxLayout::arrange(Widget*)
{
    if (layoutDepth() > 1)
        return;
    const bool horizontal = isHorizontal();
    const GuiVec2 own = size();
    // Resizing a child may come back here through its notifications; iterate over a copy.
    const std::vector<Entry> entries = _entries;
    for (const Entry& e : entries) {
        Widget* c = e.widget;
        const GuiVec2 offer = horizontal ? GuiVec2(c->width(), own.y) : GuiVec2(own.x, c->height());
        GuiVec2 s = measure(c, offer);
        // Applied after measure, so the stretch overrides the child's own cross-axis limits.
        if (e.stretch) {
            if (horizontal)
                s.y = own.y;
            else
                s.x = own.x;
        }
        if (s != c->size())
            c->resize(s);
    }
    // The two reversed directions start at the far edge and subtract a child's length before
    // placing it: in a height of 100, children of 20 and 30 land at 80 and 50.
    double offset = 0.0;
    if (_direction == BottomToTop)
        offset = own.y;
    else if (_direction == RightToLeft)
        offset = own.x;
    for (const Entry& e : entries) {
        // Placement reads the size the child holds after the first pass, not the measured one.
        Widget* c = e.widget;
        GuiVec2 p;
        switch (_direction) {
        case BottomToTop:
            offset -= c->height();
            p = GuiVec2(0.0, offset);
            break;
        case LeftToRight:
            p = GuiVec2(offset, 0.0);
            offset += c->width();
            break;
        case RightToLeft:
            offset -= c->width();
            p = GuiVec2(offset, 0.0);
            break;
        default:
            p = GuiVec2(0.0, offset);
            offset += c->height();
            break;
        }
        if (p != c->position())
            c->setTransform(GuiTransform::makeTranslation(p));
    }
}

} // namespace oru::gui
