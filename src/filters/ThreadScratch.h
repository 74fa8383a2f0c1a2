#pragma once
// Work memory a kernel borrows from its thread for the length of a call. Each thread keeps one buffer
// per slot and lends it to whichever kernel asks for that slot: a worker then holds the largest need
// of any kernel per slot, not every kernel's needs added up, and touches those pages once. A page
// touched for the first time costs a fault, microseconds each in a virtual machine, and a worker's
// separate buffers came to six megabytes. The memory is neither zeroed nor kept between borrowers:
// every sample is written before it is read. A slot already lent (a kernel running inside another
// that holds it) lends memory of its own for that borrow.

#include <cstddef>
#include <memory>

namespace oru::filtering {

enum class ScratchSlot : int
{
    // A job's own buffers.
    Job0,
    Job1,
    Job2,
    // The buffers of a kernel a job calls.
    Kernel0,
    Kernel1,
    // The buffers of the solver that kernel calls.
    Solver0,
    Solver1,
    Solver2,
    Solver3,
    Count
};

class ScratchBorrow
{
public:
    ScratchBorrow(ScratchSlot slot, std::size_t bytes);
    ~ScratchBorrow();
    ScratchBorrow(const ScratchBorrow&) = delete;
    ScratchBorrow& operator=(const ScratchBorrow&) = delete;

    void* data() const { return _data; }

private:
    void* _data = nullptr;
    int _slot = -1; // -1 when the memory is the borrow's own
    struct Free
    {
        void operator()(void* p) const;
    };
    std::unique_ptr<void, Free> _own;
};

// `count` samples of T from a slot.
template <class T> class Scratch : ScratchBorrow
{
public:
    Scratch(ScratchSlot slot, std::size_t count) : ScratchBorrow(slot, count * sizeof(T)), _count(count) {}
    T* data() const { return static_cast<T*>(ScratchBorrow::data()); }
    std::size_t size() const { return _count; }

private:
    std::size_t _count;
};

} // namespace oru::filtering
