#pragma once
// The one X display connection of the process, shared by the windows, the message loop and EGL.

struct _XDisplay;

namespace oru::platform::x11 {

using Display = ::_XDisplay;

// Opens the connection on first use (with Xlib's thread support switched on first); null when no
// X server answers. The connection lives until the process ends.
Display* display();
// An atom of the display; 0 without a display.
unsigned long atom(const char* name);
// Bits per pixel of the default screen's pixmap format for its depth (32 for depth 24); 0 without X.
int displayBitsPerPixel();

} // namespace oru::platform::x11
