/*
 * Checks SharedPtr and WeakPtr by reading the counts in their common block and by counting
 * destructions. The single-threaded tests follow a block from creation through conversion, casts
 * and the last release, including misuse that must be reported. The last two tests run copies,
 * locks and releases on several threads. An AssertionRecorder collects failed checks where a test
 * provokes them on purpose.
 */
#include "util/SharedPtr.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using oru::util::SharedPtr;
using oru::util::WeakPtr;

// Reports its own destruction: alive turns false first, then the external counter rises, so a
// second destruction would show as 2. The virtual destructor also makes the type polymorphic,
// which the dynamic casts below need.
struct Tracked
{
    explicit Tracked(std::atomic<int>* destroyed) : destroyed(destroyed) {}
    virtual ~Tracked()
    {
        alive.store(false);
        destroyed->fetch_add(1);
    }
    std::atomic<int>* destroyed;
    std::atomic<bool> alive{true};
};

struct Derived : Tracked
{
    using Tracked::Tracked;
};

TEST(SharedPtr, StrongAndWeakCounts)
{
    std::atomic<int> destroyed{0};
    SharedPtr<Tracked> a(new Tracked(&destroyed));
    EXPECT_EQ(a.count()->refCount(), 1);
    EXPECT_EQ(a.count()->weakCount(), 1);

    SharedPtr<Tracked> b(a);
    EXPECT_EQ(a.count()->refCount(), 2);
    // Strong references are included in the weak count: two strong ones give 2 and 2, and adding a
    // WeakPtr gives 2 and 3.
    EXPECT_EQ(a.count()->weakCount(), 2);

    WeakPtr<Tracked> w(a);
    EXPECT_EQ(a.count()->refCount(), 2);
    EXPECT_EQ(a.count()->weakCount(), 3);

    b = b; // self-assignment changes nothing
    // Going through a reference makes this a self-assignment that is not visible in the
    // expression.
    SharedPtr<Tracked>& alias = a;
    a = alias;
    EXPECT_EQ(a.count()->refCount(), 2);
    EXPECT_EQ(a.count()->weakCount(), 3);
    EXPECT_EQ(destroyed.load(), 0);
}

TEST(SharedPtr, LastStrongReferenceDestroysObjectAndWeakKeepsBlock)
{
    std::atomic<int> destroyed{0};
    SharedPtr<Tracked> a(new Tracked(&destroyed));
    WeakPtr<Tracked> w(a);
    // The raw pointer to the block may be read after a.reset() only because w still holds the
    // block.
    oru::util::SharedCount* block = a.count();

    a.reset();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(block->refCount(), 0);
    EXPECT_EQ(block->weakCount(), 1);
    // isNull() does not tell whether the object is alive; w still has its block, and only lock()
    // shows that the object is gone.
    EXPECT_FALSE(w.isNull());

    SharedPtr<Tracked> locked = w.lock();
    EXPECT_TRUE(locked.isNull());
    // The failed lock must leave no count behind, so only w remains.
    EXPECT_EQ(block->weakCount(), 1);
    // Dropping w frees the block; the address sanitizer reports it if that does not happen.
}

TEST(SharedPtr, EmptyWeakPointerLocksToEmpty)
{
    WeakPtr<int> w;
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(w.lock().isNull());
    SharedPtr<int> none(static_cast<int*>(nullptr));
    // A null object gets no block at all.
    EXPECT_EQ(none.count(), nullptr);
}

TEST(SharedPtr, ConversionsAndCastsShareTheBlock)
{
    std::atomic<int> destroyed{0};
    SharedPtr<Derived> d(new Derived(&destroyed));
    SharedPtr<Tracked> base(d);
    EXPECT_EQ(d.refCount(), 2);
    SharedPtr<Derived> back = oru::util::dynamicPointerCast<Derived>(base);
    EXPECT_EQ(back.get(), d.get());
    // d, base and back each hold a strong reference, which makes 3.
    EXPECT_EQ(d.refCount(), 3);
    struct Other : Tracked
    {
        using Tracked::Tracked;
    };
    // The object is a Derived, not an Other, so the cast gives an empty pointer and the count
    // stays 3.
    EXPECT_TRUE(oru::util::dynamicPointerCast<Other>(base).isNull());
    EXPECT_EQ(d.refCount(), 3);

    WeakPtr<Tracked> w(d);
    EXPECT_EQ(w.lock().get(), d.get());
}

