/*
 * Keeps the menu factory and the shortcut table as function-local statics, so both are constructed
 * on first use, even when another file's static initialisation gets here first.
 */
#include "gui/win32/MenuWin32.h"

#include <algorithm>

namespace oru::gui {

namespace {

MenuWin32::Factory& factory()
{
    static MenuWin32::Factory s_factory;
    return s_factory;
}

std::vector<MenuShortcut>& table()
{
    static std::vector<MenuShortcut> s_table;
    return s_table;
}

} // namespace

void MenuWin32::setFactory(Factory f)
{
    factory() = std::move(f);
}

MenuWin32* MenuWin32::create()
{
    return factory() ? factory()() : nullptr;
}

void MenuWin32::addShortcut(const MenuShortcut& entry)
{
    auto& t = table();
    // upper_bound places an entry behind those with an equal key, so equal shortcuts stay in the
    // order they were added.
    t.insert(std::upper_bound(
                 t.begin(), t.end(), entry,
                 [](const MenuShortcut& a, const MenuShortcut& b) { return a.shortcut < b.shortcut; }),
             entry);
}

void MenuWin32::removeShortcuts(const IMenuItem* item)
{
    auto& t = table();
    t.erase(std::remove_if(t.begin(), t.end(), [item](const MenuShortcut& e) { return e.item == item; }),
            t.end());
}

std::vector<MenuShortcut> MenuWin32::shortcutTable()
{
    return table();
}

} // namespace oru::gui
