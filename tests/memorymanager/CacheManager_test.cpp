#include "memorymanager/CacheManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace oru::memorymanager;

namespace {

class CacheManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nmRelease();
        char pattern[] = "/tmp/oru-cm-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        _page = pageSize();
    }
    void TearDown() override
    {
        nmRelease();
        for (const std::string& f : listDir())
            ::unlink((_dir + "/" + f).c_str());
        ::rmdir(_dir.c_str());
    }

    // mincore tells whether an address is still mapped.
    bool mapped(void* p) const
    {
        unsigned char v = 0;
        return ::mincore(p, _page, &v) == 0;
    }
    static std::uint64_t pageSize()
    {
        nmStatistics s{};
        nmGetStatistics(&s);
        return s.pageSize;
    }
    static nmStatistics stats()
    {
        nmStatistics s{};
        nmGetStatistics(&s);
        return s;
    }
    std::vector<std::string> listDir() const
    {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(_dir.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    out.push_back(e->d_name);
            ::closedir(d);
        }
        return out;
    }

    // A written object filled with a pattern derived from seed.
    nmHandle makeObject(std::uint32_t bytes, unsigned seed)
    {
        nmHandle h = nullptr;
        EXPECT_EQ(nmAlloc(bytes, 0, &h, "test"), NM_SUCCESS);
        void* p = nullptr;
        EXPECT_EQ(nmLock(h, NM_LOCK_WRITE, &p), NM_SUCCESS);
        fillPattern(p, bytes, seed);
        EXPECT_EQ(nmUnlock(h), NM_SUCCESS);
        return h;
    }
    static void fillPattern(void* p, std::uint32_t bytes, unsigned seed)
    {
        auto* b = static_cast<std::uint8_t*>(p);
        for (std::uint32_t i = 0; i < bytes; ++i)
            b[i] = static_cast<std::uint8_t>((i * 31 + seed * 7) ^ (i >> 9));
    }
    static bool hasPattern(nmHandle h, std::uint32_t bytes, unsigned seed)
    {
        void* p = nullptr;
        if (nmLock(h, NM_LOCK_READ, &p) != NM_SUCCESS)
            return false;
        std::vector<std::uint8_t> want(bytes);
        fillPattern(want.data(), bytes, seed);
        const bool same = std::memcmp(p, want.data(), bytes) == 0;
        nmUnlock(h);
        return same;
    }

    std::string _dir;
    std::uint64_t _page = 4096;
};

TEST_F(CacheManagerTest, LevelsFollowTheLimit)
{
    if (_page != 4096)
        GTEST_SKIP() << "levels are given for 4 KiB pages";
    struct Case
    {
        std::uint32_t mb;
        std::uint64_t l, s, t;
    };
    // The fresh manager starts with 32 MB.
    const nmLevels fresh = nmGetLevels();
    EXPECT_EQ(fresh.limit, 8192u);
    EXPECT_EQ(fresh.wake, 6144u);
    EXPECT_EQ(fresh.flush, 5632u);
    for (const Case& c : {Case{512, 131072, 118272, 117760}, Case{4, 1024, 768, 256}, Case{2, 512, 384, 0}}) {
        nmSetMemoryLimit(c.mb);
        const nmLevels lv = nmGetLevels();
        EXPECT_EQ(lv.limit, c.l) << c.mb;
        EXPECT_EQ(lv.wake, c.s) << c.mb;
        EXPECT_EQ(lv.flush, c.t) << c.mb;
    }
    EXPECT_EQ(stats().memoryLimit, 512u * 4096u);
}

