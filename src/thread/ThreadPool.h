#pragma once

#include "thread/IThreadPool.h"
#include "thread/Task.h"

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
// Whether the system refused the default pool some of its threads.
bool defaultThreadPoolIsShort();
// When the system refused the default pool threads, runs one of its queued tasks (not except) on
// the calling thread and answers true (see ClientThreadPool::helpIfShortOfThreads); false otherwise.
bool helpDefaultThreadPool(const TaskPtr& except = TaskPtr());
// Ordinary workers of the default pool (asserts when there is none).
int32_t defaultThreadPoolThreadCount();

} // namespace oru::thread
