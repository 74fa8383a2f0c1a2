/*
 * Pins down an open-addressing hash map: growth, probing, erasure that shifts entries back, hash
 * values and memory use. Integer keys hash to themselves, so the low bits of a key give its home
 * slot and collisions can be built by hand. Many expectations name exact slots, capacities or
 * hashes and must change along with the table layout. One key value, the constructor's first
 * argument, marks free slots and cannot be inserted.
 */
#include "container/HashMap.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using oru::container::HashMap;
using oru::container::HashMapHash;

TEST(HashMap, EmptyMapHasNoSlotsAndFindsNothing)
{
    HashMap<int*, int> map;
    EXPECT_EQ(map.capacity(), 0u);
    int x = 0;
    EXPECT_TRUE(map.find(&x) == map.end());
    EXPECT_TRUE(map.begin() == map.end());
    // Reserving nothing must not allocate a table.
    map.reserve(0);
    EXPECT_EQ(map.capacity(), 0u);
}

TEST(HashMap, GrowsPastThreeQuartersAndKeepsEveryKey)
{
    std::vector<int> objects(100);
    HashMap<int*, int> map;
    // 24 is three quarters of 32, so the table is exactly at its limit and the 25th key doubles
    // it. Later the 49th key brings 128 slots and the 97th 256.
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE(map.insert(&objects[i], i).second);
    EXPECT_EQ(map.capacity(), 32u);
    map.insert(&objects[24], 24);
    EXPECT_EQ(map.capacity(), 64u);
    for (int i = 25; i < 100; ++i)
        map.insert(&objects[i], i);
    EXPECT_EQ(map.size(), 100u);
    EXPECT_EQ(map.capacity(), 256u);
    for (int i = 0; i < 100; ++i) {
        auto it = map.find(&objects[i]);
        ASSERT_TRUE(it != map.end()) << i;
        EXPECT_EQ(it->value, i);
    }
    size_t visited = 0;
    for (auto it = map.begin(); it != map.end(); ++it)
        ++visited;
    EXPECT_EQ(visited, 100u);
}

TEST(HashMap, ExistingKeyKeepsOrReplacesItsValue)
{
    HashMap<uint64_t, std::string> map(0);
    map.insert(7, "old");
    auto kept = map.insert(7, "new");
    EXPECT_FALSE(kept.second);
    EXPECT_EQ(kept.first->value, "old");
    // The third argument allows overwriting. The returned flag is false either way, because it
    // tells whether a key was added, not whether a value changed.
    auto replaced = map.insert(7, "new", true);
    EXPECT_FALSE(replaced.second);
    EXPECT_EQ(map.find(7)->value, "new");
    EXPECT_EQ(map.size(), 1u);
}

// Keys 1, 33, 65 all live in bucket 1 of 32 (identity hash), 2 in bucket 2 but pushed to slot 4.
TEST(HashMap, EraseInsideAProbeChainShiftsTheRestBack)
{
    HashMap<uint64_t, int> map(0);
    for (uint64_t k : {1u, 33u, 65u, 2u, 31u, 63u})
        map.insert(k, static_cast<int>(k));
    // The slots now hold 63, 1, 33, 65, 2 from slot 0 on, and 31 in the last one.
    EXPECT_EQ(map.find(2).index(), 4);
    EXPECT_EQ(map.find(63).index(), 0); // wrapped from bucket 31

    // The returned iterator stays on the erased slot, which now holds the next entry; a loop that
    // erases and then also advances would skip 65. Key 2 follows from slot 4 to 3, since a hole
    // left in the chain would end its search early.
    auto next = map.erase(map.find(33));
    EXPECT_EQ(map.size(), 5u);
    EXPECT_EQ(next.index(), 2); // 65 moved into the hole
    EXPECT_EQ(next->key, 65u);
    for (uint64_t k : {1u, 65u, 2u, 31u, 63u})
        EXPECT_EQ(map.find(k)->value, static_cast<int>(k)) << k;
    EXPECT_EQ(map.find(2).index(), 3);
    EXPECT_TRUE(map.find(33) == map.end());

    // Erasing across the wrap-around: 63 sits in slot 0 away from its home 31.
    map.erase(map.find(31));
    // 63 returns to its home slot, but 1 is already at home in slot 1 and must not follow into the
    // freed slot 0.
    EXPECT_EQ(map.find(63).index(), 31);
    EXPECT_EQ(map.find(1).index(), 1);
    EXPECT_EQ(map.size(), 4u);
}