TEST_F(CacheManagerTest, LockStatesAndRefusals)
{
    nmHandle h = nullptr;
    ASSERT_EQ(nmAlloc(1, 0, &h, "t"), NM_SUCCESS);
    void* p = nullptr;
    EXPECT_EQ(nmLock(h, NM_LOCK_READ, &p), NM_OBJECT_CLEARED); // never written
    EXPECT_EQ(nmGetStatus(h), NM_OBJECT_CLEARED);
    EXPECT_EQ(nmUnlock(h), NM_OBJECT_IS_UNLOCKED);
    ASSERT_EQ(nmLock(h, NM_LOCK_WRITE, &p), NM_SUCCESS);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stats().memoryLocked, _page); // one byte takes one page
    EXPECT_EQ(nmFree(h), NM_OBJECT_IS_LOCKED);
    EXPECT_EQ(nmClear(h), NM_OBJECT_IS_LOCKED);
    void* again = nullptr;
    ASSERT_EQ(nmLock(h, NM_LOCK_READ, &again), NM_SUCCESS);
    EXPECT_EQ(again, p);
    EXPECT_EQ(nmUnlock(h), NM_SUCCESS);
    EXPECT_EQ(stats().memoryLocked, _page); // still locked once
    EXPECT_EQ(nmGetLockedBytes(), _page);
    static_cast<char*>(p)[0] = 42; // the address stays valid while a lock remains
    EXPECT_EQ(nmUnlock(h), NM_SUCCESS);
    EXPECT_EQ(stats().memoryLocked, 0u);
    EXPECT_EQ(nmGetStatus(h), NM_OBJECT_IN_MEMORY);
    EXPECT_EQ(nmLock(nullptr, NM_LOCK_READ, &p), NM_INVALID_PARAMETER);
    EXPECT_EQ(nmLock(h, NM_LOCK_READ, nullptr), NM_INVALID_PARAMETER);
    EXPECT_EQ(nmClear(h), NM_SUCCESS);
    EXPECT_EQ(nmLock(h, NM_LOCK_READ, &p), NM_OBJECT_CLEARED);
    EXPECT_EQ(nmFree(h), NM_SUCCESS);

    nmHandle empty = nullptr;
    ASSERT_EQ(nmAlloc(0, 0, &empty, "t"), NM_SUCCESS);
    ASSERT_EQ(nmLock(empty, NM_LOCK_WRITE, &p), NM_SUCCESS);
    EXPECT_EQ(stats().memoryLocked, 0u); // zero pages
    nmUnlock(empty);
    nmFree(empty);
    EXPECT_EQ(stats().memoryObjectCount, 0u);
}

// Freed memory is handed to later blocks of the same size: a new block must still read as
// zeros, never as the pixels of the block before it.
TEST_F(CacheManagerTest, NewBlocksReadAsZerosAfterFreedOnes)
{
    const std::uint64_t bytes = 3 * _page;
    for (int round = 0; round < 3; ++round) {
        nmHandle h = nullptr;
        ASSERT_EQ(nmAlloc(std::uint32_t(bytes), 0, &h, "t"), NM_SUCCESS);
        void* p = nullptr;
        ASSERT_EQ(nmLock(h, NM_LOCK_WRITE, &p), NM_SUCCESS);
        const auto* c = static_cast<const unsigned char*>(p);
        for (std::uint64_t i = 0; i < bytes; ++i)
            ASSERT_EQ(c[i], 0) << "round " << round << " byte " << i;
        std::memset(p, 0xA5, bytes);
        EXPECT_EQ(nmUnlock(h), NM_SUCCESS);
        EXPECT_EQ(nmFree(h), NM_SUCCESS);
        EXPECT_EQ(stats().memoryAllocated, 0u);
    }
}

