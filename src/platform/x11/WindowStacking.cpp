/*
 * Stacks a window's dependents above it and moves the keyboard focus between the program's
 * windows. setTransientFor stores the owner both as a window property and in the program's own
 * record; the raising functions walk that record through ownedWindows, owner first. focusWindow
 * stands apart from that walk and works on a frame and a target within it.
 */
#include "platform/x11/WindowStacking.h"

#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace oru::platform::x11 {

namespace {

// IsViewable means that the window and all its ancestors are mapped. A failed query, as for a
// destroyed window, counts as not viewable.
bool isViewable(Display* d, ::Window w)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable;
}

::Window raiseOwned(Display* d, ::Window owner, std::vector<::Window>& visited)
{
    ::Window top = 0;
    // Depth first: if A owns B and C, and B owns D, the raises run B, D, C and the answer is C,
    // the last one raised.
    for (const Hwnd w : ownedWindows(owner)) {
        // Owners that name each other would otherwise raise one another for ever.
        if (std::find(visited.begin(), visited.end(), ::Window(w)) != visited.end())
            continue;
        visited.push_back(::Window(w));
        // A hidden window ends its branch: what it owns is not raised through it either.
        if (!isViewable(d, ::Window(w)))
            continue;
        XRaiseWindow(d, ::Window(w));
        top = ::Window(w);
        if (const ::Window above = raiseOwned(d, ::Window(w), visited))
            top = above;
    }
    return top;
}

} // namespace

void setTransientFor(unsigned long window, unsigned long owner)
{
    Display* d = display();
    if (!d || !window)
        return;
    if (owner)
        XSetTransientForHint(d, ::Window(window), ::Window(owner));
    else
        XDeleteProperty(d, ::Window(window), XA_WM_TRANSIENT_FOR);
    setWindowOwner(window, owner);
}

unsigned long raiseOwnedWindows(unsigned long owner)
{
    Display* d = display();
    if (!d || !owner)
        return 0;
    // The owner starts out as visited, so a cycle leading back to it cannot raise it over its own
    // dialogs.
    std::vector<::Window> visited{::Window(owner)};
    const ::Window top = raiseOwned(d, ::Window(owner), visited);
    if (top)
        XFlush(d);
    return top;
}

unsigned long raiseWithOwnedWindows(unsigned long window)
{
    Display* d = display();
    if (!d || !window)
        return 0;
    XRaiseWindow(d, ::Window(window));
    const unsigned long top = raiseOwnedWindows(window);
    // raiseOwnedWindows flushes just when it raised something; the raise of the window itself must
    // go out in the other case too.
    XFlush(d);
    return top;
}

void focusWindow(unsigned long frame, unsigned long target, unsigned long time, bool activate)
{
    Display* d = display();
    if (!d || !frame)
        return;
    // The X server refuses the focus to a window that is not viewable, so the frame stands in, and
    // is checked again before the focus is set.
    if (!target || !isViewable(d, ::Window(target)))
        target = frame;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // Focusing the window that has the focus again makes the server report a focus change, which
    // would come back here.
    if (focus != ::Window(target) && isViewable(d, ::Window(target)))
        XSetInputFocus(d, ::Window(target), RevertToParent, time ? Time(time) : CurrentTime);
    if (activate) {
        // Nobody listens without a window manager.
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = ::Window(frame);
        ev.xclient.message_type = Atom(atom("_NET_ACTIVE_WINDOW"));
        ev.xclient.format = 32;
        // The value 1 marks the request as coming from an ordinary application; the item after it
        // is the request's time.
        ev.xclient.data.l[0] = 1;
        ev.xclient.data.l[1] = long(time);
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }
    XFlush(d);
}

} // namespace oru::platform::x11