TEST(HashMap, RandomInsertEraseAgreesWithAReferenceSet)
{
    HashMap<uint64_t, uint64_t> map(0);
    std::set<uint64_t> reference;
    std::srand(12345);
    for (int step = 0; step < 20000; ++step) {
        // Adding 1 keeps the key off the clear value 0. The step of 64 makes chains long: even 512
        // slots offer these keys just 8 home slots.
        const uint64_t key = 1 + static_cast<uint64_t>(std::rand() % 300) * 64; // crowded buckets
        // Two steps in three insert on average, so the map stays well filled while entries are
        // erased.
        if (std::rand() % 3) {
            map.insert(key, key * 2);
            reference.insert(key);
        } else {
            EXPECT_EQ(map.erase(key), reference.erase(key) == 1);
        }
    }
    ASSERT_EQ(map.size(), reference.size());
    for (uint64_t k : reference)
        ASSERT_EQ(map.find(k)->value, k * 2);
}

TEST(HashMap, TextKeysWithAnEmptyClearKey)
{
    HashMap<oru::text::FastString, int> map;
    map.insert("ab", 1);
    map.insert("ba", 2);
    std::string probe = "ab";
    // The probe has its own buffer, so finding the key shows that text is compared by content, not
    // by address.
    EXPECT_EQ(map.find(oru::text::FastString(probe.c_str(), oru::text::FastString::Borrow))->value, 1);
    EXPECT_TRUE(map.erase(oru::text::FastString("ab")));
    EXPECT_EQ(map.find("ba")->value, 2);
}

TEST(HashMap, MisuseIsReported)
{
    oru::test::AssertionRecorder rec;
    HashMap<uint64_t, int> map(0), other(0);
    EXPECT_FALSE(map.insert(0, 1).second);
    EXPECT_TRUE(rec.saw("key != _clearValue"));
    EXPECT_EQ(map.size(), 0u);

    map.insert(5, 5);
    other.insert(5, 5);
    // Forgets the earlier reports, so that the next check can be met only by the call under test.
    rec.clear();
    map.erase(map.end());
    EXPECT_TRUE(rec.saw("it != end()"));
    EXPECT_EQ(map.size(), 1u);

    rec.clear();
    // The same key exists in both maps, yet an iterator of another map is refused and neither map
    // changes.
    map.erase(other.find(5));
    EXPECT_TRUE(rec.saw("a.Map == b.Map"));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(other.size(), 1u);
}

TEST(HashMap, HashFunctions)
{
    EXPECT_EQ(oru::container::hashTextBytes("ab", 2), 96825u);
    EXPECT_EQ(oru::container::hashTextBytes("ab", 2) & 31, 25u);
    EXPECT_EQ(oru::container::hashTextBytes("ba", 2), 97021u);
    EXPECT_EQ(oru::container::hashTextBytes("ba", 2) & 31, 29u);
    // Bytes above 0x7F are negative where char is signed, so this value pins how the hash widens
    // them.
    const uint64_t accented = oru::container::hashTextBytes("\xC3\xA9", 2);
    EXPECT_EQ(accented, 65514u);
    EXPECT_EQ(accented & 1023, 1002u);
    EXPECT_EQ(HashMapHash<oru::text::FastString>()(oru::text::FastString("ab")), 96825u);

    using PairHash = HashMapHash<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(PairHash()({1, -1}), 231979536u);
    // The negative result is sign-extended to 64 bits, not cut to its low 32.
    EXPECT_EQ(PairHash()({-1, 0}), static_cast<uint64_t>(-231979537));
    EXPECT_EQ(HashMapHash<int*>()(reinterpret_cast<int*>(16)), 16u * 3571u);
}

// Blocks currently held: allocation adds one and freeing takes one away.
int g_allocations = 0;
void* countingAllocate(size_t size, void*)
{
    ++g_allocations;
    return std::malloc(size);
}
void countingFree(void* p, void*)
{
    --g_allocations;
    std::free(p);
}

TEST(HashMap, AllocatorTableHoldsCapacityInItsHeader)
{
    const oru::container::HashMapAllocator table{&countingAllocate, &countingFree, nullptr};
    {
        HashMap<uint64_t, std::string> map(0, &table);
        for (uint64_t k = 1; k <= 30; ++k)
            map.insert(k, std::string(40, 'v'));
        // 30 keys outgrow the first 32 slots, so a count of 1 shows that the smaller table was
        // freed after the move to 64.
        EXPECT_EQ(g_allocations, 1);
        // The slots follow a 64-byte header whose first word is the capacity.
        const char* slot0 = reinterpret_cast<const char*>(&*map.begin()) - map.begin().index() * sizeof(*map.begin());
        // begin() is the first occupied slot, not slot 0, hence the step back by its index before
        // the header is reached.
        const auto* header = reinterpret_cast<const uint64_t*>(slot0 - 64);
        EXPECT_EQ(*header, 64u);
    }
    // The inner scope has ended, so the map's destructor must have returned its last block.
    EXPECT_EQ(g_allocations, 0);
}

} // namespace
