/*
 * Checks that the switched allocator picks one of two allocators by request size and later sends
 * calls on a handle to the one that made it. Two recording allocators stand in for the real ones;
 * their counters and size lists show where a call arrived. The size rule is tested on its own
 * first, then the forwarding, then the refusal of a handle that came from elsewhere.
 */
#include "memory/SwitchedLockableMemoryAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "memory/AssertionRecorder.h"

using namespace oru::memory;
using oru::util::makeShared;

namespace {

// Records which sizes reach it; can be told to refuse.
class RecordingAllocator : public LockableMemoryAllocator
{
public:
    struct Handle : LockableMemoryHandle
    {
        std::vector<char> bytes;
    };
    LockableMemoryHandle* allocate(std::uint64_t n) override
    {
        // Recorded before the refusal check, so a refused request is still listed.
        sizes.push_back(n);
        if (refuse)
            return nullptr;
        auto* h = new Handle;
        // The extra byte keeps the buffer non-empty for a request of 0, so that lock has an
        // address to return.
        h->bytes.resize(n + 1);
        return h;
    }
    void free(LockableMemoryHandle* h) override
    {
        ++frees;
        delete h;
    }
    void* lock(LockableMemoryHandle* h, bool forReading) override
    {
        lastLockForReading = forReading;
        ++locks;
        return static_cast<Handle*>(h)->bytes.data();
    }
    void unlock(LockableMemoryHandle*) override { ++unlocks; }
    std::uint64_t residentSize(LockableMemoryHandle* h) override
    {
        // The added 7 makes the answer recognisable as this allocator's own and not a size
        // computed by the caller.
        return static_cast<Handle*>(h)->bytes.size() + 7;
    }

    std::vector<std::uint64_t> sizes;
    bool refuse = false;
    bool lastLockForReading = false;
    int frees = 0, locks = 0, unlocks = 0;
};

TEST(SwitchedLockableMemoryAllocator, SizeRuleChoosesTheAllocator)
{
    const ChooseAllocator choose;
    // The sizes listed here are whole multiples of 16384, such as 81920 = 5 * 16384; those in the
    // second loop are one byte off such a multiple.
    for (std::uint64_t size : {0ull, 65536ull, 81920ull, 131072ull, 262144ull, 1ull << 32})
        EXPECT_EQ(choose(size), 1) << size;
    for (std::uint64_t size : {1ull, 65535ull, 81921ull, 163841ull, 262143ull})
        EXPECT_EQ(choose(size), 2) << size;
}

TEST(SwitchedLockableMemoryAllocator, ForwardsToTheHolder)
{
    auto parent = makeShared<RecordingAllocator>();
    auto second = makeShared<RecordingAllocator>();
    SwitchedLockableMemoryAllocator<ChooseAllocator> a(parent, second);
    // A multiple of 16384 gives choice 1, the parent; 1000 gives choice 2, the second allocator.
    LockableMemoryHandle* big = a.allocate(262144);
    LockableMemoryHandle* small = a.allocate(1000);
    ASSERT_TRUE(big && small);
    EXPECT_EQ(parent->sizes, std::vector<std::uint64_t>{262144});
    EXPECT_EQ(second->sizes, std::vector<std::uint64_t>{1000});
    EXPECT_NE(a.lock(small, true), nullptr);
    // The read flag has to arrive unchanged.
    EXPECT_TRUE(second->lastLockForReading);
    a.unlock(small);
    EXPECT_EQ(second->unlocks, 1);
    // 262144 requested, plus 1 byte in the buffer and the 7 added by the parent's answer.
    EXPECT_EQ(a.residentSize(big), 262144u + 1 + 7);
    a.free(big);
    a.free(small);
    EXPECT_EQ(parent->frees, 1);
    EXPECT_EQ(second->frees, 1);

    // A refusal of the chosen allocator gives null and keeps nothing.
    second->refuse = true;
    EXPECT_EQ(a.allocate(10), nullptr);
}

TEST(SwitchedLockableMemoryAllocator, RejectsForeignHandles)
{
    oru::test::AssertionRecorder recorder;
    auto parent = makeShared<RecordingAllocator>();
    SwitchedLockableMemoryAllocator<ChooseAllocator> a(parent, makeShared<RecordingAllocator>());
    // Made directly and not by a, so it lacks the wrapper type that a expects.
    RecordingAllocator::Handle foreign;
    EXPECT_EQ(a.lock(&foreign, false), nullptr);
    EXPECT_TRUE(recorder.saw("dynamic_cast<MemoryHandle*>(handle) != 0"));
    // The handle is turned away before the parent sees it, since the parent would cast it without
    // a check.
    EXPECT_EQ(parent->locks, 0);
}

} // namespace
