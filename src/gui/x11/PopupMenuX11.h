#pragma once
// The pop-up menus of this platform, drawn by the program: a column of entries in an
// override-redirect window that holds the pointer and keyboard grabs until the user chooses an entry,
// clicks elsewhere or presses Escape. Sub-menus open to the side of their entry.

#include "platform/x11/NativeMenus.h"

#include <vector>

namespace oru::gui {

// Where each entry of a menu lies in its window (pixels), from the entries and the font's metrics.
struct PopupMenuLayout
{
    struct Row
    {
        int top = 0;
        int height = 0;
        bool separator = false;
    };
    int width = 0;
    int height = 0;
    std::vector<Row> rows;
    // Index of the row under a point of the window, -1 for none (or a separator).
    int rowAt(int x, int y) const;
};

// widestCaption: the widest label with its shortcut column, in pixels.
PopupMenuLayout layoutPopupMenu(const std::vector<platform::x11::MenuEntry>& entries, int lineHeight,
                                int widestCaption);

// Shows the menu and returns the chosen command, 0 when none was chosen.
std::uint32_t trackDrawnPopupMenu(const platform::x11::TrackRequest& request);
// The window of the menu being shown once it holds the pointer and the keyboard, 0 when none is;
// any thread.
unsigned long openDrawnMenuWindow();
// The next drawn menu is a menu bar's: Left on its first level and Right on an entry without a
// sub-menu close it and ask for the neighbouring title's menu instead.
void openNextAsMenuBarMenu();
// How the last menu bar's menu closed when nothing was chosen; asking forgets it (and an unused
// openNextAsMenuBarMenu).
enum class MenuBarExit
{
    Closed, // chosen, clicked away or not drawn
    Escape,
    Left,
    Right,
};
MenuBarExit takeMenuBarExit();
// Makes the drawn menu the system's way of showing menus.
void installDrawnPopupMenus();

} // namespace oru::gui
