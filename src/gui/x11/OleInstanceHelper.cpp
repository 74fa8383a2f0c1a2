/*
 * Keeps a use count and a list of in-place hosts in unlocked globals, and offers key-downs to the
 * embedded object whose host window has the X input focus. Hosts are listed as raw pointers, so
 * each one's destructor takes it out of the list.
 */
#include "gui/x11/OleInstanceHelper.h"

#include "assert/Assert.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace oru::gui::x11 {

namespace pw = platform::x11;

namespace {

// GUI thread only, as OLE itself is per thread.
std::uint32_t s_useCount = 0;
// Only ever grows: acquire, release and acquire again gives 2.
std::uint32_t s_initialisations = 0;
std::vector<OleHostWindow*> s_hosts;

unsigned long focusWindow()
{
    pw::Display* d = pw::display();
    if (!d)
        return 0;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus;
}

unsigned long (*s_activeWindow)() = &focusWindow;

} // namespace

OleObject::~OleObject() = default;
OleInPlaceActiveObject::~OleInPlaceActiveObject() = default;
OleInPlaceObject::~OleInPlaceObject() = default;

void acquireOle()
{
    if (s_useCount++ == 0)
        ++s_initialisations;
}

std::uint32_t releaseOle()
{
    ORU_ASSERT(s_useCount > 0);
    // Keeps an unmatched release from wrapping the unsigned count round to its largest value.
    if (s_useCount > 0)
        --s_useCount;
    return s_useCount;
}

std::uint32_t oleUseCount()
{
    return s_useCount;
}

std::uint32_t oleInitialisations()
{
    return s_initialisations;
}

OleHostWindow::~OleHostWindow()
{
    // Harmless for a host that was never registered, as unregisterHost() ignores unknown pointers.
    unregisterHost(this);
}

WindowContext OleHostWindow::windowContext() const
{
    // Stays all zero when there is no display or window, or when the query fails.
    Rect client;
    if (pw::Display* d = pw::display(); d && _window) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, _window, &a)) {
            client.right = a.width;
            client.bottom = a.height;
        }
    }
    return WindowContext{client, client, _window};
}

void OleHostWindow::onPosRectChange(const Rect& rect)
{
    if (OleInPlaceObject* o = _object ? _object->inPlaceObject() : nullptr)
        o->setObjectRects(rect, rect);
}

std::uint32_t registerHost(OleHostWindow* host)
{
    s_hosts.push_back(host);
    return std::uint32_t(s_hosts.size());
}

std::uint32_t unregisterHost(OleHostWindow* host)
{
    auto it = std::find(s_hosts.begin(), s_hosts.end(), host);
    if (it != s_hosts.end())
        s_hosts.erase(it);
    return std::uint32_t(s_hosts.size());
}

bool translateAccelerator(const pw::Message& message)
{
    if (message.message != pw::WM_KEYDOWN || s_hosts.empty())
        return false;
    const unsigned long active = s_activeWindow ? s_activeWindow() : 0;
    // Walks a copy, because an object handling the key may register or remove hosts, which would
    // invalidate iterators into s_hosts.
    for (OleHostWindow* host : std::vector<OleHostWindow*>(s_hosts)) {
        if (host->window() != active || !host->object())
            continue;
        OleInPlaceActiveObject* o = host->object()->inPlaceActiveObject();
        if (o && o->translateAccelerator(message))
            return true;
    }
    return false;
}

void setActiveWindowQuery(unsigned long (*query)())
{
    // Null brings back the real X focus query.
    s_activeWindow = query ? query : &focusWindow;
}

} // namespace oru::gui::x11
