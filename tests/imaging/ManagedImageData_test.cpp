#include "imaging/ManagedImageData.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "WorkerRelease.h"
#include "assert/Assert.h"
#include "debug/Log.h"
#include "imaging/ImageDataAdapter.h"
#include "imaging/ManagedMemoryAllocator.h"
#include "imaging/ManagedMemorySwitch.h"
#include "memory/LockableMemory.h"
#include "memory/NewHandler.h"
#include "memorymanager/CacheManager.h"
#include "support/TestLogWriter.h"

using namespace oru::imaging;
using oru::memory::LockableMemoryAllocator;
using oru::memory::LockableMemoryHandle;
using oru::test::TestLogWriter;
namespace nm = oru::memorymanager;

namespace {

struct AssertCounter
{
    static inline std::vector<std::string> texts;
    AssertCounter()
    {
        texts.clear();
        oru::setAssertionCallback([](const char* t, int, void*) { texts.emplace_back(t); }, nullptr);
    }
    ~AssertCounter() { oru::setAssertionCallback(nullptr, nullptr); }
    static bool saw(const std::string& piece)
    {
        for (const auto& t : texts)
            if (t.find(piece) != std::string::npos)
                return true;
        return false;
    }
};

// Heap blocks with a journal of every call, to see what the image memory asks of its allocator.
class JournalAllocator : public LockableMemoryAllocator
{
public:
    LockableMemoryHandle* allocate(std::uint64_t n) override
    {
        journal.push_back("alloc " + std::to_string(n));
        return refuse ? nullptr : heap.allocate(n);
    }
    void free(LockableMemoryHandle* h) override
    {
        journal.push_back("free");
        heap.free(h);
    }
    void* lock(LockableMemoryHandle* h, bool forReading) override
    {
        journal.push_back(forReading ? "lock read" : "lock write");
        return heap.lock(h, forReading);
    }
    void unlock(LockableMemoryHandle* h) override
    {
        journal.push_back("unlock");
        heap.unlock(h);
    }
    std::uint64_t residentSize(LockableMemoryHandle* h) override { return heap.residentSize(h); }

    oru::memory::SystemHeapMemoryAllocator heap;
    std::vector<std::string> journal;
    bool refuse = false;
};

class ImageMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Workers of an earlier test may still be letting go of its tiles, whose blocks would
        // count in this test's paging statistics.
        oru::imaging::test::letWorkersFinishReleasing();
        releaseImageMemory();
        setManagedMemoryEnabled(true);
        oru::debug::setMinimumLogLevel(0);
    }
    void TearDown() override
    {
        releaseImageMemory();
        setManagedMemoryEnabled(true);
    }

    oru::util::SharedPtr<JournalAllocator> useJournal()
    {
        auto j = oru::util::makeShared<JournalAllocator>();
        setImageMemoryAllocator(j);
        return j;
    }
};

using RGB8 = ManagedImageData<std::uint8_t, 3>;
using RGBA8 = ManagedImageData<std::uint8_t, 4>;

TEST_F(ImageMemoryTest, ViewsAreSharedAndUnlockOnce)
{
    auto journal = useJournal();
    auto m = RGB8::create(10, 5);
    EXPECT_EQ(journal->journal, std::vector<std::string>{"alloc 480"}); // stride 96, five rows
    {
        auto write = m->getImageData(0);
        auto again = m->getImageData(1); // a read request while the write view lives: the same view
        EXPECT_EQ(write.get(), again.get());
        EXPECT_EQ(write->width(), 10);
        EXPECT_EQ(write->height(), 5);
        EXPECT_EQ(write->stride(), 96u);
    }
    EXPECT_EQ(journal->journal, (std::vector<std::string>{"alloc 480", "lock write", "unlock"}));
    auto read = m->getImageData(1);
    EXPECT_EQ(read->stride(), 96u);
    // Owners gone while a view lives: the block stays until the view goes, then unlock and free.
    m.reset();
    EXPECT_EQ(journal->journal.back(), "lock read");
    read.reset();
    EXPECT_EQ(journal->journal,
              (std::vector<std::string>{"alloc 480", "lock write", "unlock", "lock read", "unlock", "free"}));
}

TEST_F(ImageMemoryTest, NoBlockMeansOneErrorAndBadAlloc)
{
    auto journal = useJournal();
    journal->refuse = true;
    TestLogWriter log;
    EXPECT_THROW(RGB8::create(4, 4), std::bad_alloc);
    EXPECT_EQ(log.countContaining("Memory manager error: could not allocate the required space"), 1u);
}

