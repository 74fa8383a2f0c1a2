#pragma once
// What windows and the application need of the program's menus: a menu that a frame can carry,
// made by the menu layer's factory, and the shortcut table of the menu items from which the
// application builds its accelerators.

#include "gui/IMenu.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace oru::gui {

// One shortcut: bit 0x08 Ctrl, 0x10 Alt, 0x20 Shift, the virtual key in the upper 32 bits.
struct MenuShortcut
{
    std::uint64_t shortcut = 0;
    IMenuItem* item = nullptr;
    std::uint32_t commandId = 0;
};

class MenuWin32 : public IMenu
{
public:
    using Factory = std::function<MenuWin32*()>;

    // Builds the native form of the menu; called before the menu is first attached to a frame.
    virtual bool isBuilt() const = 0;
    virtual void build() = 0;

    static void setFactory(Factory factory);
    // Null without a factory.
    static MenuWin32* create();

    // The shortcut table of all menu items, in key order; the menu layer keeps it.
    static void addShortcut(const MenuShortcut& entry);
    static void removeShortcuts(const IMenuItem* item);
    static std::vector<MenuShortcut> shortcutTable();
};

} // namespace oru::gui
