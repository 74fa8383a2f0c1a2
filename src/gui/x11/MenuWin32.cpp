/*
 * Binds a menu model to a native menu that is made on first need, shows it, and activates the
 * chosen leaf. ensureNative() creates the handle and then realises the items into it; from then on
 * insertAt and detach change the item list and the native menu together. Showing follows one path:
 * build, find the owner and screen point, emit OnUpdate so items refresh, track, and look up the
 * returned command. Function-local tables shared by all menus map menus to handles and items to
 * shortcuts, and they are cleared by the destructors of menus and items.
 */
#include "gui/x11/MenuWin32.h"

#include "assert/Assert.h"
#include "gui/Application.h"
#include "gui/Widget.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/MenuItemWin32.h"
#include "gui/x11/PopupMenuX11.h"
#include "gui/x11/WindowWin32.h"
#include "platform/x11/NativeMenus.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

// Empty until setFactory is called, which create() takes as a request for a plain MenuWin32.
MenuWin32::Factory& factory()
{
    static MenuWin32::Factory s_factory;
    return s_factory;
}

// Entries added from outside the menus (a window's own shortcuts).
std::vector<MenuShortcut>& extraShortcuts()
{
    static std::vector<MenuShortcut> s_table;
    return s_table;
}

// GUI thread only, like the menus.
std::map<MenuItemWin32*, Shortcut>& shortcutRegistry()
{
    static std::map<MenuItemWin32*, Shortcut> s_registry;
    return s_registry;
}

// Filled by createNative and emptied by the destructor, so menuForHandle finds only menus that
// have a native handle and still exist.
std::map<MenuWin32*, MenuWin32::Hmenu>& menuRegistry()
{
    static std::map<MenuWin32*, MenuWin32::Hmenu> s_registry;
    return s_registry;
}

// Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
int roundToInt(double v)
{
    return int(std::floor(v + 0.5));
}

// The window that owns a menu shown for the widget: its viewport's child window, or none.
pw::Hwnd ownerOf(Widget* widget)
{
    // A null widget, or a viewport of another type, gives 0, meaning no owner.
    auto* vp = widget ? dynamic_cast<GenericViewportWin32*>(widget->viewport()) : nullptr;
    return vp ? pw::Hwnd(vp->childWindow()) : 0;
}

// A point in the widget's coordinates on the screen; without a window it stays as it is.
void toScreen(Widget* widget, GuiVec2 position, pw::Hwnd owner, int& x, int& y)
{
    // mapToGlobal's result is taken as relative to the owner window and then moved to the root
    // window: (10, 20) in a window whose corner is at (100, 50) becomes (110, 70).
    const GuiVec2 global = widget ? widget->mapToGlobal(position) : position;
    x = roundToInt(global.x);
    y = roundToInt(global.y);
    pw::Display* d = pw::display();
    if (!d || !owner)
        return;
    ::Window child = 0;
    int sx = x, sy = y;
    // The call fails when the two windows are on different screens; x and y then keep the
    // untranslated point.
    if (XTranslateCoordinates(d, owner, DefaultRootWindow(d), x, y, &sx, &sy, &child)) {
        x = sx;
        y = sy;
    }
}

// Gives (0, 0) without a display. XQueryPointer insists on all its outputs, but only the root
// coordinates are used.
void cursorPosition(int& x, int& y)
{
    x = y = 0;
    pw::Display* d = pw::display();
    if (!d)
        return;
    ::Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
}

// Command 0 stands for a menu closed without a choice; an unknown command or an item with children
// is ignored as well.
void activateLeaf(std::uint32_t command)
{
    MenuItem* item = command ? MenuItem::itemForCommand(command) : nullptr;
    if (item && item->count() == 0)
        item->activate();
}

} // namespace

// Outside the unnamed namespace because MenuItemWin32.cpp links to it. Registering an item again
// replaces its shortcut.
void registerShortcut(MenuItemWin32* item, const Shortcut& shortcut)
{
    shortcutRegistry()[item] = shortcut;
}

