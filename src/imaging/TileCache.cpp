/*
 * Holds computed tiles in two indexes under one mutex: a least-recently-used list that owns tiles
 * within a byte budget, and a weak map that owns none. An insertion enters both. A search asks the
 * list first and then the weak map, and a tile still alive there goes back into the list. Tiles
 * pushed out by TileCache::insert are collected and released after the mutex is free.
 */
#include "imaging/TileCache.h"

#include <atomic>
#include <list>
#include <tuple>
#include <vector>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "sync/Mutex.h"

namespace oru::imaging {

namespace {

// The source is compared by address only and never dereferenced. A source's entries must therefore
// be removed before its address is reused, or a new source there could be given the old tiles.
struct Key {
    const ImageSource* source;
    math::Recti rect;

    bool operator<(const Key& o) const
    {
        return std::make_tuple(source, rect.mins.x, rect.mins.y, rect.maxs.x, rect.maxs.y) <
               std::make_tuple(o.source, o.rect.mins.x, o.rect.mins.y, o.rect.maxs.x, o.rect.maxs.y);
    }
};

struct Entry {
    ImageTile::Ptr tile;
    std::uint64_t version = 0;
    std::uint64_t cost = 0;
};

struct WeakEntry {
    util::WeakPtr<ImageTile> tile;
    std::uint64_t version = 0;
};

using Node = std::pair<Key, Entry>;
using EvictedList = std::vector<Node>;

// Least recently used at the back.
class Lru {
public:
    // Atomic because setLimit and limit use it without the cache mutex; the other members need
    // that mutex.
    std::atomic<std::uint64_t> maxCosts{TileCache::DefaultLimit};
    // Sum of the costs of the entries in list.
    std::uint64_t costs = 0;
    std::list<Node> list;
    std::map<Key, std::list<Node>::iterator> map;

    bool get(const Key& key, Entry& out)
    {
        auto it = map.find(key);
        if (it == map.end())
            return false;
        // Splicing relinks the node without invalidating the iterator kept in map.
        list.splice(list.begin(), list, it->second);
        out = it->second->second;
        return true;
    }

    void insert(const Key& key, const Entry& entry, EvictedList* evicted)
    {
        const std::uint64_t limit = maxCosts.load(std::memory_order_relaxed);
        ORU_ASSERT_MSG(entry.cost < limit, "costs < _maxCosts");
        auto it = map.find(key);
        if (it != map.end()) {
            take(it->second->second.cost);
            if (evicted)
                evicted->push_back(*it->second);
            list.erase(it->second);
        }
        // Evicts from the back until the new entry fits. With limit 100, costs 90 and a last entry
        // of 30, a new entry of 35 evicts that one and leaves 60 + 35 = 95. The test for zero ends
        // the loop when nothing with a cost is left to evict.
        while (costs != 0 && costs + entry.cost > limit) {
            if (!ORU_VERIFY(!list.empty()))
                break;
            auto last = std::prev(list.end());
            if (evicted)
                evicted->push_back(*last);
            // Must come before the list erase, which destroys the node this key is read from.
            map.erase(last->first);
            take(last->second.cost);
            list.erase(last);
        }
        list.emplace_front(key, entry);
        map[key] = list.begin();
        costs += entry.cost;
    }

    void remove(const Key& key)
    {
        auto it = map.find(key);
        if (!ORU_VERIFY(it != map.end()))
            return;
        take(it->second->second.cost);
        list.erase(it->second);
        map.erase(it);
    }

