#pragma once

#include "assert/Assert.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <utility>

namespace oru::container {

// Entries from the least to the most recently used.
template <class K, class V>
class LRUTable
{
public:
    struct Entry
    {
        K key;
        V value;
        uint64_t cost;
    };
    using iterator = typename std::list<Entry>::iterator;
    using const_iterator = typename std::list<Entry>::const_iterator;

    size_t size() const noexcept { return _list.size(); }
    bool empty() const noexcept { return _list.empty(); }
    iterator begin() noexcept { return _list.begin(); }
    iterator end() noexcept { return _list.end(); }
    const_iterator begin() const noexcept { return _list.begin(); }
    const_iterator end() const noexcept { return _list.end(); }

    iterator pushMostRecent(Entry entry) { return _list.insert(_list.end(), std::move(entry)); }
    void makeMostRecent(iterator it) { _list.splice(_list.end(), _list, it); }
    Entry take(iterator it)
    {
        Entry entry = std::move(*it);
        _list.erase(it);
        return entry;
    }

    // The caller makes sure the list is not empty; an empty list is reported.
    iterator leastRecent()
    {
        ORU_ASSERT(_list.size());
        return _list.begin();
    }
    bool popLeastRecent(Entry& out)
    {
        ORU_ASSERT(_list.size());
        if (_list.empty())
            return false;
        out = take(_list.begin());
        return true;
    }

private:
    std::list<Entry> _list;
};

} // namespace oru::container
