#pragma once
// The pop-up menu the toolkit draws itself: a widget in the viewport's pop-up layer that lists its
// items top to bottom, opens sub-menus after the pointer rests on their item, and closes its whole
// chain after an activation or a press outside it. While it is open the viewport gives it the keys:
// Up and Down move the highlight, Return chooses. No scrolling: it is laid out at full height and
// moved to fit the layer.

#include "gui/IMenu.h"
#include "gui/Widget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace oru::gui {

class GenericMenu;
class Label;
class TimerConnection;

class GenericMenuItem : public IMenuItem, public Widget
{
public:
    GenericMenuItem(GenericMenu* menu, std::int32_t kind, const text::FastString& text);
    // Unlinks the sub-menu (which its menu deletes) and deletes the label.
    ~GenericMenuItem() override;

    void check() override;
    void uncheck() override;
    void enable() override;
    void disable() override;
    GuiVec2 extent() const override { return _extent; }
    util::SharedPtr<LogicalImage> icon() const override { return _icon; }
    text::FastString text() const override { return _text; }
    MenuItemFont font() const override { return _textStyle; }
    std::int32_t kind() const override { return _kind; }
    IMenu* menu() const override;
    IMenu* subMenu() const override;
    ColorRGBAf textColor() const override { return _textStyle.color; }
    void userData(std::uintptr_t& data) const override { data = _userData; }
    bool isCheckable() const override { return _kind == KindCheckable; }
    bool isChecked() const override { return _checked; }
    bool isEnabled() const override { return _enabled; }
    bool isSeparator() const override { return _kind == KindSeparator; }
    void setExtent(GuiVec2 extent) override { _extent = extent; }
    void setIcon(const util::SharedPtr<LogicalImage>& icon) override;
    void setFont(const MenuItemFont& font) override;
    // The total horizontal and vertical spacing; half of each lies on either side.
    void setMargins(GuiVec2 spacing) override;
    void setText(const text::FastString& text) override;
    // Repaints only: the menu keeps its layout.
    void setTextColor(const ColorRGBAf& color) override;
    void setUserData(std::uintptr_t data) override { _userData = data; }

    GenericMenu* ownerMenu() const { return _menu; }
    void setOwnerMenu(GenericMenu* menu) { _menu = menu; }
    GenericMenu* genericSubMenu() const { return _subMenu; }
    // Links both ways, clearing the old partners' links first.
    void setSubMenu(GenericMenu* menu);
    GuiVec2 spacing() const { return _spacing; }
    Label* label() const { return _label; }
    // Resizes to the size hint and places the label.
    void layoutContents();
    bool isOpenTimerPending() const;

    GuiVec2 sizeHint() override;
    void paint(Canvas& canvas) override;
    void mouseEnter(MouseEvent& e) override;
    void mouseLeave() override;
    bool mouseUp(MouseButtonEvent& e) override;
    // What a click does: emits OnTriggered and closes the chain. False for a disabled item.
    bool activate();

    // Emitted by the setters that change the item's size.
    util::Signal<> OnChanged;

private:
    friend class GenericMenu;

    void startOpenTimer();
    void cancelOpenTimer();
    // Opens the sub-menu when the pointer still rests on this item, else closes it unless the
    // pointer went into it.
    void checkSubMenu();

    GenericMenu* _menu;
    GenericMenu* _subMenu = nullptr;
    std::int32_t _kind;
    bool _checked = false;
    bool _enabled = true;
    text::FastString _text;
    MenuItemFont _textStyle;
    util::SharedPtr<LogicalImage> _icon;
    std::uintptr_t _userData = 0;
    GuiVec2 _spacing{20.0, 20.0};
    GuiVec2 _extent{0.0, 0.0};
    util::SharedPtr<TimerConnection> _openTimer;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    util::Connection _changedConnection;
    Label* _label = nullptr;
};

class GenericMenu : public IMenu, public Widget
{
public:
    // Joins the viewport's pop-up layer, hidden.
    GenericMenu(GenericViewport* viewport, double opacity, GuiVec2 itemSpacing);
    // Closes, then deletes every item and each item's sub-menu right after it.
    ~GenericMenu() override;

