#pragma once

// Observer lists. Connecting puts the new slot first; emitting copies the slots under the mutex and
// calls the copies unlocked, so slots may emit again, connect or disconnect on the same signal.

#include "util/Function.h"
#include "util/SharedPtr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <mutex>
#include <utility>
#include <vector>

namespace oru::util {

class Connection;

namespace detail {

class SignalBase
{
public:
    SignalBase() = default;
    SignalBase(const SignalBase&) = delete;
    SignalBase& operator=(const SignalBase&) = delete;

    bool empty() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _count == 0;
    }

    // Debug names are accepted for the callers' sake and have no effect.
    void setDebugName(const char*) noexcept {}

    struct NodeBase
    {
        virtual ~NodeBase() = default;
        NodeBase* prev = nullptr;
        NodeBase* next = nullptr;
        SignalBase* owner = nullptr;
    };

    // Unlinks and frees a node under its signal's mutex (the work of a connection's disconnector).
    static void disconnectNode(NodeBase* node);

protected:
    ~SignalBase();

    Connection link(NodeBase* node);

    // Copies the slots under the lock into stack space (or a vector beyond 16 slots) and calls them
    // after unlocking. Exceptions of a slot propagate after the copies are destroyed.
    template <class Slot, class Call>
    void emitSlots(Call&& call) const;

    static constexpr size_t StackSlots = 16;

    mutable std::mutex _mutex;
    NodeBase* _first = nullptr;
    NodeBase* _last = nullptr;
    uint64_t _count = 0;
};

template <class Slot>
struct SlotNode final : SignalBase::NodeBase
{
    explicit SlotNode(Slot s) : slot(std::move(s)) {}
    Slot slot;
};

template <class Slot, class Call>
void SignalBase::emitSlots(Call&& call) const
{
    // Copies live in raw stack space, so only the slots actually present are built and destroyed.
    struct Copies
    {
        alignas(Slot) unsigned char stack[StackSlots * sizeof(Slot)];
        Slot* slots = reinterpret_cast<Slot*>(stack);
        std::allocator<Slot> heap;
        size_t capacity = 0; // heap slots, 0 while the stack space is used
        size_t built = 0;
        ~Copies()
        {
            std::destroy_n(slots, built);
            if (capacity)
                heap.deallocate(slots, capacity);
        }
    } copies;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_count == 0)
            return;
        if (_count > StackSlots) {
            copies.slots = copies.heap.allocate(_count);
            copies.capacity = _count;
        }
        for (const NodeBase* node = _first; node; node = node->next) {
            new (copies.slots + copies.built) Slot(static_cast<const SlotNode<Slot>*>(node)->slot);
            ++copies.built;
        }
    }
    for (size_t i = 0; i < copies.built; ++i)
        if (copies.slots[i])
            call(copies.slots[i]);
}

} // namespace detail

// Handle of one connected slot; copies are plain values that share nothing.
class Connection
{
public:
    Connection() = default;
    explicit Connection(Function0<void> disconnector) : _disconnector(std::move(disconnector)) {}

    bool connected() const noexcept { return !_disconnector.empty(); }

    // Disconnecting after the signal has been destroyed is not allowed.
    void disconnect();

private:
    Function0<void> _disconnector;
};

// Shared holder of a connection: the last copy disconnects it, unless the tracked object is gone
// (its signal is presumed to have died with it).
class ScopedConnection
{
public:
    ScopedConnection() = default;
    ScopedConnection(const Connection& c, const WeakPtr<const void>& tracked = WeakPtr<const void>());
    template <class T>
    ScopedConnection(const Connection& c, const SharedPtr<T>& tracked)
        : ScopedConnection(c, WeakPtr<const void>(tracked))
    {
    }

    bool connected() const noexcept { return _holder && _holder->connected(); }
    // Drops this copy's share now.
    void reset() noexcept { _holder.reset(); }

private:
    SharedPtr<Connection> _holder;
};

template <class... A>
class Signal;

template <>
class Signal<> : public detail::SignalBase
{
public:
    using Slot = Function0<void>;

    Signal() = default;
    explicit Signal(const char* /*debugName*/) {}

    Connection connect(Slot slot) { return link(new detail::SlotNode<Slot>(std::move(slot))); }

    void emit() const
    {
        emitSlots<Slot>([](const Slot& s) { s(); });
    }
    void operator()() const { emit(); }
};

template <class A>
class Signal<A> : public detail::SignalBase
{
public:
    // Slots receive the argument by reference to the emitter's copy.
    using Slot = Function1<void, const A&>;

    Signal() = default;
    explicit Signal(const char* /*debugName*/) {}

    Connection connect(Slot slot) { return link(new detail::SlotNode<Slot>(std::move(slot))); }

    void emit(const A& arg) const
    {
        emitSlots<Slot>([&arg](const Slot& s) { s(arg); });
    }
    void operator()(const A& arg) const { emit(arg); }
};

} // namespace oru::util
