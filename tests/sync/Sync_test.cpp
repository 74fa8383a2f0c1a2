/*
 * Tests the mutex and its scoped guard, the atomic counter functions and the per-thread scratch
 * buffers. Whether a mutex is held is probed from a second thread, and misuse of the guard is
 * expected to arrive as assertion reports, which go to a list for the length of a scope. The
 * scratch pad is one instance for the whole process, so its users here are short-lived threads
 * that give their records back, and the table test destroys the instance before and after its run.
 */
#include "assert/Assert.h"
#include "sync/Atomic.h"
#include "sync/Mutex.h"
#include "sync/ScratchPad.h"
#include "sync/ThreadId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace oru::sync;

// The assertion callback captures nothing, so it finds the current list through this pointer. It
// is null outside a CaptureAssertions scope.
std::vector<std::string>* g_reports = nullptr;

// Only one may live at a time: a second would take over g_reports and leave it null for the first
// when it ends.
struct CaptureAssertions
{
    std::vector<std::string> reports;
    CaptureAssertions()
    {
        // Set before the callback goes in, so that a report never meets a null list.
        g_reports = &reports;
        oru::setAssertionCallback([](const char* text, int, void*) { g_reports->push_back(text); }, nullptr);
    }
    ~CaptureAssertions()
    {
        // The callback goes first, while the list it writes to still exists.
        oru::setAssertionCallback(nullptr, nullptr);
        g_reports = nullptr;
    }
};

// Tries the lock from a new thread and gives it back at once if it was had, so the mutex is left
// as it was. The result is also true when the calling thread itself is the holder.
bool heldElsewhere(Mutex& m)
{
    bool taken = false;
    std::thread([&] {
        taken = m.tryLock();
        if (taken)
            m.unlock();
    }).join();
    return !taken;
}

