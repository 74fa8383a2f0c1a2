#include "filters/ThreadScratch.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace oru::filtering {

namespace {

constexpr std::size_t kAlignment = 64;

struct Slot
{
    std::byte* data = nullptr;
    std::size_t capacity = 0;
    bool lent = false;
};

struct Slots
{
    std::array<Slot, std::size_t(ScratchSlot::Count)> at;
    ~Slots()
    {
        for (Slot& s : at)
            std::free(s.data);
    }
};

thread_local Slots t_slots;

constexpr std::size_t kLargePage = std::size_t(2) << 20;

// `size` bytes for a need of `needed`. Needs of a megabyte and more in whole large pages where the
// system lends them on request: one fault for two megabytes instead of one for every four kilobytes.
// A large page is taken whole when it is first touched, so a smaller need stays in small pages.
std::byte* allocate(std::size_t needed, std::size_t size)
{
    const bool large = needed >= kLargePage / 2;
    if (large)
        size = (size + kLargePage - 1) & ~(kLargePage - 1);
    auto* p = static_cast<std::byte*>(std::aligned_alloc(large ? kLargePage : kAlignment, size));
    if (!p)
        throw std::bad_alloc();
    if (large)
        madvise(p, size, MADV_HUGEPAGE); // only advice: without it the pages are the usual ones
    return p;
}

} // namespace

void ScratchBorrow::Free::operator()(void* p) const { std::free(p); }

ScratchBorrow::ScratchBorrow(ScratchSlot slot, std::size_t bytes)
{
    // Whole cache lines, and never nothing: a pointer to memory even for an empty area.
    const std::size_t size = std::max<std::size_t>((bytes + kAlignment - 1) & ~(kAlignment - 1), kAlignment);
    Slot& s = t_slots.at[std::size_t(slot)];
    if (s.lent) {
        _own.reset(allocate(size, size));
        _data = _own.get();
        return;
    }
    if (s.capacity < size) {
        // The old contents are not needed: no copy, and the old pages go back before the new ones are
        // touched. Half as much again: the tiles at the picture's edge come first and are the smaller,
        // and pages never touched cost nothing.
        std::free(s.data);
        s.data = nullptr;
        s.capacity = 0;
        const std::size_t capacity = (size + size / 2 + kAlignment - 1) & ~(kAlignment - 1);
        s.data = allocate(size, capacity);
        s.capacity = capacity;
    }
    s.lent = true;
    _slot = int(slot);
    _data = s.data;
}

ScratchBorrow::~ScratchBorrow()
{
    if (_slot >= 0)
        t_slots.at[std::size_t(_slot)].lent = false;
}

} // namespace oru::filtering
