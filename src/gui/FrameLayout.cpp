/*
 * Docks child widgets against the edges of the layout's rectangle in list order. Each visible,
 * non-overlapping entry takes a strip off the space that remains, and one optional client widget
 * gets what is left. The adding calls record a widget either as an entry in _items or as the
 * client with its own spacings, and then make it a child. arrange turns this state into positions
 * and sizes, while sizeHintFor derives from it the size the layout would like. Both get child
 * sizes from measure, so a change in how one of them treats an entry usually has to be matched in
 * the other.
 */
#include "gui/FrameLayout.h"

#include "assert/Assert.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

namespace {

// Needs the four edge values to be contiguous, with Left the lowest and Bottom the highest, and
// Fill outside that range.
bool isEdge(std::int32_t side)
{
    return side >= FrameLayout::Left && side <= FrameLayout::Bottom;
}

bool isHorizontalEdge(std::int32_t side)
{
    return side == FrameLayout::Left || side == FrameLayout::Right;
}

// The widget's own flag; a widget fading out counts as hidden already.
bool isHidden(const Widget* w)
{
    return !w->targetState().visible;
}

// Halves go up for negative values too: 44.5 becomes 45 and -2.5 becomes -2, so neighbouring
// children round the same way on both sides of zero.
double roundPosition(double v)
{
    return std::floor(v + 0.5);
}

} // namespace

FrameLayout::FrameLayout(bool acceptsFocus, bool mouseFlag) : Layout(acceptsFocus, mouseFlag) {}

FrameLayout::~FrameLayout()
{
    // Deleting children must not resize the layout on the way.
    setAutoSize(false);
    // Deletes in reverse order of adding. childRemoved leaves _ownedWidgets alone, so a call to it
    // during the loop does not disturb the iterators. Each owned widget must be in the list only
    // once, as it is deleted once per entry.
    for (auto it = _ownedWidgets.rbegin(); it != _ownedWidgets.rend(); ++it)
        delete *it;
    _ownedWidgets.clear();
    _items.clear();
    _clientWidget = nullptr;
}

// Records the entry before addChild runs, because arrange ignores a child that is neither the
// client nor in _items. A null widget is dropped without an assertion.
void FrameLayout::addEntry(const Item& item, std::size_t index)
{
    Widget* w = item.widget;
    if (!w)
        return;
    if (w->parent() == this) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(w->parent() != this));
        removeChild(w);
    }
    // The client lives in its own fields and not in _items, so it has no docking order. An
    // overlapping Fill entry does not become the client and goes into the list.
    if (item.side == Fill && !item.overlapping) {
        if (_clientWidget)
            ::oru::assertionFailed(ORU_ASSERT_TEXT(_clientWidget == NULL));
        _clientWidget = w;
        _clientLeft = item.leftSpacing;
        _clientRight = item.rightSpacing;
        _clientTop = item.topSpacing;
        _clientBottom = item.bottomSpacing;
        _clientAlignment = item.alignment;
    } else {
        // An index past the end appends: index 9 in a list of 3 inserts at 3.
        _items.insert(_items.begin() + std::ptrdiff_t(std::min(index, _items.size())), item);
    }
    // Layout's childAdded invalidates the layout.
    addChild(w);
}

void FrameLayout::add(Widget* w, std::int32_t side, std::int32_t leftSpacing, std::int32_t rightSpacing,
                      std::int32_t topSpacing, std::int32_t bottomSpacing, std::int32_t alignment)
{
    addEntry(Item{w, side, leftSpacing, rightSpacing, topSpacing, bottomSpacing, alignment, false}, _items.size());
}

// The layout takes ownership and deletes the widget in its destructor, even if the widget has been
// removed from the layout in the meantime. A caller must therefore not delete it as well.
void FrameLayout::addOwned(Widget* w, std::int32_t side, std::int32_t leftSpacing, std::int32_t rightSpacing,
                           std::int32_t topSpacing, std::int32_t bottomSpacing, std::int32_t alignment)
{
    _ownedWidgets.push_back(w);
    add(w, side, leftSpacing, rightSpacing, topSpacing, bottomSpacing, alignment);
}

