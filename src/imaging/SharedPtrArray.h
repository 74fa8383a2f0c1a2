#pragma once
// Growable array of shared pointers (or of any copyable cell such as a function object): one
// buffer, grown by doubling from 16 and never shrunk. The release order is fixed so that callers
// can tell which object's last reference goes first: growth and destruction release from the last
// element to the first, shrinking releases the dropped elements from the lowest index up.

#include <cstdint>
#include <new>
#include <utility>

#include "util/SharedPtr.h"

namespace oru::imaging {

template <class E> class GrowableArray {
public:
    GrowableArray() noexcept = default;

    // The copy's capacity is the other's size, not its capacity.
    GrowableArray(const GrowableArray& other)
    {
        reserve(other._size);
        for (std::uint64_t i = 0; i < other._size; ++i)
            new (_data + i) E(other._data[i]);
        _size = other._size;
    }

    GrowableArray& operator=(const GrowableArray& other)
    {
        if (this != &other) {
            GrowableArray copy(other);
            swap(copy);
        }
        return *this;
    }

    ~GrowableArray() noexcept
    {
        for (std::uint64_t i = _size; i-- > 0;)
            _data[i].~E();
        ::operator delete[](static_cast<void*>(_data));
        _data = nullptr;
        _capacity = 0;
        _size = 0;
    }

    void swap(GrowableArray& other) noexcept
    {
        std::swap(_data, other._data);
        std::swap(_size, other._size);
        std::swap(_capacity, other._capacity);
    }

    void reserve(std::uint64_t n)
    {
        if (n <= _capacity)
            return;
        E* fresh = static_cast<E*>(::operator new[](static_cast<std::size_t>(n) * sizeof(E)));
        // Every element gains its new reference before the old one goes, so growth destroys nothing.
        std::uint64_t copied = 0;
        try {
            for (; copied < _size; ++copied)
                new (fresh + copied) E(_data[copied]);
        } catch (...) {
            while (copied-- > 0)
                fresh[copied].~E();
            ::operator delete[](static_cast<void*>(fresh));
            throw;
        }
        for (std::uint64_t i = _size; i-- > 0;)
            _data[i].~E();
        ::operator delete[](static_cast<void*>(_data));
        _data = fresh;
        _capacity = n;
    }

    void resize(std::uint64_t n, const E& fill)
    {
        if (n > _capacity) {
            std::uint64_t c = _capacity ? _capacity : 16;
            while (c < n)
                c *= 2;
            reserve(c);
        }
        const std::uint64_t old = _size;
        for (std::uint64_t i = n; i < old; ++i)
            _data[i].~E();
        if (n < old)
            _size = n;
        for (; _size < n; ++_size)
            new (_data + _size) E(fill);
    }

    std::uint64_t size() const noexcept { return _size; }
    std::uint64_t capacity() const noexcept { return _capacity; }
    const E* data() const noexcept { return _data; }
    E& operator[](std::uint64_t i) { return _data[i]; }
    const E& operator[](std::uint64_t i) const { return _data[i]; }

private:
    E* _data = nullptr;
    std::uint64_t _size = 0;
    std::uint64_t _capacity = 0;
};

template <class T> using SharedPtrArray = GrowableArray<util::SharedPtr<T>>;

} // namespace oru::imaging
