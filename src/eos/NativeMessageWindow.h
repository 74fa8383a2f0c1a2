#pragma once

// One hidden message window per process, owned by the thread that created it. Other threads post
// messages to it; the owner's loop polls wakeFd() and calls dispatchPending(), which hands each
// message to the receivers registered for its number.

#include <cstdint>
#include <string>

namespace oru::eos {

// Opaque window handle; 0 is no window. Handles are never reused within a process.
using WindowHandle = uintptr_t;

class WindowsMessageDelegate
{
public:
    virtual ~WindowsMessageDelegate();
    virtual void handleMessage(uint32_t msg, WindowHandle hwnd, uintptr_t wParam, intptr_t lParam) = 0;
};

class NativeMessageWindow
{
public:
    // Both registration calls belong to the window's thread and never run inside handleMessage.
    static WindowHandle registerDelegate(int32_t msg, WindowsMessageDelegate* delegate);
    static void unregisterDelegate(int32_t msg, WindowsMessageDelegate* delegate);

    // Any thread. False when the handle names no live window.
    static bool postMessage(WindowHandle hwnd, uint32_t msg, uintptr_t wParam, intptr_t lParam);

    // The current window's readable descriptor (an eventfd), -1 when no window exists.
    static int wakeFd();
    // Owner thread: runs the window procedure for every message queued so far; returns their number.
    static int dispatchPending();

    static WindowHandle currentWindow();
    // The class name the current window was created with.
    static std::string className();

    // Runs the window procedure directly, as the system would for a sent message.
    static void windowProc(uint32_t msg, WindowHandle hwnd, uintptr_t wParam, intptr_t lParam);
};

// Process-wide window classes; a name can be registered once and is never unregistered.
bool registerWindowClass(const std::string& name);

} // namespace oru::eos