// The freed mappings kept for reuse stay within the memory limit and go back to the system when the
// limit is lowered. mincore tells whether an address is still mapped.
TEST_F(CacheManagerTest, SpareMappingsAreReusedWithinTheLimit)
{
    const auto roundTrip = [](std::uint32_t bytes) {
        nmHandle h = nullptr;
        void* p = nullptr;
        EXPECT_EQ(nmAlloc(bytes, 0, &h, "t"), NM_SUCCESS);
        EXPECT_EQ(nmLock(h, NM_LOCK_WRITE, &p), NM_SUCCESS);
        std::memset(p, 0x5A, bytes);
        EXPECT_EQ(nmUnlock(h), NM_SUCCESS);
        EXPECT_EQ(nmFree(h), NM_SUCCESS);
        return p;
    };
    nmSetMemoryLimit(64);
    const std::uint32_t block = 1u << 20;
    void* first = roundTrip(block);
    EXPECT_TRUE(mapped(first));
    EXPECT_EQ(first, roundTrip(block)); // the same mapping serves the next block of its size
    // A quarter of a 64 MB limit: the oldest spares give way to the ones freed last.
    std::vector<nmHandle> many(20);
    for (nmHandle& h : many) {
        void* p = nullptr;
        ASSERT_EQ(nmAlloc(block, 0, &h, "t"), NM_SUCCESS);
        ASSERT_EQ(nmLock(h, NM_LOCK_WRITE, &p), NM_SUCCESS);
        ASSERT_EQ(nmUnlock(h), NM_SUCCESS);
    }
    std::vector<void*> addresses;
    for (nmHandle h : many) {
        void* p = nullptr;
        ASSERT_EQ(nmLock(h, NM_LOCK_READ, &p), NM_SUCCESS);
        ASSERT_EQ(nmUnlock(h), NM_SUCCESS);
        addresses.push_back(p);
        ASSERT_EQ(nmFree(h), NM_SUCCESS);
    }
    int kept = 0;
    for (void* p : addresses)
        kept += mapped(p) ? 1 : 0;
    EXPECT_EQ(16, kept);
    EXPECT_TRUE(mapped(addresses.back()));
    // Lowering the limit gives the spare back.
    nmSetMemoryLimit(2);
    EXPECT_FALSE(mapped(addresses.back()));
    nmSetMemoryLimit(32);
}

TEST_F(CacheManagerTest, ReleasingTheSpareUnmapsIt)
{
    nmSetMemoryLimit(64);
    nmReleaseSpare();
    const std::uint32_t block = 1u << 20;
    std::vector<void*> addresses;
    std::vector<nmHandle> handles;
    for (int i = 0; i < 3; ++i) {
        nmHandle h = nullptr;
        void* p = nullptr;
        ASSERT_EQ(nmAlloc(block, 0, &h, "t"), NM_SUCCESS);
        ASSERT_EQ(nmLock(h, NM_LOCK_WRITE, &p), NM_SUCCESS);
        std::memset(p, 0x5A, block);
        ASSERT_EQ(nmUnlock(h), NM_SUCCESS);
        addresses.push_back(p);
        handles.push_back(h);
    }
    for (nmHandle h : handles)
        ASSERT_EQ(nmFree(h), NM_SUCCESS);
    for (void* p : addresses)
        EXPECT_TRUE(mapped(p));
    // The blocks and the rest of the slab they were cut from.
    EXPECT_EQ(nmReleaseSpare(), nmSlabBytes);
    for (void* p : addresses)
        EXPECT_FALSE(mapped(p));
    EXPECT_EQ(nmReleaseSpare(), 0u);
    // Blocks after it are fresh and read as zeros.
    nmHandle h = nullptr;
    void* p = nullptr;
    ASSERT_EQ(nmAlloc(block, 0, &h, "t"), NM_SUCCESS);
    ASSERT_EQ(nmLock(h, NM_LOCK_WRITE, &p), NM_SUCCESS);
    EXPECT_EQ(static_cast<unsigned char*>(p)[block - 1], 0);
    ASSERT_EQ(nmUnlock(h), NM_SUCCESS);
    EXPECT_EQ(nmFree(h), NM_SUCCESS);
}

