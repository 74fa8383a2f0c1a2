/*
 * Checks that nested locks on one locker reach the filter as a single lock, and that the write
 * signal comes only when the outermost write has ended. The counters of the fake filter show the
 * real locks, while the slot in the fixture counts the signals. Further tests cover a write inside
 * a read, a slot that locks again, and destruction while a lock is held.
 */
#include "guiext/zonepin/FilterLocker.h"

#include "guiext/zonepin/FakeControlPointFilter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::guiext;

namespace {

struct FilterLockerTest : ::testing::Test
{
    util::SharedPtr<test::FakeControlPointFilter> filter = util::makeShared<test::FakeControlPointFilter>(4);
    util::SharedPtr<FilterLocker> locker = util::makeShared<FilterLocker>(filter);
    int unlocked = 0;
    FilterLockerTest() { locker->writeUnlocked.connect([this] { ++unlocked; }); }
};

TEST_F(FilterLockerTest, NestedWritesLockOnceAndSignalOnce)
{
    {
        FilterLocker::WriteLock outer(locker);
        {
            FilterLocker::WriteLock inner(locker);
            EXPECT_EQ(inner.filter(), outer.filter());
            // A read inside a write uses the exclusive lock already held, which is why no shared
            // lock is counted below.
            FilterLocker::ReadLock read(locker);
            EXPECT_EQ(read.filter(), outer.filter());
        }
        EXPECT_EQ(unlocked, 0);
    }
    EXPECT_EQ(filter->exclusiveLocks, 1);
    EXPECT_EQ(filter->sharedLocks, 0);
    EXPECT_EQ(unlocked, 1);
}

TEST_F(FilterLockerTest, WriteInsideReadGivesUpAndRetakesSharedLock)
{
    FilterLocker::ReadLock outer(locker);
    {
        FilterLocker::ReadLock inner(locker);
        EXPECT_EQ(inner.filter(), outer.filter());
    }
    // Two nested reads took one shared lock, and the end of the inner one did not release it.
    EXPECT_EQ(filter->sharedLocks, 1);
    EXPECT_EQ(filter->sharedHeld, 1);
    {
        FilterLocker::WriteLock write(locker);
        // A shared mutex cannot be upgraded, so waiting for the exclusive lock while still holding
        // the shared one would block forever.
        EXPECT_EQ(filter->sharedHeld, 0);
        EXPECT_EQ(filter->exclusiveLocks, 1);
    }
    // The slot ran after the exclusive lock ended, and the outer read lock is shared again.
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(filter->sharedHeld, 1);
    outer.unlock();
    EXPECT_EQ(filter->sharedHeld, 0);
}

TEST_F(FilterLockerTest, SlotMayLockAgain)
{
    int relocks = 0;
    locker->writeUnlocked.connect([this, &relocks] {
        // Only the first call locks again. The end of that lock calls the slot a second time,
        // which makes two locks and two signals; without the counter it would go on without end.
        if (relocks++ == 0) {
            FilterLocker::WriteLock again(locker);
        }
    });
    { FilterLocker::WriteLock w(locker); }
    EXPECT_EQ(filter->exclusiveLocks, 2);
    EXPECT_EQ(unlocked, 2);
}

TEST(FilterLocker, DestroyedWhileLockedIsReported)
{
    auto filter = util::makeShared<test::FakeControlPointFilter>(1);
    test::AssertionRecorder asserts;
    {
        // A plain pointer lets the test destroy the locker while the write lock is still held.
        auto* locker = new FilterLocker(filter);
        locker->lockRead();
        locker->unlockRead();
        locker->lockRead();
        // Released the shared lock by hand so the fake's mutex is not left held.
        locker->unlockRead();
        locker->lockWrite();
        delete locker;
    }
    EXPECT_EQ(asserts.countOf("\"FilterLocker destroyed while locks are still being held\""), 1u);
}

} // namespace
