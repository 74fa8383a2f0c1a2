#pragma once
// The system menus of this platform: X has none, so menus are records kept here under integer
// handles, changed with the operations the menu binding expects of a window system. Showing a pop-up
// menu goes to a tracker that the GUI installs (a drawn menu; a scripted chooser in tests).

#include "util/Function.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace oru::platform::x11 {

using Hmenu = std::uint32_t;
using Hwnd = unsigned long;

constexpr std::uint32_t MIIM_STATE = 0x01;
constexpr std::uint32_t MIIM_ID = 0x02;
constexpr std::uint32_t MIIM_SUBMENU = 0x04;
constexpr std::uint32_t MIIM_STRING = 0x40;
constexpr std::uint32_t MIIM_BITMAP = 0x80;
constexpr std::uint32_t MIIM_FTYPE = 0x100;

constexpr std::uint32_t MFT_STRING = 0x0;
constexpr std::uint32_t MFT_SEPARATOR = 0x800;

constexpr std::uint32_t MFS_ENABLED = 0x0;
constexpr std::uint32_t MFS_GRAYED = 0x3;
constexpr std::uint32_t MFS_CHECKED = 0x8;

constexpr std::uint32_t MF_ENABLED = 0x0;
constexpr std::uint32_t MF_GRAYED = 0x1;
constexpr std::uint32_t MF_UNCHECKED = 0x0;
constexpr std::uint32_t MF_CHECKED = 0x8;
constexpr std::uint32_t MF_BYPOSITION = 0x400;

constexpr std::uint32_t TPM_LEFTBUTTON = 0x0;
constexpr std::uint32_t TPM_NONOTIFY = 0x80;
constexpr std::uint32_t TPM_RETURNCMD = 0x100;

constexpr std::uint32_t WM_COMMAND = 0x0111;
constexpr std::uint32_t WM_INITMENUPOPUP = 0x0117;

// A picture beside an entry: premultiplied BGRA rows, top row first.
struct MenuBitmap
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
};

// One entry as the binding describes it; only the fields named in mask count.
struct MenuItemInfo
{
    std::uint32_t mask = 0;
    std::uint32_t type = MFT_STRING;
    std::uint32_t state = 0;
    std::uint32_t id = 0;
    Hmenu subMenu = 0;
    std::u16string text;
    std::shared_ptr<const MenuBitmap> bitmap;
};

// A menu's kept entry.
struct MenuEntry
{
    std::uint32_t type = MFT_STRING;
    std::uint32_t state = 0;
    std::uint32_t id = 0;
    Hmenu subMenu = 0;
    std::u16string text;
    std::shared_ptr<const MenuBitmap> bitmap;
};

Hmenu createMenu();
Hmenu createPopupMenu();
// Destroys the menu and, as the system does, the sub-menus of its entries; false for a bad handle.
bool destroyMenu(Hmenu menu);
bool isMenu(Hmenu menu);
bool isPopupMenu(Hmenu menu);
bool insertMenuItem(Hmenu menu, std::uint32_t item, bool byPosition, const MenuItemInfo& info);
bool setMenuItemInfo(Hmenu menu, std::uint32_t item, bool byPosition, const MenuItemInfo& info);
// The previous state (MF_GRAYED/MF_CHECKED bit), or -1 when there is no such entry.
int enableMenuItem(Hmenu menu, std::uint32_t item, std::uint32_t flags);
int checkMenuItem(Hmenu menu, std::uint32_t item, std::uint32_t flags);
// Removes the entry and destroys its sub-menu.
bool deleteMenu(Hmenu menu, std::uint32_t item, std::uint32_t flags);
// The menu's entries in order; empty for a bad handle.
std::vector<MenuEntry> menuEntries(Hmenu menu);
int menuItemCount(Hmenu menu);
// Number of live menus (tests look for leaks).
std::size_t liveMenuCount();

// The window's menu bar; X has no native bar: the frame remembers it and the GUI draws it.
bool setMenu(Hwnd window, Hmenu menu);
Hmenu getMenu(Hwnd window);
// Redraws the window's drawn menu bar through the hook the GUI installs; counted for tests.
bool drawMenuBar(Hwnd window);
void setMenuBarRedrawHook(util::Function1<void, Hwnd> hook);
std::uint64_t drawMenuBarCount();

// Shows a pop-up menu modally at a screen point and gives the chosen command (0: none).
struct TrackRequest
{
    Hmenu menu = 0;
    std::uint32_t flags = 0;
    int x = 0;
    int y = 0;
    Hwnd owner = 0;
};
using MenuTracker = util::Function1<std::uint32_t, const TrackRequest&>;
// The tracker that shows menus on screen (installed by the GUI).
void setDefaultMenuTracker(MenuTracker tracker);
// Takes the place of the default one while set (tests script the user's choice with it).
void setMenuTracker(MenuTracker tracker);
// With TPM_RETURNCMD the chosen command; otherwise the command is posted to the owner as
// WM_COMMAND and the result tells whether one was chosen.
std::uint32_t trackPopupMenuEx(Hmenu menu, std::uint32_t flags, int x, int y, Hwnd owner);

} // namespace oru::platform::x11