// A spare of another size serves a shorter block from its head and keeps its tail spare, so the
// touched pages are used again; both read as zeros, whatever the last owner wrote.
TEST_F(CacheManagerTest, ALongerSpareServesAShorterBlockFromItsHead)
{
    nmSetMemoryLimit(64);
    nmReleaseSpare();
    const std::uint32_t block = 1u << 20, quarter = block / 4;
    struct Held
    {
        nmHandle h = nullptr;
        unsigned char* p = nullptr;
    };
    const auto take = [](std::uint32_t bytes) {
        Held held;
        void* p = nullptr;
        EXPECT_EQ(nmAlloc(bytes, 0, &held.h, "t"), NM_SUCCESS);
        EXPECT_EQ(nmLock(held.h, NM_LOCK_WRITE, &p), NM_SUCCESS);
        held.p = static_cast<unsigned char*>(p);
        return held;
    };
    const auto give = [](const Held& held) {
        EXPECT_EQ(nmUnlock(held.h), NM_SUCCESS);
        EXPECT_EQ(nmFree(held.h), NM_SUCCESS);
    };
    const Held whole = take(block);
    std::memset(whole.p, 0x5A, block);
    give(whole);
    const Held head = take(quarter);
    EXPECT_EQ(head.p, whole.p);
    const Held tail = take(3 * quarter);
    EXPECT_EQ(tail.p, whole.p + quarter);
    for (const Held& h : {head, tail}) {
        EXPECT_EQ(h.p[0], 0);
        EXPECT_TRUE(mapped(h.p));
    }
    EXPECT_EQ(tail.p[3 * quarter - 1], 0);
    // Nothing is left of the freed block: the next one comes from elsewhere.
    const Held fresh = take(quarter);
    EXPECT_TRUE(fresh.p < whole.p || fresh.p >= whole.p + block);
    for (const Held& h : {head, tail, fresh})
        give(h);
    // The parts go back as blocks of their own and are unmapped one by one, with the rest of the
    // slab that the first block was cut from.
    EXPECT_EQ(nmReleaseSpare(), nmSlabBytes);
    EXPECT_FALSE(mapped(whole.p));
    EXPECT_FALSE(mapped(tail.p));
}

// Blocks smaller than a huge page follow one another in one slab aligned to a huge page, all reading
// as zeros; without room in the spare for the rest of a slab a block is mapped alone.
TEST_F(CacheManagerTest, SmallBlocksAreCutFromOneSlab)
{
    nmSetMemoryLimit(64);
    nmReleaseSpare();
    const std::uint32_t quarter = static_cast<std::uint32_t>(nmSlabBytes / 4);
    const auto take = [](std::uint32_t bytes, unsigned char** p) {
        nmHandle h = nullptr;
        void* data = nullptr;
        EXPECT_EQ(nmAlloc(bytes, 0, &h, "t"), NM_SUCCESS);
        EXPECT_EQ(nmLock(h, NM_LOCK_WRITE, &data), NM_SUCCESS);
        *p = static_cast<unsigned char*>(data);
        return h;
    };
    std::vector<nmHandle> handles;
    std::vector<unsigned char*> blocks(4);
    for (unsigned char*& p : blocks)
        handles.push_back(take(quarter, &p));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[0]) % (std::uintptr_t(2) << 20), 0u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i], blocks[0] + i * quarter);
        EXPECT_EQ(blocks[i][0], 0);
        EXPECT_EQ(blocks[i][quarter - 1], 0);
        std::memset(blocks[i], 0x5A, quarter);
    }
    for (nmHandle h : handles) {
        EXPECT_EQ(nmUnlock(h), NM_SUCCESS);
        EXPECT_EQ(nmFree(h), NM_SUCCESS);
    }
    EXPECT_EQ(nmReleaseSpare(), nmSlabBytes);
    EXPECT_FALSE(mapped(blocks[0]));

    // A quarter of a 2 MB limit leaves no room for the rest of a slab.
    nmSetMemoryLimit(2);
    unsigned char* alone = nullptr;
    const nmHandle h = take(64u << 10, &alone);
    EXPECT_EQ(alone[0], 0);
    EXPECT_EQ(nmUnlock(h), NM_SUCCESS);
    EXPECT_EQ(nmFree(h), NM_SUCCESS);
    EXPECT_EQ(nmReleaseSpare(), std::uint64_t(64u << 10));
    nmSetMemoryLimit(32);
}

