#pragma once

// A set kept in one contiguous array: fast iteration and bisection search. Without autosort it is
// an insertion-ordered array searched linearly until it is known to be sorted.

#include "assert/Assert.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace oru::container {

template <class T>
class SortedArraySet
{
public:
    explicit SortedArraySet(bool autosort = true) : _autosort(autosort) {}

    SortedArraySet(const SortedArraySet& other)
        : _autosort(other._autosort), _sorted(other._sorted)
    {
        if (other._size) {
            _data = new T[other._capacity];
            _capacity = other._capacity;
            for (size_t i = 0; i < other._size; ++i)
                _data[i] = other._data[i];
            _size = other._size;
        }
    }

    SortedArraySet& operator=(const SortedArraySet& other)
    {
        if (this != &other) {
            SortedArraySet copy(other);
            swap(copy);
        }
        return *this;
    }

    virtual ~SortedArraySet() { delete[] _data; }

    void swap(SortedArraySet& other) noexcept
    {
        std::swap(_data, other._data);
        std::swap(_size, other._size);
        std::swap(_autosort, other._autosort);
        std::swap(_sorted, other._sorted);
        std::swap(_capacity, other._capacity);
    }

    size_t size() const noexcept { return _size; }
    bool empty() const noexcept { return _size == 0; }
    size_t capacity() const noexcept { return _capacity; }
    bool isSorted() const noexcept { return _sorted; }
    const T& operator[](size_t index) const { return _data[index]; }
    const T* begin() const noexcept { return _data; }
    const T* end() const noexcept { return _data + _size; }

    // Returns the element's position and whether it was added.
    std::pair<size_t, bool> insert(const T& t)
    {
        reserve(1);
        if (_autosort) {
            size_t mid = 0;
            if (search(t, mid))
                return {mid, false};
            size_t pos = mid;
            if (_size && _data[mid] < t)
                ++pos;
            for (size_t i = _size; i > pos; --i)
                _data[i] = std::move(_data[i - 1]);
            _data[pos] = t;
            ++_size;
            verifyOrder();
            return {pos, true};
        }
        const auto end = [this] { return _size; }; // find's "not found" answer
        ORU_ASSERT(find(t) == end());
        _data[_size] = t;
        _sorted = false;
        return {_size++, true};
    }

    // The index of an equivalent element, or size().
    size_t find(const T& t) const
    {
        if (_sorted) {
            size_t mid = 0;
            return search(t, mid) ? mid : _size;
        }
        for (size_t i = 0; i < _size; ++i)
            if (!(t < _data[i]) && !(_data[i] < t))
                return i;
        return _size;
    }

    bool contains(const T& t) const { return find(t) != _size; }

    void erase(size_t index)
    {
        if (!ORU_VERIFY(index < _size))
            return;
        for (size_t i = index + 1; i < _size; ++i)
            _data[i - 1] = std::move(_data[i]);
        --_size;
        _data[_size] = T();
        verifyOrder();
    }

    void clear()
    {
        for (size_t i = 0; i < _size; ++i)
            _data[i] = T();
        _size = 0;
        _sorted = true;
    }

    // Room for n more elements: the smallest power of two above size + n, at least 16.
    void reserve(size_t n)
    {
        if (_capacity >= _size + n)
            return;
        const uint32_t needed = static_cast<uint32_t>(_size + n);
        size_t capacity = 16;
        while (capacity <= needed)
            capacity *= 2;
        T* data = new T[capacity];
        for (size_t i = 0; i < _size; ++i)
            data[i] = _data[i];
        delete[] _data;
        _data = data;
        _capacity = capacity;
    }

private:
    // Bisection; true with mid at an equivalent element, else mid is the last element looked at.
    bool search(const T& t, size_t& mid) const
    {
        int64_t lo = 0;
        int64_t hi = static_cast<int64_t>(_size) - 1;
        mid = 0;
        while (lo <= hi) {
            const int64_t m = (lo + hi) / 2;
            mid = static_cast<size_t>(m);
            if (t < _data[m])
                hi = m - 1;
            else if (_data[m] < t)
                lo = m + 1;
            else
                return true;
        }
        return false;
    }

    void verifyOrder() const
    {
        ORU_ASSERT(_sorted || !_autosort);
        if (!_sorted)
            return;
        for (size_t i = 0; i + 1 < _size; ++i)
            ORU_ASSERT(_data[i] < _data[i + 1]);
    }

    T* _data = nullptr;
    size_t _size = 0;
    bool _autosort;
    bool _sorted = true;
    size_t _capacity = 0;
};

} // namespace oru::container