TEST(Mutex, ExcludesOtherThreads)
{
    Mutex m;
    EXPECT_FALSE(heldElsewhere(m));
    m.lock();
    EXPECT_TRUE(heldElsewhere(m));
    m.unlock();
    EXPECT_TRUE(m.tryLock());
    m.unlock();

    // A plain int on purpose: 4 threads times 10000 rounds give 40000 only if the lock lets no two
    // increments overlap.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                ScopedLock lock(m);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(ScopedLock, ManualUnlockAndMisuseAreReported)
{
    CaptureAssertions capture;
    Mutex m;
    {
        ScopedLock guard(m);
        EXPECT_TRUE(heldElsewhere(m));
        guard.unlock();
        EXPECT_FALSE(heldElsewhere(m));
        guard.unlock(); // not locked: reported, and the mutex is not released a second time
        // ASSERT, because the next line reads the first report.
        ASSERT_EQ(capture.reports.size(), 1u);
        EXPECT_NE(capture.reports[0].find("\"_locked\""), std::string::npos);
        EXPECT_TRUE(guard.tryLock());
        guard.unlock();
        // The guard was unlocked just above, so it no longer counts itself as the holder. If its
        // destructor unlocked regardless, the check after the scope would find the mutex free.
        m.lock(); // held by hand: the guard's destructor must leave it alone
    }
    EXPECT_TRUE(heldElsewhere(m));
    m.unlock();
    {
        ScopedLock guard(m);
        // The guard already holds the mutex: the call is reported and fails, and the guard still
        // releases once at the end of the scope.
        EXPECT_FALSE(guard.tryLock());
        ASSERT_EQ(capture.reports.size(), 2u);
        EXPECT_NE(capture.reports[1].find("\"!_locked\""), std::string::npos);
    }
    EXPECT_FALSE(heldElsewhere(m));
}

TEST(Atomic, CounterFunctions)
{
    int32_t c = 1;
    // Increment and decrement return the new value, while compare-exchange and exchange return the
    // one found before. The second argument of compare-exchange is the expected value, the third
    // the replacement.
    EXPECT_EQ(atomicDecrement(&c), 0);
    EXPECT_EQ(atomicIncrement(&c), 1);
    EXPECT_EQ(atomicCompareExchange(&c, 5, 9), 1); // wrong expectation: unchanged
    EXPECT_EQ(c, 1);
    EXPECT_EQ(atomicCompareExchange(&c, 1, 9), 1);
    EXPECT_EQ(c, 9);
    EXPECT_EQ(atomicExchange(&c, 0x0F), 9);
    // And/or return the result: 0x0F & 0x3C = 0x0C, then 0x0C | 0x30 = 0x3C.
    EXPECT_EQ(atomicAnd(&c, 0x3C), 0x0C);
    EXPECT_EQ(atomicOr(&c, 0x30), 0x3C);
    EXPECT_EQ(atomicRead(&c), 0x3C);

    int32_t shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each round adds one net, so 4 threads times 20000 rounds end at 80000.
            for (int i = 0; i < 20000; ++i) {
                atomicIncrement(&shared);
                atomicDecrement(&shared);
                atomicIncrement(&shared);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared, 80000);
}

TEST(ScratchPad, InlineBufferThenGrowingHeapBuffer)
{
    std::thread([] {
        ScratchPad& pad = ScratchPad::instance();
        char* inlineBuffer = pad.getBuffer(0);
        // 1023 is the largest size still served inline; 1024 is the first to go to the heap.
        EXPECT_EQ(pad.getBuffer(1023), inlineBuffer);
        char* heap1024 = pad.getBuffer(1024);
        EXPECT_NE(heap1024, inlineBuffer);
        std::fill(heap1024, heap1024 + 1024, 'x');
        char* heap1500 = pad.getBuffer(1500);
        std::fill(heap1500, heap1500 + 1500, 'y'); // ASan checks the new size
        EXPECT_EQ(pad.getBuffer(1200), heap1500);  // never shrinks
        // A small request gets the inline buffer again even though the thread now has a heap
        // buffer.
        EXPECT_EQ(pad.getBuffer(10), inlineBuffer);
        pad.releaseThread(currentThreadId());
    }).join();
}

TEST(ScratchPad, TableGrowsForNinthThreadAndReleasedRecordsAreReused)
{
    // Starts from a new table, so that slot numbers and the slot count don't depend on earlier
    // tests.
    ScratchPad::destroyInstance();
    ScratchPad& pad = ScratchPad::instance();
    constexpr int N = 9;
    std::barrier arrived(N), done(N);
    std::vector<long> slots(N);
    std::vector<char*> buffers(N);
    std::vector<std::thread> threads;
    for (int i = 0; i < N; ++i)
        threads.emplace_back([&, i] {
            arrived.arrive_and_wait();
            buffers[i] = pad.getBuffer(16);
            // Without this wait an early thread could release its record and a later one take it
            // over, and the ninth slot might never be needed.
            done.arrive_and_wait(); // all nine hold a record at once
            slots[i] = pad.slotOf(currentThreadId());
            // The thread in slot 8 keeps its record; slots 0 to 7 become free for the reuse check
            // below.
            if (slots[i] != 8)
                pad.releaseThread(currentThreadId());
        });
    for (auto& t : threads)
        t.join();
    // The ninth record doesn't fit in eight slots, and the table grows to 16.
    EXPECT_EQ(pad.slotCount(), 16u);
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    std::sort(buffers.begin(), buffers.end());
    // After sorting, equal pointers would be neighbours; finding none means nine separate buffers.
    EXPECT_EQ(std::unique(buffers.begin(), buffers.end()), buffers.end());

    std::thread([&] {
        pad.getBuffer(1);
        EXPECT_EQ(pad.slotOf(currentThreadId()), 0); // first free record, no new slot
    }).join();
    EXPECT_EQ(pad.slotCount(), 16u);
    ScratchPad::destroyInstance();
}

} // namespace
