#pragma once

// Bounded cache: entries carry a cost, and inserting evicts the least recently used entries until
// the new one fits under the bound.

#include "assert/Assert.h"
#include "container/LRUTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace oru::container {

template <class K, class V>
class LRUCache
{
public:
    using Table = LRUTable<K, V>;
    using Entry = typename Table::Entry;
    using EvictedList = std::vector<std::pair<K, V>>;

    explicit LRUCache(uint64_t maxCosts) : _maxCosts(maxCosts) {}

    uint64_t maxCosts() const noexcept { return _maxCosts; }
    uint64_t costs() const noexcept { return _costs; }
    size_t size() const noexcept { return _map.size(); }
    bool contains(const K& key) const { return _map.count(key) != 0; }

    // The entries from the least to the most recently used.
    const Table& table() const noexcept { return _list; }

    // Looks an entry up without changing the order; null when absent.
    V* find(const K& key)
    {
        auto it = _map.find(key);
        return it == _map.end() ? nullptr : &it->second->value;
    }

    // Evicted entries (the old entry of the same key included) go to the caller's list when given.
    void insert(const K& key, const V& value, uint64_t costs = 1, EvictedList* evicted = nullptr)
    {
        ORU_ASSERT(costs < _maxCosts);
        auto it = _map.find(key);
        if (it != _map.end()) {
            Entry old = _list.take(it->second);
            _map.erase(it);
            subtract(old.cost);
            if (evicted)
                evicted->emplace_back(std::move(old.key), std::move(old.value));
        }
        while (_costs + costs > _maxCosts && !_list.empty()) {
            Entry old = _list.take(_list.leastRecent());
            _map.erase(old.key);
            const uint64_t oc = old.cost;
            ORU_ASSERT(_costs >= oc);
            _costs = _costs >= oc ? _costs - oc : 0;
            if (evicted)
                evicted->emplace_back(std::move(old.key), std::move(old.value));
        }
        _map.emplace(key, _list.pushMostRecent(Entry{key, value, costs}));
        _costs += costs;
    }

    void remove(const K& key)
    {
        auto it = _map.find(key);
        ORU_ASSERT(it != _map.end());
        if (it == _map.end())
            return;
        const uint64_t remCost = it->second->cost;
        ORU_ASSERT(_costs >= remCost);
        _costs = _costs >= remCost ? _costs - remCost : 0;
        _list.take(it->second);
        _map.erase(it);
    }

    void touch(const K& key)
    {
        auto it = _map.find(key);
        ORU_ASSERT(it != _map.end());
        if (it != _map.end())
            _list.makeMostRecent(it->second);
    }

    void update(const K& key, const V& value)
    {
        auto it = _map.find(key);
        ORU_ASSERT(it != _map.end());
        if (it != _map.end())
            it->second->value = value;
    }

    // Removes and returns the least recently used entry; empty when there is none (reported).
    std::optional<std::pair<K, V>> popLeastRecent()
    {
        Entry entry{};
        if (!_list.popLeastRecent(entry))
            return std::nullopt;
        _map.erase(entry.key);
        subtract(entry.cost);
        return std::make_pair(std::move(entry.key), std::move(entry.value));
    }

    void clear()
    {
        while (!_list.empty())
            _list.take(_list.begin());
        _map.clear();
        _costs = 0;
    }

private:
    void subtract(uint64_t oc)
    {
        ORU_ASSERT(_costs >= oc);
        _costs = _costs >= oc ? _costs - oc : 0;
    }

    Table _list;
    std::map<K, typename Table::iterator> _map;
    uint64_t _maxCosts;
    uint64_t _costs = 0;
};

} // namespace oru::container
