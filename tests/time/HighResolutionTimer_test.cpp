/*
 * Checks that the tick rate lies near one tick per nanosecond, that repeated stops measure from
 * one start while the total adds up, and that pinning lasts only as long as the timer object. The
 * pinning test compares the thread's CPU masks taken before, during and after.
 */
#include "time/HighResolutionTimer.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <thread>

using oru::time::HighResolutionTimer;

namespace {

cpu_set_t currentAffinity()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    pthread_getaffinity_np(pthread_self(), sizeof set, &set);
    return set;
}

} // namespace

TEST(HighResolutionTimer, CalibratesOnceAndMeasuresIntervals)
{
    HighResolutionTimer timer;
    EXPECT_GT(oru::time::highResolutionTickRate(), 900000000u);
    EXPECT_LT(oru::time::highResolutionTickRate(), 1100000000u);
    EXPECT_EQ(timer.lastMilliseconds(), 0.0);

    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    timer.stop();
    const uint64_t first = timer.lastTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    timer.stop(); // measured from the same start
    EXPECT_GT(timer.lastTicks(), first);
    EXPECT_EQ(timer.totalTicks(), first + timer.lastTicks());
    // Two sleeps of 2 ms lie between the start and the second stop, hence 4 ms at least.
    EXPECT_GE(timer.lastMilliseconds(), 4.0);
    EXPECT_GT(timer.totalMilliseconds(), timer.lastMilliseconds());
}

TEST(HighResolutionTimer, PinningIsUndoneAndUnpinnedLeavesAffinity)
{
    const cpu_set_t before = currentAffinity();
    {
        HighResolutionTimer unpinned(false);
        unpinned.start();
        const cpu_set_t during = currentAffinity();
        EXPECT_TRUE(CPU_EQUAL(&before, &during));
    }
    {
        HighResolutionTimer pinned(true);
        const cpu_set_t during = currentAffinity();
        // Where the test may not run on CPU 0, the pinned mask is not checked, but the return to
        // the earlier mask still is.
        if (CPU_ISSET(0, &before)) {
            EXPECT_EQ(CPU_COUNT(&during), 1);
            EXPECT_TRUE(CPU_ISSET(0, &during));
        }
    }
    const cpu_set_t after = currentAffinity();
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
}
