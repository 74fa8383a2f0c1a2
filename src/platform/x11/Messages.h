#pragma once
// The GUI thread's message queue over X: messages posted from any thread (an eventfd wakes the
// loop), the X events of the program's windows, timers, and a registry of the program's windows with
// a "disabled" flag that keeps input away from them (what a modal loop needs). X input (keys,
// buttons, motion, the pointer leaving) is queued as it came: the window layer above turns it into
// the toolkit's events. A window's life (exposure, size, position, focus, the close button) becomes
// the window messages below. Everything but posting belongs to the thread that first used the queue.

#include "util/Function.h"

#include <array>
#include <cstdint>
#include <vector>

namespace oru::platform::x11 {

// An X window id; 0 addresses the thread itself.
using Hwnd = unsigned long;

constexpr std::uint32_t WM_MOVE = 0x0003;
constexpr std::uint32_t WM_SIZE = 0x0005;
constexpr std::uint32_t WM_ACTIVATE = 0x0006;
constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_PAINT = 0x000F;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_COPYDATA = 0x004A;
// The window manager has said (again) how wide its frame is around a top-level window.
constexpr std::uint32_t WM_NCCALCSIZE = 0x0083;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_MOUSELEAVE = 0x02A3;
constexpr std::uint32_t WM_USER = 0x0400;

constexpr std::uint32_t WA_INACTIVE = 0;
constexpr std::uint32_t WA_ACTIVE = 1;

// WM_SETFOCUS: a top-level window has the X focus itself, or the window manager offers it
// (WM_TAKE_FOCUS, lParam the offer's server time, else 0); the window hands the keyboard on to the
// part of it that takes keys. The focus of a disabled window goes to the modal window that disabled
// it instead, with wParam 1.

// One message, or one X input event. X input carries a copy of the event (an XEvent) and message 0.
// Points and sizes are full-width in x and y: mouse messages the position in the window, WM_MOVE the
// window's position, WM_SIZE its width and height. Key messages carry the virtual key in wParam.
struct Message
{
    Hwnd hwnd = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool hasXEvent = false;
    std::array<long, 24> xevent{};

    // The X input event, null for a message.
    const void* xEvent() const { return hasXEvent ? xevent.data() : nullptr; }
};

// The data of WM_COPYDATA, which lParam points to.
struct CopyData
{
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    const void* lpData = nullptr;
};

// What a registered window does with the messages dispatched to it.
class WindowProc
{
public:
    virtual ~WindowProc();
    virtual std::intptr_t windowProc(const Message& msg) = 0;
};

// Any thread. Queues a message for the GUI thread and wakes its loop.
void postThreadMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
void postMessage(Hwnd hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
void postMessage(const Message& msg);
// Queues WM_QUIT with the exit code.
void postQuitMessage(int exitCode);

// GUI thread. The next message: posted ones first, then X events, then due timers; false when
// none is waiting. Input for a disabled window is dropped on the way.
bool peekMessage(Message& msg, bool remove);
// Blocks until a message may be waiting; false when the X connection broke.
bool waitMessage();
// Hands the message to its window's procedure; 0 when the window has none.
std::intptr_t dispatchMessage(const Message& msg);
// GUI thread. Reads what the server has exposed so far and hands the waiting paint messages to
// their windows at once; every other message stays queued in its order. Between two menus: without
// a compositor the server keeps nothing of what a closed menu covered.
void paintWaitingWindows();
// Sees every X event (an XEvent) before it is queued; true drops it: an input method that
// took a key, a grab that ended a window's capture. Null removes the hook.
using XEventHook = bool (*)(void* xevent);
void setXEventHook(XEventHook hook);
// Sends a message to a window's procedure at once, as the system would.
std::intptr_t sendMessage(Hwnd hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// Window registry. topLevel names the frame a child window belongs to (0: the window is one).
void registerWindow(Hwnd hwnd, WindowProc* proc, Hwnd topLevel = 0);
void unregisterWindow(Hwnd hwnd);
bool isRegisteredWindow(Hwnd hwnd);
// The program's top-level windows in the order they were registered.
std::vector<Hwnd> topLevelWindows();
// The program's own record of which of its windows owns a top-level window (what it wrote as the
// window's WM_TRANSIENT_FOR). Other clients' windows never appear here, whatever they claim.
void setWindowOwner(Hwnd hwnd, Hwnd owner);
Hwnd windowOwner(Hwnd hwnd);
// The registered top-level windows that `owner` owns, in the order they were registered.
std::vector<Hwnd> ownedWindows(Hwnd owner);
void enableWindow(Hwnd hwnd, bool enable);
bool isWindowEnabled(Hwnd hwnd);
// The window was given this size by the program, which handles the change itself: the server's
// confirmation of the same size makes no WM_SIZE, unless the server reported another size before it.
void noteWindowSize(Hwnd hwnd, int width, int height);

// WM_TIMER for the window every `milliseconds`, wParam the id, until killed.
void setTimer(Hwnd hwnd, std::uintptr_t id, unsigned milliseconds);
void killTimer(Hwnd hwnd, std::uintptr_t id);

// A descriptor the loop waits on besides the X connection; the function runs on the GUI thread
// when it is readable. Returns an id for removeWatch.
int addWatch(int fd, const util::Function0<void>& onReadable);
void removeWatch(int id);

// X events that are neither input nor a window message (selections, client messages of drag-and-drop
// protocols) are
// offered to these filters (the argument is the XEvent); a filter returns true when it took one.
int addEventFilter(const util::Function1<bool, const void*>& filter);
void removeEventFilter(int id);

} // namespace oru::platform::x11
