/*
 * Emulates a hidden message window with a locked queue and an eventfd. Posting threads append a
 * message and write to the descriptor; the owner thread sees it readable, and dispatchPending
 * takes the queue and passes its messages through windowProc to the receivers. The first
 * registered receiver creates the window and removing the last destroys it. WindowState is guarded
 * by its mutex, while the receivers, owner id and handling flag have no lock and rely on the
 * owner-thread rule.
 */
#include "eos/NativeMessageWindow.h"

#include "assert/Assert.h"
#include "sync/ThreadId.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace oru::eos {

namespace {

// Lets the checks read as the owner-thread rule they state.
namespace thread {
int64_t getThreadId()
{
    return static_cast<int64_t>(::oru::sync::currentThreadId());
}
} // namespace thread

struct Message
{
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
};

// Posting threads and the owner meet here; the receivers are the owner's alone.
struct WindowState
{
    std::mutex mutex;
    WindowHandle handle = 0;
    WindowHandle lastHandle = 0;
    int fd = -1;
    std::deque<Message> queue;
    std::string className;
    std::set<std::string> classes;
};

WindowState& state()
{
    static WindowState* s = new WindowState; // outlives posts from late pool threads
    return *s;
}

// -1 until the first window is created. It is not reset when a window is destroyed, so later
// windows must belong to the same thread.
int64_t s_threadId = -1;
bool s_handlingMessages = false;
// No empty set stays in the map, so an empty map means no receivers and hence no window.
std::map<int32_t, std::set<WindowsMessageDelegate*>> s_receivers;

constexpr const char* kClassBase = "broadcast_window_";

void debugOutput(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
}

void createWindow()
{
    ORU_ASSERT(s_threadId == -1 || thread::getThreadId() == s_threadId);
    s_threadId = thread::getThreadId();

    std::string name = kClassBase;
    bool registered = registerWindowClass(name);
    // Names stay registered after their window is gone. The second window of a process therefore
    // finds the plain name taken, fails again at i = 0, and gets the name with byte 1 appended at
    // i = 1.
    for (int i = 0; !registered && i < 1000; ++i) {
        // Code 0 ends the name, so the first retry is the plain name again.
        name = std::string(kClassBase);
        if (i)
            name += char(i);
        registered = registerWindowClass(name);
    }
    if (!registered)
        debugOutput("RegisterClassEx - Error 1410\n");

    // Non-blocking, so that dispatchPending returns at once when nothing was posted.
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    WindowState& s = state();
    // Taken only after the name is settled, since registerWindowClass locks the same mutex.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.className = name;
    s.fd = fd;
    // A failed descriptor leaves the null handle, to which posts go nowhere.
    s.handle = fd >= 0 ? ++s.lastHandle : 0;
    s.queue.clear();
}

void destroyWindow()
{
    WindowState& s = state();
    // Closing under the lock keeps postMessage from writing to a descriptor number that is already
    // closed or reused.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
    s.handle = 0;
    s.queue.clear();
}

} // namespace

WindowsMessageDelegate::~WindowsMessageDelegate() = default;

bool registerWindowClass(const std::string& name)
{
    WindowState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.classes.insert(name).second;
}

WindowHandle NativeMessageWindow::registerDelegate(int32_t msg, WindowsMessageDelegate* delegate)
{
    ORU_ASSERT(s_threadId == -1 || thread::getThreadId() == s_threadId);
    // windowProc iterates over these sets while handling, and a change could invalidate its
    // iterator.
    ORU_ASSERT(!s_handlingMessages);
    if (s_receivers.empty())
        createWindow();
    s_receivers[msg].insert(delegate);
    return currentWindow();
}

void NativeMessageWindow::unregisterDelegate(int32_t msg, WindowsMessageDelegate* delegate)
{
    ORU_ASSERT(s_threadId == -1 || thread::getThreadId() == s_threadId);
    ORU_ASSERT(!s_handlingMessages);
    auto it = s_receivers.find(msg);
    if (it == s_receivers.end())
        return;
    it->second.erase(delegate);
    if (it->second.empty())
        s_receivers.erase(it);
    if (s_receivers.empty())
        destroyWindow();
}

bool NativeMessageWindow::postMessage(WindowHandle hwnd, uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    WindowState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A live handle implies an open descriptor, as both change together under this lock.
    if (hwnd == 0 || hwnd != s.handle)
        return false;
    s.queue.push_back({msg, wParam, lParam});
    const uint64_t one = 1;
    ssize_t n;
    do
        n = ::write(s.fd, &one, sizeof one);
    while (n < 0 && errno == EINTR);
    return true;
}

int NativeMessageWindow::wakeFd()
{
    WindowState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.fd;
}

WindowHandle NativeMessageWindow::currentWindow()
{
    WindowState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.handle;
}

std::string NativeMessageWindow::className()
{
    WindowState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.className;
}

int NativeMessageWindow::dispatchPending()
{
    std::deque<Message> messages;
    WindowHandle hwnd;
    {
        WindowState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // One read resets the counter however many posts raised it: three posts leave 3, and the
        // swap below takes all three messages. Doing both under one lock means no wake-up is
        // consumed without its message.
        if (s.fd >= 0) {
            uint64_t count;
            while (::read(s.fd, &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
        // Receivers run on this private batch with the lock released, so they may post; such a
        // message waits for the next call, with the descriptor readable again.
        messages.swap(s.queue);
        hwnd = s.handle;
    }
    int handled = 0;
    for (const Message& m : messages) {
        // A receiver may have destroyed the window meanwhile; its remaining messages go nowhere.
        if (hwnd != currentWindow())
            break;
        windowProc(m.msg, hwnd, m.wParam, m.lParam);
        ++handled;
    }
    return handled;
}

void NativeMessageWindow::windowProc(uint32_t msg, WindowHandle hwnd, uintptr_t wParam, intptr_t lParam)
{
    ORU_ASSERT(thread::getThreadId() == s_threadId);
    // A guard object, so the flag is cleared even when a receiver throws.
    struct Handling
    {
        Handling() { s_handlingMessages = true; }
        ~Handling() { s_handlingMessages = false; }
    } handling;
    auto it = s_receivers.find(static_cast<int32_t>(msg));
    if (it != s_receivers.end())
        for (WindowsMessageDelegate* d : it->second)
            d->handleMessage(msg, hwnd, wParam, lParam);
}

} // namespace oru::eos
