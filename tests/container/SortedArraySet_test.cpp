/*
 * Exercises an array-backed set in its two modes, sorted on insert or kept in insertion order, and
 * its growth steps. The helper contents copies the elements out in storage order. Positions are
 * indexes: insert and find return them, and erase takes one.
 */
#include "container/SortedArraySet.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using oru::container::SortedArraySet;

std::vector<int> contents(const SortedArraySet<int>& s) { return std::vector<int>(s.begin(), s.end()); }

TEST(SortedArraySet, AutosortKeepsOrderAndRefusesDuplicates)
{
    oru::test::AssertionRecorder rec;
    SortedArraySet<int> s;
    for (int v : {5, 1, 3, 9, 7, 0})
        EXPECT_TRUE(s.insert(v).second);
    EXPECT_EQ(contents(s), (std::vector<int>{0, 1, 3, 5, 7, 9}));
    auto again = s.insert(3);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first, 2u);
    EXPECT_EQ(s.find(7), 4u);
    // A missing value gives size(), one past the last index.
    EXPECT_EQ(s.find(4), s.size());
    s.erase(0);
    EXPECT_EQ(contents(s), (std::vector<int>{1, 3, 5, 7, 9}));
    EXPECT_EQ(rec.count(), 0u);
}

TEST(SortedArraySet, WithoutAutosortKeepsInsertionOrder)
{
    oru::test::AssertionRecorder rec;
    SortedArraySet<int> s(false);
    for (int v : {5, 1, 3})
        s.insert(v);
    EXPECT_EQ(contents(s), (std::vector<int>{5, 1, 3}));
    EXPECT_FALSE(s.isSorted());
    EXPECT_EQ(s.find(3), 2u);
    EXPECT_EQ(s.find(1), 1u);
    // The duplicate trips the assertion that find(t) gives the end.
    s.insert(1);
    EXPECT_TRUE(rec.saw("find(t) == end()"));
}

TEST(SortedArraySet, GrowsInPowersOfTwoFromSixteen)
{
    SortedArraySet<double> s;
    EXPECT_EQ(s.capacity(), 0u);
    s.reserve(1);
    EXPECT_EQ(s.capacity(), 16u);
    for (int i = 0; i < 16; ++i)
        s.insert(i);
    EXPECT_EQ(s.capacity(), 16u);
    // The 17th element no longer fits into 16 places, so the capacity doubles to 32.
    s.insert(16);
    EXPECT_EQ(s.capacity(), 32u);
    EXPECT_EQ(s.find(16), 16u);
}

TEST(SortedArraySet, EraseOutsideIsReported)
{
    oru::test::AssertionRecorder rec;
    SortedArraySet<int> s;
    s.insert(1);
    // The argument is an index, not the value 1: with one element only index 0 exists, so the call
    // is reported and the set stays as it was.
    s.erase(1);
    EXPECT_TRUE(rec.saw("index < _size"));
    EXPECT_EQ(s.size(), 1u);
}

} // namespace
