#pragma once

#include <cstdint>

namespace oru::time {

// Microseconds since the first reading in this process (the first reading answers 0).
int64_t microsecondClock();

// An accumulating stopwatch on the process-wide microsecond clock.
class Stopwatch
{
public:
    Stopwatch() = default;
    explicit Stopwatch(bool startNow);

    // Resumes: the accumulated time stays.
    void start();
    // Returns the accumulated microseconds.
    int64_t stop();
    // Restarts from zero; a running stopwatch keeps running.
    void reset();

    double elapsed() const;
    int64_t elapsedMicroseconds() const;
    bool isRunning() const { return _running; }

private:
    bool _running = false;
    int64_t _start = 0;
    int64_t _accumulated = 0;
};

} // namespace oru::time