void FrameLayout::addOverlapping(Widget* w, std::int32_t side, std::int32_t leftSpacing, std::int32_t rightSpacing,
                                 std::int32_t topSpacing, std::int32_t bottomSpacing, std::int32_t alignment)
{
    ORU_ASSERT(side != Fill);
    addEntry(Item{w, side, leftSpacing, rightSpacing, topSpacing, bottomSpacing, alignment, true}, _items.size());
}

void FrameLayout::addOverlappingOwned(Widget* w, std::int32_t side, std::int32_t leftSpacing,
                                      std::int32_t rightSpacing, std::int32_t topSpacing,
                                      std::int32_t bottomSpacing, std::int32_t alignment)
{
    _ownedWidgets.push_back(w);
    addOverlapping(w, side, leftSpacing, rightSpacing, topSpacing, bottomSpacing, alignment);
}

// The list position sets the docking order, and an earlier entry gets the longer strip. With a Top
// entry before a Left one, the Top widget spans the full width and the Left one starts below it;
// inserted the other way round, the Left widget spans the full height.
void FrameLayout::insert(std::size_t index, Widget* w, std::int32_t side, std::int32_t leftSpacing,
                         std::int32_t rightSpacing, std::int32_t topSpacing, std::int32_t bottomSpacing,
                         std::int32_t alignment)
{
    ORU_ASSERT(side != Fill);
    // A Fill side is kept as an entry: it takes no space and gets no cell.
    Item item{w, side, leftSpacing, rightSpacing, topSpacing, bottomSpacing, alignment, false};
    if (!w)
        return;
    if (w->parent() == this) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(w->parent() != this));
        removeChild(w);
    }
    _items.insert(_items.begin() + std::ptrdiff_t(std::min(index, _items.size())), item);
    // Layout's childAdded invalidates the layout.
    addChild(w);
}

void FrameLayout::insertOwned(std::size_t index, Widget* w, std::int32_t side, std::int32_t leftSpacing,
                              std::int32_t rightSpacing, std::int32_t topSpacing, std::int32_t bottomSpacing,
                              std::int32_t alignment)
{
    _ownedWidgets.push_back(w);
    insert(index, w, side, leftSpacing, rightSpacing, topSpacing, bottomSpacing, alignment);
}

// Searches the entries only, so passing the client changes no flag. The layout is redone whether
// or not the widget was found.
void FrameLayout::setOverlapping(Widget* w, bool overlapping)
{
    for (Item& item : _items) {
        if (item.widget == w) {
            item.overlapping = overlapping;
            break;
        }
    }
    doLayout(nullptr);
}

Widget* FrameLayout::setClient(Widget* w, std::int32_t leftSpacing, std::int32_t rightSpacing,
                               std::int32_t topSpacing, std::int32_t bottomSpacing, std::int32_t alignment)
{
    add(w, Fill, leftSpacing, rightSpacing, topSpacing, bottomSpacing, alignment);
    return w;
}

Widget* FrameLayout::setOwnedClient(Widget* w, std::int32_t leftSpacing, std::int32_t rightSpacing,
                                    std::int32_t topSpacing, std::int32_t bottomSpacing, std::int32_t alignment)
{
    _ownedWidgets.push_back(w);
    return setClient(w, leftSpacing, rightSpacing, topSpacing, bottomSpacing, alignment);
}

// Places the children in the present size first, then lets the automatic size follow the new
// margins or spacing.
void FrameLayout::applyMargins()
{
    arrange(nullptr);
    updateAutoSize();
}

void FrameLayout::setMargins(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom)
{
    _marginLeft = left;
    _marginRight = right;
    _marginTop = top;
    _marginBottom = bottom;
    applyMargins();
}

