#pragma once
// Runs what other threads handed to the GUI thread, as the message loop does when its queue is
// empty. The first use makes the calling thread the GUI thread of the main-thread caller.

#include <functional>

namespace oru::gui::testkit {

// Makes the calling thread the main-thread caller's GUI thread (call it before any worker posts).
void claimMainThread();
// One run of the calls queued so far.
void runPendingMainThreadCalls();
// Runs queued calls until done() holds or the time runs out; true when done() held.
bool pumpMainThreadUntil(const std::function<bool()>& done, int timeoutMilliseconds = 20000);
// Runs queued calls for the given time.
void pumpMainThreadFor(int milliseconds);

} // namespace oru::gui::testkit
