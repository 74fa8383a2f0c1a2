/*
 * Turns queued calls into a wake-up of the main thread. wakeMainThread emits OnCallsPending when
 * something is connected, else triggers DelayedPost, whose thread later posts one message to the
 * hidden window; its dispatch reaches handleMessage, which runs the queue. Locks nest in one
 * order: the caller's _mutex, then DelayedPost's own.
 */
#include "eos/MainThreadCallerLinux.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "sync/ThreadId.h"
#include "thread/Thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace oru::eos {

// Runs one task some time after a trigger; triggers while a run is due add nothing, since the
// due run covers every call queued before it.
class DelayedPost
{
public:
    DelayedPost(util::Function0<void> task, std::chrono::milliseconds delay)
        : _task(std::move(task)), _delay(delay)
    {
        try {
            _thread = std::thread([this] {
                thread::leaveEndingSignalsToTheMainThread();
                run();
            });
        } catch (const std::system_error& e) {
            // Without its thread a trigger posts at once: calls are handed over sooner, never lost.
            ORU_LOG(debug::LogWarning,
                    "The system refused the main-thread caller's thread (%*): calls are handed "
                    "over at once") %
                e.what();
        }
    }

    ~DelayedPost()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = true;
        }
        _cond.notify_all();
        if (_thread.joinable())
            _thread.join();
    }

    void trigger()
    {
        if (!_thread.joinable()) {
            _task();
            return;
        }
        std::lock_guard<std::mutex> lock(_mutex);
        // The first trigger fixes the due time, so a steady stream of calls cannot push it back:
        // with a 25 ms delay, triggers at 0, 10 and 20 ms give one run at 25.
        if (_scheduled)
            return;
        _scheduled = true;
        _due = std::chrono::steady_clock::now() + _delay;
        _cond.notify_all();
    }

    void cancel()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _scheduled = false;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        while (!_stop) {
            if (!_scheduled) {
                _cond.wait(lock);
                continue;
            }
            if (_cond.wait_until(lock, _due) != std::cv_status::timeout || !_scheduled || _stop)
                continue;
            // The wait may have expired on an older due time: after a trigger at 0, a cancel at 10
            // and a trigger at 24 ms, waking at 25 must not post before 49.
            if (std::chrono::steady_clock::now() < _due)
                continue;
            // Cleared before the task runs, so a trigger during the task schedules another run.
            _scheduled = false;
            lock.unlock();
            _task();
            lock.lock();
        }
    }

    util::Function0<void> _task;
    std::chrono::milliseconds _delay;
    std::mutex _mutex;
    std::condition_variable _cond;
    bool _scheduled = false;
    bool _stop = false;
    std::chrono::steady_clock::time_point _due;
    std::thread _thread;
};

MainThreadCallerLinux::MainThreadCallerLinux()
{
    _delayedPost = std::make_unique<DelayedPost>(
        [this] { NativeMessageWindow::postMessage(_hwnd, EXECUTEMESSAGE, 0, 0); }, std::chrono::milliseconds(25));
    _hwnd = NativeMessageWindow::registerDelegate(EXECUTEMESSAGE, this);
}

MainThreadCallerLinux::~MainThreadCallerLinux()
{
    // A post that comes due after this finds a dead handle or no receiver. The reset then joins
    // the thread, whose task still reads _hwnd.
    NativeMessageWindow::unregisterDelegate(EXECUTEMESSAGE, this);
    _delayedPost.reset();
}

void MainThreadCallerLinux::wakeMainThread()
{
    if (!OnCallsPending.empty()) {
        OnCallsPending.emit();
        return;
    }
    _delayedPost->trigger();
}

void MainThreadCallerLinux::processPendingCalls()
{
    {
        sync::ScopedLock lock(_mutex);
        // Cancelled before the run: a call queued later triggers its own post, which a cancel
        // after the run could drop.
        _delayedPost->cancel();
    }
    JobBasedMainThreadCaller::processPendingCalls();
}

void MainThreadCallerLinux::handleMessage(uint32_t msg, WindowHandle, uintptr_t, intptr_t)
{
    ORU_ASSERT(msg == EXECUTEMESSAGE);
    {
        sync::ScopedLock lock(_mutex);
        _delayedPost->cancel();
    }
    runQueue();
}

} // namespace oru::eos