    // Shows the menu with its top-left corner at the position (pop-up layer coordinates), moved so
    // that it fits the layer.
    void popup(GuiVec2 position) override;
    void close() override;
    IMenuItem* addItem(const text::FastString& text) override;
    IMenuItem* addCheckItem(const text::FastString& text) override;
    // The caller owns the returned object; menu and item stay with this menu.
    ISubMenu* addSubMenu(const text::FastString& text) override;
    void addSeparator() override;
    IMenuItem* insertItem(std::uint32_t index, const text::FastString& text) override;
    IMenuItem* insertCheckItem(std::uint32_t index, const text::FastString& text) override;
    ISubMenu* insertSubMenu(std::uint32_t index, const text::FastString& text) override;
    void insertSeparator(std::uint32_t index) override;
    bool isSubMenu() const override { return _parentItem != nullptr; }
    std::uint32_t indexOf(const IMenuItem* item) const override;
    IMenuItem* itemAt(std::uint32_t index) const override;
    std::uint64_t count() const override { return _items.size(); }
    // Neither removal deletes the item or lays the menu out; the caller owns the item.
    // Throws std::out_of_range for an index at or beyond count.
    IMenuItem* takeItem(std::uint32_t index) override;
    // The caller keeps index below count.
    void removeItem(std::uint32_t index) override;

    GenericMenuItem* genericItem(std::uint32_t index) const { return _items[index]; }
    // Menu coordinates.
    GuiRect itemRect(std::uint32_t index) const;
    GenericMenu* rootMenu();
    void closeSubMenus();
    // w is one of this menu's item widgets or their labels.
    bool containsWidget(const Widget* w) const;
    // The same, through all sub-menus as well.
    bool containsWidgetInSubMenus(const Widget* w) const;
    // This menu or a sub-menu, at any depth, has an item under the pointer.
    bool hasHoveredItem() const;
    void setParentItem(GenericMenuItem* item);
    GenericMenuItem* parentItem() const { return _parentItem; }
    GenericMenuItem* currentItem() const { return _currentItem; }
    void setCurrentItem(GenericMenuItem* item);
    void deleteAllItems();
    double opacity() const { return _opacity; }
    GuiVec2 itemSpacing() const { return _itemSpacing; }
    bool isOutsidePressConnected() const { return _outsidePress.connected(); }
    // Sizes and stacks the items; the menu takes the widest item's width.
    void layoutItems();
    // Where popup would place the menu for this position.
    GuiVec2 clampedPosition(GuiVec2 position) const;

    // The most recently opened menu of the program; cleared when that menu closes.
    static GenericMenu* mostRecentlyOpened();
    static void resetMostRecentlyOpened();

    // The entry Up (direction -1) or Down (1) highlights from the given one: the nearest enabled
    // entry that is no separator, the first or last from none; null past the ends.
    GenericMenuItem* neighbour(const GenericMenuItem* from, int direction) const;

    void paint(Canvas& canvas) override;
    // Up and Down move the highlight and stop at the ends; Return chooses the highlighted entry as
    // a click does, or closes the chain when none is highlighted. Every key is taken.
    bool keyDown(KeyEvent& e) override;

private:
    friend class GenericMenuItem;

    GenericMenuItem* createItem(std::int32_t kind, const text::FastString& text);
    GenericMenuItem* attachItem(std::uint32_t index, GenericMenuItem* item);
    void detachItem(GenericMenuItem* item);
    void itemDestroyed(GenericMenuItem* item);
    bool isAncestorMenuOf(const GenericMenu* menu) const;
    void onOutsidePress(const MouseEvent& e);

    std::vector<GenericMenuItem*> _items;
    // Removed with removeItem: still owned here. Taken with takeItem: owned by the caller.
    std::vector<GenericMenuItem*> _removed;
    std::vector<GenericMenuItem*> _taken;
    GenericMenuItem* _parentItem = nullptr;
    util::Connection _outsidePress;
    GenericMenuItem* _currentItem = nullptr;
    double _opacity;
    GuiVec2 _itemSpacing;
};

} // namespace oru::gui
