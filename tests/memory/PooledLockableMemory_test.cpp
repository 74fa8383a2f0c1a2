/*
 * Exercises the plain heap allocator, the fixed pool and the growable set of pools through the
 * same calls: allocate, lock, unlock and free. A handle gives an address through a lock, because a
 * pool may move unlocked regions to close holes; the tests therefore write a known byte under one
 * lock and look for it under a later one. The fixed pool tests follow the end offset and the bytes
 * in holes through chosen orders of freeing, and the last test shares pools between four threads.
 */
#include "memory/PooledLockableMemory.h"

#include "memory/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace oru::memory;
using oru::test::AssertionRecorder;
using oru::util::makeShared;

namespace {

LockableMemoryAllocatorPtr heap()
{
    return makeShared<SystemHeapMemoryAllocator>();
}

// Returns void because ASSERT_NE leaves with a plain return. A failure there ends this helper but
// not the calling test.
void fill(LockableMemoryAllocator& a, LockableMemoryHandle* h, std::size_t n, unsigned char value)
{
    void* p = a.lock(h, false);
    ASSERT_NE(p, nullptr);
    // Regions 164 bytes apart cannot all start at a multiple of 64, so the pool has to align the
    // data inside the region.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    std::memset(p, value, n);
    a.unlock(h);
}

// Takes a read lock, so it gives false for a handle that is locked for writing.
bool holds(LockableMemoryAllocator& a, LockableMemoryHandle* h, std::size_t n, unsigned char value)
{
    auto* p = static_cast<unsigned char*>(a.lock(h, true));
    bool same = p != nullptr;
    for (std::size_t i = 0; same && i < n; ++i)
        same = p[i] == value;
    // Unlock only what was granted; a refused lock leaves nothing to release.
    if (p)
        a.unlock(h);
    return same;
}

} // namespace

TEST(SystemHeapMemoryAllocator, LockStates)
{
    AssertionRecorder recorder;
    SystemHeapMemoryAllocator a;
    LockableMemoryHandle* h = a.allocate(100);
    ASSERT_NE(h, nullptr);
    EXPECT_GE(a.residentSize(h), 100u);

    void* r1 = a.lock(h, true);
    void* r2 = a.lock(h, true);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(a.lock(h, false), r1); // a writer is granted over readers
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(a.lock(h, true), nullptr); // nobody over a writer
    EXPECT_TRUE(recorder.saw("\"false\""));
    // A single unlock ends the writer, after which reading is granted again.
    a.unlock(h);
    EXPECT_NE(a.lock(h, true), nullptr);
    a.unlock(h);
    a.free(h);
}

// Capacity 2000, regions of 100 bytes take 164 each: twelve fit (1968).
class FixedPoolTest : public ::testing::Test
{
protected:
    static constexpr std::size_t regionBytes = 100;
    // The pool adds 64 bytes to a request, so 100 bytes take 164.
    static constexpr std::uint64_t regionSize = regionBytes + 64;

    void SetUp() override
    {
        for (int i = 0; i < 12; ++i) {
            handles.push_back(pool.allocate(regionBytes));
            // Twelve regions end at 12 * 164 = 1968, leaving 32 of the 2000 bytes.
            ASSERT_NE(handles.back(), nullptr) << i;
            fill(pool, handles.back(), regionBytes, static_cast<unsigned char>(i + 1));
        }
        ASSERT_EQ(pool.freePtrOffset(), 12 * regionSize);
    }
    void TearDown() override
    {
        for (auto* h : handles)
            if (h)
                pool.free(h);
        // Whatever order a test freed in, an empty pool must be back at offset 0 with no holes.
        EXPECT_EQ(pool.freePtrOffset(), 0u);
        EXPECT_EQ(pool.holeBytes(), 0u);
    }
    void release(int i)
    {
        pool.free(handles[i]);
        // Marks the handle as gone so that TearDown does not free it twice.
        handles[i] = nullptr;
    }

    SimpleFitFixedPoolLockableMemory pool{heap(), 2000};
    std::vector<LockableMemoryHandle*> handles;
};

