/*
 * Measures intervals on the CLOCK_MONOTONIC_RAW counter and converts them to milliseconds or
 * seconds. The first use that needs a tick rate calibrates it and keeps it in a process-wide
 * atomic, where 0 means not calibrated yet; later conversions read it from there. A timer can pin
 * its thread to processor 0 for its lifetime. Its start notes a reading, and its stop stores the
 * difference and adds it to the total.
 */
#include "time/HighResolutionTimer.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace oru::time {

namespace {

constexpr int64_t kFrequency = 1000000000; // the counter counts nanoseconds

// Two threads may calibrate at once; both results are valid rates and the last write wins.
std::atomic<uint64_t> s_tickRate{0};

// Divides the inner stretch a..b by the outer stretch t0..t1, so the rate comes out at or just
// under kFrequency: 100000000 ns inside 100000200 ns gives 999998000.
void calibrate()
{
    const int64_t t0 = highResolutionCounter();
    const int64_t a = highResolutionCounter();
    timespec pause{0, 100 * 1000 * 1000};
    // A signal ends nanosleep early and leaves the unslept rest in pause, so the loop sleeps only
    // what remains.
    while (nanosleep(&pause, &pause) != 0) {
    }
    const int64_t b = highResolutionCounter();
    const int64_t t1 = highResolutionCounter();
    const int64_t outer = t1 - t0 > 0 ? t1 - t0 : 1;
    // 128-bit intermediate: (b - a) * f overflows 64 bits for a 100 ms stretch in nanoseconds.
    const __int128 rate = static_cast<__int128>(b - a) * kFrequency / outer;
    s_tickRate.store(static_cast<uint64_t>(rate), std::memory_order_relaxed);
}

} // namespace

struct HighResolutionTimer::SavedAffinity
{
    cpu_set_t mask;
};

int64_t highResolutionCounter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kFrequency + ts.tv_nsec;
}

uint64_t highResolutionTickRate()
{
    if (s_tickRate.load(std::memory_order_relaxed) == 0) {
        calibrate();
    }
    return s_tickRate.load(std::memory_order_relaxed);
}

double highResolutionSeconds(uint64_t ticks)
{
    return static_cast<double>(ticks) / static_cast<double>(highResolutionTickRate());
}

namespace {

std::unique_ptr<cpu_set_t> pinToFirstProcessor()
{
    auto saved = std::make_unique<cpu_set_t>();
    CPU_ZERO(saved.get());
    if (pthread_getaffinity_np(pthread_self(), sizeof(cpu_set_t), saved.get()) != 0) {
        return nullptr;
    }
    cpu_set_t first;
    CPU_ZERO(&first);
    CPU_SET(0, &first);
    if (pthread_setaffinity_np(pthread_self(), sizeof(cpu_set_t), &first) != 0) {
        return nullptr; // processor 0 not available to us: leave the thread where it is
    }
    return saved;
}

void restoreAffinity(const cpu_set_t& mask)
{
    pthread_setaffinity_np(pthread_self(), sizeof(cpu_set_t), &mask);
}

} // namespace

HighResolutionTimer::HighResolutionTimer(bool pin)
{
    if (pin) {
        if (auto saved = pinToFirstProcessor()) {
            _savedAffinity = std::make_unique<SavedAffinity>();
            _savedAffinity->mask = *saved;
        }
    }
    // Calibrating here keeps the sleep out of the intervals measured later.
    highResolutionTickRate();
}

HighResolutionTimer::~HighResolutionTimer()
{
    if (_savedAffinity) {
        // This acts on the calling thread, so a pinned timer must be destroyed on the thread that
        // constructed it.
        restoreAffinity(_savedAffinity->mask);
    }
}

void HighResolutionTimer::start()
{
    _startTicks = highResolutionCounter();
}

void HighResolutionTimer::stop()
{
    const int64_t now = highResolutionCounter();
    // Each stop needs its own start: a second stop measures from the same reading and adds that
    // stretch again.
    _lastTicks = static_cast<uint64_t>(now - _startTicks);
    _totalTicks += _lastTicks;
}

double HighResolutionTimer::lastMilliseconds() const
{
    return static_cast<double>(_lastTicks) * 1000.0 / static_cast<double>(highResolutionTickRate());
}

double HighResolutionTimer::totalMilliseconds() const
{
    return static_cast<double>(_totalTicks) * 1000.0 / static_cast<double>(highResolutionTickRate());
}

} // namespace oru::time
