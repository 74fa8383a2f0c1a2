/*
 * Checks the log lines and running totals that LockableMemoryAllocatorLogger produces while it
 * passes calls on to an inner allocator. A TestLogWriter collects the records; it is declared
 * before the logger and so outlives it. The last test checks the size formatting used for readable
 * messages on its own.
 */
#include "memory/LockableMemoryAllocatorLogger.h"

#include "memory/PooledLockableMemory.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

using namespace oru::memory;
using oru::util::makeShared;

TEST(LockableMemoryAllocatorLogger, LogsEveryOperationWithTotals)
{
    oru::test::TestLogWriter log;
    LockableMemoryAllocatorLogger logger(makeShared<SystemHeapMemoryAllocator>(), "img ");
    LockableMemoryHandle* a = logger.allocate(100);
    LockableMemoryHandle* b = logger.allocate(28);
    ASSERT_TRUE(a && b);
    ASSERT_NE(logger.lock(a, false), nullptr);
    ASSERT_NE(logger.lock(b, true), nullptr);
    // Both locks count, whether for reading or writing: 100 + 28.
    EXPECT_EQ(logger.totalLocked(), 128u);
    // The resident size is more than the 100 bytes asked for, while the logged figures use the
    // requested size.
    EXPECT_GT(logger.residentSize(a), 100u);
    // Unlocking the 28-byte block first makes the order visible in the log: 100 bytes stay locked,
    // then 0.
    logger.unlock(b);
    logger.unlock(a);
    logger.free(a);
    logger.free(b);
    EXPECT_EQ(logger.totalBytes(), 0u);

    std::vector<std::string> texts;
    for (const auto& r : log.records()) {
        EXPECT_EQ(r.level, 1);
        texts.push_back(r.text);
    }
    // Totals show the state after the operation. The first free, for example, reports 128 - 100 =
    // 28.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "img Allocated bytes: 100, total: 100, locked: 0",
                         "img Allocated bytes: 28, total: 128, locked: 0",
                         "img Locked bytes for writing: 100, total: 128, locked: 100",
                         "img Locked bytes for reading: 28, total: 128, locked: 128",
                         "img Unlocked bytes: 28, total: 128, locked: 100",
                         "img Unlocked bytes: 100, total: 128, locked: 0",
                         "img Freed bytes: 100, total: 28, locked: 0",
                         "img Freed bytes: 28, total: 0, locked: 0",
                     }));
}

TEST(LockableMemoryAllocatorLogger, FailedAllocationIsLogged)
{
    oru::test::TestLogWriter log;
    LockableMemoryAllocatorLogger logger(
        makeShared<GrowablePoolLockableMemory>(makeShared<SystemHeapMemoryAllocator>(), 1024), "pool ", true);
    // 2048 bytes cannot come from a 1024-byte pool; the refusal is logged and must leave the total
    // at 0.
    EXPECT_EQ(logger.allocate(2048), nullptr);
    EXPECT_EQ(log.countContaining("pool Failed to allocate 2KB bytes."), 1u);
    EXPECT_EQ(logger.totalBytes(), 0u);
}

TEST(LockableMemoryAllocatorLogger, SizesWithUnits)
{
    // Units change at powers of 1024: 1023 stays in bytes, and 1536 / 1024 gives 1.5KB. PB is the
    // largest unit, so 2^60 bytes print as 1024PB.
    struct Case
    {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0B"},           {1023, "1023B"},     {1024, "1KB"},
        {1536, "1.5KB"},     {3ull << 20, "3MB"}, {5ull << 30, "5GB"},
        {2ull << 40, "2TB"}, {1ull << 50, "1PB"}, {1ull << 60, "1024PB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LockableMemoryAllocatorLogger::sizeWithUnits(c.bytes), c.text) << c.bytes;
}