TEST_F(ImageMemoryTest, AllocatorCanOnlyBeSetBeforeUse)
{
    AssertCounter asserts;
    auto first = useJournal();
    freeImageMemory(allocImageMemory(16));
    auto second = oru::util::makeShared<JournalAllocator>();
    setImageMemoryAllocator(second);
    EXPECT_TRUE(AssertCounter::saw("!_somethingWasAllocated"));
    freeImageMemory(allocImageMemory(16));
    EXPECT_TRUE(second->journal.empty());
    EXPECT_EQ(first->journal.size(), 4u);
}

// Blocks still alive when the image memory is released (the last tiles of a shutdown, or of a
// pool job that ends late) are used and freed through the allocator they came from, never the
// one set up after the release.
TEST_F(ImageMemoryTest, BlocksOutlivingAReleaseStayWithTheirAllocator)
{
    auto first = useJournal();
    auto m = RGB8::create(10, 5);
    releaseImageMemory();
    auto second = useJournal();
    m->getImageData(0).reset();
    m.reset();
    EXPECT_EQ(first->journal, (std::vector<std::string>{"alloc 480", "lock write", "unlock", "free"}));
    EXPECT_TRUE(second->journal.empty());

    // The default stack: a small block lives in a pool that the release would otherwise delete.
    releaseImageMemory();
    AssertCounter asserts;
    auto old = RGB8::create(4, 4);
    old->getImageData(0)->line(3)[11] = 7;
    releaseImageMemory();
    EXPECT_TRUE(AssertCounter::saw("No further references should be held by now"));
    auto fresh = RGB8::create(4, 4);
    {
        auto v = old->getImageData(0);
        EXPECT_EQ(v->line(3)[11], 7);
        v->line(0)[0] = 1;
    }
    old.reset();
    fresh.reset();
}

