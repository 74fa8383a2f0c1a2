#pragma once

// A latch for tests: tasks block in pass() until open() is called.

#include <condition_variable>
#include <mutex>

namespace oru::thread::test {

class Gate
{
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _cond.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        ++_waiting;
        _cond.notify_all();
        _cond.wait(lock, [this] { return _open; });
    }
    // Waits until n threads are blocked in pass(); false after the timeout.
    bool waitForWaiting(int n, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _waiting >= n; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _cond;
    bool _open = false;
    int _waiting = 0;
};

} // namespace oru::thread::test