// The rectangle is only a carrier for four margins: mins holds left and top, maxs holds right and
// bottom. Fractions are cut toward zero, so 7.9 becomes 7.
void FrameLayout::setMarginsRect(const GuiRect& margins)
{
    _marginLeft = std::int32_t(margins.mins.x);
    _marginTop = std::int32_t(margins.mins.y);
    _marginRight = std::int32_t(margins.maxs.x);
    _marginBottom = std::int32_t(margins.maxs.y);
    applyMargins();
}

// The index follows the parameter order of setMargins: left, right, top, bottom. Values other than
// 0, 1 and 2 give the bottom margin.
std::int32_t FrameLayout::margin(int index) const
{
    switch (index) {
    case 0:
        return _marginLeft;
    case 1:
        return _marginRight;
    case 2:
        return _marginTop;
    default:
        return _marginBottom;
    }
}

void FrameLayout::setSpacing(std::int32_t horizontal, std::int32_t vertical)
{
    _hSpacing = horizontal;
    _vSpacing = vertical;
    applyMargins();
}

// Only an auto-sizing widget at rest is asked for a hint; one with a fixed size, or in the middle
// of an animation, counts with its current size. The result is raised to the minimum or else
// capped at the maximum, each axis on its own.
GuiVec2 FrameLayout::measure(Widget* w, GuiVec2 available)
{
    if (!w) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(w));
        return GuiVec2(0, 0);
    }
    GuiVec2 s = (!w->isAutoSize() || w->isAnimating()) ? w->size() : w->sizeHintFor(available);
    const GuiVec2 lo = w->minimumSize();
    const GuiVec2 hi = w->maximumSize();
    s.x = s.x < lo.x ? lo.x : std::min(s.x, hi.x);
    s.y = s.y < lo.y ? lo.y : std::min(s.y, hi.y);
    return s;
}

GuiVec2 FrameLayout::sizeHintFor(GuiVec2 available)
{
    const double hSpacing = _hSpacing;
    const double vSpacing = _vSpacing;
    GuiVec2 inner(available.x - (_marginLeft + _marginRight), available.y - (_marginTop + _marginBottom));
    GuiVec2 result(0, 0);
    // Must match what arrange charges for: overlapping, hidden and Fill entries take no space
    // there either.
    const auto counts = [](const Item& item) {
        return !item.overlapping && !isHidden(item.widget) && isEdge(item.side);
    };

    // With a client, a first pass in docking order takes the strips off the available area, so
    // that a client whose height depends on its width is measured for about the space it will get.
    if (_clientWidget) {
        GuiVec2 area = inner;
        bool sawH = false;
        bool sawV = false;
        for (const Item& item : _items) {
            if (!counts(item))
                continue;
            Widget* w = item.widget;
            if (isHorizontalEdge(item.side)) {
                // A side widget is offered its own current width but the height still free at its
                // turn; top and bottom widgets get the reverse.
                const GuiVec2 m = measure(w, GuiVec2(w->width(), area.y));
                area.x -= item.leftSpacing + m.x + item.rightSpacing + hSpacing;
                sawH = true;
            } else {
                const GuiVec2 m = measure(w, GuiVec2(area.x, w->height()));
                area.y -= item.topSpacing + m.y + item.bottomSpacing + vSpacing;
                sawV = true;
            }
        }
        if (sawH)
            area.x += hSpacing;
        if (sawV)
            area.y += vSpacing;
        inner = area;
        const GuiVec2 spacings(_clientLeft + _clientRight, _clientTop + _clientBottom);
        result = measure(_clientWidget, area - spacings) + spacings;
    }

    // Starts from the space in the middle and grows with the result, so outer widgets are measured
    // against at least the extent of what they enclose.
    GuiVec2 bound = inner;
    bool sawH = false;
    bool sawV = false;
    // Runs backwards because the last entry lies innermost and earlier ones wrap around it.
    // Without spacing, take a Top widget of 100x20, then a Left one of 30x40 and a client of
    // 50x40: Left makes 80x40, then Top makes 100x60. Forward order would add the 30 to the 100
    // and give 130x60.
    for (auto it = _items.rbegin(); it != _items.rend(); ++it) {
        const Item& item = *it;
        if (!counts(item))
            continue;
        Widget* w = item.widget;
        if (isHorizontalEdge(item.side)) {
            const GuiVec2 m = measure(w, GuiVec2(w->width(), bound.y));
            result.x += m.x + item.leftSpacing + item.rightSpacing + hSpacing;
            result.y = std::max(result.y, item.topSpacing + m.y + item.bottomSpacing);
            sawH = true;
        } else {
            const GuiVec2 m = measure(w, GuiVec2(bound.x, w->height()));
            result.x = std::max(result.x, item.leftSpacing + m.x + item.rightSpacing);
            result.y += m.y + item.topSpacing + item.bottomSpacing + vSpacing;
            sawV = true;
        }
        bound = GuiVec2(std::max(bound.x, result.x), std::max(bound.y, result.y));
    }
    // Every counted side widget added a spacing after itself, so without a client there is one too
    // many: widths 30 and 40 with a spacing of 5 sum to 80 and end at 75.
    if (sawH)
        result.x -= hSpacing;
    if (sawV)
        result.y -= vSpacing;
    return result + GuiVec2(_marginLeft + _marginRight, _marginTop + _marginBottom);
}

