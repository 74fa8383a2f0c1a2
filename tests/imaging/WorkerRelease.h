#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "thread/ThreadPool.h"

namespace oru::imaging::test {

// A worker lets go of what a finished task captured (jobs, their tiles) only after the task's
// waiters woke, so a test can end while workers still run its jobs or release its tiles into the
// storage manager and the memory manager that the next test starts afresh. Waits until the default
// pool has nothing queued or running and has let go of every capture; false, with a failure naming
// the tasks, when the bound passes (a loaded machine may take minutes, a lost task never ends).
inline bool letWorkersFinishReleasing()
{
    if (thread::waitUntilDefaultThreadPoolQuiet(300))
        return true;
    std::string names;
    for (const std::string& name : thread::defaultThreadPoolBusyTaskNames())
        names += " [" + name + "]";
    ADD_FAILURE() << "the thread pool still runs tasks of this or an earlier test after 300 s:" << names;
    return false;
}

// Every test of the program ends with the pool's work done: what a test started ends with it, and
// the next one starts on a quiet pool, whichever order the tests run in.
class PoolQuietAtTestEnd : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo&) override { letWorkersFinishReleasing(); }
};

inline const bool poolQuietAtTestEndRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PoolQuietAtTestEnd);
    return true;
}();

} // namespace oru::imaging::test
