#include "platform/x11/Messages.h"

#include "platform/x11/WindowStacking.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace oru::platform::x11 {

static_assert(sizeof(XEvent) <= sizeof(Message::xevent), "an X event fits into a message");

namespace {

// What posting threads and the GUI thread share.
struct Posted
{
    std::mutex mutex;
    std::deque<Message> queue;
    int fd = -1;
};

Posted& posted()
{
    // Outlives posts from pool threads that finish after the static destructors began.
    static Posted* s = [] {
        auto* p = new Posted;
        p->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return p;
    }();
    return *s;
}

struct WindowEntry
{
    WindowProc* proc = nullptr;
    Hwnd topLevel = 0;
    Hwnd owner = 0;
    bool enabled = true;
    std::uint64_t order = 0;
    bool geometryKnown = false;
    int x = 0, y = 0, width = 0, height = 0;
    // Sizes the program set, oldest first, whose confirmations by the server are still to come.
    std::deque<std::pair<int, int>> setSizes;
};

struct Timer
{
    Hwnd hwnd;
    std::uintptr_t id;
    unsigned period;
    std::int64_t due;
};

struct Watch
{
    int id;
    int fd;
    util::Function0<void> onReadable;
};

// GUI-thread state.
std::map<Hwnd, WindowEntry> s_windows;
std::uint64_t s_nextOrder = 0;
std::deque<Message> s_ready;
XEventHook s_xEventHook = nullptr;
std::vector<Timer> s_timers;
std::vector<Watch> s_watches;
int s_nextWatchId = 1;

struct EventFilter
{
    int id;
    util::Function1<bool, const void*> filter;
};
std::vector<EventFilter> s_eventFilters;
int s_nextFilterId = 1;

bool runEventFilters(const XEvent& ev)
{
    // A copy: a filter may remove itself.
    const std::vector<EventFilter> filters = s_eventFilters;
    for (const EventFilter& f : filters)
        if (f.filter(&ev))
            return true;
    return false;
}

std::int64_t nowMilliseconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

Message makeMessage(Hwnd hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    Message m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    return m;
}

// Whether input for the window is to be dropped: it or its frame is disabled.
bool inputBlocked(Hwnd hwnd)
{
    auto it = s_windows.find(hwnd);
    if (it == s_windows.end())
        return false;
    if (!it->second.enabled)
        return true;
    if (it->second.topLevel) {
        auto top = s_windows.find(it->second.topLevel);
        return top != s_windows.end() && !top->second.enabled;
    }
    return false;
}

bool isTopLevel(Hwnd hwnd)
{
    auto it = s_windows.find(hwnd);
    return it != s_windows.end() && it->second.topLevel == 0;
}

void pushMessage(const XEvent& ev, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                 int x = 0, int y = 0)
{
    Message m = makeMessage(ev.xany.window, message, wParam, lParam);
    m.x = x;
    m.y = y;
    s_ready.push_back(m);
}

bool isViewableWindow(Display* d, Hwnd hwnd)
{
    XWindowAttributes attributes{};
    return d && XGetWindowAttributes(d, ::Window(hwnd), &attributes) && attributes.map_state == IsViewable;
}

// Queues WM_SETFOCUS for the top-level window that is to have the keyboard: the window itself, or,
// when a modal window keeps it disabled, the modal window (the enabled one shown last).
void pushFocus(Display* d, Hwnd hwnd, unsigned long time)
{
    Hwnd target = hwnd;
    std::uintptr_t redirected = 0;
    if (inputBlocked(hwnd)) {
        target = 0;
        std::uint64_t latest = 0;
        for (const auto& [w, e] : s_windows)
            if (w != hwnd && e.topLevel == 0 && e.enabled && (!target || e.order > latest) &&
                isViewableWindow(d, w)) {
                target = w;
                latest = e.order;
            }
        redirected = 1;
    }
    if (target)
        s_ready.push_back(makeMessage(target, WM_SETFOCUS, redirected, std::intptr_t(time)));
}

// X input goes up as it came: the window layer makes the toolkit's event of it.
void pushInput(const XEvent& ev)
{
    Message m = makeMessage(ev.xany.window, 0, 0, 0);
    m.hasXEvent = true;
    std::memcpy(m.xevent.data(), &ev, sizeof ev);
    s_ready.push_back(m);
}

// Queues one X event: input as it is, a window's life as the messages it stands for (none, one or two).
void queueEvent(Display* d, XEvent& ev)
{
    const Hwnd hwnd = ev.xany.window;
    switch (ev.type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
        if (!inputBlocked(hwnd))
            pushInput(ev);
        return;
    case LeaveNotify:
        if (ev.xcrossing.mode == NotifyNormal)
            pushInput(ev);
        return;
    case Expose:
        if (ev.xexpose.count == 0)
            pushMessage(ev, WM_PAINT, 0, 0);
        return;
    case ConfigureNotify: {
        auto it = s_windows.find(hwnd);
        if (it == s_windows.end())
            return;
        WindowEntry& e = it->second;
        const XConfigureEvent& c = ev.xconfigure;
        const bool moved = !e.geometryKnown || c.x != e.x || c.y != e.y;
        bool sized = !e.geometryKnown || c.width != e.width || c.height != e.height;
        // The echo of a size the program set (also of one it set before its latest) is no news.
        for (auto it = e.setSizes.begin(); it != e.setSizes.end(); ++it)
            if (it->first == c.width && it->second == c.height) {
                e.setSizes.erase(e.setSizes.begin(), it + 1);
                sized = false;
                break;
            }
        e.geometryKnown = true;
        e.x = c.x;
        e.y = c.y;
        e.width = c.width;
        e.height = c.height;
        if (sized) {
            // The window has a size the program did not set: it lays out for the size the window has
            // when the message is handled, so a size it set before and the server grants only now
            // (a window manager that held the request) is news again.
            e.setSizes.clear();
            pushMessage(ev, WM_SIZE, 0, 0, c.width, c.height);
        }
        if (moved)
            pushMessage(ev, WM_MOVE, 0, 0, c.x, c.y);
        // Whoever raised the window, its dialogs go back on top of it. The event does not tell a
        // raise from a move reliably (the sibling below may be the same after a round trip); the
        // look-up reads only the program's own record of its windows.
        if (e.topLevel == 0)
            raiseOwnedWindows(hwnd);
        return;
    }
    case FocusIn:
    case FocusOut:
        if (!isTopLevel(hwnd) || ev.xfocus.detail == NotifyPointer)
            return;
        // The frame itself holds the focus (a window manager focuses the frame it manages, also
        // when the focus was on one of its children): keys sent there would reach no widget.
        if (ev.type == FocusIn && (ev.xfocus.detail == NotifyAncestor || ev.xfocus.detail == NotifyInferior ||
                                   ev.xfocus.detail == NotifyNonlinear))
            pushFocus(d, hwnd, 0);
        if (ev.xfocus.detail == NotifyInferior)
            return;
        pushMessage(ev, WM_ACTIVATE, ev.type == FocusIn ? WA_ACTIVE : WA_INACTIVE, 0);
        return;
    case PropertyNotify:
        if (ev.xproperty.atom == atom("_NET_FRAME_EXTENTS") && ev.xproperty.state == PropertyNewValue &&
            isTopLevel(hwnd))
            pushMessage(ev, WM_NCCALCSIZE, 0, 0);
        runEventFilters(ev);
        return;
    case ClientMessage:
        if (runEventFilters(ev))
            return;
        if (ev.xclient.message_type == atom("WM_PROTOCOLS") && ev.xclient.format == 32) {
            const Atom protocol = Atom(ev.xclient.data.l[0]);
            if (protocol == atom("WM_DELETE_WINDOW")) {
                if (!inputBlocked(hwnd))
                    pushMessage(ev, WM_CLOSE, 0, 0);
            } else if (protocol == atom("WM_TAKE_FOCUS") && isTopLevel(hwnd)) {
                pushFocus(d, hwnd, static_cast<unsigned long>(ev.xclient.data.l[1]) & 0xFFFFFFFFul);
            }
        }
        return;
    default:
        (void)d;
        runEventFilters(ev);
        return;
    }
}

bool takePosted(Message& msg, bool remove)
{
    Posted& p = posted();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.queue.empty())
        return false;
    msg = p.queue.front();
    if (remove)
        p.queue.pop_front();
    return true;
}

