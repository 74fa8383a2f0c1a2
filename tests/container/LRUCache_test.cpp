/*
 * Exercises a string-to-int cache that drops its least recent entries once their costs exceed a
 * budget. The helper order reads the cache's table into a key list, oldest first, so a test can
 * compare the whole sequence after a step. Entries pushed out or replaced arrive in a list the
 * caller passes in, and misuse is observed through a recorder of failed assertions.
 */
#include "container/LRUCache.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Cache = oru::container::LRUCache<std::string, int>;

std::vector<std::string> order(const Cache& c)
{
    std::vector<std::string> keys;
    for (const auto& e : c.table())
        keys.push_back(e.key);
    return keys;
}

TEST(LRUCache, EvictsTheLeastRecentlyUsed)
{
    Cache c(3);
    Cache::EvictedList evicted;
    for (const char* k : {"a", "b", "c", "d"})
        c.insert(k, 1, 1, &evicted);
    ASSERT_EQ(evicted.size(), 1u);
    EXPECT_EQ(evicted[0].first, "a");
    EXPECT_EQ(order(c), (std::vector<std::string>{"b", "c", "d"}));

    // The touch moves b behind d, so c is now the oldest and gives way to e.
    c.touch("b");
    evicted.clear();
    c.insert("e", 5, 1, &evicted);
    ASSERT_EQ(evicted.size(), 1u);
    EXPECT_EQ(evicted[0].first, "c");
    EXPECT_EQ(order(c), (std::vector<std::string>{"d", "b", "e"}));
    EXPECT_EQ(c.costs(), 3u);
}

TEST(LRUCache, ReinsertingAKeyHandsBackTheOldEntry)
{
    Cache c(3);
    c.insert("a", 1);
    c.insert("b", 2);
    Cache::EvictedList evicted;
    // Two entries of cost 1 fit the budget of 3, so the entry handed back is the replaced a with
    // its old value 1, not a victim of the limit.
    c.insert("a", 10, 1, &evicted);
    ASSERT_EQ(evicted.size(), 1u);
    EXPECT_EQ(evicted[0].second, 1);
    EXPECT_EQ(order(c), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(*c.find("a"), 10);

    c.update("b", 20); // in place, order unchanged
    EXPECT_EQ(order(c), (std::vector<std::string>{"b", "a"}));
    auto least = c.popLeastRecent();
    ASSERT_TRUE(least.has_value());
    EXPECT_EQ(least->second, 20);
    c.remove("a");
    EXPECT_EQ(c.size(), 0u);
    EXPECT_EQ(c.costs(), 0u);
}

TEST(LRUCache, MisuseIsReported)
{
    oru::test::AssertionRecorder rec;
    Cache one(1);
    // A cost of 1 is not below the maximum of 1, so the insert is reported.
    one.insert("a", 1);
    EXPECT_TRUE(rec.saw("costs < _maxCosts"));
    one.insert("b", 2);
    EXPECT_EQ(order(one), (std::vector<std::string>{"b"}));

    rec.clear();
    Cache c(3);
    // Each of the three calls on the missing key reports once, hence the count of 3.
    c.touch("x");
    c.update("x", 1);
    c.remove("x");
    EXPECT_EQ(rec.countOf("\"it != _map.end()\""), 3u);
    EXPECT_FALSE(c.popLeastRecent().has_value());
    EXPECT_TRUE(rec.saw("_list.size()"));
}

} // namespace