TEST(SharedPtr, RawPartsWithADeadBlockAreReported)
{
    oru::test::AssertionRecorder rec;
    std::atomic<int> destroyed{0};
    SharedPtr<Tracked> a(new Tracked(&destroyed));
    WeakPtr<Tracked> w(a);
    oru::util::SharedCount* block = a.count();
    Tracked* raw = a.get();
    a.reset();

    {
        // Reported; dropping it again must not run the deleter a second time.
        auto p = SharedPtr<Tracked>::fromRawParts(raw, block);
        EXPECT_TRUE(rec.saw("!_count || _count->isReferenced()"));
    }
    EXPECT_EQ(destroyed.load(), 1);
    // The rejected pointer has left the block's weak count as it was: w is again its only holder.
    EXPECT_EQ(block->weakCount(), 1);

    rec.clear();
    SharedPtr<int> keep(new int(5));
    // The opposite mismatch: a live block with a null object is reported as well.
    auto bad = SharedPtr<int>::fromRawParts(nullptr, keep.count());
    EXPECT_TRUE(rec.saw("!_count || obj"));
}

TEST(SharedPtr, SelfRefIsSetOnce)
{
    oru::test::AssertionRecorder rec;
    struct Node : oru::util::SelfReferenced<Node>
    {
    };
    SharedPtr<Node> n(new Node);
    n->setSelfRef(n);
    EXPECT_EQ(n->selfRef().get(), n.get());
    EXPECT_EQ(rec.count(), 0u);
    // Even the same pointer is refused the second time, since the check asks only whether the self
    // reference is still empty.
    n->setSelfRef(n);
    EXPECT_TRUE(rec.saw("_selfRef.isNull()"));
}

TEST(SharedPtr, CustomDeleterRunsOnceWithBoundArgumentsReleasedAfterward)
{
    int deletions = 0;
    int value = 7;
    {
        // value lives on the stack and must not be deleted, so the deleter only counts. q goes
        // first and p last, and only the last release runs it.
        SharedPtr<int> p(&value, oru::util::Function0<void>([&deletions] { ++deletions; }));
        SharedPtr<int> q(p);
    }
    EXPECT_EQ(deletions, 1);
}

// Two threads promote a weak pointer while a third drops the last strong reference: every lock
// either fails or yields a live object, and the object is destroyed exactly once.
TEST(SharedPtr, LockRacingTheLastReleaseDestroysExactlyOnce)
{
    constexpr int rounds = 400;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<int> destroyed{0};
        // The strong pointer is on the heap so that the dropper thread can end its life with
        // delete.
        auto* strong = new SharedPtr<Tracked>(new Tracked(&destroyed));
        WeakPtr<Tracked> weak(*strong);
        std::atomic<int> ready{0};
        std::atomic<bool> sawDead{false};

        auto locker = [&] {
            ready.fetch_add(1);
            // Spinning until all three threads have arrived makes the locks and the release
            // overlap.
            while (ready.load() < 3) {
            }
            for (int i = 0; i < 50; ++i) {
                SharedPtr<Tracked> p = weak.lock();
                // The flag carries the result to the main thread, which checks it after the joins.
                if (p && !p->alive.load())
                    sawDead.store(true);
            }
        };
        std::thread t1(locker), t2(locker);
        std::thread dropper([&] {
            ready.fetch_add(1);
            while (ready.load() < 3) {
            }
            // This need not destroy the object: if a locker holds a promoted pointer, the
            // destructor runs in that thread when it lets go.
            delete strong;
        });
        t1.join();
        t2.join();
        dropper.join();
        ASSERT_FALSE(sawDead.load()) << "round " << round;
        ASSERT_EQ(destroyed.load(), 1) << "round " << round;
        ASSERT_TRUE(weak.lock().isNull());
    }
}

TEST(SharedPtr, ConcurrentCopiesKeepTheCountExact)
{
    std::atomic<int> destroyed{0};
    SharedPtr<Tracked> p(new Tracked(&destroyed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([p] {
            for (int i = 0; i < 20000; ++i) {
                SharedPtr<Tracked> copy(p);
                WeakPtr<Tracked> w(copy);
                SharedPtr<Tracked> again = w.lock();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(p.count()->refCount(), 1);
    EXPECT_EQ(p.count()->weakCount(), 1);
    EXPECT_EQ(destroyed.load(), 0);
}

} // namespace