bool postedWaiting()
{
    Posted& p = posted();
    std::lock_guard<std::mutex> lock(p.mutex);
    return !p.queue.empty();
}

// Moves due timers into the ready list, the earliest first.
bool fireTimers()
{
    const std::int64_t now = nowMilliseconds();
    bool fired = false;
    for (Timer& t : s_timers)
        if (t.due <= now) {
            s_ready.push_back(makeMessage(t.hwnd, WM_TIMER, t.id, 0));
            t.due = now + t.period;
            fired = true;
        }
    return fired;
}

void runReadableWatches(int timeoutMs)
{
    if (s_watches.empty())
        return;
    std::vector<pollfd> fds;
    for (const Watch& w : s_watches)
        fds.push_back(pollfd{w.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return;
    std::vector<int> ready;
    for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents)
            ready.push_back(s_watches[i].id);
    for (int id : ready) {
        // A handler may remove watches, its own included.
        auto it =
            std::find_if(s_watches.begin(), s_watches.end(), [id](const Watch& w) { return w.id == id; });
        if (it != s_watches.end()) {
            util::Function0<void> fn = it->onReadable;
            fn();
        }
    }
}

} // namespace

WindowProc::~WindowProc() = default;

void postMessage(Hwnd hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    postMessage(makeMessage(hwnd, message, wParam, lParam));
}

