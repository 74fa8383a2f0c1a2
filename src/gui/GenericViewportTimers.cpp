// Viewport timers: one-shot delayed calls that a thread of the viewport hands to the
// GUI thread through the main-thread caller when they are due.

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/MainThreadCaller.h"
#include "gui/GenericViewport.h"
#include "sync/Mutex.h"
#include "thread/Condition.h"
#include "thread/Thread.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace oru::gui {

namespace {

constexpr std::int64_t MaxWaitMilliseconds = 10 * 1000;

} // namespace

struct GenericViewport::TimerState
{
    sync::Mutex mutex;
    thread::Condition condition;
    std::map<std::int64_t, TimerEntry> table;
    std::vector<TimerHandle> handles;
    std::int64_t nextId = 0;
    std::unique_ptr<thread::Thread> thread;
};

void GenericViewport::createTimerState()
{
    _timers = new TimerState();
}

void GenericViewport::stopTimers()
{
    _stopFlag->store(true);
    {
        sync::ScopedLock lock(_timers->mutex);
        for (TimerHandle& h : _timers->handles)
            h->invalidate();
        _timers->handles.clear();
    }
    if (_timers->thread) {
        _timers->condition.notifyAll();
        _timers->thread->join();
        _timers->thread.reset();
    }
}

void GenericViewport::destroyTimerState()
{
    delete _timers;
    _timers = nullptr;
}

TimerHandle GenericViewport::addTimer(double seconds, const util::Function0<void>& f)
{
    const std::int64_t due = nowMilliseconds() + static_cast<std::int64_t>(std::trunc(1000.0 * seconds));
    // The main thread of the caller is the one that first asks for it: make sure that is this one
    // and not the timer thread.
    if (!_manualTimers)
        eos::MainThreadCaller::instance();
    TimerHandle handle;
    {
        sync::ScopedLock lock(_timers->mutex);
        const std::int64_t id = _timers->nextId++;
        handle = TimerHandle(new TimerConnection(id, [this, id]() { cancelTimerId(id); }));
        _timers->handles.push_back(handle);
        std::shared_ptr<std::atomic<bool>> stop = _stopFlag;
        util::Function0<void> posted = [this, f, id, stop]() { fireTimer(this, f, id, stop); };
        _timers->table[id] = TimerEntry{posted, due};
        if (!_timers->thread && !_manualTimers) {
            try {
                _timers->thread = std::make_unique<thread::Thread>([this]() { timerLoop(); });
            } catch (const std::exception& e) {
                // The timers wait in the table; the next timer asks for the thread again.
                static std::atomic<bool> said{false};
                if (!said.exchange(true))
                    ORU_LOG(debug::LogWarning,
                            "The system refused the window's timer thread (%*): timers wait "
                            "until it can be started") %
                        e.what();
            }
        }
    }
    _timers->condition.notifyAll();
    return handle;
}

bool GenericViewport::isTimerPending(const TimerHandle& handle)
{
    if (!handle || handle->slotId() == -1 || !handle->connected())
        return false;
    sync::ScopedLock lock(_timers->mutex);
    return _timers->table.count(handle->slotId()) != 0;
}

void GenericViewport::cancelTimer(const TimerHandle& handle)
{
    if (handle && handle->slotId() != -1)
        cancelTimerId(handle->slotId());
}

void GenericViewport::cancelTimerId(std::int64_t id)
{
    sync::ScopedLock lock(_timers->mutex);
    if (_timers->table.count(id))
        eraseTimerLocked(id);
}

void GenericViewport::eraseTimerLocked(std::int64_t id)
{
    _timers->table.erase(id);
    // Invalidating a handle destroys its disconnector, which may be the very call that runs now
    // (Connection::disconnect swaps it out first, so that is safe); release outside the loop.
    std::vector<TimerHandle> gone;
    auto& hs = _timers->handles;
    for (auto it = hs.begin(); it != hs.end();) {
        if ((*it)->slotId() == id) {
            (*it)->invalidate();
            gone.push_back(*it);
            it = hs.erase(it);
        } else {
            ++it;
        }
    }
}

void GenericViewport::timerLoop()
{
    const std::shared_ptr<std::atomic<bool>> stop = _stopFlag;
    while (!*stop) {
        const std::int64_t now = nowMilliseconds();
        std::int64_t wait = MaxWaitMilliseconds;
        sync::ScopedLock lock(_timers->mutex);
        if (*stop)
            break;
        for (auto& [id, entry] : _timers->table) {
            if (entry.function.empty())
                continue; // handed over: left out of the wait (the thread would spin otherwise)
            if (now >= entry.due) {
                util::Function0<void> call = entry.function;
                entry.function = util::Function0<void>();
                eos::MainThreadCaller::instance().postCall(call);
            } else {
                wait = std::min(wait, entry.due - now);
            }
        }
        _timers->condition.timedWait(lock, static_cast<double>(wait) / 1000.0);
    }
}

void GenericViewport::fireTimer(GenericViewport* vp, const util::Function0<void>& f, std::int64_t id,
                                const std::shared_ptr<std::atomic<bool>>& stop)
{
    if (*stop)
        return;
    {
        sync::ScopedLock lock(vp->_timers->mutex);
        if (!vp->_timers->table.count(id))
            return;
        vp->eraseTimerLocked(id);
    }
    if (!f.empty())
        f();
}

int GenericViewport::runDueTimers()
{
    const std::int64_t now = nowMilliseconds();
    std::vector<util::Function0<void>> due;
    {
        sync::ScopedLock lock(_timers->mutex);
        for (auto& [id, entry] : _timers->table) {
            if (!entry.function.empty() && now >= entry.due) {
                due.push_back(entry.function);
                entry.function = util::Function0<void>();
            }
        }
    }
    // Each runs as its posted call would: a timer cancelled by an earlier one finds no entry.
    int ran = 0;
    for (const auto& call : due) {
        call();
        ++ran;
    }
    return ran;
}

} // namespace oru::gui
