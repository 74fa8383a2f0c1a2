#pragma once
// How X input reaches a window. The queue (platform/x11/Messages) hands up each X input event as it
// came; here it is translated once, by the translator of the window it is for, and the result goes
// to that window: a viewport takes the toolkit's event, the program's other windows (frames, the menu
// bar, the message box) the window message built from that event.

#include "gui/x11/XInputTranslator.h"
#include "platform/x11/Messages.h"

namespace oru::gui {

// The window an X input message goes to: its own, but a key that reached a frame with a viewport
// (sent there by another program, which found the top-level window) goes to that viewport, which
// gives it to its focus widget as it does a typed key.
platform::x11::Hwnd inputWindow(const platform::x11::Message& msg);

// The toolkit's event of an X input message (one whose xEvent() is set), made by the translator of
// its input window's viewport, or by one shared by the windows that are not viewports.
ViewportInput translateXInput(const platform::x11::Message& msg);

// Hands a translated event to the window: a viewport handles it, another window's procedure gets
// its message form (messageFor); events without one go nowhere.
void deliverInput(platform::x11::Hwnd hwnd, const ViewportInput& in);

// The message form of a translated event, for windows that speak window messages: WM_KEYDOWN and
// WM_KEYUP with the virtual key in wParam, WM_MOUSEMOVE, WM_LBUTTONDOWN and WM_LBUTTONUP at their
// position, WM_MOUSELEAVE. Message 0 for the rest, which those windows do not take.
platform::x11::Message messageFor(platform::x11::Hwnd hwnd, const ViewportInput& in);

} // namespace oru::gui