// Erasing an item that was never registered does nothing, so every item's destructor can call
// this.
void unregisterShortcut(MenuItemWin32* item)
{
    shortcutRegistry().erase(item);
}

MenuWin32::MenuWin32() : MenuWin32(false) {}

// The local static runs the installation once, when the first menu is constructed.
MenuWin32::MenuWin32(bool popup) : _popup(popup)
{
    // Menus show as the program's own drawn pop-ups unless something else was installed.
    static const bool s_drawn = (installDrawnPopupMenus(), true);
    (void)s_drawn;
    OnUpdate.connect([this](const Event&) {
        // The qualified call skips this class's own update(), which would redraw the menu bar of
        // every window each time a menu opens.
        Menu::update();
        IMenu::OnAboutToOpen.emit(EmptyEvent());
    });
}

MenuWin32::~MenuWin32()
{
    if (_created && _handle)
        pw::destroyMenu(_handle);
    // A destroyed menu must not be found by its old handle.
    menuRegistry().erase(this);
}

// Makes only an empty menu and registers it; later calls return the same handle. _created stays
// false until createItems has put the items in.
MenuWin32::Hmenu MenuWin32::createNative()
{
    if (!_handle) {
        _handle = _popup ? pw::createPopupMenu() : pw::createMenu();
        menuRegistry()[this] = _handle;
    }
    return _handle;
}

void MenuWin32::createItems()
{
    ORU_ASSERT(!_created);
    // Set before the loop, so that ensureNative() reached from an item meanwhile returns at once
    // and doesn't start a second build.
    _created = true;
    for (std::size_t i = 0; i < _items.size(); ++i) {
        auto* item = static_cast<MenuItemWin32*>(_items[i]);
        if (item->isRealised())
            continue;
        item->_position = std::uint32_t(i);
        item->_parentMenu = this;
        item->realise();
        pw::insertMenuItem(_handle, std::uint32_t(i), true, item->_info);
    }
}

void MenuWin32::ensureNative()
{
    if (!_created) {
        // The handle comes first, because createItems inserts into it.
        createNative();
        createItems();
    }
}

void MenuWin32::build()
{
    ensureNative();
}

// Common path for all the add and insert methods; an index past the end appends. Before the menu
// is native only the list changes, and createItems realises the item later.
MenuItemWin32* MenuWin32::insertAt(std::size_t index, const text::FastString& caption, const Shortcut& shortcut)
{
    index = std::min(index, _items.size());
    auto* item = new MenuItemWin32(caption, shortcut);
    item->_owner = this;
    // An item's update is passed on as the menu's own. The item holds the connection, so detach or
    // the item's destructor can cut it.
    item->_toParentMenu = item->OnUpdate.connect([this](const Event& e) { OnUpdate.emit(e); });
    _items.insert(_items.begin() + std::ptrdiff_t(index), item);
    if (_created) {
        item->_parentMenu = this;
        item->_position = std::uint32_t(index);
        item->realise();
        pw::insertMenuItem(_handle, std::uint32_t(index), true, item->_info);
    }
    // Inserting at 1 in a list of three moves the old 1 and 2 to 2 and 3; their stored positions
    // must follow, since native calls use them.
    renumber();
    return item;
}

MenuItem* MenuWin32::addItem(const text::FastString& caption, const Shortcut& shortcut)
{
    return insertAt(_items.size(), caption, shortcut);
}

void MenuWin32::addSeparator()
{
    addItem("-", Shortcut{});
}

void MenuWin32::renumber()
{
    for (std::size_t i = 0; i < _items.size(); ++i)
        static_cast<MenuItemWin32*>(_items[i])->_position = std::uint32_t(i);
}

