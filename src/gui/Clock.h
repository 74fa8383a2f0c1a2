#pragma once
// The one source of time for the GUI: animation ticks, delayed calls and pauses read it, so tests
// can drive time by hand instead of sleeping.

#include <cstdint>

namespace oru::gui {

class Clock
{
public:
    virtual ~Clock();
    // Monotonic seconds since an arbitrary origin.
    virtual double seconds() const = 0;
    std::int64_t milliseconds() const;
};

// The installed clock; the system's monotonic clock unless a test installed another.
Clock& clock();
// Not owned; null restores the system clock.
void setClock(Clock* c);

} // namespace oru::gui
