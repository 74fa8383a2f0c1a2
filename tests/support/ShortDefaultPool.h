#pragma once
// The default pool and job dispatcher made anew, for the length of a scope, on a pool the system
// refused threads: `workers` ordinary workers (after what the pool gives back at the refusal), no
// out-of-band worker, and no further thread of the product's own while the scope lasts, so the
// pool never grows. Other threads (std::async, the libraries') still start. Links
// oru_test_refused_threads and oru_thread.

#include "support/RefusedThreads.h"
#include "thread/ClientThreadPool.h"
#include "thread/JobDispatcher.h"
#include "thread/ThreadPool.h"

#include <algorithm>
#include <optional>

namespace oru::test {

class ShortDefaultPool
{
public:
    explicit ShortDefaultPool(int workers)
    {
        releaseAll();
        // At its refusal the pool gives a third of what it got back, keeping one.
        int granted = workers;
        while (granted - std::min(granted / 3, granted - 1) < workers)
            ++granted;
        _refused.emplace(granted, RefusedThreads::Kind::ProductThreads);
        pool = thread::ClientThreadPool::instance(kAsked, -2);
        thread::defaultThreadPool(kAsked, -2);
        thread::defaultJobDispatcher();
    }
    ~ShortDefaultPool()
    {
        _refused.reset();
        pool = util::SharedPtr<thread::ClientThreadPool>();
        releaseAll();
    }
    ShortDefaultPool(const ShortDefaultPool&) = delete;
    ShortDefaultPool& operator=(const ShortDefaultPool&) = delete;

    static constexpr int kAsked = 8;
    util::SharedPtr<thread::ClientThreadPool> pool;

private:
    // The process-wide client pool goes too: made by a call that asked it for itself (not through
    // the default pool), an earlier test's full pool would be the one this scope gets.
    static void releaseAll()
    {
        thread::releaseDefaultJobDispatcher();
        thread::releaseDefaultThreadPool();
        thread::ClientThreadPool::releaseInstance();
    }

    std::optional<RefusedThreads> _refused;
};

} // namespace oru::test
