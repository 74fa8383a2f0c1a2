#pragma once

#include <cstdint>
#include <memory>

namespace oru::time {

// Measures short intervals on the raw monotonic counter. The tick rate is calibrated once per
// process against a 100 ms sleep, so the first timer constructed takes about that long.
class HighResolutionTimer
{
public:
    explicit HighResolutionTimer(bool pinToFirstProcessor = false);
    ~HighResolutionTimer();

    HighResolutionTimer(const HighResolutionTimer&) = delete;
    HighResolutionTimer& operator=(const HighResolutionTimer&) = delete;

    void start();
    void stop();

    double lastMilliseconds() const;
    double totalMilliseconds() const;

    uint64_t lastTicks() const { return _lastTicks; }
    uint64_t totalTicks() const { return _totalTicks; }

private:
    uint64_t _lastTicks = 0;
    uint64_t _totalTicks = 0;
    int64_t _startTicks = 0;
    // The thread's affinity before pinning; null when this timer did not pin its thread.
    struct SavedAffinity;
    std::unique_ptr<SavedAffinity> _savedAffinity;
};

// The calibrated rate (ticks per second), calibrating first when needed.
uint64_t highResolutionTickRate();
double highResolutionSeconds(uint64_t ticks);
int64_t highResolutionCounter();

} // namespace oru::time
