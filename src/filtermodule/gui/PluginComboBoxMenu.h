#pragma once
// The popup menu of the plug-in combo box and its entries. The menu floats in the viewport's popup
// layer, stacks its entries in three aligned columns (group label, icon, text), scrolls with two
// buttons when it is shorter than its entries, and closes on a press outside it or on the window
// frame. An entry highlights under the mouse, shows a circle when it is the checked one and
// activates on a left-button release. While it is open the viewport gives it the keys: Up and Down
// move the highlight, Return chooses.

#include "gui/IMenu.h"
#include "gui/Label.h"
#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <map>
#include <vector>

namespace oru::gui {
class Button;
class FrameLayout;
class ScrollArea;
class TimerConnection;
} // namespace oru::gui

namespace oru::imaging {
class Image;
}

namespace oru::filtermodule {

class PluginComboBoxMenu;
class PluginComboBoxMenuItem;

enum class ItemKind : std::int32_t
{
    Normal = 0,
    Checkable = 1,
    Radio = 2,
    SubMenu = 3,
    Separator = 4,
};

// A text of an entry: passes the mouse on to the entry, so moving over the text is not leaving it.
class PluginComboBoxLabel : public gui::Label
{
public:
    explicit PluginComboBoxLabel(const gui::ColorRGBAf& textColor);
    ~PluginComboBoxLabel() override;

    void mouseEnter(gui::MouseEvent& e) override;
    void mouseLeave() override;

    util::Signal<gui::MouseEvent> mouseEntered;
    util::Signal<> mouseLeft;
};

// The record behind textFormat(): its colour is the entry's text colour.
struct PluginComboBoxTextFormat
{
    util::SharedPtr<gui::Font> font;
    gui::ColorRGBAf color{0.0f, 0.0f, 0.0f, 1.0f};
    std::int32_t flags = 0;
};

class PluginComboBoxMenuItem : public gui::IMenuItem, public gui::Widget
{
public:
    PluginComboBoxMenuItem(PluginComboBoxMenu* owner, std::int32_t kind, const text::FastString& text,
                           const text::FastString& iconPart, const text::FastString& groupLabel);
    ~PluginComboBoxMenuItem() override;

    // IMenuItem.
    void check() override;
    void uncheck() override;
    void enable() override;
    void disable() override;
    gui::GuiVec2 extent() const override;
    util::SharedPtr<gui::LogicalImage> icon() const override;
    text::FastString text() const override;
    gui::MenuItemFont font() const override;
    std::int32_t kind() const override { return _kind; }
    gui::IMenu* menu() const override;
    gui::IMenu* subMenu() const override;
    gui::ColorRGBAf textColor() const override;
    void userData(std::uintptr_t& data) const override;
    bool isCheckable() const override;
    bool isChecked() const override { return _checked; }
    bool isEnabled() const override { return _enabled; }
    bool isSeparator() const override;
    void setExtent(gui::GuiVec2 extent) override;
    void setIcon(const util::SharedPtr<gui::LogicalImage>& icon) override;
    void setFont(const gui::MenuItemFont& font) override;
    void setMargins(gui::GuiVec2 padding) override;
    void setText(const text::FastString& text) override;
    void setTextColor(const gui::ColorRGBAf& color) override;
    void setUserData(std::uintptr_t data) override;
    // Sizes the entry and places its labels from the menu's column extents.
    virtual void layoutItem();

    // The entry's own parts, which the menu lays out and draws: its icon, group label and text
    // extents, the check mark as shown, the separator line and the padding.
    const text::FastString& iconPart() const { return _iconPart; }
    gui::GuiVec2 iconExtent();
    gui::GuiVec2 groupLabelExtent();
    gui::GuiVec2 textLabelExtent();
    void setShownChecked(bool on) { _shownChecked = on; }
    bool isShownChecked() const { return _shownChecked; }
    void setSeparatorLine(bool on) { _separatorLine = on; }
    bool separatorLine() const { return _separatorLine; }
    gui::GuiVec2 padding() const { return _padding; }
    void setPadding(gui::GuiVec2 padding) { _padding = padding; }
    PluginComboBoxMenu* ownerMenu() const { return _owner; }
    PluginComboBoxMenu* subMenuOf() const { return _subMenu; }
    PluginComboBoxLabel* textLabel() const { return _textLabel; }
    PluginComboBoxLabel* groupLabel() const { return _groupLabel; }
    const text::FastString& groupLabelText() const { return _groupLabelText; }
    double spacing() const { return double(_spacing); }
    double circleWidth() const { return _circleWidth; }
    const PluginComboBoxTextFormat& textFormat() const { return _textFormat; }
    void setTextFormat(const PluginComboBoxTextFormat& format);
    // Links entry and menu both ways; null unlinks the current sub-menu.
    static void setSubMenu(PluginComboBoxMenuItem* entry, PluginComboBoxMenu* menu);

