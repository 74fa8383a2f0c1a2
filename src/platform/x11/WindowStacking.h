#pragma once
// Keeps a window's dialogs above it. A window manager stacks a transient window (WM_TRANSIENT_FOR)
// over its owner; without one nobody does, and an owner raised after its dialog was created hides
// the dialog, so the program looks frozen behind a modal window nobody sees.
// Only the program's own windows are raised: another client may name our window as the owner of
// its own, and must not get raised over the editor, nor the keyboard, for it.

namespace oru::platform::x11 {

// Makes `owner` the owner of the registered top-level `window`: writes WM_TRANSIENT_FOR for the
// window manager and records it for the raises below.
void setTransientFor(unsigned long window, unsigned long owner);

// Raises every mapped window of the program that `owner` owns, then the windows those own, each
// group in the order it was created. Answers the topmost window raised, 0 when none.
unsigned long raiseOwnedWindows(unsigned long owner);

// Raises the window itself and then what it owns, as above. Answers the topmost window raised
// after it (0 when it owns none that is mapped).
unsigned long raiseWithOwnedWindows(unsigned long window);

// Gives the keyboard to `target`, a mapped window of the program's top-level `frame`, unless it has
// it. `time` is the server time of a window manager's offer (0: now). With `activate` a window
// manager is also asked to make the frame its active window: the frame takes the keyboard over
// from a window it keeps disabled, which the window manager thinks is active.
void focusWindow(unsigned long frame, unsigned long target, unsigned long time, bool activate);

} // namespace oru::platform::x11