TEST_F(ImageMemoryTest, ConcurrentViewsNeverFailOverAPendingUnlock)
{
    // On the heap a block locked for writing refuses a second lock: a request that comes while
    // the last view's unlock is still running must wait for it, not fail as out of memory.
    setManagedMemoryEnabled(false);
    auto m = ManagedImageData<std::uint8_t, 4>::create(64, 64);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                try {
                    auto v = m->getImageData(0);
                    v->line(t)[0] = static_cast<std::uint8_t>(i);
                } catch (const std::bad_alloc&) {
                    ++failures;
                }
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(ImageMemoryTest, ManagedBlocksMustBeWrittenBeforeTheyAreRead)
{
    auto m = RGBA8::create(256, 256); // 262,144 bytes: straight to the paging memory manager
    EXPECT_THROW(m->getImageData(1), std::bad_alloc);
    m->getImageData(0).reset();
    EXPECT_NO_THROW(m->getImageData(1));
}

// A tile whose pixels are first read and then written through the same view must not come back
// with its old pixels after it has been paged out.
TEST_F(ImageMemoryTest, WriteThroughAReadViewSurvivesPaging)
{
    setImageMemoryPhysicalLimit(4);
    auto m = RGBA8::create(1024, 1024); // 4 MiB
    auto fillWith = [&](const RGBA8::View& v, std::uint8_t value) {
        for (int y = 0; y < v->height(); ++y)
            std::memset(v->line(y), value, static_cast<std::size_t>(v->width()) * 4);
    };
    auto page = [] {
        nm::nmWriteBehind();
        nm::nmClearUnlocked(1);
    };
    fillWith(m->getImageData(0), 1);
    page();
    {
        auto read = m->getImageData(1); // read back, keeping the swap copy
        EXPECT_EQ(read->line(100)[7], 1);
        auto write = m->getImageData(0);
        ASSERT_EQ(write.get(), read.get());
        fillWith(write, 2);
    }
    page();
    auto v = m->getImageData(1);
    EXPECT_EQ(v->line(0)[0], 2);
    EXPECT_EQ(v->line(1023)[4095], 2);
}

TEST_F(ImageMemoryTest, ManyTilesPagedOutComeBackIntact)
{
    setImageMemoryPhysicalLimit(16);
    constexpr int kTiles = 300;
    auto checksum = [](const ImageData<std::uint8_t, 4>& d) {
        std::uint64_t sum = 0;
        for (int y = 0; y < d.height(); ++y) {
            const std::uint8_t* row = d.line(y);
            for (int x = 0; x < d.width() * 4; ++x)
                sum = sum * 1099511628211ull + row[x];
        }
        return sum;
    };
    std::vector<ImageDataAdapter<std::uint8_t, 4>::Ptr> tiles;
    std::vector<std::uint64_t> sums;
    for (int t = 0; t < kTiles; ++t) {
        auto a = ImageDataAdapter<std::uint8_t, 4>::create(256, 256);
        auto v = a->getImageData(0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 1024; ++x)
                v->line(y)[x] = static_cast<std::uint8_t>(t * 131 + y * 7 + x * 3 + (x >> 5));
        sums.push_back(checksum(*v));
        tiles.push_back(a);
    }
    nm::nmStatistics s{};
    nm::nmGetStatistics(&s);
    EXPECT_GT(s.writeOperations, 0u);
    EXPECT_LE(s.memoryAllocated, 16u * 1048576u + 262144u);
    for (int pass = 0; pass < 2; ++pass)
        for (int t = 0; t < kTiles; ++t)
            ASSERT_EQ(checksum(*tiles[t]->getImageData(1)), sums[t]) << t;
}

TEST_F(ImageMemoryTest, AdapterHoldsManagedOrPlainPixels)
{
    auto managed = ImageDataAdapter<std::uint8_t, 3>::create(10, 5);
    EXPECT_TRUE(managed->isManaged());
    auto w = managed->getImageData(0);
    EXPECT_EQ(w->width(), 10);
    EXPECT_EQ(w->height(), 5);
    EXPECT_EQ(w->stride(), 96u);
    EXPECT_EQ(managed->getImageData(0).get(), w.get());

    setManagedMemoryEnabled(false);
    auto plain = ImageDataAdapter<std::uint8_t, 3>::create(10, 5);
    EXPECT_FALSE(plain->isManaged());
    EXPECT_EQ(plain->getImageData(1).get(), plain->getImageData(0).get());
}

// ---------------------------------------------------------------------------------------------
// The managed allocator and its initializer.

TEST_F(ImageMemoryTest, ManagedAllocatorRefusesBlocksBeyond32Bits)
{
    ManagedMemoryAllocator a;
    TestLogWriter log;
    EXPECT_EQ(a.allocate(4294967296ull), nullptr);
    EXPECT_EQ(log.countContaining("Overflow occurred, trying to allocate 4294967296 bytes"), 1u);
    EXPECT_EQ(log.countContaining("could not allocate the required space (2)"), 1u);
}

TEST_F(ImageMemoryTest, ManagedAllocatorResidentSizeAndUnwrittenReads)
{
    struct CountingHandler : oru::memory::NewHandler
    {
        CountingHandler() : NewHandler(true) {}
        void handle() override { ++runs; }
        int runs = 0;
    } handler;
    AssertCounter asserts;
    ManagedMemoryAllocator a;
    LockableMemoryHandle* h = a.allocate(1000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(a.lock(h, true), nullptr); // never written: refused at once
    EXPECT_EQ(handler.runs, 0);
    EXPECT_EQ(a.residentSize(h), 24u);
    EXPECT_TRUE(AssertCounter::saw("status != NM_OBJECT_CLEARED"));
    ASSERT_NE(a.lock(h, false), nullptr);
    EXPECT_EQ(a.residentSize(h), 1024u);
    a.unlock(h);
    a.free(h);
}

TEST_F(ImageMemoryTest, NewHandlerStepsTheClearTargetDown)
{
    ManagedMemoryAllocator a;
    auto init = internal::MemoryManagerInitializer::instance();
    init->setPhysicalLimit(1024);
    EXPECT_EQ(internal::MemoryManagerInitializer::clearTarget(), 1024u);
    LockableMemoryHandle* h = a.allocate(4096);
    EXPECT_EQ(internal::MemoryManagerInitializer::clearTarget(), 992u);
    for (std::uint64_t expected : {960u, 928u, 896u}) {
        init->handle();
        EXPECT_EQ(internal::MemoryManagerInitializer::clearTarget(), expected);
    }
    internal::MemoryManagerInitializer::setClearTarget(16);
    EXPECT_THROW(init->handle(), std::bad_alloc);
    a.free(h);
    init->setPhysicalLimit(512);
}

TEST_F(ImageMemoryTest, InitializerKeepsTheManagerWhileBlocksLive)
{
    AssertCounter asserts;
    TestLogWriter log;
    ManagedMemoryAllocator::MemoryHandle* h = nullptr;
    {
        ManagedMemoryAllocator a;
        h = dynamic_cast<ManagedMemoryAllocator::MemoryHandle*>(a.allocate(1048576));
        ASSERT_NE(h, nullptr);
    }
    EXPECT_EQ(log.countContaining(
                  "Unable to release MemoryManager as 1 objects (0 MB, 0 MB on disk) are still held"),
              1u);
    // The paging memory manager is still there: the block can be used and freed.
    void* p = nullptr;
    EXPECT_EQ(nm::nmLock(h->_mManagerHandle, nm::NM_LOCK_WRITE, &p), nm::NM_SUCCESS);
    nm::nmUnlock(h->_mManagerHandle);
    EXPECT_EQ(nm::nmFree(h->_mManagerHandle), nm::NM_SUCCESS);
    delete h;
    nm::nmRelease();
}

} // namespace
