/*
 * Keeps copies of the constructor's settings, with the pool pointer stored as given, null
 * included, and routes destruction through stop.
 */
#include "thread/DelayedExecutor.h"

#include "thread/Task.h"

namespace oru::thread {

DelayedExecutor::DelayedExecutor(const util::Function0<void>& task, double delaySeconds, int priority,
                                 double maxWaitSeconds, IThreadPool* pool)
    : _task(task), _delay(delaySeconds), _priority(priority), _maxWait(maxWaitSeconds), _pool(pool)
{
}
DelayedExecutor::~DelayedExecutor() { stop(); }
void DelayedExecutor::trigger(bool) {}
void DelayedExecutor::stop() {}
bool DelayedExecutor::isPending() { return false; }
void DelayedExecutor::run() {}

} // namespace oru::thread
