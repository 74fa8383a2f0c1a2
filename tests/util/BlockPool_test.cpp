#include "util/BlockPool.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace oru::util;

namespace {

bool aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % blockpool::kAlignment == 0; }

} // namespace

TEST(BlockPool, BlocksOfEverySizeAreAlignedSeparateAndReused)
{
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (std::size_t n : {std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(17), std::size_t(100),
                          blockpool::kMaxBytes - 1, blockpool::kMaxBytes, blockpool::kMaxBytes + 1, std::size_t(5000)})
        for (int k = 0; k < 3; ++k) {
            auto* p = static_cast<unsigned char*>(blockpool::allocate(n));
            ASSERT_TRUE(p);
            EXPECT_TRUE(aligned(p)) << n;
            std::memset(p, int(blocks.size() & 0xFF), n);
            blocks.emplace_back(p, n);
        }
    // Every block kept what was written into it: none overlaps another.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (std::size_t b = 0; b < blocks[i].second; ++b)
            ASSERT_EQ(blocks[i].first[b], static_cast<unsigned char>(i & 0xFF)) << "block " << i;
    for (auto& [p, n] : blocks)
        blockpool::release(p, n);
    blockpool::release(nullptr, 8);

    if (blockpool::mappedBytes() != 0) {
        // A released block goes back to the list of its size (a multiple of the alignment) and is
        // the next one handed out for that size.
        void* a = blockpool::allocate(200);
        blockpool::release(a, 200);
        EXPECT_EQ(blockpool::allocate(193), a);
        blockpool::release(a, 193);
    }
}

TEST(BlockPool, ThreadsAllocatingAndReleasingAtOnceNeverShareABlock)
{
    constexpr int kThreads = 8, kRounds = 2000;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] {
            std::vector<std::pair<unsigned char*, std::size_t>> live;
            for (int r = 0; r < kRounds; ++r) {
                const std::size_t n = 1 + std::size_t((r * 37 + t * 11) % 600);
                auto* p = static_cast<unsigned char*>(blockpool::allocate(n));
                std::memset(p, t + 1, n);
                live.emplace_back(p, n);
                if (r % 3 == 2) {
                    // Release the oldest half of the blocks held, after checking them.
                    for (std::size_t i = 0; i < live.size() / 2; ++i) {
                        for (std::size_t b = 0; b < live[i].second; ++b)
                            failures[std::size_t(t)] += live[i].first[b] != t + 1;
                        blockpool::release(live[i].first, live[i].second);
                    }
                    live.erase(live.begin(), live.begin() + std::ptrdiff_t(live.size() / 2));
                }
            }
            for (auto& [p, n] : live)
                blockpool::release(p, n);
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[std::size_t(t)], 0) << "thread " << t;
}

TEST(BlockPool, ContainersCallablesAndSharedPointersUseItThroughout)
{
    std::set<int, std::less<int>, PoolAllocator<int>> set;
    for (int i = 0; i < 1000; ++i)
        set.insert(i * 7 % 1000);
    EXPECT_EQ(set.size(), 1000u);
    EXPECT_EQ(*set.begin(), 0);

    // A callable holding a shared pointer lives on the heap; copies and destruction give it back.
    SharedPtr<int> value(new int(41));
    Function0<int> f([value] { return *value + 1; });
    Function0<int> g = f;
    EXPECT_EQ(f(), 42);
    EXPECT_EQ(g(), 42);
    EXPECT_EQ(value.refCount(), 3);
    f.clear();
    g = Function0<int>();
    EXPECT_EQ(value.refCount(), 1);

    // Over-aligned objects of a pooled class come from the global heap, aligned as asked.
    struct alignas(64) Wide : PoolAllocated
    {
        virtual ~Wide() = default;
        char bytes[64];
    };
    Wide* w = new Wide;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % 64, 0u);
    delete w;
}