// Uses the current size as the available space, so the hint can change when the layout is resized.
GuiVec2 FrameLayout::sizeHint()
{
    return sizeHintFor(size());
}

// Drops the entry before the base class is told, so that a layout pass started there no longer
// touches the child. Ownership is unaffected.
void FrameLayout::childRemoved(Widget* child)
{
    if (child == _clientWidget)
        _clientWidget = nullptr;
    const auto it = std::find_if(_items.begin(), _items.end(), [child](const Item& i) { return i.widget == child; });
    if (it != _items.end())
        _items.erase(it);
    Layout::childRemoved(child);
}

// An axis without alignment bits fills the cell; one with bits keeps the widget's own extent,
// capped at the cell. In a cell of 100x40, a widget of 60x50 with alignment 3 gets 60x40.
GuiVec2 FrameLayout::alignedSize(Widget* w, const GuiRect& cell, std::int32_t alignment)
{
    const GuiVec2 cellSize(cell.maxs.x - cell.mins.x, cell.maxs.y - cell.mins.y);
    GuiVec2 s = cellSize;
    const bool hBits = (alignment & 3) != 0;
    const bool vBits = (alignment & 12) != 0;
    if (hBits || vBits) {
        const GuiVec2 own = w->isAutoSize() ? measure(w, cellSize) : w->size();
        if (hBits)
            s.x = std::min(cellSize.x, own.x);
        if (vBits)
            s.y = std::min(cellSize.y, own.y);
    }
    return s;
}

// Bits 1 and 2 act horizontally, 4 and 8 vertically. Both bits of a pair centre, the higher one
// alone aligns to the right or bottom, and anything else to the left or top. A width of 31 centred
// in a cell from 10 to 110 gives 60 - 15.5 = 44.5, rounded to 45.
GuiVec2 FrameLayout::alignedPosition(const GuiRect& cell, GuiVec2 size, std::int32_t alignment)
{
    const auto place = [](double lo, double hi, double extent, int bits, int farBit) {
        if (bits == (farBit | (farBit >> 1)))
            return (lo + hi) / 2 - extent / 2;
        if (bits == farBit)
            return hi - extent;
        return lo;
    };
    const double x = place(cell.mins.x, cell.maxs.x, size.x, alignment & 3, 2);
    const double y = place(cell.mins.y, cell.maxs.y, size.y, alignment & 12, 8);
    return GuiVec2(roundPosition(x), roundPosition(y));
}

// An animating widget is moved but not resized, since a resize would interfere with its running
// size; it is aligned by the size it has now.
void FrameLayout::placeInCell(Widget* w, const GuiRect& cell, std::int32_t alignment)
{
    GuiVec2 s = alignedSize(w, cell, alignment);
    if (w->isAnimating())
        s = w->size();
    else
        w->resize(s);
    w->setTransform(GuiTransform::makeTranslation(alignedPosition(cell, s, alignment)));
}

