/*
 * Supplies the GUI's time from an installed clock, or from the system's monotonic clock while none
 * is installed.
 */
#include "gui/Clock.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace oru::gui {

namespace {

class SystemClock final : public Clock
{
public:
    double seconds() const override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
};

SystemClock s_systemClock;
std::atomic<Clock*> s_clock{nullptr};

} // namespace

Clock::~Clock() = default;

std::int64_t Clock::milliseconds() const
{
    return std::int64_t(std::floor(seconds() * 1000.0));
}

Clock& clock()
{
    // Acquire pairs with the release in setClock, so a thread that sees the new pointer also sees
    // the clock's construction.
    Clock* c = s_clock.load(std::memory_order_acquire);
    return c ? *c : s_systemClock;
}

void setClock(Clock* c)
{
    s_clock.store(c, std::memory_order_release);
}

} // namespace oru::gui