// An owner that fills its block takes recycled pages as they are; every other block reads as zeros.
TEST_F(CacheManagerTest, RecycledPagesAreClearedUnlessTheOwnerFillsThem)
{
    nmSetMemoryLimit(64);
    nmReleaseSpare();
    const std::uint32_t block = 1u << 20;
    const auto firstByte = [&](bool filled, unsigned char write) {
        std::optional<nmFillScope> scope;
        if (filled)
            scope.emplace();
        nmHandle h = nullptr;
        void* p = nullptr;
        EXPECT_EQ(nmAlloc(block, 0, &h, "t"), NM_SUCCESS);
        EXPECT_EQ(nmLock(h, NM_LOCK_WRITE, &p), NM_SUCCESS);
        scope.reset();
        const unsigned char seen = static_cast<unsigned char*>(p)[block - 1];
        std::memset(p, write, block);
        EXPECT_EQ(nmUnlock(h), NM_SUCCESS);
        EXPECT_EQ(nmFree(h), NM_SUCCESS);
        return seen;
    };
    EXPECT_EQ(firstByte(true, 0x5A), 0);    // a fresh mapping
    EXPECT_EQ(firstByte(true, 0x3C), 0x5A); // the same pages, uncleared
    EXPECT_EQ(firstByte(false, 0x77), 0);   // cleared again outside the scope
    EXPECT_EQ(firstByte(false, 0), 0);
}

TEST_F(CacheManagerTest, WrittenBehindObjectsComeBackFromTheSwapFile)
{
    nmSetSwapPath(_dir.c_str());
    nmSetMemoryLimit(4);
    const std::uint32_t size = 2 * 1048576;
    nmHandle h = makeObject(size, 1);
    const nmStatistics before = stats();
    nmWriteBehind();
    EXPECT_EQ(nmGetStatus(h), NM_OBJECT_IN_MEMORY);
    EXPECT_GE(stats().writeOperations, before.writeOperations + 1);
    nmClearUnlocked(1);
    EXPECT_EQ(nmGetStatus(h), NM_OBJECT_CACHED);
    EXPECT_EQ(stats().memoryAllocated, 0u);

    const nmStatistics beforeRead = stats();
    EXPECT_TRUE(hasPattern(h, size, 1));
    EXPECT_EQ(stats().readOperations, beforeRead.readOperations + 1);
    // Unchanged: leaving memory again writes nothing.
    const std::uint32_t writes = stats().writeOperations;
    nmWriteBehind();
    nmClearUnlocked(1);
    EXPECT_EQ(nmGetStatus(h), NM_OBJECT_CACHED);
    EXPECT_EQ(stats().writeOperations, writes);
    EXPECT_TRUE(hasPattern(h, size, 1));
    EXPECT_EQ(nmFree(h), NM_SUCCESS);
}

TEST_F(CacheManagerTest, ChangesThroughAReadLockSurviveWhenMarkedWritten)
{
    nmSetSwapPath(_dir.c_str());
    nmSetMemoryLimit(4);
    const std::uint32_t size = 2 * 1048576;
    nmHandle h = makeObject(size, 1);
    nmWriteBehind(); // now in memory with a swap copy
    void* p = nullptr;
    ASSERT_EQ(nmLock(h, NM_LOCK_READ, &p), NM_SUCCESS);
    fillPattern(p, size, 2);
    EXPECT_EQ(nmMarkWritten(h), NM_SUCCESS);
    nmUnlock(h);
    EXPECT_EQ(nmMarkWritten(h), NM_OBJECT_IS_UNLOCKED);
    nmWriteBehind();
    nmClearUnlocked(1);
    EXPECT_EQ(nmGetStatus(h), NM_OBJECT_CACHED);
    EXPECT_TRUE(hasPattern(h, size, 2));
    nmFree(h);
}

