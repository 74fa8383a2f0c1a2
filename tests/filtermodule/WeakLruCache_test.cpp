/*
 * Checks a cache that holds strong references to its most recently used entries, up to the
 * capacity, and weak ones to entries pushed out beyond it. A demoted entry can still be found for
 * as long as somebody else owns its value. The first two tests therefore fill a cache of capacity
 * four past its limit, with and without an outside owner.
 */
#include "filtermodule/WeakLruCache.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>

using namespace oru;
using oru::filtermodule::WeakLruCache;

namespace {

using Cache = WeakLruCache<std::string, int>;
util::SharedPtr<int> value(int v)
{
    return util::makeShared<int>(v);
}

TEST(WeakLruCache, BeyondCapacityTheOldestIsWeakAndDiesUnlessHeld)
{
    Cache cache;
    cache.setCapacity(4);
    for (const char* k : {"a", "b", "c", "d", "e"})
        cache.put(k, value(k[0]));
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_FALSE(cache.get("a"));
    EXPECT_EQ(*cache.get("e"), 'e');

    Cache held;
    held.setCapacity(4);
    auto a = value(1);
    held.put("a", a);
    for (const char* k : {"b", "c", "d", "e"})
        held.put(k, value(0));
    EXPECT_EQ(held.strongCount(), 4u);
    EXPECT_EQ(held.get("a"), a);
    // Promoted without trimming until the next put.
    EXPECT_EQ(held.strongCount(), 5u);
    a.reset();
    held.put("f", value(0));
    EXPECT_EQ(held.strongCount(), 4u);
}

TEST(WeakLruCache, GetRefreshesAndCapacityTrimsAtOnce)
{
    Cache cache;
    cache.setCapacity(4);
    // Held by the test so that demotion leaves it alive. The later get of a makes b the oldest of
    // the four, so adding e demotes b.
    auto b = value(2);
    cache.put("a", value(1));
    cache.put("b", b);
    cache.put("c", value(3));
    cache.put("d", value(4));
    cache.get("a");
    cache.put("e", value(5));
    // b is the one demoted: weak, alive only through us.
    EXPECT_EQ(cache.strongCount(), 4u);
    EXPECT_TRUE(cache.get("a"));
    b.reset();
    cache.setCapacity(1);
    EXPECT_EQ(cache.strongCount(), 1u);
    EXPECT_FALSE(cache.get("b"));
}

TEST(WeakLruCache, PutOfAPresentKeyReplacesIt)
{
    test::AssertionRecorder asserts;
    Cache cache;
    cache.put("a", value(1));
    cache.put("a", value(2));
    EXPECT_TRUE(asserts.saw("_cache.count(key) == 0"));
    EXPECT_EQ(*cache.get("a"), 2);
}

} // namespace
