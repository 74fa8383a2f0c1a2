/*
 * Packs five values into one client message and sends it to a window that may differ from the one
 * it names.
 */
#include "gui/x11/XdndMessage.h"

#include <X11/Xlib.h>

namespace oru::gui {

void sendXdndMessage(platform::x11::Display* d, unsigned long to, unsigned long about, const char* type,
                     long l0, long l1, long l2, long l3, long l4)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = d;
    ev.xclient.window = about;
    ev.xclient.message_type = Atom(platform::x11::atom(type));
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    // With an empty event mask, the server delivers the event to the client that created the
    // destination window.
    XSendEvent(d, to, False, NoEventMask, &ev);
    XFlush(d);
}

} // namespace oru::gui