// Returns the item, now owned by the caller, or null if it is not in this menu.
MenuItemWin32* MenuWin32::detach(MenuItemWin32* item)
{
    auto it = std::find(_items.begin(), _items.end(), static_cast<MenuItem*>(item));
    if (it == _items.end())
        return nullptr;
    if (_created) {
        item->destroySubmenu();
        // Must run before renumber(), while _position still matches the native menu. The sub-menu
        // is destroyed before _created is reset below, as destroySubmenu skips items that are not
        // realised.
        pw::deleteMenu(_handle, item->_position, pw::MF_BYPOSITION);
    }
    _items.erase(it);
    renumber();
    // Otherwise the detached item would go on signalling a menu that may be destroyed before it.
    if (item->_toParentMenu.connected())
        item->_toParentMenu.disconnect();
    item->_parentMenu = nullptr;
    item->_owner = nullptr;
    item->_created = false;
    return item;
}

// Deletes only what detach found, so an item of another menu is left alone.
void MenuWin32::removeItem(MenuItem* item)
{
    if (detach(static_cast<MenuItemWin32*>(item)))
        delete item;
}

void MenuWin32::removeAt(std::size_t index)
{
    removeItem(Menu::itemAt(index));
}

// Redraws the bars of all registered windows, whether or not they show this menu. Windows without
// a handle are skipped.
void MenuWin32::update()
{
    Menu::update();
    if (!hasApplication())
        return;
    for (Window* w : application()->registeredWindows())
        if (auto* win = dynamic_cast<WindowWin32*>(w); win && win->handle())
            pw::drawMenuBar(win->handle());
}

// TPM_RETURNCMD makes the chosen command the return value, and TPM_NONOTIFY keeps it from also
// being sent to the owner.
std::uint32_t MenuWin32::track(int x, int y, unsigned long owner)
{
    return pw::trackPopupMenuEx(_handle, pw::TPM_RETURNCMD | pw::TPM_NONOTIFY, x, y, owner);
}

// Pending work runs before the owner and the position are worked out, so they reflect any layout
// changes it makes.
void MenuWin32::doPopup(Widget* widget, GuiVec2 position)
{
    ensureNative();
    if (hasApplication())
        application()->processPendingWork();
    const pw::Hwnd owner = ownerOf(widget);
    int x = 0, y = 0;
    // Exactly -1e100 in both coordinates asks for the pointer's position; any other point is in
    // the widget's coordinates.
    if (position.x == -1e100 && position.y == -1e100)
        cursorPosition(x, y);
    else
        toScreen(widget, position, owner, x, y);
    // Emitted once the native items exist, so what the handlers change shows in the menu about to
    // open.
    OnUpdate.emit(EmptyEvent());
    activateLeaf(track(x, y, owner));
}

// Without TPM_RETURNCMD the result is not the chosen command, so nothing is activated here. The
// -1e100 position has no special meaning in this method.
std::uint32_t MenuWin32::trackPopup(Widget* widget, GuiVec2 position)
{
    ensureNative();
    const pw::Hwnd owner = ownerOf(widget);
    int x = 0, y = 0;
    toScreen(widget, position, owner, x, y);
    return pw::trackPopupMenuEx(_handle, pw::TPM_LEFTBUTTON, x, y, owner);
}

MenuWin32* MenuWin32::menuForHandle(Hmenu handle)
{
    for (const auto& [menu, h] : menuRegistry())
        if (h == handle)
            return menu;
    return nullptr;
}

MenuItemWin32* MenuWin32::itemForSubmenu(Hmenu handle)
{
    // Leaf items have a sub-menu handle of 0, so a search for 0 would match the first of them.
    if (!handle)
        return nullptr;
    for (MenuItem* item : MenuItem::liveItems())
        if (auto* w = dynamic_cast<MenuItemWin32*>(item); w && w->isRealised() && w->submenuHandle() == handle)
            return w;
    return nullptr;
}