TEST_F(CacheManagerTest, TemporaryObjectsAreDroppedNotSaved)
{
    nmSetMemoryLimit(4);
    nmHandle h = nullptr;
    ASSERT_EQ(nmAlloc(2 * 1048576, -1, &h, "t"), NM_SUCCESS);
    void* p = nullptr;
    ASSERT_EQ(nmLock(h, NM_LOCK_WRITE, &p), NM_SUCCESS);
    nmUnlock(h);
    const nmStatistics before = stats();
    nmClearUnlocked(1);
    EXPECT_EQ(nmGetStatus(h), NM_OBJECT_CLEARED);
    EXPECT_EQ(stats().writeOperations, before.writeOperations);
    EXPECT_EQ(stats().discardTemporary, before.discardTemporary + 1);
    nmFree(h);
}

TEST_F(CacheManagerTest, SwapSpaceIsMergedReusedAndTrimmed)
{
    nmSetSwapPath(_dir.c_str());
    nmSetMemoryLimit(2); // flush level 0: the write-behind saves every unlocked object
    const std::uint64_t base = stats().discAllocated;
    const std::uint32_t size = 1048576;
    std::vector<nmHandle> objs;
    for (unsigned i = 0; i < 4; ++i)
        objs.push_back(makeObject(size, i));
    nmWriteBehind(); // writes all four, in order
    const std::uint64_t perObject = size / 512;
    ASSERT_EQ(stats().discAllocated, base + 4 * perObject);
    // First, third, second: one merged range below the fourth, which is still in use.
    nmFree(objs[0]);
    nmFree(objs[2]);
    nmFree(objs[1]);
    EXPECT_EQ(stats().discAllocated, base + 4 * perObject);
    // A block of three objects' size fits the merged range exactly: the file does not grow.
    nmHandle big = makeObject(3 * size, 9);
    nmWriteBehind();
    EXPECT_EQ(stats().discAllocated, base + 4 * perObject);
    nmFree(big);
    nmFree(objs[3]); // everything free now: the end is cut back
    EXPECT_EQ(stats().discAllocated, base);
}

TEST_F(CacheManagerTest, SwapFileIsPrivateAndNeverReplacesAFile)
{
    nmSetSwapPath(_dir.c_str());
    nmHandle first = nullptr;
    ASSERT_EQ(nmAlloc(4096, 0, &first, "t"), NM_SUCCESS);
    EXPECT_EQ(nmSwapFilePath(), _dir + "/0000000000000000.tmp");
    nmFree(first);
    nmRelease();

    // A file already at the name (or a link planted there) is left alone; the next name is used.
    const std::string taken = _dir + "/0000000000000000.tmp";
    {
        std::ofstream(taken) << "keep";
    }
    nmSetSwapPath(_dir.c_str());
    nmSetMemoryLimit(4);
    nmHandle h = makeObject(2 * 1048576, 3);
    nmWriteBehind();
    nmClearUnlocked(1);
    ASSERT_EQ(nmGetStatus(h), NM_OBJECT_CACHED);
    EXPECT_EQ(nmSwapFilePath(), _dir + "/0000000000000001.tmp");
    std::ifstream in(taken);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
    // The swap file itself is unlinked as soon as it is open.
    EXPECT_EQ(listDir(), std::vector<std::string>{"0000000000000000.tmp"});
    EXPECT_TRUE(hasPattern(h, 2 * 1048576, 3));
    nmFree(h);
}

