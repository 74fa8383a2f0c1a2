#pragma once
// The drop-down choice button of the parameter controls: a toggle button that shows the selected
// entry (its text or its icon) and opens its own popup menu below or above itself, whichever half
// of the window it sits in. Indices are menu positions and count gap rows too.

#include "gui/Button.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::gui {
class IMenuItem;
class ISubMenu;
} // namespace oru::gui

namespace oru::filtermodule {

class PluginComboBoxMenu;

class PluginComboBox : public gui::ToggleButton
{
public:
    PluginComboBox(const text::FastString& stylePart, const text::FastString& styleWidgetName);
    ~PluginComboBox() override;

    // Null does nothing.
    void setMenu(const util::SharedPtr<PluginComboBoxMenu>& menu);
    const util::SharedPtr<PluginComboBoxMenu>& menu() const { return _menu; }
    // A non-empty group label first adds a gap row of the given height. Returns the entry's index.
    std::int64_t addItem(const text::FastString& text, const text::FastString& iconPart = text::FastString(),
                         const text::FastString& groupLabel = text::FastString(), double gapHeight = 0.0,
                         std::int32_t kind = 0);
    // Emits nothing; an index that is no enabled entry changes nothing.
    void setSelectedIndex(std::int64_t index);
    void setSelectedText(const text::FastString& text);
    std::int64_t selectedIndex() const { return _selectedIndex; }
    // The caption when the index is no entry.
    text::FastString itemText(std::int64_t index) const;
    text::FastString itemIconPart(std::int64_t index) const;
    void setDefaultCaption(const text::FastString& text);
    text::FastString caption() const { return _caption; }
    void enableItem(std::int64_t index);
    void disableItem(std::int64_t index);
    void appendSeparator();
    gui::ISubMenu* appendSubMenu(const text::FastString& text);
    std::uint64_t itemCount() const;
    bool isMenuOpen() const;

    gui::GuiVec2 sizeHint() override;
    void paint(gui::Canvas& canvas) override;
    bool keyDown(gui::KeyEvent& e) override;
    bool keyUp(gui::KeyEvent& e) override;
    bool mouseDown(gui::MouseButtonEvent& e) override;
    bool mouseUp(gui::MouseButtonEvent& e) override;
    void focusOut() override;
    void viewportChanged(gui::GenericViewport* viewport) override;
    // The user-toggle hook: opens or closes the menu after a click.
    void emitUserChecked() override;

    util::Signal<std::uint64_t> selectionChanged;
    util::Signal<std::uint64_t> highlightChanged;
    util::Signal<> menuAboutToOpen;
    util::Signal<bool> menuClosed;

protected:
    void onMenuClosed();
    void onItemActivated(gui::IMenuItem* entry);
    void onItemHovered(gui::IMenuItem* entry);

private:
    void attachMenuToPopupLayer();
    void openMenu();

    util::SharedPtr<PluginComboBoxMenu> _menu;
    std::int64_t _selectedIndex = -1;
    bool _pressedByMouse = false;
    bool _opening = false;
    bool _itemChosen = false;
    std::vector<util::ScopedConnection> _menuConnections;
};

} // namespace oru::filtermodule
