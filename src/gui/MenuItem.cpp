/*
 * Keeps the ownership and lookup sides of the menu model. A MenuItem takes a fresh command
 * identifier when it is constructed and stays in a shared map until its destructor runs, so a bare
 * number can be turned back into a live item. Menus own their items through raw pointers, and as
 * an item is itself a menu, deleting one deletes the whole tree below it.
 */
#include "gui/MenuItem.h"

#include "assert/Assert.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace oru::gui {

namespace {

// GUI thread only, like the menus themselves.
std::uint32_t s_lastCommandId = 0;

std::map<std::uint32_t, MenuItem*>& itemRegistry()
{
    // Built on first use, so items constructed during static initialisation still find a ready
    // map.
    static std::map<std::uint32_t, MenuItem*> s_items;
    return s_items;
}

} // namespace

Menu::Menu() = default;

Menu::~Menu()
{
    for (MenuItem* item : _items)
        delete item;
    _items.clear();
}

MenuItem* Menu::addFileItem(const text::FastString& path, const Shortcut& shortcut)
{
    const std::string p = path.toStdString();
    // Both separators count: "/docs/a.txt" and "C:\docs\a.txt" give "a.txt", and a path without
    // either is used whole.
    const std::size_t slash = p.find_last_of("/\\");
    return addItem(slash == std::string::npos ? path : text::FastString(p.substr(slash + 1)), shortcut);
}

MenuItem* Menu::itemAt(std::size_t index) const
{
    ORU_ASSERT(index < _items.size());
    if (index >= _items.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return _items[index];
}

std::uint64_t Menu::count() const
{
    return _items.size();
}

void Menu::popup(Widget* widget, GuiVec2 position)
{
    doPopup(widget, position);
    OnUpdate.emit(EmptyEvent());
}

void Menu::update()
{
    // A copy: a setter may change the menu.
    const std::vector<MenuItem*> items = _items;
    for (MenuItem* item : items) {
        item->setChecked(item->effectiveChecked());
        item->setEnabled(item->effectiveEnabled());
    }
}

bool Menu::deleteItem(MenuItem* item)
{
    auto it = std::find(_items.begin(), _items.end(), item);
    if (it == _items.end())
        return false;
    // Erased before the delete, so the list holds no dangling pointer while the item's destructor
    // runs.
    _items.erase(it);
    delete item;
    return true;
}

MenuItem::MenuItem(const Shortcut& shortcut) : _shortcut(shortcut), _commandId(++s_lastCommandId)
{
    itemRegistry()[_commandId] = this;
}

MenuItem::~MenuItem()
{
    itemRegistry().erase(_commandId);
}

void MenuItem::emitUpdate()
{
    OnUpdate.emit(Event());
}

void MenuItem::activate()
{
    OnActivated.emit(MenuEvent(effectiveChecked()));
}

MenuItem* MenuItem::itemForCommand(std::uint32_t commandId)
{
    auto& items = itemRegistry();
    auto it = items.find(commandId);
    return it == items.end() ? nullptr : it->second;
}

} // namespace oru::gui

namespace oru::gui {

std::vector<MenuItem*> MenuItem::liveItems()
{
    std::vector<MenuItem*> out;
    // The map iterates by ascending key, which gives the command order.
    for (const auto& [id, item] : itemRegistry())
        out.push_back(item);
    return out;
}

} // namespace oru::gui