// The cause is the child whose change led to this pass, or null for an unconditional one. Children
// that are neither the client nor in the list do not trigger a new arrangement.
void FrameLayout::arrange(Widget* cause)
{
    // At most two nested arrangements of one layout.
    if (layoutDepth() > 2)
        return;
    if (cause) {
        if (cause->parent() == this) {
            const bool managed =
                cause == _clientWidget ||
                std::any_of(_items.begin(), _items.end(), [cause](const Item& i) { return i.widget == cause; });
            if (!managed)
                return;
        } else if (cause->parent()) {
            ::oru::assertionFailed(ORU_ASSERT_TEXT(!w->parent()));
        }
    }

    double left = _marginLeft;
    double top = _marginTop;
    double right = width() - _marginRight;
    double bottom = height() - _marginBottom;

    // Placing a child re-enters through its notifications; walk the live list by index.
    for (std::size_t i = 0; i < _items.size(); ++i) {
        // A copy, because a reference into _items could dangle if a nested call changed the list
        // while the widget is being placed.
        const Item item = _items[i];
        Widget* w = item.widget;
        if (isHidden(w))
            continue;
        const double availW = right - left - item.leftSpacing - item.rightSpacing;
        const double availH = bottom - top - item.topSpacing - item.bottomSpacing;
        GuiRect cell;
        switch (item.side) {
        case Left:
        case Right: {
            const GuiVec2 m = measure(w, GuiVec2(w->width(), availH));
            const double x0 = item.side == Left ? left + item.leftSpacing : right - item.rightSpacing - m.x;
            cell = GuiRect(GuiVec2(x0, top + item.topSpacing), GuiVec2(x0 + m.x, top + item.topSpacing + availH));
            // Example for a Left entry: with left at 10, spacings of 2 and 3, a width of 30 and
            // _hSpacing 5, the cell runs from 12 to 42 and left moves on to 50. An overlapping
            // entry gets the same cell but leaves the edge where it was, so the next one may cover
            // the same area.
            if (!item.overlapping) {
                const double used = item.leftSpacing + m.x + item.rightSpacing + _hSpacing;
                if (item.side == Left)
                    left += used;
                else
                    right -= used;
            }
            break;
        }
        case Top:
        case Bottom: {
            const GuiVec2 m = measure(w, GuiVec2(availW, w->height()));
            const double y0 = item.side == Top ? top + item.topSpacing : bottom - item.bottomSpacing - m.y;
            cell = GuiRect(GuiVec2(left + item.leftSpacing, y0), GuiVec2(left + item.leftSpacing + availW, y0 + m.y));
            if (!item.overlapping) {
                const double used = item.topSpacing + m.y + item.bottomSpacing + _vSpacing;
                if (item.side == Top)
                    top += used;
                else
                    bottom -= used;
            }
            break;
        }
        // Reached by Fill entries; continue goes on with the loop, so placeInCell never sees an
        // empty cell.
        default:
            continue;
        }
        placeInCell(w, cell, item.alignment);
    }

    // Has to come after the loop, when the four edges enclose just the space the entries have
    // left.
    if (Widget* c = _clientWidget) {
        const GuiRect cell(GuiVec2(left + _clientLeft, top + _clientTop),
                           GuiVec2(right - _clientRight, bottom - _clientBottom));
        const GuiVec2 s = alignedSize(c, cell, _clientAlignment);
        const GuiVec2 p = alignedPosition(cell, s, _clientAlignment);
        // The client moves first and is resized even while it animates.
        c->setTransform(GuiTransform::makeTranslation(p));
        c->resize(s);
    }

    // Runs after placement and in list order, so a later overlapping entry is raised after an
    // earlier one.
    for (std::size_t i = 0; i < _items.size(); ++i)
        if (_items[i].overlapping)
            _items[i].widget->raise();
    update();
}

} // namespace oru::gui