    // Widget.
    void paint(gui::Canvas& canvas) override;
    void mouseEnter(gui::MouseEvent& e) override;
    void mouseLeave() override;
    bool mouseUp(gui::MouseButtonEvent& e) override;
    // What a click does: an enabled entry emits OnTriggered; the menu chain closes either way.
    void activate();

    // The activation signal of the entry is IMenuItem::OnTriggered.
    util::Signal<PluginComboBoxMenuItem*> hovered;

private:
    PluginComboBoxLabel* makeLabel(const text::FastString& caption);
    // The icon image, looked up once; null (reported) when the style has none.
    util::SharedPtr<imaging::Image> lookUpIcon(bool& attempted);
    bool ownsWidget(const gui::Widget* w) const;

    PluginComboBoxLabel* _textLabel = nullptr;
    text::FastString _iconPart;
    PluginComboBoxMenu* _owner = nullptr;
    bool _checked = false;
    PluginComboBoxLabel* _groupLabel = nullptr;
    text::FastString _groupLabelText;
    text::FastString _text;
    util::SharedPtr<imaging::Image> _iconImage;
    util::SharedPtr<gui::LogicalImage> _logicalIcon;
    PluginComboBoxMenu* _subMenu = nullptr;
    std::int32_t _kind = std::int32_t(ItemKind::Normal);
    bool _shownChecked = false;
    bool _enabled = true;
    bool _separatorLine = true;
    PluginComboBoxTextFormat _textFormat;
    std::uintptr_t _userData = 0;
    gui::GuiVec2 _padding{10.0, 5.0};
    std::uint64_t _spacing = 5;
    double _circleWidth = 5.0;
    gui::GuiVec2 _storedSize{0.0, 0.0};
    bool _storedSizeSet = false;
    util::SharedPtr<gui::TimerConnection> _subMenuTimer;

    friend class PluginComboBoxMenu;
};

class PluginComboBoxMenu : public gui::IMenu, public gui::Widget
{
public:
    // The number is kept for callers; nothing depends on it.
    explicit PluginComboBoxMenu(double unused = 0.5);
    ~PluginComboBoxMenu() override;

    // IMenu.
    void popup(gui::GuiVec2 position) override;
    void close() override;
    gui::IMenuItem* addItem(const text::FastString& text) override;
    gui::IMenuItem* addCheckItem(const text::FastString& text) override;
    gui::ISubMenu* addSubMenu(const text::FastString& text) override;
    void addSeparator() override;
    gui::IMenuItem* insertItem(std::uint32_t index, const text::FastString& text) override;
    gui::IMenuItem* insertCheckItem(std::uint32_t index, const text::FastString& text) override;
    gui::ISubMenu* insertSubMenu(std::uint32_t index, const text::FastString& text) override;
    void insertSeparator(std::uint32_t index) override;
    bool isSubMenu() const override;
    std::uint32_t indexOf(const gui::IMenuItem* item) const override;
    gui::IMenuItem* itemAt(std::uint32_t index) const override;
    std::uint64_t count() const override { return _items.size(); }
    gui::IMenuItem* takeItem(std::uint32_t index) override;
    void removeItem(std::uint32_t index) override;
    virtual void updateLayout();
    virtual void addItemWidget(PluginComboBoxMenuItem* entry);

