/*
 * Exercises SharedMutex through its ReadLock and WriteLock guards and through its bare try calls,
 * with real threads contending. A tryLockShared that is refused while only readers hold the mutex
 * is the sign that a writer is waiting, and tests poll for it before they go on. A successful try
 * on the mutex itself needs its own unlock, while a guard releases what it holds when it is
 * destroyed.
 */
#include "thread/SharedMutex.h"

#include "thread/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace oru::thread;

namespace shared_mutex_test {

namespace {

// The predicate runs before the clock is looked at, so it is tried at least once whatever the
// timeout. It runs on the calling thread and may have side effects, such as briefly taking a lock.
template <class Pred>
bool eventually(Pred pred, int timeoutMs = 5000)
{
    const auto start = std::chrono::steady_clock::now();
    while (!pred()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(SharedMutex, WriterWaitsForReadersAndLaterReadersWaitForTheWriter)
{
    SharedMutex m;
    ReadLock r1(m);
    ReadLock r2(m); // two readers at once
    std::atomic<bool> writerIn{false}, lateReaderIn{false};
    Thread writer([&]() {
        WriteLock w(m);
        writerIn = true;
        // The hold lasts long enough for a reader wrongly let in beside the writer to set its flag
        // before the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(lateReaderIn);
        writerIn = false;
    });
    // The writer waits for the readers inside; meanwhile new readers are refused.
    auto writerWaiting = [&] {
        if (m.tryLockShared()) {
            // A probe that got in has to leave at once, or its own shared hold would be one more
            // reader for the writer to wait for.
            m.unlockShared();
            return false;
        }
        return true;
    };
    EXPECT_TRUE(eventually(writerWaiting));
    EXPECT_FALSE(m.tryLock());
    Thread lateReader([&]() {
        ReadLock r(m);
        lateReaderIn = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(writerIn);
    EXPECT_FALSE(lateReaderIn);
    // One of two readers leaving is not enough: r2 still holds the mutex, so the writer has to
    // stay out until the second unlock.
    r1.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(writerIn);
    r2.unlock();
    writer.join();
    lateReader.join();
    EXPECT_TRUE(lateReaderIn);
}

TEST(SharedMutex, TryLockFailsUnderAReaderWithoutBlockingOthers)
{
    SharedMutex m;
    {
        ReadLock r(m);
        EXPECT_FALSE(m.tryLock());
        // With false the guard starts without the lock, so the try on the next line is what takes
        // it.
        ReadLock again(m, false);
        EXPECT_TRUE(again.tryLock());
    }
    WriteLock w(m, false);
    EXPECT_FALSE(w.locked());
    EXPECT_TRUE(w.tryLock());
    EXPECT_FALSE(m.tryLockShared());
    w.unlock();
    EXPECT_TRUE(m.tryLockShared());
    m.unlockShared();
    { ReadLock unused(m, false); } // releases nothing
    EXPECT_TRUE(m.tryLock());
    m.unlock();
}

TEST(SharedMutex, StreamOfReadersCannotStarveAWriter)
{
    SharedMutex m;
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&]() {
            while (!stop) {
                ReadLock r(m);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::atomic<int> writes{0};
    std::thread writer([&]() {
        for (int i = 0; i < 20; ++i) {
            WriteLock w(m);
            ++writes;
        }
    });
    EXPECT_TRUE(eventually([&] { return writes.load() == 20; }, 10000));
    // Set even when the wait above timed out, so that the readers end and the joins can return.
    stop = true;
    writer.join();
    for (auto& t : readers) {
        t.join();
    }
}

TEST(SharedMutex, InterruptedWriterLetsReadersIn)
{
    SharedMutex m;
    // Held to the end of the test, so the writer can never get in and only the interrupt ends its
    // wait.
    ReadLock r(m);
    std::atomic<bool> interrupted{false};
    Thread writer([&]() {
        try {
            WriteLock w(m);
        } catch (const std::exception&) {
            interrupted = true;
        }
    });
    EXPECT_TRUE(eventually([&] {
        if (m.tryLockShared()) {
            m.unlockShared();
            return false;
        }
        return true;
    }));
    writer.interrupt();
    writer.join();
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(m.tryLockShared());
    m.unlockShared();
}

} // namespace shared_mutex_test
