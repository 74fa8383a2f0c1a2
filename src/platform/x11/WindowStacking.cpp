#include "platform/x11/WindowStacking.h"

#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace oru::platform::x11 {

namespace {

// The mapped children of the root that name `owner` as theirs, bottom first.
std::vector<::Window> ownedWindows(Display* d, ::Window owner)
{
    std::vector<::Window> owned;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return owned;
    for (unsigned i = 0; i < count; ++i) {
        ::Window transientFor = 0;
        if (children[i] == owner || !XGetTransientForHint(d, children[i], &transientFor) ||
            transientFor != owner)
            continue;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable)
            owned.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return owned;
}

::Window raiseOwned(Display* d, ::Window owner, std::vector<::Window>& visited)
{
    ::Window top = 0;
    for (::Window w : ownedWindows(d, owner)) {
        // Owners that name each other would otherwise raise one another for ever.
        if (std::find(visited.begin(), visited.end(), w) != visited.end())
            continue;
        visited.push_back(w);
        XRaiseWindow(d, w);
        top = w;
        if (const ::Window above = raiseOwned(d, w, visited))
            top = above;
    }
    return top;
}

} // namespace

unsigned long raiseOwnedWindows(unsigned long owner)
{
    Display* d = display();
    if (!d || !owner)
        return 0;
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
    XFlush(d);
    return top;
}

} // namespace oru::platform::x11