TEST_F(FixedPoolTest, HolesInTheMiddleAreNotSearched)
{
    EXPECT_EQ(pool.allocate(1), nullptr); // 32 bytes left, a region needs 65
    release(5);                           // 8 % of the pool: no compaction
    EXPECT_EQ(pool.holeBytes(), regionSize);
    EXPECT_FALSE(pool.needsCompaction());
    // The hole has 164 bytes and 50 + 64 = 114 would fit, but allocation takes space at the end
    // alone, where 32 bytes remain.
    EXPECT_EQ(pool.allocate(50), nullptr);
}

TEST_F(FixedPoolTest, FreeingTheLastRegionReclaimsHolesBelowIt)
{
    release(5);
    // Two holes make 328 bytes, 16.4 % of the pool, which must not compact yet. Otherwise the end
    // would be at 9 regions after the next release instead of 10.
    release(10);
    release(11);
    // Region 11 and the hole of region 10 go; the hole of region 5 stays.
    EXPECT_EQ(pool.freePtrOffset(), 10 * regionSize);
    EXPECT_EQ(pool.holeBytes(), regionSize);

    // With only holes above the gap-free run, the end falls back to the run.
    release(9);
    release(8);
    release(7);
    release(6);
    // Freeing region 6 also drops the hole of region 5, so the end lands behind regions 0 to 4, at
    // 5 * 164 = 820.
    EXPECT_EQ(pool.freePtrOffset(), 5 * regionSize);
    EXPECT_EQ(pool.holeBytes(), 0u);
    EXPECT_NE(handles[0], nullptr);
}

TEST_F(FixedPoolTest, CompactionWaitsForTheLastUnlockAndKeepsBytes)
{
    // A locked region has handed out its address, so nothing may be moved until this lock is
    // released.
    ASSERT_NE(pool.lock(handles[11], true), nullptr);
    release(2);
    release(3);
    release(4); // 492 bytes of holes: 24.6 % of the pool
    EXPECT_TRUE(pool.needsCompaction());
    EXPECT_EQ(pool.freePtrOffset(), 12 * regionSize);
    // The last lock goes, and the compaction that was due runs inside this call.
    pool.unlock(handles[11]);

    EXPECT_FALSE(pool.needsCompaction());
    // The end is now 1476. That leaves 524 bytes, enough for the 400 + 64 requested at the end of
    // the test.
    EXPECT_EQ(pool.freePtrOffset(), 9 * regionSize);
    EXPECT_EQ(pool.holeBytes(), 0u);
    for (int i : {0, 1, 5, 6, 7, 8, 9, 10, 11})
        EXPECT_TRUE(holds(pool, handles[i], regionBytes, static_cast<unsigned char>(i + 1))) << i;
    // The room won back at the end is usable.
    EXPECT_NE(handles.emplace_back(pool.allocate(400)), nullptr);
}

TEST_F(FixedPoolTest, UnlockedHoleCompactsAtOnceFromTheFirstHole)
{
    release(0);
    release(1);
    release(2); // the hole is at the very start
    // With no lock held, the third release itself compacts: regions 3 to 11 slide down to offset
    // 0.
    EXPECT_EQ(pool.freePtrOffset(), 9 * regionSize);
    for (int i = 3; i < 12; ++i)
        EXPECT_TRUE(holds(pool, handles[i], regionBytes, static_cast<unsigned char>(i + 1))) << i;
}

TEST_F(FixedPoolTest, LockRulesAndResidentSize)
{
    AssertionRecorder recorder;
    const std::uint64_t idle = pool.residentSize(handles[0]);
    void* w = pool.lock(handles[0], false);
    ASSERT_NE(w, nullptr);
    // A locked region adds its 164 bytes to the resident size.
    EXPECT_EQ(pool.residentSize(handles[0]), idle + regionSize);
    EXPECT_EQ(pool.lock(handles[0], true), nullptr);
    EXPECT_TRUE(recorder.saw("Two simultaneous request to write data"));
    pool.unlock(handles[0]);

    void* r = pool.lock(handles[1], true);
    EXPECT_EQ(pool.lock(handles[1], false), r); // a writer over a reader is granted
    // Both the reader and the writer were granted, so two unlocks are needed.
    pool.unlock(handles[1]);
    pool.unlock(handles[1]);

    EXPECT_NE(pool.lock(handles[2], true), nullptr);
    EXPECT_NE(pool.lock(handles[2], true), nullptr);
    pool.unlock(handles[2]);
    // The region counts once however many readers hold it, and it counts until the last one
    // leaves.
    EXPECT_EQ(pool.residentSize(handles[2]), idle + regionSize); // one reader left
    pool.unlock(handles[2]);
    EXPECT_EQ(pool.residentSize(handles[2]), idle);
}

