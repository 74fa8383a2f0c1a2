#pragma once
// A scrolled single-column list that keeps its items itself: it feeds them to a virtual list pane,
// marks the current item with the "activated" states, keeps it in view and sorts by text.

#include "gui/ScrollArea.h"
#include "gui/VirtualListCtrlPane.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace oru::gui {

class ListCtrl : public ScrollArea
{
public:
    static constexpr std::uint64_t NoSelection = std::numeric_limits<std::uint64_t>::max();

    // styleName: background part and margins of the control; rowPartName: the part of every row.
    ListCtrl(bool focusOnClick, const text::FastString& styleName, const text::FastString& rowPartName);
    ~ListCtrl() override;

    void addItem(const ListItem& item);
    void addItem(const text::FastString& text, const util::SharedPtr<imaging::Image>& image);
    void clear();
    // Tells the pane the number of items again, after the owner changed them in place.
    void refresh();
    // Stable, by the bytes of the text taken as signed values; the current row keeps its index.
    void sort();
    void ensureVisible(std::uint64_t index);

    VirtualListCtrlPane* pane() const { return _pane; }
    const std::vector<ListItem>& items() const { return m_items; }
    std::vector<ListItem>& items() { return m_items; }
    // NoSelection when none.
    std::uint64_t selectedIndex() const { return _selectedIndex; }

    void paint(Canvas& canvas) override;
    void focusIn() override;
    void styleChanged() override;
    void readStyle();

    util::Signal<ListItem> OnSelectionChanged;
    util::Signal<ListItem> OnItemActivated;

private:
    void currentRowChanged(std::int64_t row);
    void paneFocusChanged(bool focused);
    void rowActivated(std::int64_t row);

    VirtualListCtrlPane* _pane;
    std::vector<ListItem> m_items;
    std::uint64_t _selectedIndex = NoSelection;
    text::FastString _styleName;
    text::FastString _rowPartName;
    util::Connection _paneConnections[3];
};

} // namespace oru::gui
