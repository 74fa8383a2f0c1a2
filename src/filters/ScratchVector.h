#pragma once
// Work buffers that kernels write in full before they read them. Resizing one leaves new samples
// uninitialised: a per-thread buffer that shrinks for an edge tile and grows back for the next tile
// is then not zeroed again over the regrown part.

#include <memory>
#include <utility>
#include <vector>

namespace oru::filtering {

template <class T> struct NoInitAllocator : std::allocator<T>
{
    template <class U> struct rebind
    {
        using other = NoInitAllocator<U>;
    };
    NoInitAllocator() = default;
    template <class U> NoInitAllocator(const NoInitAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

template <class T> using ScratchVector = std::vector<T, NoInitAllocator<T>>;

} // namespace oru::filtering
