/*
 * Runs tasks and keeps the process's default pool in one record, made on first use and guarded by
 * s_confMutex. Functions that wait on the pool, help it or ask about its tasks copy its handle
 * under that lock and call the pool after leaving it, so a long call holds up no other caller. The
 * wait duty has its own mutex, and a helping wait serves it before taking a task.
 */
#include "thread/ThreadPool.h"

#include "assert/Assert.h"
#include "thread/ClientThreadPool.h"
#include "debug/Log.h"
#include "sync/ThreadId.h"

#include <exception>
#include <memory>
#include <mutex>

namespace oru::thread {

int32_t runTask(Task& task)
{
    task._runnerThread.store(sync::currentThreadId(), std::memory_order_release);
    int32_t result = Task::Finished;
    if (task._function) {
        try {
            task._function();
        } catch (const std::exception& e) {
            ORU_LOG(5, "Uncaught exception: %*") % e.what();
            result = Task::Failed;
        } catch (...) {
            ORU_LOG(5, "Unknown uncaught exception!");
            result = Task::Failed;
        }
    }
    // Emptied after success and failure alike, before the caller has the result; a task run again
    // would find no function and return Finished.
    task._function.clear();
    return result;
}

namespace {

struct ThreadPoolConf
{
    util::SharedPtr<IThreadPool> pool;
    int32_t workerCount = 0;
    bool owned = false;
};

std::mutex s_confMutex;
// Never destroyed at exit (see ClientThreadPool's instance): releaseDefaultThreadPool ends the pool.
std::unique_ptr<ThreadPoolConf>& threadPoolConf()
{
    static auto* conf = new std::unique_ptr<ThreadPoolConf>;
    return *conf;
}

// The default pool as this layer's own pool, kept alive by `pool` while the caller uses it; null
// when there is none, when it is another kind, or (ownedOnly) when the caller did not let this
// layer make it.
ClientThreadPool* defaultClientPool(util::SharedPtr<IThreadPool>& pool, bool ownedOnly)
{
    {
        std::lock_guard<std::mutex> lock(s_confMutex);
        if (!threadPoolConf() || (ownedOnly && !threadPoolConf()->owned))
            return nullptr;
        pool = threadPoolConf()->pool;
    }
    return dynamic_cast<ClientThreadPool*>(pool.get());
}

} // namespace

util::SharedPtr<IThreadPool> defaultThreadPool(int32_t workerCount, int32_t threadPriority)
{
    std::lock_guard<std::mutex> lock(s_confMutex);
    if (!threadPoolConf()) {
        auto conf = std::make_unique<ThreadPoolConf>();
        util::SharedPtr<ClientThreadPool> pool = ClientThreadPool::instance(workerCount, threadPriority);
        // A pool the system refused every ordinary worker runs ordinary tasks on its out-of-band
        // ones: those are the threads the pool's users size their work by.
        conf->workerCount = pool->workerCount() > 0 ? pool->workerCount() : pool->oobWorkerCount();
        conf->pool = pool;
        conf->owned = true;
        // Stored last, so that a throw while the pool is made leaves no record and the next call
        // tries again.
        threadPoolConf() = std::move(conf);
    }
    return threadPoolConf()->pool;
}

void releaseDefaultThreadPool()
{
    std::unique_ptr<ThreadPoolConf> conf;
    {
        std::lock_guard<std::mutex> lock(s_confMutex);
        // Taken out under the lock but destroyed after it, so that the pool's handle is not
        // dropped with s_confMutex held.
        conf.swap(threadPoolConf());
    }
    if (conf) {
        const bool owned = conf->owned;
        // The flag is read first because this destroys the record; the record's handle goes before
        // the instance is released.
        conf.reset();
        if (owned) {
            ClientThreadPool::releaseInstance();
        }
    }
}

bool waitUntilDefaultThreadPoolQuiet(double seconds)
{
    util::SharedPtr<IThreadPool> pool;
    ClientThreadPool* client = defaultClientPool(pool, true);
    return !pool || !client || client->waitUntilQuiet(seconds);
}

bool defaultThreadPoolIsShort()
{
    util::SharedPtr<IThreadPool> pool;
    ClientThreadPool* client = defaultClientPool(pool, false);
    return client && client->isShortOfThreads();
}

namespace {

std::mutex s_dutyMutex;
uint32_t s_dutyThread = 0;
util::Function0<void>& waitDuty()
{
    static auto* duty = new util::Function0<void>;
    return *duty;
}

} // namespace

void setWaitDuty(uint32_t threadId, const util::Function0<void>& duty)
{
    std::lock_guard<std::mutex> lock(s_dutyMutex);
    // 0 stands for no thread, so helpDefaultThreadPool skips an empty duty.
    s_dutyThread = duty ? threadId : 0;
    waitDuty() = duty;
}

bool helpDefaultThreadPool(const TaskPtr& awaited)
{
    util::SharedPtr<IThreadPool> pool;
    ClientThreadPool* client = defaultClientPool(pool, false);
    if (!client || !client->isShortOfThreads()) {
        return false;
    }
    util::Function0<void> duty;
    {
        std::lock_guard<std::mutex> lock(s_dutyMutex);
        if (s_dutyThread != 0 && s_dutyThread == sync::currentThreadId()) {
            // Copied here and run after the unlock: a duty that calls setWaitDuty would otherwise
            // lock s_dutyMutex twice.
            duty = waitDuty();
        }
    }
    if (duty) {
        duty();
    }
    // Reports the task only: a turn that served just the duty can answer false.
    return client->helpIfShortOfThreads(awaited);
}

std::vector<std::string> defaultThreadPoolBusyTaskNames()
{
    util::SharedPtr<IThreadPool> pool;
    ClientThreadPool* client = defaultClientPool(pool, true);
    return client ? client->busyTaskNames() : std::vector<std::string>();
}

int32_t defaultThreadPoolThreadCount()
{
    std::lock_guard<std::mutex> lock(s_confMutex);
    ORU_ASSERT(threadPoolConf());
    return threadPoolConf() ? threadPoolConf()->workerCount : 0;
}

} // namespace oru::thread