TEST_F(CacheManagerTest, DefaultSwapFolderLeavesNothingBehind)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string old = tmp ? tmp : "";
    ::setenv("TMPDIR", _dir.c_str(), 1);
    nmSetMemoryLimit(4);
    nmHandle h = makeObject(2 * 1048576, 4);
    nmWriteBehind();
    nmClearUnlocked(1);
    EXPECT_EQ(nmGetStatus(h), NM_OBJECT_CACHED);
    EXPECT_TRUE(listDir().empty()); // private folder and file are both gone from view
    EXPECT_TRUE(hasPattern(h, 2 * 1048576, 4));
    nmFree(h);
    if (tmp)
        ::setenv("TMPDIR", old.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST_F(CacheManagerTest, ErrorNames)
{
    EXPECT_STREQ(nmErrorName(NM_SUCCESS), "NM_SUCCESS");
    EXPECT_STREQ(nmErrorName(NM_OBJECT_CACHED), "NM_OBJECT_CACHED");
    EXPECT_STREQ(nmErrorName(NM_ERROR_OUTOFMEMORY), "NM_ERROR_OUTOFMEMORY");
    EXPECT_STREQ(nmErrorName(10), "Unkown nmError");
    EXPECT_STREQ(nmErrorName(-1), "Unkown nmError");
}

TEST_F(CacheManagerTest, ObserverHearsOperationsAndFailures)
{
    struct Journal : IMemoryManagerObserver
    {
        std::vector<std::string> events;
        void onError(nmHandle, const char* op, nmError code) override
        {
            events.push_back(std::string("error ") + op + " " + nmErrorName(code));
        }
        void onAllocate(nmHandle, std::uint32_t size, std::int32_t, const char* tag) override
        {
            events.push_back("allocate " + std::to_string(size) + " " + tag);
        }
        void onFreeing(nmHandle) override { events.push_back("freeing"); }
        void onFree(nmHandle) override { events.push_back("free"); }
        void onLock(nmHandle, std::int32_t type) override
        {
            events.push_back("lock " + std::to_string(type));
        }
        void onUnlock(nmHandle) override { events.push_back("unlock"); }
        void onClear(nmHandle) override { events.push_back("clear"); }
        void onStatus(nmHandle, nmError) override { events.push_back("status"); }
        void onDiscardTemporary(nmHandle) override { events.push_back("discard"); }
    } journal;
    nmSetObserver(&journal);
    nmHandle h = nullptr;
    nmAlloc(10, 0, &h, "tag");
    void* p = nullptr;
    nmLock(h, NM_LOCK_READ, &p);
    nmLock(h, NM_LOCK_WRITE, &p);
    nmFree(h);
    nmUnlock(h);
    nmUnlock(h);
    nmClear(h);
    nmGetStatus(h);
    nmFree(h);
    nmSetObserver(nullptr);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"allocate 10 tag", "error lock NM_OBJECT_CLEARED",
                                                        "lock 2", "freeing", "error free NM_OBJECT_IS_LOCKED",
                                                        "unlock", "error unlock NM_OBJECT_IS_UNLOCKED",
                                                        "clear", "status", "freeing", "free"}));
}

TEST_F(CacheManagerTest, ModeTwoNeverEvicts)
{
    nmSetMode(2);
    nmSetMemoryLimit(2);
    nmHandle h = makeObject(4 * 1048576, 5); // twice the limit
    nmWriteBehind();
    nmClearUnlocked(1);
    EXPECT_EQ(nmGetStatus(h), NM_OBJECT_IN_MEMORY);
    EXPECT_EQ(stats().memoryAllocated, 4u * 1048576u);
    EXPECT_TRUE(hasPattern(h, 4 * 1048576, 5));
    nmFree(h);
}

TEST_F(CacheManagerTest, FailedSwapWritesAreTriedAgain)
{
    const std::string folder = _dir + "/later";
    nmSetSwapPath(folder.c_str()); // the folder does not exist yet: writes fail
    nmSetMemoryLimit(4);
    nmHandle h = makeObject(2 * 1048576, 6);
    // Temporary and back: a dirty object in the list that eviction takes from.
    nmSetPriority(h, -1);
    nmSetPriority(h, 0);
    nmClearUnlocked(1);
    EXPECT_EQ(nmGetStatus(h), NM_OBJECT_IN_MEMORY);
    // Once the folder exists, the next eviction finds the object again and saves it.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    nmClearUnlocked(1);
    EXPECT_EQ(nmGetStatus(h), NM_OBJECT_CACHED);
    EXPECT_TRUE(hasPattern(h, 2 * 1048576, 6));
    nmFree(h);
    ::rmdir(folder.c_str());
}

} // namespace
