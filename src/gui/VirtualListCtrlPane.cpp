/*
 * Draws and navigates a list it does not store: row() asks the provider for an item whenever one
 * is needed, and the pane itself keeps just the count, the current row and a font. Mouse presses
 * and handleKey both end in setCurrentRow, which signals the change and asks for a repaint, or in
 * OnRowActivated. Rows share one fixed height, so a position becomes an index by a single division
 * in painting and in clicking. The font comes from readStyle, and until then sizeHint has nothing
 * to measure with.
 */
#include "gui/VirtualListCtrlPane.h"

#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/Style.h"
#include "imaging/Image.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

namespace {

enum Key : std::int32_t
{
    KeyReturn = 13,
    KeyPageUp = 33,
    KeyPageDown = 34,
    KeyEnd = 35,
    KeyHome = 36,
    KeyUp = 38,
    KeyDown = 40,
};

} // namespace

VirtualListCtrlPane::VirtualListCtrlPane(bool focusOnClick, const text::FastString&,
                                         const text::FastString& rowPartName)
    : Control(focusOnClick, true), _rowPartName(rowPartName), _focusOnClick(focusOnClick)
{
}

VirtualListCtrlPane::~VirtualListCtrlPane() = default;

ListItem VirtualListCtrlPane::row(std::uint64_t index) const
{
    return _rowProvider.empty() ? ListItem() : _rowProvider(index);
}

void VirtualListCtrlPane::setRowCount(std::uint64_t n)
{
    if (_currentRow == -1 && n > 0) {
        _currentRow = 0;
        OnCurrentRowChanged.emit(0);
        update();
    }
    _rowCount = n;
    // Compared unsigned, so "no current row" counts as past the end.
    if (std::uint64_t(_currentRow) >= n && std::uint64_t(_currentRow) != n - 1) {
        // With n = 3 and row 7 this gives 2, and with n = 0 it gives -1. In an empty list that has
        // no current row, n - 1 wraps to the same value -1 converts to, so no signal is sent.
        _currentRow = std::int64_t(n) - 1;
        OnCurrentRowChanged.emit(_currentRow);
        update();
    }
    if (isAutoSize())
        updateAutoSize();
}

void VirtualListCtrlPane::setCurrentRow(std::int64_t row)
{
    if (row == _currentRow)
        return;
    _currentRow = row;
    OnCurrentRowChanged.emit(row);
    update();
}

bool VirtualListCtrlPane::handleKey(std::int32_t keyCode)
{
    switch (keyCode) {
    case KeyReturn:
    case KeyPageUp:
    case KeyPageDown:
    case KeyEnd:
    case KeyHome:
    case KeyUp:
    case KeyDown:
        break;
    default:
        // False tells the caller the key was not used. The keys listed above count as used even
        // when the list is empty.
        return false;
    }
    // Moving needs rows and a row to move from.
    if (_rowCount == 0 || !isRow(_currentRow))
        return true;
    const std::int64_t last = std::int64_t(_rowCount) - 1;
    // The pane's own hint is as tall as all its rows, so the page is measured on the parent: a
    // height of 110 with rows of 20 gives 5. Without a parent the page is 0 and the page keys
    // leave the row where it is.
    const std::int64_t page = parent() ? std::int64_t(parent()->height() / _rowHeight) : 0;
    switch (keyCode) {
    case KeyReturn:
        OnRowActivated.emit(_currentRow);
        break;
    case KeyPageUp:
        setCurrentRow(std::max<std::int64_t>(_currentRow - page, 0));
        break;
    case KeyPageDown:
        setCurrentRow(std::min(last, _currentRow + page));
        break;
    case KeyEnd:
        setCurrentRow(last);
        break;
    case KeyHome:
        setCurrentRow(0);
        break;
    case KeyUp:
        if (_currentRow != 0)
            setCurrentRow(_currentRow - 1);
        break;
    case KeyDown:
        if (_currentRow < last)
            setCurrentRow(_currentRow + 1);
        break;
    }
    return true;
}

GuiVec2 VirtualListCtrlPane::sizeHint()
{
    if (!_font)
        return size();
    double widest = 0.0;
    // Asks the provider for every row, so with auto size on, each setRowCount costs time in
    // proportion to the count.
    for (std::uint64_t i = 0; i < _rowCount; ++i)
        widest = std::max(widest, _font->textExtent(row(i).text).x);
    return GuiVec2(widest, double(_rowCount) * _rowHeight);
}

void VirtualListCtrlPane::paint(Canvas& canvas)
{
    Style* s = style();
    if (!s || _rowCount == 0)
        return;
    const GuiRect visible = visibleRect();
    const double h = _rowHeight;
    const double first = std::max(0.0, std::floor(visible.mins.y / h));
    // A visible span from 50 to 110 with rows of 20 draws rows 2 to 6. The count is not zero here,
    // so the upper limit is at least 0.
    const double last = std::min(double(_rowCount) - 1, std::ceil(visible.maxs.y / h));
    for (double r = first; r <= last; ++r) {
        const std::uint64_t i = std::uint64_t(r);
        const ListItem item = row(i);
        const double top = double(i) * h;
        s->drawPart(canvas, GuiRect(0, top, width(), h), _rowPartName, item.state, item.text);
        if (item.image) {
            const math::Vec2i extent = item.image->size();
            // Centred in the row on a whole unit: a 15 high image in a 20 high row at 0 starts at
            // 3.
            const double y = std::floor(top + (h - extent.y) / 2 + 0.5);
            canvas.drawImage(GuiRect(0, y, extent.x, extent.y), CornerColors(), 0, item.image, true, 0);
        }
    }
}

bool VirtualListCtrlPane::mouseDown(MouseButtonEvent& e)
{
    if (e.button == ButtonRight)
        return false;
    const double y = e.position.y / _rowHeight;
    // The range is tested before the cast, so a press below the last row gives -1 rather than an
    // index past the end.
    const std::int64_t row = (y >= 0.0 && y < double(_rowCount)) ? std::int64_t(y) : -1;
    if (e.clicks == 2) {
        if (isRow(row))
            OnRowActivated.emit(row);
        return true;
    }
    // Comes before the filter, so a press the filter takes still gives the pane the focus.
    if (_focusOnClick)
        setFocus();
    if (e.button == ButtonLeft && _pressFilter && _pressFilter(e))
        return true;
    if (isRow(row) && row != _currentRow)
        setCurrentRow(row);
    return true;
}

void VirtualListCtrlPane::focusIn() { OnFocusChanged.emit(true); }

void VirtualListCtrlPane::focusOut() { OnFocusChanged.emit(false); }

void VirtualListCtrlPane::styleChanged() { readStyle(); }

void VirtualListCtrlPane::readStyle()
{
    if (Style* s = style())
        _font = s->font(_fontName);
    if (isAutoSize())
        updateAutoSize();
}

} // namespace oru::gui
