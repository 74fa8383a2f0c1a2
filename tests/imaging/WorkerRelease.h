#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "thread/IThreadPool.h"
#include "thread/Task.h"
#include "thread/ThreadPool.h"

namespace oru::imaging::test {

// A worker lets go of what a finished task captured (jobs, their tiles) only after the task's
// waiters woke, so a test can end while workers still release tiles into the storage manager.
// Every worker is made to take one more task, which it can only do once it has let go of the last.
inline void letWorkersFinishReleasing()
{
    auto pool = thread::defaultThreadPool();
    const int workers = std::max(1, thread::defaultThreadPoolThreadCount());
    struct Barrier {
        std::mutex mutex;
        std::condition_variable cv;
        int arrived = 0;
    };
    auto barrier = std::make_shared<Barrier>();
    std::vector<thread::TaskPtr> tasks;
    for (int i = 0; i < workers; ++i)
        tasks.push_back(pool->submit(util::Function0<void>([barrier, workers] {
            std::unique_lock<std::mutex> lock(barrier->mutex);
            ++barrier->arrived;
            barrier->cv.notify_all();
            // Bounded, should fewer workers run than the pool reports.
            barrier->cv.wait_for(lock, std::chrono::seconds(5), [&] { return barrier->arrived >= workers; });
        })));
    for (const thread::TaskPtr& task : tasks)
        pool->wait(task, 0);
}

} // namespace oru::imaging::test
