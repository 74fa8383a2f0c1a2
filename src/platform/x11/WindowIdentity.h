#pragma once
// What a top-level window tells the desktop about the program it belongs to: WM_CLASS, which task
// bars show and window rules match, the process and machine a manager can end a hung program by,
// and the kind of window it is.

#include <string>

namespace oru::platform::x11 {

// The class every top-level window of the product carries, whichever program shows it.
constexpr const char* WindowClassName = "Tonvale2";

// The instance part of WM_CLASS as the desktop conventions ask: RESOURCE_NAME when set, else the
// program's file name, else the class in lower case. Bytes that the resource database reads as
// syntax, blanks and control bytes become '_'; the name is cut to 64 bytes.
std::string windowInstanceName(const char* resourceName, const char* programName);
// From this process's environment and name.
std::string windowInstanceName();

// This machine's name as WM_CLIENT_MACHINE carries it; empty when the system gives none.
std::string clientMachineName();

// The kinds of top-level window the program shows, as _NET_WM_WINDOW_TYPE names them.
enum class WindowType
{
    Normal,
    Dialog,
    // Override-redirect windows: the manager never sees them, a compositor reads the kind.
    PopupMenu,
    Tooltip,
};

// The atom name of the kind.
const char* windowTypeName(WindowType type);

// Writes WM_CLASS on the window.
void setWindowClass(unsigned long window);
// Writes WM_CLASS, _NET_WM_PID with WM_CLIENT_MACHINE (the one means nothing without the other, so
// neither is written when the machine has no name) and _NET_WM_WINDOW_TYPE. Before the window is
// mapped: managers read them once, when they take the window on.
void setWindowIdentity(unsigned long window, WindowType type);

} // namespace oru::platform::x11