// Shown without an owner window; the point is already on the screen and is only rounded.
void MenuWin32::popup(GuiVec2 position)
{
    ensureNative();
    OnUpdate.emit(EmptyEvent());
    activateLeaf(track(roundToInt(position.x), roundToInt(position.y), 0));
}

IMenuItem* MenuWin32::addItem(const text::FastString& text)
{
    return insertAt(_items.size(), text, Shortcut{});
}

IMenuItem* MenuWin32::addCheckItem(const text::FastString& text)
{
    MenuItemWin32* item = insertAt(_items.size(), text, Shortcut{});
    item->_checkable = true;
    return item;
}

ISubMenu* MenuWin32::addSubMenu(const text::FastString& text)
{
    return insertAt(_items.size(), text, Shortcut{});
}

IMenuItem* MenuWin32::insertItem(std::uint32_t index, const text::FastString& text)
{
    return insertAt(index, text, Shortcut{});
}

IMenuItem* MenuWin32::insertCheckItem(std::uint32_t index, const text::FastString& text)
{
    MenuItemWin32* item = insertAt(index, text, Shortcut{});
    item->_checkable = true;
    return item;
}

ISubMenu* MenuWin32::insertSubMenu(std::uint32_t index, const text::FastString& text)
{
    return insertAt(index, text, Shortcut{});
}

void MenuWin32::insertSeparator(std::uint32_t index)
{
    insertAt(index, "-", Shortcut{});
}

// The inner cast restores the full item and the outer one picks its IMenuItem base, whose address
// can differ from the stored MenuItem pointer. Not found gives the largest 32-bit value.
std::uint32_t MenuWin32::indexOf(const IMenuItem* item) const
{
    for (std::size_t i = 0; i < _items.size(); ++i)
        if (static_cast<const IMenuItem*>(static_cast<MenuItemWin32*>(_items[i])) == item)
            return std::uint32_t(i);
    return ~std::uint32_t(0);
}

IMenuItem* MenuWin32::itemAt(std::uint32_t index) const
{
    return static_cast<MenuItemWin32*>(Menu::itemAt(index));
}

// The index is checked before the list is read; out of range gives null. The caller owns the item
// it gets.
IMenuItem* MenuWin32::takeItem(std::uint32_t index)
{
    return index < _items.size() ? detach(static_cast<MenuItemWin32*>(_items[index])) : nullptr;
}

void MenuWin32::setFactory(Factory f)
{
    factory() = std::move(f);
}

MenuWin32* MenuWin32::create()
{
    return factory() ? factory()() : new MenuWin32();
}

// Entries are not checked for duplicates. An item's destructor doesn't clear them, so whoever adds
// one removes it with removeShortcuts before the item goes.
void MenuWin32::addShortcut(const MenuShortcut& entry)
{
    extraShortcuts().push_back(entry);
}

// Drops every added entry of the item; the shortcut the item was constructed with stays in the
// registry.
void MenuWin32::removeShortcuts(const IMenuItem* item)
{
    auto& t = extraShortcuts();
    t.erase(std::remove_if(t.begin(), t.end(), [item](const MenuShortcut& e) { return e.item == item; }),
            t.end());
}

std::vector<MenuShortcut> MenuWin32::shortcutTable()
{
    std::vector<MenuShortcut> table = extraShortcuts();
    // With the key in the upper half, the table sorts by key first and modifiers second: key 0x53
    // with modifiers 0x08 gives 0x5300000008.
    for (const auto& [item, s] : shortcutRegistry())
        table.push_back(MenuShortcut{(std::uint64_t(s.key) << 32) | s.modifiers, item, item->commandId()});
    // The stable sort keeps added entries ahead of menu items with the same shortcut, because they
    // were put in the table first.
    std::stable_sort(table.begin(), table.end(),
                     [](const MenuShortcut& a, const MenuShortcut& b) { return a.shortcut < b.shortcut; });
    return table;
}

} // namespace oru::gui
