#include "time/Stopwatch.h"

#include <atomic>
#include <time.h>

namespace oru::time {

namespace {

int64_t monotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The first reading in the process; 0 until then. Every reading is measured from it, so no
// rounding is lost between readings and concurrent readers need no lock.
std::atomic<int64_t> s_firstReading{0};

} // namespace

int64_t microsecondClock()
{
    const int64_t now = monotonicNanoseconds();
    int64_t first = s_firstReading.load(std::memory_order_acquire);
    if (first == 0) {
        int64_t expected = 0;
        if (s_firstReading.compare_exchange_strong(expected, now, std::memory_order_acq_rel)) {
            return 0;
        }
        first = expected;
    }
    const int64_t elapsed = (now - first) / 1000;
    return elapsed > 0 ? elapsed : 0;
}

Stopwatch::Stopwatch(bool startNow)
{
    if (startNow) {
        _start = microsecondClock();
        _running = true;
    }
}

void Stopwatch::start()
{
    _start = microsecondClock();
    _running = true;
}

int64_t Stopwatch::stop()
{
    if (_running) {
        _accumulated += microsecondClock() - _start;
    }
    _running = false;
    return _accumulated;
}

void Stopwatch::reset()
{
    _start = microsecondClock();
    _accumulated = 0;
}

double Stopwatch::elapsed() const
{
    return static_cast<double>(elapsedMicroseconds()) * 0.000001;
}

int64_t Stopwatch::elapsedMicroseconds() const
{
    return _accumulated + (_running ? microsecondClock() - _start : 0);
}

} // namespace oru::time
