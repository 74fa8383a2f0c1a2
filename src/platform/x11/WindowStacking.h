#pragma once
// Keeps a window's dialogs above it. A window manager stacks a transient window (WM_TRANSIENT_FOR)
// over its owner; without one nobody does, and an owner raised after its dialog was created hides
// the dialog, so the program looks frozen behind a modal window nobody sees.

namespace oru::platform::x11 {

// Raises every mapped top-level window that names `owner` as its WM_TRANSIENT_FOR, then the windows
// those own, each group in its present order. Answers the topmost window raised, 0 when none.
unsigned long raiseOwnedWindows(unsigned long owner);

// Raises the window itself and then what it owns, as above. Answers the topmost window raised
// after it (0 when it owns none that is mapped).
unsigned long raiseWithOwnedWindows(unsigned long window);

} // namespace oru::platform::x11
