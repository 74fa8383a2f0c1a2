#pragma once

// Hands calls from any thread to the main thread (the one that first asked for the instance).
// The main thread's loop runs them from processPendingCalls, or from the hidden window's message
// when nothing is connected to OnCallsPending.

#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>

namespace oru::eos {

class CallHandle
{
public:
    // True once the call has run (or was cancelled) and nothing holds it any more.
    virtual bool isFinished() = 0;
    // On the main thread a still-queued call runs in place.
    virtual void wait() = 0;
    virtual void cancel() = 0;
    virtual ~CallHandle();
};

class MainThreadCaller
{
public:
    util::Signal<> OnCallsPending;

    // The first call creates the caller and makes the calling thread the main thread.
    static MainThreadCaller& instance();
    static void destroyInstance();

    virtual util::SharedPtr<CallHandle> postCall(const util::Function0<void>& call) = 0;
    // Rethrows the call's exception. False when the call was refused (cancelled, or posted while
    // calls are refused) and did not run: whatever it was to fetch is not there.
    virtual bool postCallAndWait(const util::Function0<void>& call) = 0;
    virtual ~MainThreadCaller();
    virtual void processPendingCalls() = 0;
    virtual void cancelPendingCalls() = 0;
    // From now on for this caller's life: pending calls are cancelled and new ones are refused at
    // once, so no thread waits for a main thread that no longer serves them (a session's end).
    // The main thread's own calls to postCallAndWait still run in place.
    virtual void refuseCalls() = 0;
    // Whether refuseCalls has been called: a call posted now would never run.
    virtual bool refusesCalls() = 0;

    bool isMainThread() const;

protected:
    MainThreadCaller();

    bool _running = true;
    uint32_t _mainThreadId = 0;
};

} // namespace oru::eos