TEST(GrowablePoolLockableMemory, GrowsAndDropsEmptyPools)
{
    AssertionRecorder recorder;
    GrowablePoolLockableMemory pools(heap(), 4096);
    LockableMemoryHandle* a = pools.allocate(3000);
    // A region of 3064 bytes leaves 1032 in the first pool, so this one needs a second pool, while
    // the 564 bytes of the next still fit in the first.
    LockableMemoryHandle* b = pools.allocate(3000);
    LockableMemoryHandle* c = pools.allocate(500); // first fit: still room in the first pool
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(pools.poolCount(), 2u);
    fill(pools, b, 3000, 0x5A);
    fill(pools, c, 500, 0xC3);
    EXPECT_TRUE(holds(pools, b, 3000, 0x5A));

    // This was the sole region of the second pool, so that pool is dropped.
    pools.free(b);
    EXPECT_EQ(pools.poolCount(), 1u);
    pools.free(a);
    EXPECT_EQ(pools.poolCount(), 1u);
    // A hole of 3064 bytes opened in front of this block; its bytes must survive whether or not it
    // was moved.
    EXPECT_TRUE(holds(pools, c, 500, 0xC3));
    pools.free(c);
    EXPECT_EQ(pools.poolCount(), 0u);
    EXPECT_EQ(recorder.count(), 0u);
}

TEST(GrowablePoolLockableMemory, OversizedRequests)
{
    AssertionRecorder recorder;
    GrowablePoolLockableMemory pools(heap(), 4096);
    // Too big for any pool once the region overhead is added: refused, and no empty pool stays.
    EXPECT_EQ(pools.allocate(4096 - 10), nullptr);
    EXPECT_EQ(pools.poolCount(), 0u);
    // 4086 is below the pool size, so the precondition holds and the refusal is silent, although
    // 4086 + 64 = 4150 does not fit.
    EXPECT_EQ(recorder.count(), 0u);

    // A request equal to the pool size already breaks the precondition and is reported.
    EXPECT_EQ(pools.allocate(4096), nullptr);
    EXPECT_TRUE(recorder.saw("numBytes < _poolSize"));
    EXPECT_EQ(pools.allocate(5000), nullptr);
    EXPECT_EQ(pools.poolCount(), 0u);
}

TEST(GrowablePoolLockableMemory, ParentWithoutMemory)
{
    // The pools get their memory from this parent; when it refuses, no pool may be left in the
    // list.
    struct Refusing : SystemHeapMemoryAllocator
    {
        LockableMemoryHandle* allocate(std::uint64_t) override { return nullptr; }
    };
    GrowablePoolLockableMemory pools(makeShared<Refusing>(), 4096);
    EXPECT_EQ(pools.allocate(10), nullptr);
    EXPECT_EQ(pools.poolCount(), 0u);
}

TEST(GrowablePoolLockableMemory, ThreadsShareThePoolsWithoutMixingBytes)
{
    GrowablePoolLockableMemory pools(heap(), 64 * 1024);
    auto worker = [&pools](unsigned char tag) {
        std::vector<LockableMemoryHandle*> mine;
        for (int round = 0; round < 200; ++round) {
            // Sizes run from 100 to 1900 bytes, so regions of different lengths mix in the pools.
            LockableMemoryHandle* h = pools.allocate(100 + (round % 7) * 300);
            ASSERT_NE(h, nullptr);
            fill(pools, h, 100, tag);
            mine.push_back(h);
            // Freeing every third block leaves holes, so compaction moves the others around.
            if (round % 3 == 2) {
                // The block before the newest is freed, which puts the hole between live regions
                // instead of at the end.
                pools.free(mine[mine.size() - 2]);
                mine.erase(mine.end() - 2);
            }
        }
        for (auto* h : mine) {
            // Each thread writes its own tag, so a block overwritten by another thread or moved
            // wrongly shows up here.
            EXPECT_TRUE(holds(pools, h, 100, tag));
            pools.free(h);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned char tag = 1; tag <= 4; ++tag)
        threads.emplace_back(worker, tag);
    // The workers hold a reference to the pools, so they must finish before the count is read and
    // the pools are destroyed.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(pools.poolCount(), 0u);
}
