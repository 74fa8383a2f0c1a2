/*
 * Drives the block tracer through its public functions: size-to-pool mapping, per-pool allocation
 * counts, the record of live blocks and the printed report. The fixture turns tracing on before
 * each test and clears the fake blocks after it, so that one test's records do not show up in the
 * next one's report. TestLogWriter captures what is logged, and the tests tell warnings, banners
 * and report lines apart by their level.
 */
#include "debugext/MemoryTrace.h"

#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::debug::memory;

namespace {

// Fake block addresses: the tracer only records them.
char s_blocks[8][16];

std::vector<std::string> textsAtLevel(const oru::test::TestLogWriter& log, int level)
{
    std::vector<std::string> texts;
    for (const auto& record : log.records())
        if (record.level == level)
            texts.push_back(record.text);
    return texts;
}

class MemoryTraceTest : public ::testing::Test
{
protected:
    void SetUp() override { enableMemoryTrace(); }
    void TearDown() override
    {
        // Tracing goes off first: forgetting a block that was not recorded logs a warning while it
        // is on, and no test records all eight.
        disableMemoryTrace();
        for (auto& block : s_blocks)
            forgetBlock(block);
        debug::setMinimumLogLevel(_level);
    }
    // Read when the fixture is constructed, before a test body can change the level, so TearDown
    // restores the earlier value.
    int _level = debug::minimumLogLevel();
};

} // namespace

TEST(MemoryTracePools, SizesMapToTheirPools)
{
    // Pool p takes sizes up to 2^(p+1) bytes: 1024 is 2^10 and lands in pool 9, one byte more in
    // pool 10. Pool 0 also takes 0 and 1, and pool 23 everything above its own 16 MB.
    const struct
    {
        uint64_t size;
        int pool;
    } cases[] = {{0, 0}, {1, 0},    {2, 0},     {3, 1},           {4, 1},
                 {5, 2}, {1024, 9}, {1025, 10}, {100u << 20, 23}, {~0ull, 23}};
    for (const auto& c : cases)
        EXPECT_EQ(allocationPool(c.size), c.pool) << c.size;
}

TEST_F(MemoryTraceTest, TracedAllocationsAreCountedAndForgotten)
{
    // Compared as a difference, since the count may already include allocations made earlier in
    // the process.
    const uint64_t before = allocationCount(10);
    oru::test::TestLogWriter log;
    void* block = tracedMalloc(1025);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocationCount(10), before + 1);
    tracedFree(block);
    tracedFree(nullptr);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(MemoryTraceTest, DoubleRecordingWarnsAndKeepsTheSecondSize)
{
    oru::test::TestLogWriter log;
    recordBlock(s_blocks[0], 8);
    recordBlock(s_blocks[0], 24);
    EXPECT_EQ(log.countContaining("Double alloc!?!"), 1u);

    log.clear();
    memoryTracePrintAll();
    // One block of 24 bytes, not 32: the second record replaces the first instead of adding to it.
    EXPECT_EQ(log.countContaining("Currently allocated memory blocks (1), 24 bytes:"), 1u);
}

TEST_F(MemoryTraceTest, UntrackedReleaseWarnsOnlyWhileTracing)
{
    oru::test::TestLogWriter log;
    // The stack trace that follows the warning is logged at level 0 and would be filtered out
    // under a higher minimum.
    debug::setMinimumLogLevel(0);
    forgetBlock(s_blocks[1]);
    EXPECT_EQ(textsAtLevel(log, 3), std::vector<std::string>{"WARNING: FREEING UNTRACKED/INVALID BLOCK"});
    EXPECT_EQ(textsAtLevel(log, 0), std::vector<std::string>{"Stacktrace:"});

    log.clear();
    disableMemoryTrace();
    forgetBlock(s_blocks[1]);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(MemoryTraceTest, EmptyReport)
{
    oru::test::TestLogWriter log;
    memoryTracePrintAll();
    const auto trace = textsAtLevel(log, 0);
    ASSERT_EQ(trace.size(), 27u);
    EXPECT_EQ(trace[0], "Memory allocation counts ordered by pool sizes:");
    EXPECT_EQ(trace[1].rfind("Pool 2 B: ", 0), 0u);
    EXPECT_EQ(trace[10].rfind("Pool 1024 B: ", 0), 0u);
    EXPECT_EQ(trace[11].rfind("Pool 2 KB: ", 0), 0u);
    EXPECT_EQ(trace[20].rfind("Pool 1024 KB: ", 0), 0u);
    EXPECT_EQ(trace[24].rfind("Pool 16 MB: ", 0), 0u);
    EXPECT_EQ(trace[25], "Currently allocated memory blocks (0), 0 bytes:");
    EXPECT_EQ(trace[26], "Currently allocated memory blocks2 (0), 0 bytes:");

    const auto banners = textsAtLevel(log, 1);
    ASSERT_EQ(banners.size(), 6u);
    EXPECT_EQ(banners[0], std::string(75, '='));
    EXPECT_EQ(banners[1], "== oru::debug::memoryTracePrintAll start                                 ==");
    EXPECT_EQ(banners[4], "== oru::debug::memoryTracePrintAll end                                   ==");
}

TEST_F(MemoryTraceTest, ReportGroupsBlocksBySizeLargestGroupFirst)
{
    for (int i = 0; i < 3; ++i)
        recordBlock(s_blocks[i], 32);
    recordBlock(s_blocks[3], 100);

    oru::test::TestLogWriter log;
    memoryTracePrintAll();
    const auto trace = textsAtLevel(log, 0);
    // The 27 lines of an empty report and one for each distinct size.
    ASSERT_EQ(trace.size(), 29u);
    // 3 x 32 + 100 = 196, while the second heading adds each distinct size once: 32 + 100 = 132.
    EXPECT_EQ(trace[25], "Currently allocated memory blocks (4), 196 bytes:");
    EXPECT_EQ(trace[26], "Currently allocated memory blocks2 (4), 132 bytes:");
    // Groups are ordered by total bytes, not by number of blocks: one block of 100 comes before
    // three that make 96.
    EXPECT_EQ(trace[27], "100 bytes (1 x 100): ");
    EXPECT_EQ(trace[28], "96 bytes (3 x 32): ");
}
