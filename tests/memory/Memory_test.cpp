#include "memory/Memory.h"

#include "memory/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace oru::memory;

namespace {

using oru::test::AssertionRecorder;

// The kernel reports EFAULT instead of raising a signal when it cannot write the page.
bool kernelCanWriteInto(void* adr)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const char byte = 'x';
    (void)!::write(fds[1], &byte, 1);
    const ssize_t got = ::read(fds[0], adr, 1);
    ::close(fds[0]);
    ::close(fds[1]);
    return got == 1;
}

bool kernelCanReadFrom(void* adr)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const ssize_t put = ::write(fds[1], adr, 1);
    ::close(fds[0]);
    ::close(fds[1]);
    return put == 1;
}

} // namespace

TEST(Memory, ReadOnlyPagesBecomeWritableThroughProtect)
{
    const std::uint64_t size = pageSize() * 2;
    void* adr = allocatePages(size, MEM_PAGE_READONLY);
    ASSERT_NE(adr, nullptr);
    EXPECT_TRUE(kernelCanReadFrom(adr));
    EXPECT_FALSE(kernelCanWriteInto(adr));

    // An unaligned range reaches every page it touches.
    EXPECT_TRUE(protectPages(static_cast<char*>(adr) + 10, pageSize(), MEM_PAGE_READWRITE));
    EXPECT_TRUE(kernelCanWriteInto(static_cast<char*>(adr) + pageSize() + 5));
    static_cast<char*>(adr)[0] = 1;

    EXPECT_TRUE(resetPages(adr, size));
    static_cast<char*>(adr)[size - 1] = 2; // still usable after a reset
    EXPECT_TRUE(freePages(adr));
    EXPECT_FALSE(freePages(adr)); // already released
}

TEST(Memory, ReadWritePagesStartZeroed)
{
    const std::uint64_t size = pageSize() * 3 + 1;
    auto* adr = static_cast<unsigned char*>(allocatePages(size, MEM_PAGE_READWRITE));
    // Mapping them all ahead of use, where the system can, keeps them zeroed.
    populatePages(adr, size);
    for (std::uint64_t i = 0; i < size; i += 997)
        EXPECT_EQ(adr[i], 0u);
    std::memset(adr, 0xAB, static_cast<std::size_t>(size));
    EXPECT_TRUE(freePages(adr));
}

TEST(Memory, PreconditionsAreReported)
{
    AssertionRecorder recorder;
    EXPECT_THROW(allocatePages(0, MEM_PAGE_READWRITE), std::bad_alloc);
    EXPECT_TRUE(recorder.saw("\"memSize > 0\""));

    // An unknown mode is reported and then treated as read-write.
    void* adr = allocatePages(pageSize(), 7);
    EXPECT_TRUE(recorder.saw("mode == MEM_PAGE_READONLY || mode == MEM_PAGE_READWRITE"));
    EXPECT_TRUE(kernelCanWriteInto(adr));
    freePages(adr);

    recorder.clear();
    EXPECT_FALSE(freePages(nullptr));
    EXPECT_FALSE(lockPages(nullptr, 10));
    EXPECT_FALSE(resetPages(&recorder, 0));
    EXPECT_TRUE(recorder.saw("memAdr != "));
    EXPECT_TRUE(recorder.saw("\"adr != "));
    EXPECT_TRUE(recorder.saw("\"memSize > 0\""));
}

TEST(Memory, LockAndUnlockOneSmallRange)
{
    void* adr = allocatePages(pageSize(), MEM_PAGE_READWRITE);
    // Locking may be refused by the memory-lock limit; unlocking what is locked must work.
    if (lockPages(adr, 64)) {
        EXPECT_TRUE(unlockPages(adr, 64));
    }
    freePages(adr);
}

TEST(Memory, AlignedAllocation)
{
    for (std::size_t alignment : {1u, 2u, 16u, 64u, 4096u}) {
        void* p = alignedAllocate(100, alignment);
        ASSERT_NE(p, nullptr) << alignment;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << alignment;
        std::memset(p, 0, 100);
        alignedFree(p);
    }
    EXPECT_EQ(alignedAllocate(100, 48), nullptr); // not a power of two
    alignedFree(nullptr);
}

TEST(Memory, Figures)
{
    EXPECT_GE(pageSize(), 4096u);
    EXPECT_EQ(pageSize() & (pageSize() - 1), 0u);
    const std::uint64_t total = totalPhysicalMemory();
    EXPECT_GT(total, 0u);
    EXPECT_GE(total, availablePhysicalMemory());
    EXPECT_GE(totalPageFile(), total);
    EXPECT_GE(totalPageFile(), availablePageFile());
}

TEST(Memory, LargestFreeAddressRangeIsPlausible)
{
    const std::uint64_t before = largestFreeAddressRange();
    EXPECT_GT(before, 1ull << 30);
    EXPECT_LT(before, 1ull << 47);
}
