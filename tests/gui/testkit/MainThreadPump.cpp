/*
 * Lets a test thread play the GUI thread by polling the main-thread caller's queue. The two pump
 * functions repeat runPendingMainThreadCalls with a 1 ms sleep between passes, one until a
 * condition holds and the other for a fixed time.
 */
#include "gui/testkit/MainThreadPump.h"

#include "eos/MainThreadCaller.h"

#include <chrono>
#include <thread>

namespace oru::gui::testkit {

void claimMainThread()
{
    // The call is made for its effect of creating the caller on this thread; the result isn't
    // needed.
    eos::MainThreadCaller::instance();
}

void runPendingMainThreadCalls()
{
    eos::MainThreadCaller::instance().processPendingCalls();
}

bool pumpMainThreadUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        runPendingMainThreadCalls();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void pumpMainThreadFor(int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // A time of zero or less runs no pass at all, whereas pumpMainThreadUntil makes at least one.
    while (std::chrono::steady_clock::now() < deadline) {
        runPendingMainThreadCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace oru::gui::testkit
