/*
 * Runs GUI work for tests by polling: run and pumpUntil repeat processPendingWork, which serves
 * the queued calls and then emits OnIdle, until a condition holds. A quit only stores the code and
 * sets a flag, so the pass in progress still finishes. The scoped wrapper gives ownership away
 * through setApplication and keeps a plain pointer for access.
 */
#include "gui/testkit/FakeGuiApplication.h"

#include "eos/MainThreadCaller.h"
#include "gui/testkit/MainThreadPump.h"

#include <chrono>
#include <thread>

namespace oru::gui::testkit {

FakeGuiApplication::FakeGuiApplication()
{
    claimMainThread();
}

Window* FakeGuiApplication::createWindow(int flags, Window* parent)
{
    auto* window = new FakeWindow(false, flags, parent);
    createdWindows.push_back(window);
    return window;
}

void FakeGuiApplication::processPendingWork()
{
    ++pendingWorkPasses;
    eos::MainThreadCaller::instance().processPendingCalls();
    OnIdle.emit();
}

int FakeGuiApplication::run()
{
    // Clearing the flag here drops a quit made before the run. pumpUntil's default limit of 20000
    // ms applies too, so a run without a quit returns whatever lastExitCode holds.
    _quit = false;
    pumpUntil([this] { return _quit; });
    return lastExitCode;
}

void FakeGuiApplication::quit(int exitCode)
{
    lastExitCode = exitCode;
    _quit = true;
}

bool FakeGuiApplication::pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        processPendingWork();
        // Tested after a pass and before the deadline, so even a timeout of 0 serves the queue
        // once, and a late success still counts.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

ScopedFakeGuiApplication::ScopedFakeGuiApplication() : _app(new FakeGuiApplication)
{
    setApplication(std::unique_ptr<Application>(_app));
}

ScopedFakeGuiApplication::~ScopedFakeGuiApplication()
{
    destroyApplication();
}

} // namespace oru::gui::testkit
