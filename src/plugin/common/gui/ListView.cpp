/*
 * Lays out equally sized cells in a grid and keeps one selected index. Adding items or changing
 * the size, spacing, margins or columns ends in layoutItems, which places the cells afresh from
 * the view's width and height. A selection starts at selectIndex or at an item's own select and
 * arrives in ListView::select, which stores the index, deselects the previous item and emits the
 * signals. An item's index is its position in _items, which holds because items are only appended
 * or cleared together.
 */
#include "plugin/common/gui/ListView.h"

#include "gui/Event.h"
#include "gui/GenericViewport.h"
#include "gui/GuiTransform.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

namespace {

constexpr int kKeyTab = 9;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;

} // namespace

void ListViewItem::select()
{
    if (_listView)
        _listView->select(_index);
}

bool ListViewItem::isSelected() const
{
    return _listView && _listView->selectedIndex() == _index;
}

ListView::ListView(bool acceptsFocus, bool acceptsMouse, double itemWidth, double itemHeight, int flags)
    : gui::Widget(acceptsFocus, acceptsMouse), _itemWidth(itemWidth), _itemHeight(itemHeight), _flags(flags)
{
}

ListView::~ListView()
{
    // Items are shared and may outlive the view; clear resets their back pointers, so a later base
    // select on one does nothing.
    clear();
}

int ListView::addItem(const util::SharedPtr<ListViewItem>& item)
{
    const int index = adopt(item);
    layoutItems();
    updateAutoSize();
    return index;
}

void ListView::addItems(const std::vector<util::SharedPtr<ListViewItem>>& items)
{
    for (const auto& item : items)
        adopt(item);
    layoutItems();
    updateAutoSize();
}

int ListView::adopt(const util::SharedPtr<ListViewItem>& item)
{
    const int index = int(_items.size());
    item->_listView = this;
    item->_index = index;
    _items.push_back(item);
    // An item without a widget still gets an index and a grid position, just no child.
    if (gui::Widget* w = item->widget()) {
        w->resize(_itemWidth, _itemHeight);
        addChild(w);
    }
    return index;
}

void ListView::clear()
{
    _connections.clear();
    // Runs while the item still points to this view and the index still stands, so deselect can
    // use both. No signal is emitted.
    if (_selectedIndex >= 0 && _selectedIndex < size())
        _items[std::size_t(_selectedIndex)]->deselect();
    for (const auto& i : _items)
        i->_listView = nullptr;
    _items.clear();
    _selectedIndex = -1;
    removeAllChildren();
}

util::SharedPtr<ListViewItem> ListView::item(int index) const
{
    if (index < 0 || index >= size())
        return {};
    return _items[std::size_t(index)];
}

void ListView::setItemSize(double width, double height)
{
    if (width != _itemWidth)
        _itemWidth = width;
    if (height != _itemHeight)
        _itemHeight = height;
    layoutItems();
    updateAutoSize();
    update();
}

void ListView::setColumns(std::int64_t columns)
{
    _columns = columns;
    layoutItems();
    updateAutoSize();
    update();
}

void ListView::setMargins(double left, double right, double top, double bottom)
{
    _leftMargin = left;
    _rightMargin = right;
    _topMargin = top;
    _bottomMargin = bottom;
    layoutItems();
    updateAutoSize();
}

void ListView::setSpacing(const std::pair<double, double>& spacing)
{
    if (spacing.first != _hSpacing || spacing.second != _vSpacing) {
        _hSpacing = spacing.first;
        _vSpacing = spacing.second;
    }
    layoutItems();
    updateAutoSize();
}

void ListView::setFlags(int flags)
{
    _flags = flags;
    // The size hint does not depend on the flags, so a layout is enough.
    layoutItems();
}

void ListView::setAlignment(int alignment)
{
    // 1 lacks AlignH and so leaves the cells at the left, 2 moves them right, 15 centres both
    // ways.
    static const int kFlags[] = {1, 2, 15};
    if (alignment >= 0 && alignment <= 2)
        _flags = kFlags[alignment];
}

void ListView::selectIndex(int index)
{
    if (index == -1) {
        // The index is reset after deselect, so the item still counts as selected inside that
        // call; in select it no longer does.
        if (_selectedIndex >= 0 && _selectedIndex < size())
            _items[std::size_t(_selectedIndex)]->deselect();
        _selectedIndex = -1;
        return;
    }
    // Goes through the item's virtual select, so an override takes part. The base version calls
    // ListView::select; an override that does not leaves the selection unchanged.
    if (index >= 0 && index < size())
        _items[std::size_t(index)]->select();
}

void ListView::select(int index)
{
    if (index < -1 || index >= size())
        return;
    const int previous = _selectedIndex;
    // Stored before the calls below, so deselect and the signal handlers already read the new
    // index. Selecting the current item again skips deselect but repeats both signals.
    _selectedIndex = index;
    if (previous >= 0 && previous < size() && previous != index)
        _items[std::size_t(previous)]->deselect();
    if (index >= 0) {
        OnSelectedIndex.emit(index);
        OnSelectedItem.emit(item(index));
    }
}

