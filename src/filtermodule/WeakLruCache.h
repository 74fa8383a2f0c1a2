#pragma once
// A cache that keeps at most `capacity` values alive by itself yet never loses one somebody still
// uses: beyond the capacity the least recently used entries are held weakly, and a request for a
// weak entry whose value still lives makes it strong again. Every operation holds the cache mutex.

#include "assert/Assert.h"
#include "sync/Mutex.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <map>
#include <vector>

namespace oru::filtermodule {

template <class K, class V> class WeakLruCache
{
public:
    WeakLruCache() = default;
    WeakLruCache(const WeakLruCache&) = delete;
    WeakLruCache& operator=(const WeakLruCache&) = delete;

    void setCapacity(uint64_t n)
    {
        sync::ScopedLock lock(_mutex);
        _capacity = n;
        trim();
    }

    // Empty when absent or when its value has died.
    util::SharedPtr<V> get(const K& key)
    {
        sync::ScopedLock lock(_mutex);
        auto it = _cache.find(key);
        if (it == _cache.end())
            return util::SharedPtr<V>();
        if (!it->second._strong) {
            // A promotion does not trim: the count may exceed the capacity until the next put.
            it->second.makeStrong();
            if (!it->second._strong) {
                _cache.erase(it);
                _lru.erase(key);
                return util::SharedPtr<V>();
            }
        }
        stamp(key);
        return it->second._strong;
    }

    // For a key that is not present yet.
    void put(const K& key, const util::SharedPtr<V>& value)
    {
        sync::ScopedLock lock(_mutex);
        ORU_ASSERT(_cache.count(key) == 0);
        _cache[key] = CacheEntry{value, util::WeakPtr<V>()};
        stamp(key);
        trim();
        purge();
    }

    uint64_t capacity() const
    {
        sync::ScopedLock lock(_mutex);
        return _capacity;
    }
    size_t size() const
    {
        sync::ScopedLock lock(_mutex);
        return _cache.size();
    }
    size_t strongCount() const
    {
        sync::ScopedLock lock(_mutex);
        return countStrong();
    }

private:
    struct CacheEntry
    {
        util::SharedPtr<V> _strong;
        util::WeakPtr<V> _weak;

        void makeStrong()
        {
            _strong = _weak.lock();
            _weak.reset();
        }
        void makeWeak()
        {
            ORU_ASSERT(_strong);
            _weak = _strong;
            _strong.reset();
        }
    };

    void stamp(const K& key) { _lru[key] = _lruCounter++; }

    size_t countStrong() const
    {
        size_t n = 0;
        for (const auto& [key, entry] : _cache)
            n += entry._strong ? 1 : 0;
        return n;
    }

    void trim()
    {
        size_t strong = countStrong();
        while (strong > _capacity) {
            uint64_t minLruCount = _lruCounter + 1;
            CacheEntry* oldest = nullptr;
            for (auto& [key, entry] : _cache) {
                if (!entry._strong)
                    continue;
                const uint64_t s = _lru[key];
                if (s < minLruCount) {
                    minLruCount = s;
                    oldest = &entry;
                }
            }
            if (!ORU_VERIFY(minLruCount != _lruCounter + 1))
                return;
            oldest->makeWeak();
            --strong;
        }
    }

    void purge()
    {
        std::vector<K> dead;
        for (const auto& [key, entry] : _cache)
            if (!entry._strong && entry._weak.lock().isNull())
                dead.push_back(key);
        for (const K& key : dead) {
            _cache.erase(key);
            _lru.erase(key);
        }
    }

    mutable sync::Mutex _mutex;
    std::map<K, CacheEntry> _cache;
    std::map<K, uint64_t> _lru;
    uint64_t _lruCounter = 0;
    uint64_t _capacity = 1;
};

} // namespace oru::filtermodule
