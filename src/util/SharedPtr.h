#pragma once

// Shared ownership counted in a separate block, so any object can be shared without a base class.
// Every strong reference also holds one weak unit: the block outlives the object until the last
// weak pointer is gone. Count changes are single atomic instructions; promotion is a CAS loop.

#include "assert/Assert.h"
#include "util/BlockPool.h"
#include "util/Function.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace oru::util {

class SharedCount : public PoolAllocated
{
public:
    explicit SharedCount(Function0<void> deleter) noexcept : _deleter(std::move(deleter)) {}
    SharedCount(const SharedCount&) = delete;
    SharedCount& operator=(const SharedCount&) = delete;

    void addRef() noexcept
    {
        _weakCount.fetch_add(1, std::memory_order_relaxed);
        _refCount.fetch_add(1, std::memory_order_relaxed);
    }

    void release()
    {
        if (_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroyObject();
        releaseWeak();
    }

    void addWeakRef() noexcept { _weakCount.fetch_add(1, std::memory_order_relaxed); }

    void releaseWeak()
    {
        if (_weakCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            freeBlock();
    }

    // Weak-to-strong promotion. The weak unit is taken first so the block cannot go away while the
    // strong count is examined; the strong count is never raised from 0, so a dying object stays dead.
    bool tryAddRef()
    {
        _weakCount.fetch_add(1, std::memory_order_relaxed);
        int32_t n = _refCount.load(std::memory_order_relaxed);
        do {
            if (n == 0) {
                releaseWeak();
                return false;
            }
        } while (!_refCount.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
        return true;
    }

    bool isReferenced() const noexcept { return _refCount.load(std::memory_order_acquire) > 0; }
    int32_t refCount() const noexcept { return _refCount.load(std::memory_order_acquire); }
    int32_t weakCount() const noexcept { return _weakCount.load(std::memory_order_acquire); }

private:
    ~SharedCount() = default;
    [[gnu::noinline]] void destroyObject();
    [[gnu::noinline]] void freeBlock();

    std::atomic<int32_t> _refCount{1};
    std::atomic<int32_t> _weakCount{1};
    Function0<void> _deleter;
};

namespace detail {

template <class T>
struct DeleteObject
{
    T* object;
    void operator()() const
    {
        static_assert(sizeof(T) > 0, "cannot delete an incomplete type");
        delete object;
    }
};

struct AdoptTag
{
};

} // namespace detail

template <class T>
class WeakPtr;

template <class T>
class SharedPtr
{
public:
    using element_type = T;

    SharedPtr() noexcept = default;
    SharedPtr(std::nullptr_t) noexcept {}

    // Takes ownership; a null pointer gives an empty SharedPtr without a count block.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    explicit SharedPtr(U* object) : SharedPtr(object, Function0<void>(detail::DeleteObject<U>{object}))
    {
    }

    // Takes ownership with an explicit deleter (pools, custom release paths).
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SharedPtr(U* object, Function0<void> deleter) : _object(object)
    {
        if (!object)
            return;
        try {
            _count = new SharedCount(std::move(deleter));
        } catch (...) {
            // The object would be lost otherwise.
            if (deleter)
                deleter();
            _object = nullptr;
            throw;
        }
    }

    // From raw parts: the converting copies, the casts and anything that already holds a block.
    static SharedPtr fromRawParts(T* object, SharedCount* count) { return SharedPtr(object, count); }

    SharedPtr(const SharedPtr& other) noexcept : _object(other._object), _count(other._count)
    {
        if (_count)
            _count->addRef();
    }

    SharedPtr(SharedPtr&& other) noexcept : _object(other._object), _count(other._count)
    {
        other._object = nullptr;
        other._count = nullptr;
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SharedPtr(const SharedPtr<U>& other) : SharedPtr(static_cast<T*>(other.get()), other.count())
    {
    }

    ~SharedPtr()
    {
        if (_count)
            _count->release();
    }

    SharedPtr& operator=(const SharedPtr& other)
    {
        if (this != &other) {
            // Take the new reference before dropping the old one: `other` may live inside the
            // object that the old reference keeps alive.
            SharedPtr(other).swap(*this);
        }
        return *this;
    }

    SharedPtr& operator=(SharedPtr&& other) noexcept
    {
        if (this != &other)
            SharedPtr(std::move(other)).swap(*this);
        return *this;
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SharedPtr& operator=(const SharedPtr<U>& other)
    {
        SharedPtr(other).swap(*this);
        return *this;
    }

    void reset() noexcept { SharedPtr().swap(*this); }

    void swap(SharedPtr& other) noexcept
    {
        std::swap(_object, other._object);
        std::swap(_count, other._count);
    }

    T* get() const noexcept { return _object; }
    T* operator->() const noexcept { return _object; }
    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
    U& operator*() const noexcept
    {
        return *_object;
    }
    explicit operator bool() const noexcept { return _object != nullptr; }
    bool isNull() const noexcept { return _object == nullptr; }

    SharedCount* count() const noexcept { return _count; }
    int32_t refCount() const noexcept { return _count ? _count->refCount() : 0; }
    bool unique() const noexcept { return refCount() == 1; }

private:
    template <class U>
    friend class WeakPtr;

    SharedPtr(T* object, SharedCount* count) : _object(object), _count(count)
    {
        checkParts();
        if (_count)
            _count->addRef();
    }

    // Used by WeakPtr::lock, which already holds the strong reference that tryAddRef took.
    SharedPtr(T* object, SharedCount* count, detail::AdoptTag) noexcept : _object(object), _count(count)
    {
        checkParts();
    }

    void checkParts() const
    {
        const T* obj = _object;
        ORU_ASSERT(!_count || obj);
        ORU_ASSERT(!_count || _count->isReferenced());
    }

    T* _object = nullptr;
    SharedCount* _count = nullptr;
};

template <class T>
class WeakPtr
{
public:
    WeakPtr() noexcept = default;

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    WeakPtr(const SharedPtr<U>& shared) noexcept : _object(shared.get()), _count(shared.count())
    {
        if (_count)
            _count->addWeakRef();
    }

    WeakPtr(const WeakPtr& other) noexcept : _object(other._object), _count(other._count)
    {
        if (_count)
            _count->addWeakRef();
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    WeakPtr(const WeakPtr<U>& other) noexcept : _object(other._object), _count(other._count)
    {
        if (_count)
            _count->addWeakRef();
    }

    WeakPtr(WeakPtr&& other) noexcept : _object(other._object), _count(other._count)
    {
        other._object = nullptr;
        other._count = nullptr;
    }

    ~WeakPtr()
    {
        if (_count)
            _count->releaseWeak();
    }

    WeakPtr& operator=(const WeakPtr& other)
    {
        if (this != &other)
            WeakPtr(other).swap(*this);
        return *this;
    }

    WeakPtr& operator=(WeakPtr&& other) noexcept
    {
        if (this != &other)
            WeakPtr(std::move(other)).swap(*this);
        return *this;
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    WeakPtr& operator=(const SharedPtr<U>& shared)
    {
        WeakPtr(shared).swap(*this);
        return *this;
    }

    void reset() noexcept { WeakPtr().swap(*this); }

    void swap(WeakPtr& other) noexcept
    {
        std::swap(_object, other._object);
        std::swap(_count, other._count);
    }

    SharedPtr<T> lock() const
    {
        if (_count && _count->tryAddRef())
            return SharedPtr<T>(_object, _count, detail::AdoptTag{});
        return SharedPtr<T>();
    }

    bool isNull() const noexcept { return _count == nullptr; }
    // True when the object is gone (or was never there).
    bool expired() const noexcept { return !_count || !_count->isReferenced(); }
    SharedCount* count() const noexcept { return _count; }

private:
    template <class U>
    friend class WeakPtr;

    T* _object = nullptr;
    SharedCount* _count = nullptr;
};

template <class T, class U>
bool operator==(const SharedPtr<T>& a, const SharedPtr<U>& b) noexcept
{
    return a.get() == b.get();
}
template <class T>
bool operator==(const SharedPtr<T>& a, std::nullptr_t) noexcept
{
    return a.get() == nullptr;
}
template <class T, class U>
bool operator<(const SharedPtr<T>& a, const SharedPtr<U>& b) noexcept
{
    return std::less<const void*>()(a.get(), b.get());
}

template <class T, class... Args>
SharedPtr<T> makeShared(Args&&... args)
{
    return SharedPtr<T>(new T(std::forward<Args>(args)...));
}

template <class T, class U>
SharedPtr<T> staticPointerCast(const SharedPtr<U>& p)
{
    return SharedPtr<T>::fromRawParts(static_cast<T*>(p.get()), p.count());
}

template <class T, class U>
SharedPtr<T> constPointerCast(const SharedPtr<U>& p)
{
    return SharedPtr<T>::fromRawParts(const_cast<T*>(p.get()), p.count());
}

// A failed cast gives an empty pointer.
template <class T, class U>
SharedPtr<T> dynamicPointerCast(const SharedPtr<U>& p)
{
    T* object = dynamic_cast<T*>(p.get());
    return object ? SharedPtr<T>::fromRawParts(object, p.count()) : SharedPtr<T>();
}

// The self-reference convention: the creator makes the first SharedPtr and sets it once.
template <class T>
class SelfReferenced
{
public:
    void setSelfRef(const SharedPtr<T>& self)
    {
        ORU_ASSERT(_selfRef.isNull());
        _selfRef = self;
    }
    SharedPtr<T> selfRef() const { return _selfRef.lock(); }

protected:
    WeakPtr<T> _selfRef;
};

} // namespace oru::util

template <class T>
struct std::hash<oru::util::SharedPtr<T>>
{
    size_t operator()(const oru::util::SharedPtr<T>& p) const noexcept { return std::hash<T*>()(p.get()); }
};
