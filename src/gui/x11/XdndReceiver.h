#pragma once
// Drops from other programs over XDND (version 5): a registered window announces itself with
// XdndAware (on it and on its top-level frame), and the protocol's enter, position, leave and drop
// messages become the calls of its drop target. Files arrive as text/uri-list, text as UTF-8.

#include <memory>

namespace oru::gui {

class DropTargetWin32;

// GUI thread. The registration keeps the target alive until it is revoked. False without a display,
// window or target, or for a window registered already.
bool registerDragDrop(unsigned long window, std::shared_ptr<DropTargetWin32> target);
void revokeDragDrop(unsigned long window);
// The registered target under a point of the screen (the program's own drops), or null.
std::shared_ptr<DropTargetWin32> dropTargetAt(int x, int y);
// Whether a window is one of the program's registered drop windows (or the frame of one).
bool isOwnDropWindow(unsigned long window);

} // namespace oru::gui