void postMessage(const Message& msg)
{
    Posted& p = posted();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.queue.push_back(msg);
    }
    const std::uint64_t one = 1;
    if (p.fd >= 0)
        (void)!::write(p.fd, &one, sizeof one);
}

void postThreadMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    postMessage(0, message, wParam, lParam);
}

void postQuitMessage(int exitCode)
{
    postThreadMessage(WM_QUIT, std::uintptr_t(exitCode), 0);
}

bool peekMessage(Message& msg, bool remove)
{
    if (takePosted(msg, remove))
        return true;
    for (int round = 0; round < 2; ++round) {
        if (!s_ready.empty()) {
            msg = s_ready.front();
            if (remove)
                s_ready.pop_front();
            return true;
        }
        if (Display* d = display()) {
            while (s_ready.empty() && XPending(d) > 0) {
                XEvent ev;
                XNextEvent(d, &ev);
                if (s_xEventHook && s_xEventHook(&ev))
                    continue;
                queueEvent(d, ev);
            }
            if (!s_ready.empty())
                continue;
        }
        if (fireTimers())
            continue;
        // Descriptors of other sources (another instance's hand-over, for one) may post messages.
        runReadableWatches(0);
        if (takePosted(msg, remove))
            return true;
    }
    return false;
}

bool waitMessage()
{
    if (!s_ready.empty() || postedWaiting())
        return true;
    Display* d = display();
    if (d && XPending(d) > 0)
        return true;
    int timeout = -1;
    if (!s_timers.empty()) {
        const std::int64_t now = nowMilliseconds();
        std::int64_t nearest = s_timers.front().due;
        for (const Timer& t : s_timers)
            nearest = std::min(nearest, t.due);
        timeout = int(std::clamp<std::int64_t>(nearest - now, 0, 1 << 30));
    }
    std::vector<pollfd> fds;
    fds.push_back(pollfd{posted().fd, POLLIN, 0});
    if (d)
        fds.push_back(pollfd{ConnectionNumber(d), POLLIN, 0});
    for (const Watch& w : s_watches)
        fds.push_back(pollfd{w.fd, POLLIN, 0});
    const int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0)
        return errno == EINTR;
    if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        (void)!::read(posted().fd, &count, sizeof count);
    }
    if (d && (fds[1].revents & (POLLHUP | POLLERR)))
        return false;
    const std::size_t first = d ? 2 : 1;
    std::vector<int> ready;
    for (std::size_t i = first; i < fds.size(); ++i)
        if (fds[i].revents)
            ready.push_back(s_watches[i - first].id);
    for (int id : ready) {
        auto it =
            std::find_if(s_watches.begin(), s_watches.end(), [id](const Watch& w) { return w.id == id; });
        if (it != s_watches.end()) {
            util::Function0<void> fn = it->onReadable;
            fn();
        }
    }
    return true;
}

void paintWaitingWindows()
{
    Display* d = display();
    if (!d)
        return;
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (s_xEventHook && s_xEventHook(&ev))
            continue;
        queueEvent(d, ev);
    }
    std::vector<Message> paints;
    for (auto it = s_ready.begin(); it != s_ready.end();) {
        if (it->message == WM_PAINT) {
            paints.push_back(*it);
            it = s_ready.erase(it);
        } else {
            ++it;
        }
    }
    for (const Message& m : paints)
        dispatchMessage(m);
}

std::intptr_t dispatchMessage(const Message& msg)
{
    auto it = s_windows.find(msg.hwnd);
    if (msg.hwnd == 0 || it == s_windows.end() || !it->second.proc)
        return 0;
    return it->second.proc->windowProc(msg);
}

void setXEventHook(XEventHook hook)
{
    s_xEventHook = hook;
}

