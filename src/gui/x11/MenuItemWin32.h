#pragma once
// One item of a native menu, and the sub-menu it opens when it has items of its own. The displayed
// caption carries the keyboard mnemonic and the shortcut text after a tab.

#include "gui/IMenu.h"
#include "gui/MenuItem.h"
#include "platform/x11/NativeMenus.h"

#include <cstdint>
#include <string>

namespace oru::gui {

class MenuWin32;

class MenuItemWin32 : public MenuItem, public ISubMenu
{
public:
    using Hmenu = std::uint32_t;

    MenuItemWin32(const text::FastString& caption, const Shortcut& shortcut);
    ~MenuItemWin32() override;

    // Menu
    MenuItem* addItem(const text::FastString& caption, const Shortcut& shortcut) override;
    void addSeparator() override;
    void removeItem(MenuItem* item) override;
    void removeAt(std::size_t index) override;
    MenuItem* itemAt(std::size_t index) const override { return Menu::itemAt(index); }
    std::uint64_t count() const override { return Menu::count(); }
    using Menu::popup;

    // MenuItem
    bool isEnabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;
    bool isChecked() const override { return _checked; }
    void setChecked(bool checked) override;
    text::FastString caption() const override { return _caption; }
    void setCaption(const text::FastString& caption) override;
    std::uint32_t position() const override { return _position; }
    void setImage(const util::SharedPtr<imaging::Image>& image) override;

    // Builds the item's native record and, recursively, its sub-menu.
    virtual void realise();
    // Destroys the native sub-menu of a realised item.
    virtual void destroySubmenu();

    bool isRealised() const { return _created; }
    Hmenu submenuHandle() const { return _submenu; }
    const std::u16string& captionW() const { return _captionW; }
    // The native menu that shows this item: the parent item's sub-menu, else the parent menu's.
    Hmenu parentHandle() const;

    // The displayed caption of a caption and a shortcut: mnemonic, tab and shortcut text.
    static text::FastString composeCaption(const text::FastString& caption, const Shortcut& shortcut);

    // IMenu and IMenuItem: the same item through the toolkit's generic interfaces.
    void popup(GuiVec2 position) override;
    void close() override {}
    IMenuItem* addItem(const text::FastString& text) override;
    IMenuItem* addCheckItem(const text::FastString& text) override;
    ISubMenu* addSubMenu(const text::FastString& text) override;
    IMenuItem* insertItem(std::uint32_t index, const text::FastString& text) override;
    IMenuItem* insertCheckItem(std::uint32_t index, const text::FastString& text) override;
    ISubMenu* insertSubMenu(std::uint32_t index, const text::FastString& text) override;
    void insertSeparator(std::uint32_t index) override;
    bool isSubMenu() const override { return true; }
    std::uint32_t indexOf(const IMenuItem* item) const override;
    IMenuItem* itemAt(std::uint32_t index) const override;
    IMenuItem* takeItem(std::uint32_t index) override;
    void removeItem(std::uint32_t index) override { removeAt(index); }
    void check() override { setChecked(true); }
    void uncheck() override { setChecked(false); }
    void enable() override { setEnabled(true); }
    void disable() override { setEnabled(false); }
    GuiVec2 extent() const override { return _extent; }
    util::SharedPtr<LogicalImage> icon() const override { return _icon; }
    text::FastString text() const override { return _text; }
    MenuItemFont font() const override { return _font; }
    std::int32_t kind() const override;
    IMenu* menu() const override { return _owner; }
    IMenu* subMenu() const override;
    ColorRGBAf textColor() const override { return _textColor; }
    void userData(std::uintptr_t& data) const override { data = _userData; }
    bool isCheckable() const override { return _checkable; }
    bool isSeparator() const override { return _text == "-"; }
    void setExtent(GuiVec2 extent) override { _extent = extent; }
    void setIcon(const util::SharedPtr<LogicalImage>& icon) override { _icon = icon; }
    void setFont(const MenuItemFont& font) override { _font = font; }
    void setMargins(GuiVec2) override {}
    void setText(const text::FastString& text) override { setCaption(text); }
    void setTextColor(const ColorRGBAf& color) override { _textColor = color; }
    void setUserData(std::uintptr_t data) override { _userData = data; }

private:
    friend class MenuWin32;

    MenuItemWin32* insertAt(std::size_t index, const text::FastString& caption, const Shortcut& shortcut);
    MenuItemWin32* detachAt(std::size_t index);
    void insertNative(Hmenu into, std::uint32_t index);
    void renumber();

    text::FastString _caption;
    std::u16string _captionW;
    bool _enabled = true;
    bool _checked = false;
    std::shared_ptr<const platform::x11::MenuBitmap> _bitmap;
    std::uint32_t _position = 0;
    MenuItemWin32* _parentItem = nullptr;
    Hmenu _submenu = 0;
    platform::x11::MenuItemInfo _info;
    MenuWin32* _parentMenu = nullptr;
    bool _created = false;
    util::Connection _toParentMenu;

    // The caption as the caller gave it, and the generic interface's extras.
    text::FastString _text;
    IMenu* _owner = nullptr;
    bool _checkable = false;
    bool _forwarding = false;
    GuiVec2 _extent;
    util::SharedPtr<LogicalImage> _icon;
    MenuItemFont _font;
    ColorRGBAf _textColor;
    std::uintptr_t _userData = 0;
};

} // namespace oru::gui
