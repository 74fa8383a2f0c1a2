#pragma once
// The menu model bound to this platform's system menus: a window's menu bar (MenuWin32) and a
// context menu (PopupMenuWin32). The native menu is made lazily, when the menu is first shown or
// set on a window; from then on every change reaches it too. A MenuWin32 is also usable through the
// toolkit's generic menu interface (IMenu), which is what a window hands out as its menu.

#include "gui/IMenu.h"
#include "gui/MenuItem.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace oru::gui {

class MenuItemWin32;

// One entry of the shortcut table: bit 0x08 Ctrl, 0x10 Alt, 0x20 Shift, the virtual key in the upper
// 32 bits, the item, and its command identifier.
struct MenuShortcut
{
    std::uint64_t shortcut = 0;
    IMenuItem* item = nullptr;
    std::uint32_t commandId = 0;
};

class MenuWin32 : public Menu, public IMenu
{
public:
    using Factory = std::function<MenuWin32*()>;
    using Hmenu = std::uint32_t;

    MenuWin32();
    ~MenuWin32() override;

    // Menu
    MenuItem* addItem(const text::FastString& caption, const Shortcut& shortcut) override;
    void addSeparator() override;
    void removeItem(MenuItem* item) override;
    void removeAt(std::size_t index) override;
    MenuItem* itemAt(std::size_t index) const override { return Menu::itemAt(index); }
    std::uint64_t count() const override { return Menu::count(); }
    void doPopup(Widget* widget, GuiVec2 position) override;
    void update() override;
    // The native handle, created (and registered) when there is none yet.
    virtual Hmenu createNative();

    // Inserts every item not yet realised into the native menu.
    void createItems();
    bool isCreated() const { return _created; }
    Hmenu nativeHandle() const { return _handle; }
    // Shows the menu without the update signals; the choice reaches the owner as WM_COMMAND.
    std::uint32_t trackPopup(Widget* widget, GuiVec2 position);

    // The registered menu with that native handle, or null.
    static MenuWin32* menuForHandle(Hmenu handle);
    // The first realised item (in command order) whose sub-menu has that handle, or null.
    static MenuItemWin32* itemForSubmenu(Hmenu handle);

    // IMenu: the same menu through the toolkit's generic interface; positions are screen points.
    void popup(GuiVec2 position) override;
    void close() override {}
    IMenuItem* addItem(const text::FastString& text) override;
    IMenuItem* addCheckItem(const text::FastString& text) override;
    ISubMenu* addSubMenu(const text::FastString& text) override;
    IMenuItem* insertItem(std::uint32_t index, const text::FastString& text) override;
    IMenuItem* insertCheckItem(std::uint32_t index, const text::FastString& text) override;
    ISubMenu* insertSubMenu(std::uint32_t index, const text::FastString& text) override;
    void insertSeparator(std::uint32_t index) override;
    bool isSubMenu() const override { return false; }
    std::uint32_t indexOf(const IMenuItem* item) const override;
    IMenuItem* itemAt(std::uint32_t index) const override;
    IMenuItem* takeItem(std::uint32_t index) override;
    void removeItem(std::uint32_t index) override { removeAt(index); }
    using Menu::popup;

    // What a window asks before it attaches the menu: whether the native menu exists, and making it.
    bool isBuilt() const { return _created; }
    void build();

    // A window's menu bar: the factory's menu, else a plain MenuWin32.
    static void setFactory(Factory factory);
    static MenuWin32* create();

    // The shortcut table: every item with a key and modifiers, plus entries added here, in key order.
    static void addShortcut(const MenuShortcut& entry);
    static void removeShortcuts(const IMenuItem* item);
    static std::vector<MenuShortcut> shortcutTable();

protected:
    explicit MenuWin32(bool popup);

private:
    friend class MenuItemWin32;

    // Creates the native menu and its items when the menu has not been made native yet.
    void ensureNative();
    MenuItemWin32* insertAt(std::size_t index, const text::FastString& caption, const Shortcut& shortcut);
    // Takes the item out of the menu and the native menu without deleting it.
    MenuItemWin32* detach(MenuItemWin32* item);
    void renumber();
    std::uint32_t track(int x, int y, unsigned long owner);

    bool _popup;
    bool _created = false;
    Hmenu _handle = 0;
};

class PopupMenuWin32 : public MenuWin32
{
public:
    PopupMenuWin32() : MenuWin32(true) {}
};

} // namespace oru::gui
