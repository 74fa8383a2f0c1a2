/*
 * Lends the items in m_items to the pane by row number and turns the pane's row signals into item
 * states and item signals. Whatever changes the number of items has to pass the new count to the
 * pane, as adding, clearing and refreshing do here. A current-row change reaches
 * currentRowChanged, which moves the "activated" mark, scrolls the row into view and then tells
 * the listeners. The base scroll area owns the pane, while the destructor cuts the callbacks into
 * this object.
 */
#include "gui/ListCtrl.h"

#include "assert/Assert.h"
#include "gui/GenericViewport.h"
#include "gui/Style.h"

#include <algorithm>

namespace oru::gui {

namespace {

// Bytes compared as signed values, so bytes from 0x80 up sort before ASCII; a prefix sorts first.
bool textBefore(const text::FastString& a, const text::FastString& b)
{
    // The byte 0xC3, which starts many accented letters in UTF-8, reads as -61 and so sorts before
    // 'A' at 65.
    const auto* pa = reinterpret_cast<const signed char*>(a.data());
    const auto* pb = reinterpret_cast<const signed char*>(b.data());
    return std::lexicographical_compare(pa, pa + a.length(), pb, pb + b.length());
}

} // namespace

ListCtrl::ListCtrl(bool focusOnClick, const text::FastString& styleName, const text::FastString& rowPartName)
    : ScrollArea(false, false),
      _pane(new VirtualListCtrlPane(focusOnClick, styleName, rowPartName)),
      _styleName(styleName),
      _rowPartName(rowPartName)
{
    setStyleName(styleName);
    setOwnedClient(_pane);
    // The lookup has no bounds check, so the pane's row count must not exceed the number of items.
    _pane->setRowProvider([this](std::uint64_t row) { return m_items[row]; });
    _paneConnections[0] = _pane->OnCurrentRowChanged.connect([this](const std::int64_t& row) { currentRowChanged(row); });
    _paneConnections[1] = _pane->OnRowActivated.connect([this](const std::int64_t& row) { rowActivated(row); });
    _paneConnections[2] = _pane->OnFocusChanged.connect([this](const bool& focused) { paneFocusChanged(focused); });
    _pane->setAutoSize(true);
}

ListCtrl::~ListCtrl()
{
    // The pane outlives the items (the scroll area deletes it); it must not reach back here.
    for (util::Connection& c : _paneConnections)
        c.disconnect();
    _pane->setRowProvider(VirtualListCtrlPane::RowProvider());
}

void ListCtrl::addItem(const ListItem& item)
{
    m_items.push_back(item);
    _pane->setRowCount(m_items.size());
}

void ListCtrl::addItem(const text::FastString& text, const util::SharedPtr<imaging::Image>& image)
{
    addItem(ListItem(text, image));
}

void ListCtrl::clear()
{
    m_items.clear();
    _pane->setRowCount(0);
}

void ListCtrl::refresh() { _pane->setRowCount(m_items.size()); }

void ListCtrl::sort()
{
    // The mark is stored in the item and would travel with it through the sort. Dropping the
    // current row first lets currentRowChanged reset that item to "normal". Setting the row again
    // afterwards marks whichever item now stands there: with "b", "a" and row 0 current, "a" ends
    // up marked.
    const std::int64_t remembered = _pane->currentRow();
    if (remembered != -1) {
        _pane->setCurrentRow(-1);
        _pane->update();
    }
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const ListItem& a, const ListItem& b) { return textBefore(a.text, b.text); });
    if (remembered != _pane->currentRow()) {
        _pane->setCurrentRow(remembered);
        _pane->update();
    }
}

void ListCtrl::ensureVisible(std::uint64_t index)
{
    ORU_ASSERT(index < m_items.size());
    if (index >= m_items.size())
        return;
    // With rows 20 high, row 7 spans 140 to 160; if 50 to 150 is in sight, the view moves down by
    // the missing 10, to 60.
    const double h = _pane->rowHeight();
    const double top = double(index) * h;
    const double bottom = top + h;
    const GuiRect seen = _pane->Widget::visibleRect();
    if (seen.maxs.x >= _pane->width() && seen.mins.x <= 0 && seen.maxs.y >= bottom && seen.mins.y <= top)
        return;
    // A row that is in sight vertically but clipped at the sides keeps the vertical position.
    if (top < seen.mins.y)
        setVerticalScrollPosition(top, false);
    else if (bottom > seen.maxs.y)
        setVerticalScrollPosition(seen.mins.y + (bottom - seen.maxs.y), false);
}

void ListCtrl::currentRowChanged(std::int64_t row)
{
    if (_selectedIndex < m_items.size())
        m_items[_selectedIndex].state = "normal";
    // A row of -1 becomes the largest 64-bit value, which is NoSelection. It fails the range test
    // below, so losing the selection emits no OnSelectionChanged.
    _selectedIndex = std::uint64_t(row);
    if (_selectedIndex >= m_items.size())
        return;
    const bool focused = viewport() && viewport()->focusWidget() == this;
    m_items[_selectedIndex].state = focused ? "activated.focused" : "activated";
    ensureVisible(_selectedIndex);
    OnSelectionChanged.emit(m_items[_selectedIndex]);
}

void ListCtrl::paneFocusChanged(bool focused)
{
    if (_selectedIndex < m_items.size())
        m_items[_selectedIndex].state = focused ? "activated.focused" : "activated";
    _pane->update();
}

void ListCtrl::rowActivated(std::int64_t row)
{
    if (row >= 0 && std::uint64_t(row) < m_items.size())
        OnItemActivated.emit(m_items[std::uint64_t(row)]);
}

void ListCtrl::paint(Canvas& canvas)
{
    if (_styleName.empty())
        return;
    if (Style* s = style())
        s->drawPart(canvas, GuiRect(0, 0, width(), height()), _styleName, stateName(), text::FastString());
}

void ListCtrl::focusIn() { _pane->setFocus(); }

void ListCtrl::styleChanged()
{
    ScrollArea::styleChanged();
    readStyle();
}

void ListCtrl::readStyle()
{
    Style* s = style();
    // Without a style the margins stay as they were.
    if (!s)
        return;
    setMargins(s->metric(_styleName, "MarginLeft", 0.0), s->metric(_styleName, "MarginRight", 0.0),
               s->metric(_styleName, "MarginTop", 0.0), s->metric(_styleName, "MarginBottom", 0.0));
}

} // namespace oru::gui