    void clear()
    {
        map.clear();
        while (!list.empty())
            list.pop_back();
        costs = 0;
    }

private:
    void take(std::uint64_t cost)
    {
        ORU_ASSERT(costs >= cost);
        // Stops at zero, since an unsigned wrap would make costs huge and cause insert to evict
        // everything.
        costs = costs >= cost ? costs - cost : 0;
    }
};

struct Cache {
    sync::Mutex mutex;
    Lru lru;
    std::map<Key, WeakEntry> weak;
};

Cache& cache()
{
    // Never destroyed: sources and tiles may still be released during process exit.
    static Cache* c = new Cache;
    return *c;
}

// Under the mutex. Lookups that revive a weakly held tile put it back into the budget.
bool lookup(Cache& c, const Key& key, Entry& answer)
{
    if (c.lru.get(key, answer))
        return true;
    auto it = c.weak.find(key);
    if (it == c.weak.end())
        return false;
    ImageTile::Ptr tile = it->second.tile.lock();
    if (!tile) {
        c.weak.erase(it);
        return false;
    }
    answer = Entry{tile, it->second.version, TileCache::tileCost(*tile)};
    // Other tiles may be evicted to make room; they drop out of the budget but keep their weak
    // entries.
    c.lru.insert(key, answer, nullptr);
    return true;
}

} // namespace

std::uint64_t TileCache::tileCost(const ImageTile& tile)
{
    const std::uint64_t pf = tile.pixelFormat();
    if (pf == 0)
        return 0;
    // Logical size: the area times two factors taken from bit fields of the format word. With
    // factors 4 and 1, a 256x256 tile costs 262144. The sides are widened first so that the
    // product is formed in 64 bits.
    return std::uint64_t(tile.size().x) * std::uint64_t(tile.size().y) * ((pf >> 7) & 0x1F) * ((pf >> 12) & 7);
}

void TileCache::insert(const ImageTile::Ptr& tile, const ImageSource* source, const math::Recti& rect,
                       std::uint64_t version)
{
    Cache& c = cache();
    EvictedList evicted;
    const Key key{source, rect};
    {
        sync::ScopedLock lock(c.mutex);
        Entry old;
        if (c.lru.get(key, old))
            ORU_ASSERT_MSG(old.version != version, "t.version != version");
        const Entry entry{tile, version, tile ? tileCost(*tile) : 0};
        if (entry.cost >= 0x4000000)
            ORU_LOG(debug::LogWarning, "Tile memory exceeds 64 MB.");
        c.lru.insert(key, entry, &evicted);
        // Replaces the entry of an older version, so a key leads only to the tile inserted last.
        c.weak[key] = WeakEntry{tile, version};
    }
    // evicted tiles are released here, outside the mutex
}

ImageTile::Ptr TileCache::find(const ImageSource* source, const math::Recti& rect, std::uint64_t version)
{
    Cache& c = cache();
    sync::ScopedLock lock(c.mutex);
    Entry answer;
    // A tile of another version is not returned, but the lookup has already made it the most
    // recently used.
    if (!lookup(c, Key{source, rect}, answer) || answer.version != version)
        return {};
    return answer.tile;
}

ImageTile::Ptr TileCache::findAnyVersion(const ImageSource* source, const math::Recti& rect, std::uint64_t* version)
{
    Cache& c = cache();
    sync::ScopedLock lock(c.mutex);
    Entry answer;
    if (!lookup(c, Key{source, rect}, answer))
        return {};
    if (version)
        *version = answer.version;
    return answer.tile;
}

void TileCache::removeSource(const ImageSource* source)
{
    Cache& c = cache();
    sync::ScopedLock lock(c.mutex);
    // Keys are collected first because remove erases from the map being walked.
    std::vector<Key> keys;
    for (const auto& e : c.lru.map)
        if (e.first.source == source)
            keys.push_back(e.first);
    for (const Key& k : keys)
        c.lru.remove(k);
    for (auto it = c.weak.begin(); it != c.weak.end();) {
        if (it->first.source == source)
            it = c.weak.erase(it);
        else
            ++it;
    }
}

void TileCache::clear()
{
    Cache& c = cache();
    sync::ScopedLock lock(c.mutex);
    c.lru.clear();
}

void TileCache::setLimit(std::uint64_t bytes) { cache().lru.maxCosts.store(bytes, std::memory_order_relaxed); }

std::uint64_t TileCache::limit() { return cache().lru.maxCosts.load(std::memory_order_relaxed); }

std::uint64_t TileCache::costs()
{
    Cache& c = cache();
    sync::ScopedLock lock(c.mutex);
    return c.lru.costs;
}

TileCacheStatistics TileCache::statistics()
{
    Cache& c = cache();
    sync::ScopedLock lock(c.mutex);
    TileCacheStatistics s;
    s.limit = c.lru.maxCosts.load(std::memory_order_relaxed);
    // Covers every indexed tile still alive, including those in the budgeted part, so the weak and
    // cache figures overlap and must not be added up.
    for (const auto& e : c.weak) {
        ImageTile::Ptr tile = e.second.tile.lock();
        if (!tile)
            continue;
        const std::uint64_t cost = tileCost(*tile);
        s.weakLogical += cost;
        s.weakLogicalBySource[e.first.source] += cost;
        s.weakReal += tile->memorySize();
    }
    for (const Node& n : c.lru.list) {
        if (!n.second.tile)
            continue;
        s.cacheLogical += n.second.cost;
        s.cacheLogicalBySource[n.first.source] += n.second.cost;
        s.cacheReal += n.second.tile->memorySize();
    }
    return s;
}

} // namespace oru::imaging