int ListView::columns(double width) const
{
    if (_columns != -1)
        return int(_columns);
    // n columns need only n - 1 gaps, so one spacing is added to the width before dividing. Width
    // 330, margins 10 and 10, spacing 10 and item width 100 give 320 / 110, so 2 columns; a third
    // fits from width 340.
    return int(std::floor((_hSpacing + width - _leftMargin - _rightMargin) / (_hSpacing + _itemWidth)));
}

int ListView::rows(double height) const
{
    return int(std::floor((_vSpacing + height - _topMargin - _bottomMargin) / (_vSpacing + _itemHeight)));
}

void ListView::layoutItems()
{
    const double w = width(), h = height();
    // Stays 1 when the view has no width or no column fits, which keeps the modulo below from
    // dividing by zero.
    int n = 1;
    if (w > 0 && columns(w) != 0)
        n = columns(w);
    if (_fillWidth)
        _itemWidth = w - _leftMargin - _rightMargin;
    if (_items.empty())
        return;
    const double count = double(_items.size());
    double xOffset = 0.0;
    if ((_flags & AlignH) && (_flags & AlignCenterH)) {
        const double c = columns(w);
        // Centres the columns that fit, not the items present, so a lone item sits in the first
        // column. Width 330 with 2 columns of 100, spacing 10 and left margin 10 gives 60 - 10 =
        // 50; the margin is added back below, leaving 60 on both sides.
        xOffset = (w - (c - 1) * _hSpacing - c * _itemWidth) * 0.5 - _leftMargin;
    } else if (_flags & AlignH) {
        // Measures all items as a single row. With the same sizes and a right margin of 10, 2
        // items give 330 - 230 = 100, while 5 give -230, which the clamp below turns into a start
        // at the left margin.
        xOffset = w - ((count - 1) * _hSpacing + count * _itemWidth + _leftMargin + _rightMargin);
    }
    double yOffset = 0.0;
    if ((_flags & AlignV) && (_flags & AlignCenterV)) {
        const double r = rows(h);
        yOffset = (h - (r - 1) * _vSpacing - r * _itemHeight) * 0.5 - _topMargin;
    } else if (_flags & AlignV) {
        yOffset = h - ((count - 1) * _vSpacing + count * _itemHeight + _topMargin + _bottomMargin);
    }
    xOffset = std::max(0.0, xOffset);
    yOffset = std::max(0.0, yOffset);

    double x = xOffset + _leftMargin;
    double y = yOffset + _topMargin;
    int placed = 0;
    for (const auto& i : _items) {
        gui::Widget* cell = i->widget();
        if (cell) {
            cell->resize(_itemWidth, _itemHeight);
            // Only the placed position is rounded to whole units; x and y keep their fractions, so
            // rounding errors do not add up along a row.
            cell->setTransform(
                gui::GuiTransform::makeTranslation(gui::GuiVec2(std::floor(x + 0.5), std::floor(y + 0.5))));
        }
        ++placed;
        if (placed % n == 0) {
            y += _vSpacing + _itemHeight;
            x = xOffset + _leftMargin;
        } else {
            x += _hSpacing + _itemWidth;
        }
    }
}

gui::GuiVec2 ListView::sizeHintFor(gui::GuiVec2 available)
{
    const int count = size();
    int c = columns(available.x);
    if (c == 0)
        c = 1;
    // Rounds up to whole rows: 7 items in 3 columns give 6 / 3 + 1 = 3.
    const int r = count > 0 ? (count - 1) / c + 1 : 0;
    return gui::GuiVec2(width(), (_vSpacing + _itemHeight) * r - _vSpacing + _bottomMargin + _topMargin);
}

gui::GuiVec2 ListView::sizeHint()
{
    return sizeHintFor(gui::Widget::size());
}

void ListView::onResized()
{
    layoutItems();
}

bool ListView::keyDown(gui::KeyEvent& e)
{
    const int c = columns(width());
    switch (e.key) {
    case kKeyUp:
        selectIndex(_selectedIndex - c);
        return true;
    case kKeyDown:
        // A target past the last item is ignored: with 3 columns and 7 items, Down from 5 asks for
        // 8 and the selection stays. The key counts as handled all the same.
        selectIndex(_selectedIndex + c);
        return true;
    case kKeyLeft:
        if (c >= 2)
            selectIndex(_selectedIndex - 1);
        return true;
    case kKeyRight:
        if (c >= 2)
            selectIndex(_selectedIndex + 1);
        return true;
    case kKeyTab:
        // The application-wide keys see Tab at once.
        if (gui::GenericViewport* vp = viewport())
            vp->keyPressed.emit(gui::KeyEvent(e));
        return true;
    default:
        return false;
    }
}

} // namespace oru::plugin_common
