/*
 * Runs the stopwatch through real sleeps to check that stopped time is left out and that a reset
 * keeps its running state, then compares its microsecond clock with the standard steady clock.
 */
#include "time/Stopwatch.h"

#include <gtest/gtest.h>

#include <thread>

using oru::time::Stopwatch;

namespace {

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

TEST(Stopwatch, AccumulatesAcrossStops)
{
    Stopwatch w;
    EXPECT_EQ(w.elapsedMicroseconds(), 0);
    w.start();
    pause(2);
    const int64_t first = w.stop();
    pause(5); // stopped time does not count
    w.start();
    pause(3);
    const int64_t total = w.stop();
    // A sleep may overrun but not fall short, so the bounds are lower ones: 2 ms, then 2 + 3 ms.
    EXPECT_GE(first, 2000);
    EXPECT_GE(total, 5000);
    EXPECT_GE(w.elapsed(), 0.005);
    EXPECT_EQ(w.elapsedMicroseconds(), total);
}

TEST(Stopwatch, ResetKeepsRunningFromZero)
{
    Stopwatch w(true);
    pause(60);
    // No more than the time since just before the reset, however long a busy machine pre-empts the test.
    const int64_t before = oru::time::microsecondClock();
    w.reset();
    const int64_t sinceReset = w.elapsedMicroseconds();
    EXPECT_LE(sinceReset, oru::time::microsecondClock() - before);
    EXPECT_TRUE(w.isRunning());
    pause(1);
    EXPECT_GT(w.elapsedMicroseconds(), 0);

    Stopwatch stopped;
    // A reset zeroes the time but does not start a stopped watch.
    stopped.reset();
    EXPECT_FALSE(stopped.isRunning());
    EXPECT_EQ(stopped.elapsedMicroseconds(), 0);
}

TEST(Stopwatch, ClockIsMonotonicAcrossManyReadings)
{
    // Frequent readings must not lose time to rounding.
    const int64_t start = oru::time::microsecondClock();
    const auto wallStart = std::chrono::steady_clock::now();
    int64_t last = start;
    for (int i = 0; i < 100000; ++i) {
        const int64_t now = oru::time::microsecondClock();
        ASSERT_GE(now, last);
        last = now;
    }
    const int64_t wall = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - wallStart).count();
    // The clocks are read at slightly different moments, hence the slack: for 10000 us of wall
    // time, 8998 are enough.
    EXPECT_GE(last - start + 2, wall * 9 / 10);
}
