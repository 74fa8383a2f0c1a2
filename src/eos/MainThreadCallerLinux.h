#pragma once

#include "eos/JobBasedMainThreadCaller.h"
#include "eos/NativeMessageWindow.h"

#include <memory>

namespace oru::eos {

class DelayedPost;

// Wakes the main thread through OnCallsPending, or else by one coalesced EXECUTEMESSAGE to the
// hidden message window, posted 25 ms after the first call of a burst.
class MainThreadCallerLinux final : public JobBasedMainThreadCaller, public WindowsMessageDelegate
{
public:
    static constexpr uint32_t EXECUTEMESSAGE = 1125;

    MainThreadCallerLinux();
    ~MainThreadCallerLinux() override;

    void processPendingCalls() override;
    void handleMessage(uint32_t msg, WindowHandle hwnd, uintptr_t wParam, intptr_t lParam) override;

    WindowHandle window() const { return _hwnd; }

protected:
    void wakeMainThread() override;

private:
    WindowHandle _hwnd = 0;
    std::unique_ptr<DelayedPost> _delayedPost;

    friend class MainThreadCaller;
};

} // namespace oru::eos
