#include "platform/x11/NativeMenus.h"

#include "platform/x11/Messages.h"

#include <map>

namespace oru::platform::x11 {

namespace {

struct MenuRecord
{
    bool popup = false;
    std::vector<MenuEntry> entries;
};

// GUI thread only, as the system's menus are used.
struct State
{
    Hmenu next = 0;
    std::map<Hmenu, MenuRecord> menus;
    std::map<Hwnd, Hmenu> bars;
    std::uint64_t barRedraws = 0;
    util::Function1<void, Hwnd> barRedrawHook;
    MenuTracker tracker;
    MenuTracker defaultTracker;
};

State& state()
{
    static State s;
    return s;
}

MenuRecord* find(Hmenu menu)
{
    auto& menus = state().menus;
    auto it = menus.find(menu);
    return it == menus.end() ? nullptr : &it->second;
}

Hmenu create(bool popup)
{
    State& s = state();
    // Handles are never reused, so a stale one finds nothing.
    const Hmenu h = ++s.next;
    s.menus[h].popup = popup;
    return h;
}

// The index of an entry addressed by position or by command identifier; -1 when absent.
int indexOf(const MenuRecord& m, std::uint32_t item, bool byPosition)
{
    if (byPosition)
        return item < m.entries.size() ? int(item) : -1;
    for (std::size_t i = 0; i < m.entries.size(); ++i)
        if (m.entries[i].id == item)
            return int(i);
    return -1;
}

void apply(MenuEntry& e, const MenuItemInfo& info)
{
    if (info.mask & MIIM_FTYPE)
        e.type = info.type;
    if (info.mask & MIIM_STATE)
        e.state = info.state;
    if (info.mask & MIIM_ID)
        e.id = info.id;
    if (info.mask & MIIM_SUBMENU)
        e.subMenu = info.subMenu;
    if (info.mask & MIIM_STRING)
        e.text = info.text;
    if (info.mask & MIIM_BITMAP)
        e.bitmap = info.bitmap;
}

} // namespace

Hmenu createMenu()
{
    return create(false);
}

Hmenu createPopupMenu()
{
    return create(true);
}

bool destroyMenu(Hmenu menu)
{
    MenuRecord* m = find(menu);
    if (!m)
        return false;
    std::vector<Hmenu> subs;
    for (const MenuEntry& e : m->entries)
        if (e.subMenu)
            subs.push_back(e.subMenu);
    state().menus.erase(menu);
    for (Hmenu sub : subs)
        destroyMenu(sub);
    return true;
}

bool isMenu(Hmenu menu)
{
    return find(menu) != nullptr;
}

bool isPopupMenu(Hmenu menu)
{
    const MenuRecord* m = find(menu);
    return m && m->popup;
}

bool insertMenuItem(Hmenu menu, std::uint32_t item, bool byPosition, const MenuItemInfo& info)
{
    MenuRecord* m = find(menu);
    if (!m)
        return false;
    MenuEntry e;
    apply(e, info);
    int at = indexOf(*m, item, byPosition);
    // Past the end (or an unknown identifier) appends.
    if (at < 0)
        at = int(m->entries.size());
    m->entries.insert(m->entries.begin() + at, std::move(e));
    return true;
}

bool setMenuItemInfo(Hmenu menu, std::uint32_t item, bool byPosition, const MenuItemInfo& info)
{
    MenuRecord* m = find(menu);
    if (!m)
        return false;
    const int at = indexOf(*m, item, byPosition);
    if (at < 0)
        return false;
    apply(m->entries[std::size_t(at)], info);
    return true;
}

int enableMenuItem(Hmenu menu, std::uint32_t item, std::uint32_t flags)
{
    MenuRecord* m = find(menu);
    const int at = m ? indexOf(*m, item, (flags & MF_BYPOSITION) != 0) : -1;
    if (at < 0)
        return -1;
    MenuEntry& e = m->entries[std::size_t(at)];
    const int previous = int(e.state & MFS_GRAYED);
    e.state = (e.state & ~MFS_GRAYED) | ((flags & MF_GRAYED) ? MFS_GRAYED : 0);
    return previous;
}

int checkMenuItem(Hmenu menu, std::uint32_t item, std::uint32_t flags)
{
    MenuRecord* m = find(menu);
    const int at = m ? indexOf(*m, item, (flags & MF_BYPOSITION) != 0) : -1;
    if (at < 0)
        return -1;
    MenuEntry& e = m->entries[std::size_t(at)];
    const int previous = int(e.state & MFS_CHECKED);
    e.state = (e.state & ~MFS_CHECKED) | ((flags & MF_CHECKED) ? MFS_CHECKED : 0);
    return previous;
}

bool deleteMenu(Hmenu menu, std::uint32_t item, std::uint32_t flags)
{
    MenuRecord* m = find(menu);
    const int at = m ? indexOf(*m, item, (flags & MF_BYPOSITION) != 0) : -1;
    if (at < 0)
        return false;
    const Hmenu sub = m->entries[std::size_t(at)].subMenu;
    m->entries.erase(m->entries.begin() + at);
    if (sub)
        destroyMenu(sub);
    return true;
}

std::vector<MenuEntry> menuEntries(Hmenu menu)
{
    const MenuRecord* m = find(menu);
    return m ? m->entries : std::vector<MenuEntry>{};
}

int menuItemCount(Hmenu menu)
{
    const MenuRecord* m = find(menu);
    return m ? int(m->entries.size()) : -1;
}

std::size_t liveMenuCount()
{
    return state().menus.size();
}

bool setMenu(Hwnd window, Hmenu menu)
{
    if (menu && !isMenu(menu))
        return false;
    if (menu)
        state().bars[window] = menu;
    else
        state().bars.erase(window);
    return true;
}

Hmenu getMenu(Hwnd window)
{
    auto& bars = state().bars;
    auto it = bars.find(window);
    return it == bars.end() || !isMenu(it->second) ? 0 : it->second;
}

bool drawMenuBar(Hwnd window)
{
    ++state().barRedraws;
    // A copy: the hook may replace itself.
    const util::Function1<void, Hwnd> hook = state().barRedrawHook;
    if (!hook.empty())
        hook(window);
    return true;
}

void setMenuBarRedrawHook(util::Function1<void, Hwnd> hook)
{
    state().barRedrawHook = std::move(hook);
}

std::uint64_t drawMenuBarCount()
{
    return state().barRedraws;
}

void setDefaultMenuTracker(MenuTracker tracker)
{
    state().defaultTracker = std::move(tracker);
}

void setMenuTracker(MenuTracker tracker)
{
    state().tracker = std::move(tracker);
}

std::uint32_t trackPopupMenuEx(Hmenu menu, std::uint32_t flags, int x, int y, Hwnd owner)
{
    if (!isMenu(menu))
        return 0;
    // A copy: the tracker may install another one while it runs.
    const MenuTracker tracker = state().tracker ? state().tracker : state().defaultTracker;
    const std::uint32_t command = tracker ? tracker(TrackRequest{menu, flags, x, y, owner}) : 0;
    if (flags & TPM_RETURNCMD)
        return command;
    if (command && owner)
        postMessage(owner, WM_COMMAND, command, 0);
    return command ? 1 : 0;
}

} // namespace oru::platform::x11
