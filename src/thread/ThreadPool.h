#pragma once

#include "thread/IThreadPool.h"
#include "thread/Task.h"
#include "util/Function.h"

#include <cstdint>
#include <string>
#include <vector>

namespace oru::thread {

// The process-wide default pool: the client pool created by the first call with these arguments
// (every caller passes 0 and -2); later calls return the same pool.
util::SharedPtr<IThreadPool> defaultThreadPool(int32_t workerCount = 0, int32_t threadPriority = -2);
// Drops the default pool's handle; the pool ends when its last handle goes.
void releaseDefaultThreadPool();
// Waits until the default pool is quiet (see ClientThreadPool::waitUntilQuiet); true at once when
// there is no default pool or it is not the client pool.
bool waitUntilDefaultThreadPoolQuiet(double seconds);
// The names of the default pool's running and queued tasks (see ClientThreadPool::busyTaskNames).
std::vector<std::string> defaultThreadPoolBusyTaskNames();
// Whether the default pool runs with fewer threads than it was built for (a process limit).
bool defaultThreadPoolIsShort();
// One turn of a wait that helps, for a thread that waits for other threads' work while the default
// pool is short of threads: the main thread first serves the calls posted to it (setWaitDuty), so
// that a worker waiting for it goes on; then the task the thread waits for (`awaited`, while it is
// still queued) or else one queued leaf task runs on the calling thread (see
// ClientThreadPool::helpIfShortOfThreads). True when a task ran: the caller looks again at once.
// With a full pool it does nothing and answers false.
bool helpDefaultThreadPool(const TaskPtr& awaited = TaskPtr());
// What a helping wait on the thread `threadId` serves first: the main-thread caller gives its
// posted calls for the main thread. An empty duty clears it.
void setWaitDuty(uint32_t threadId, const util::Function0<void>& duty);
// Threads of the default pool that run ordinary tasks: its ordinary workers, or its out-of-band
// workers when the system refused it every ordinary one; 0 when it got no thread at all, where
// the threads that wait for its work run it (asserts when there is no default pool).
int32_t defaultThreadPoolThreadCount();

} // namespace oru::thread
