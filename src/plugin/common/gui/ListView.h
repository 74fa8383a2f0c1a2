#pragma once
// A grid of equally sized cells filled row by row, with one selection that the arrow keys move.
// Entries are ListViewItems, each supplying the widget of its cell; the preset browsers build their
// lists on it.

#include "gui/Widget.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace oru::plugin_common {

class ListView;

class ListViewItem
{
public:
    ListViewItem() = default;
    ListViewItem(const ListViewItem&) = delete;
    ListViewItem& operator=(const ListViewItem&) = delete;
    virtual ~ListViewItem() = default;

    virtual gui::Widget* widget() = 0;
    // Asks the owning view to select this item; nothing outside a view.
    virtual void select();
    // This item is no longer the selected one.
    virtual void deselect() = 0;

    bool isSelected() const;
    ListView* listView() const { return _listView; }
    int index() const { return _index; }

private:
    friend class ListView;
    ListView* _listView = nullptr;
    int _index = 0;
};

class ListView : public gui::Widget
{
public:
    // Alignment bits: 2 aligns horizontally (with 1 centred, else to the right), 8 vertically (with
    // 4 centred, else to the bottom).
    enum Flags : int
    {
        AlignCenterH = 1,
        AlignH = 2,
        AlignCenterV = 4,
        AlignV = 8,
    };

    ListView(bool acceptsFocus, bool acceptsMouse, double itemWidth, double itemHeight, int flags);
    ~ListView() override;

    // Returns the item's index.
    int addItem(const util::SharedPtr<ListViewItem>& item);
    // The same for many, laid out once: adding one by one lays out every item again each time.
    void addItems(const std::vector<util::SharedPtr<ListViewItem>>& items);
    void clear();
    int size() const { return int(_items.size()); }
    // Empty outside 0..size-1.
    util::SharedPtr<ListViewItem> item(int index) const;
    util::SharedPtr<ListViewItem> selectedItem() const { return item(_selectedIndex); }
    int selectedIndex() const { return _selectedIndex; }

    void setFillWidth(bool fill) { _fillWidth = fill; }
    void setItemSize(double width, double height);
    void setItemSize(const std::pair<double, double>& size) { setItemSize(size.first, size.second); }
    std::pair<double, double> itemSize() const { return {_itemWidth, _itemHeight}; }
    // -1: as many columns as fit.
    void setColumns(std::int64_t columns);
    void setMargins(double left, double right, double top, double bottom);
    void setSpacing(const std::pair<double, double>& spacing);
    void setFlags(int flags);
    // 0, 1 or 2 set the flags to 1, 2 or 15, without a layout.
    void setAlignment(int alignment);

    // -1 clears the selection silently; a valid index selects that item; anything else nothing.
    void selectIndex(int index);
    // The item side of a selection (ListViewItem::select).
    void select(int index);

    // Columns for a width: the fixed count, else as many as fit.
    int columns(double width) const;
    int rows(double height) const;

    virtual void layoutItems();

    gui::GuiVec2 sizeHintFor(gui::GuiVec2 available) override;
    gui::GuiVec2 sizeHint() override;
    void paint(gui::Canvas&) override {}
    void onResized() override;
    bool keyDown(gui::KeyEvent& e) override;

    util::Signal<int> OnSelectedIndex{"OnSelectedIndex"};
    util::Signal<util::SharedPtr<ListViewItem>> OnSelectedItem{"OnSelectedItem"};

private:
    // Appends the item as the last one and makes its widget a child, without laying out.
    int adopt(const util::SharedPtr<ListViewItem>& item);

    std::int64_t _columns = -1;
    double _itemWidth;
    double _itemHeight;
    double _leftMargin = 0.0, _topMargin = 0.0, _rightMargin = 0.0, _bottomMargin = 0.0;
    double _hSpacing = 0.0, _vSpacing = 0.0;
    int _flags;
    std::vector<util::SharedPtr<ListViewItem>> _items;
    bool _fillWidth = false;
    int _selectedIndex = -1;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common
