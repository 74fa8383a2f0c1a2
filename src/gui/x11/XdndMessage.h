#pragma once
// The client message that every XDND step is: five 32-bit values, sent by the receiver and the source alike.

#include "platform/x11/X11Display.h"

namespace oru::gui {

// Sends the message type (its atom's name, e.g. "XdndStatus") to the window to and flushes. about is
// the window the message names as its subject: the target even when it goes to the target's proxy.
void sendXdndMessage(platform::x11::Display* d, unsigned long to, unsigned long about, const char* type,
                     long l0, long l1, long l2, long l3, long l4);

} // namespace oru::gui