std::intptr_t sendMessage(Hwnd hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return dispatchMessage(makeMessage(hwnd, message, wParam, lParam));
}

void registerWindow(Hwnd hwnd, WindowProc* proc, Hwnd topLevel)
{
    WindowEntry& e = s_windows[hwnd];
    e.proc = proc;
    e.topLevel = topLevel;
    e.owner = 0;
    e.enabled = true;
    e.order = s_nextOrder++;
}

void unregisterWindow(Hwnd hwnd)
{
    s_windows.erase(hwnd);
    s_timers.erase(
        std::remove_if(s_timers.begin(), s_timers.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
        s_timers.end());
    // Messages already queued for the window have nobody to go to.
    s_ready.erase(
        std::remove_if(s_ready.begin(), s_ready.end(), [hwnd](const Message& m) { return m.hwnd == hwnd; }),
        s_ready.end());
}

bool isRegisteredWindow(Hwnd hwnd)
{
    return s_windows.count(hwnd) != 0;
}

namespace {

// The registered top-level windows that `keep` accepts, in the order they were registered.
template <typename Keep> std::vector<Hwnd> topLevelWindowsWhere(Keep keep)
{
    std::vector<std::pair<std::uint64_t, Hwnd>> ordered;
    for (const auto& [hwnd, e] : s_windows)
        if (e.topLevel == 0 && keep(e))
            ordered.emplace_back(e.order, hwnd);
    std::sort(ordered.begin(), ordered.end());
    std::vector<Hwnd> result;
    for (const auto& o : ordered)
        result.push_back(o.second);
    return result;
}

} // namespace

std::vector<Hwnd> topLevelWindows()
{
    return topLevelWindowsWhere([](const auto&) { return true; });
}

void setWindowOwner(Hwnd hwnd, Hwnd owner)
{
    auto it = s_windows.find(hwnd);
    if (it != s_windows.end())
        it->second.owner = owner;
}

Hwnd windowOwner(Hwnd hwnd)
{
    auto it = s_windows.find(hwnd);
    return it == s_windows.end() ? 0 : it->second.owner;
}

std::vector<Hwnd> ownedWindows(Hwnd owner)
{
    return topLevelWindowsWhere([owner](const auto& e) { return owner != 0 && e.owner == owner; });
}

void enableWindow(Hwnd hwnd, bool enable)
{
    auto it = s_windows.find(hwnd);
    if (it != s_windows.end())
        it->second.enabled = enable;
}

bool isWindowEnabled(Hwnd hwnd)
{
    auto it = s_windows.find(hwnd);
    return it != s_windows.end() && it->second.enabled;
}

void noteWindowSize(Hwnd hwnd, int width, int height)
{
    auto it = s_windows.find(hwnd);
    if (it == s_windows.end())
        return;
    WindowEntry& e = it->second;
    if (!e.geometryKnown) {
        // The position is not known yet: the first confirmation reports it as a move.
        e.x = e.y = -0x7fffffff;
    }
    e.geometryKnown = true;
    e.width = width;
    e.height = height;
    e.setSizes.emplace_back(width, height);
    // A server that never confirms (the window is gone) leaves no more than a few behind.
    if (e.setSizes.size() > 64)
        e.setSizes.pop_front();
}

void setTimer(Hwnd hwnd, std::uintptr_t id, unsigned milliseconds)
{
    killTimer(hwnd, id);
    s_timers.push_back(Timer{hwnd, id, milliseconds, nowMilliseconds() + milliseconds});
}

void killTimer(Hwnd hwnd, std::uintptr_t id)
{
    s_timers.erase(std::remove_if(s_timers.begin(), s_timers.end(),
                                  [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }),
                   s_timers.end());
}

int addWatch(int fd, const util::Function0<void>& onReadable)
{
    const int id = s_nextWatchId++;
    s_watches.push_back(Watch{id, fd, onReadable});
    return id;
}

int addEventFilter(const util::Function1<bool, const void*>& filter)
{
    s_eventFilters.push_back(EventFilter{s_nextFilterId, filter});
    return s_nextFilterId++;
}

void removeEventFilter(int id)
{
    s_eventFilters.erase(std::remove_if(s_eventFilters.begin(), s_eventFilters.end(),
                                        [id](const EventFilter& f) { return f.id == id; }),
                         s_eventFilters.end());
}

void removeWatch(int id)
{
    s_watches.erase(
        std::remove_if(s_watches.begin(), s_watches.end(), [id](const Watch& w) { return w.id == id; }),
        s_watches.end());
}

} // namespace oru::platform::x11