    // The menu's own names; index -1 (or any index not below the count) appends.
    PluginComboBoxMenuItem* appendItem(const text::FastString& text);
    PluginComboBoxMenuItem* appendCheckableItem(const text::FastString& text);
    PluginComboBoxMenuItem* appendRadioItem(const text::FastString& text);
    gui::ISubMenu* appendSubMenu(const text::FastString& text);
    void appendSeparator();
    PluginComboBoxMenuItem* insertItem(std::int64_t index, const text::FastString& text);
    PluginComboBoxMenuItem* insertCheckableItem(std::int64_t index, const text::FastString& text);
    PluginComboBoxMenuItem* insertRadioItem(std::int64_t index, const text::FastString& text);
    gui::ISubMenu* insertSubMenu(std::int64_t index, const text::FastString& text);
    void appendGap(std::int32_t lineFlag, double height);
    void insertGap(std::int64_t index, std::int32_t lineFlag, double height);
    // Takes over an entry made by the caller (owner this menu) and connects it.
    void insertEntry(std::int64_t index, PluginComboBoxMenuItem* entry);
    PluginComboBoxMenuItem* entryAt(std::size_t index) const { return _items[index]; }
    void setActiveIndex(std::int64_t index);
    void enableItem(std::int64_t index);
    void disableItem(std::int64_t index);
    std::int64_t previousSelectable(std::int64_t index) const;
    std::int64_t nextSelectable(std::int64_t index) const;
    gui::GuiVec2 textExtent() const;
    gui::GuiVec2 iconExtent() const;
    void setParentItem(PluginComboBoxMenuItem* entry);
    PluginComboBoxMenuItem* parentItem() const { return _parentItem; }
    PluginComboBoxMenu* rootMenu();
    void closeSubMenus();
    bool containsWidget(const gui::Widget* w) const;
    bool subMenusContainWidget(const gui::Widget* w) const;
    bool hasHighlightInTree() const;
    gui::GuiVec2 clampedPosition(gui::GuiVec2 position);
    PluginComboBoxMenuItem* highlightedItem() const { return _highlightedItem; }
    // Highlights the entry (null: none) as the pointer would, scrolled into view; `hovered` is
    // told only when asked, as a highlight the person moved.
    void setHighlightedItem(PluginComboBoxMenuItem* entry, bool tell);
    gui::GuiVec2 columnExtent(int column) const { return _columnExtents[column]; }
    gui::ScrollArea* scrollArea() const { return _scrollArea; }
    gui::FrameLayout* clientLayout() const { return _clientLayout; }
    gui::Button* scrollUpButton() const { return _scrollUpButton; }
    gui::Button* scrollDownButton() const { return _scrollDownButton; }
    void onSubMenuTimer(PluginComboBoxMenu* subMenu);
    // The menu opened last and still open, if any.
    static PluginComboBoxMenu* openMenu();

    // Widget.
    void paint(gui::Canvas& canvas) override;
    // Up and Down move the highlight over the enabled entries and stop at the ends; Return chooses
    // the highlighted entry as a click does, or closes the menu when none is highlighted.
    bool keyDown(gui::KeyEvent& e) override;
    void onResized() override;
    void viewportChanged(gui::GenericViewport* viewport) override;

    util::Signal<gui::IMenuItem*> activated;
    util::Signal<gui::IMenuItem*> hovered;
    util::Signal<> closed;
    // Emitted at the end of popup.
    util::Signal<> shown;

private:
    void measureColumns();
    void onEntryActivated(PluginComboBoxMenuItem* entry);
    void onViewportMousePress(const gui::MouseEvent& e);
    void onNonClientPress();
    void onScrolled();
    void unlinkEntry(PluginComboBoxMenuItem* entry);

    std::vector<PluginComboBoxMenuItem*> _items;
    PluginComboBoxMenuItem* _parentItem = nullptr;
    util::Connection _mousePressConnection;
    util::Connection _nonClientConnection;
    PluginComboBoxMenuItem* _highlightedItem = nullptr;
    gui::GuiVec2 _columnExtents[3] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
    gui::ScrollArea* _scrollArea = nullptr;
    gui::FrameLayout* _clientLayout = nullptr;
    gui::Button* _scrollUpButton = nullptr;
    gui::Button* _scrollDownButton = nullptr;
    // Sub-menu wrappers made by insertSubMenu.
    std::vector<gui::ISubMenu*> _subMenuWrappers;
    std::vector<util::ScopedConnection> _entryConnections;
    // The menu's connections to each entry's (and its sub-menu's) signals, dropped before the entry
    // leaves the menu.
    std::map<PluginComboBoxMenuItem*, std::vector<util::Connection>> _entryLinks;

    friend class PluginComboBoxMenuItem;
};

} // namespace oru::filtermodule
