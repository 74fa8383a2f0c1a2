#include "debug/LogDispatcher.h"

#include "assert/Assert.h"
#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "sync/Mutex.h"

#include <algorithm>
#include <atomic>

namespace oru::debug {
namespace {

// Failed checks reach the log through this hook: the assertion module sits below the log.
void logAssertion(const char* file, int line, int level, const char* text)
{
    log(file, line, level, "%*") % text;
}

std::atomic<int>& minimumLevelValue()
{
    static std::atomic<int> value{0};
    return value;
}

thread_local bool t_insideWriters = false;

} // namespace

LogDispatcher::LogDispatcher() : _mutex(new sync::Mutex)
{
    setAssertionLogHook(&logAssertion);
}

LogDispatcher& LogDispatcher::instance()
{
    // A function-local static is created exactly once, also when threads arrive together.
    static LogDispatcher* const dispatcher = new LogDispatcher;
    return *dispatcher;
}

void LogDispatcher::addWriter(ILogWriter* writer)
{
    sync::ScopedLock lock(*_mutex);
    _writers.push_back(writer);
}

void LogDispatcher::removeWriter(ILogWriter* writer)
{
    sync::ScopedLock lock(*_mutex);
    auto it = std::find(_writers.begin(), _writers.end(), writer);
    if (it != _writers.end())
        _writers.erase(it);
}

// Read without the lock, so the level lives in an atomic.
void LogDispatcher::setMinimumLevel(int level)
{
    minimumLevelValue().store(level, std::memory_order_relaxed);
}

int LogDispatcher::minimumLevel() const
{
    return minimumLevelValue().load(std::memory_order_relaxed);
}

void LogDispatcher::write(const char* sourceFile, int line, int level, const char* text)
{
    if (level < minimumLevel())
        return;
    // A record made inside a writer (a failed check there, say) would wait for the lock this
    // thread already holds, for ever: it is dropped instead.
    if (t_insideWriters)
        return;
    sync::ScopedLock lock(*_mutex);
    t_insideWriters = true;
    struct Leave
    {
        ~Leave() { t_insideWriters = false; }
    } leave;
    for (ILogWriter* writer : _writers)
        writer->write(sourceFile, line, level, text);
}

} // namespace oru::debug
