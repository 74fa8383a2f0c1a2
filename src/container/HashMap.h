/*
 * Maps keys to values in one array whose capacity is zero or a power of two, so that a hash is
 * reduced to its home slot by a mask. insert first makes room through reserve and rehash, then
 * probe picks the slot; find walks the same chain through findIndex. Both rely on a chain having
 * no clear slot between an entry's home and its place, which erase restores by moving entries.
 * Iterators are a map pointer and a slot index, with -1 as the end, so a rehash or an erase can
 * change what an index refers to.
 */
#pragma once

// Open-addressing hash map: one flat slot array, linear probing, load at most 3/4, no per-entry
// allocation and no tombstones (erase shifts the probe chain back). An empty slot holds the map's
// clear key, which therefore can never be stored.

#include "assert/Assert.h"
#include "container/HashMapAllocator.h"
#include "text/FastString.h"

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace oru::container {

// Declared only: a key type without a specialisation, or a Hash argument of its own, does not
// compile.
template <class K>
struct HashMapHash;

template <class T>
struct HashMapHash<T*>
{
    uint64_t operator()(T* key) const noexcept { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 3571u; }
};

template <>
struct HashMapHash<uint64_t>
{
    // The low bits pick the home slot directly: with 32 slots, keys 1 and 33 both start at slot 1.
    uint64_t operator()(uint64_t key) const noexcept { return key; }
};

template <>
struct HashMapHash<std::pair<int32_t, int32_t>>
{
    uint64_t operator()(const std::pair<int32_t, int32_t>& key) const noexcept
    {
        // Negative parts are sign-extended and the sum wraps modulo 2^64, so (0, -1) hashes to
        // 2^64 - 1 and starts at the last slot.
        return static_cast<uint64_t>(static_cast<int64_t>(key.first)) * 231979537u +
               static_cast<uint64_t>(static_cast<int64_t>(key.second));
    }
};

// Text keys: h = length, then h = h * 197 + b for each byte read as a signed 8-bit value.
inline uint64_t hashTextBytes(const char* data, size_t length) noexcept
{
    // For "ab" h goes 2, then 2 * 197 + 97 = 491, then 491 * 197 + 98 = 96825; with 32 slots that
    // is slot 25. The int8_t cast gives the same hash whether plain char is signed or not.
    uint64_t h = length;
    for (size_t i = 0; i < length; ++i)
        h = h * 197u + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(data[i])));
    return h;
}

template <>
struct HashMapHash<text::FastString>
{
    uint64_t operator()(const text::FastString& key) const noexcept { return hashTextBytes(key.data(), key.length()); }
};

template <class K, class V, class Hash = HashMapHash<K>>
class HashMap
{
public:
    struct Slot
    {
        K key;
        V value;
    };

    template <class MapT, class SlotT>
    class IteratorT
    {
    public:
        IteratorT() = default;
        IteratorT(MapT* map, int64_t index) : Map(map), _index(index) {}
        // Lets an iterator become a const_iterator but not the reverse. It reads Map from another
        // instantiation, which is why Map is public.
        template <class M2, class S2>
            requires(!std::is_same_v<M2, MapT> && std::is_convertible_v<M2*, MapT*>)
        IteratorT(const IteratorT<M2, S2>& other) : Map(other.Map), _index(other.index())
        {
        }

        SlotT& operator*() const { return Map->_slots[_index]; }
        SlotT* operator->() const { return &Map->_slots[_index]; }
        IteratorT& operator++()
        {
            // After the last entry nextOccupied returns -1, which is the end. Incrementing the end
            // itself would start again from slot 0.
            _index = Map->nextOccupied(_index + 1);
            return *this;
        }
        int64_t index() const noexcept { return _index; }

        friend bool operator==(const IteratorT& a, const IteratorT& b)
        {
            // The check only reports; the indexes are compared regardless, so the ends of two
            // different maps still come out equal.
            ORU_ASSERT(a.Map == b.Map);
            return a._index == b._index;
        }
        // The end (index -1) orders first, as the index does.
        friend bool operator<(const IteratorT& a, const IteratorT& b)
        {
            ORU_ASSERT(a.Map == b.Map);
            return a._index < b._index;
        }

        MapT* Map = nullptr;

    private:
        int64_t _index = -1;
    };

    using iterator = IteratorT<HashMap, Slot>;
    using const_iterator = IteratorT<const HashMap, const Slot>;

    // Allocates nothing until room is first needed. With the default clear key an integer map
    // cannot store 0 nor a pointer map null; pass another clear value if that key is needed. The
    // allocator is kept by pointer and must outlive the map.
    explicit HashMap(const K& clearValue = K(), const HashMapAllocator* allocator = nullptr)
        : _allocator(allocator), _clearValue(clearValue)
    {
    }

    // The map owns its raw slot array, and a member-wise copy would free it twice. Deleting these
    // also rules out moves.
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;

    ~HashMap() { freeSlots(_slots, _capacity); }

    uint64_t size() const noexcept { return _count; }
    bool empty() const noexcept { return _count == 0; }
    uint64_t capacity() const noexcept { return _capacity; }
    const K& clearValue() const noexcept { return _clearValue; }

    iterator begin() { return iterator(this, nextOccupied(0)); }
    iterator end() { return iterator(this, -1); }
    const_iterator begin() const { return const_iterator(this, nextOccupied(0)); }
    const_iterator end() const { return const_iterator(this, -1); }

    // Makes room for n more entries.
    void reserve(uint64_t n)
    {
        const uint64_t needed = _count + n;
        // An exact fit stays, but growth demands spare room: 24 entries fit in 32 slots and the
        // 25th doubles them to 64, while reserve(24) on an empty map goes straight to 64.
        if (needed <= _capacity * 3 / 4)
            return;
        uint64_t capacity = _capacity ? _capacity : 32;
        if (needed >= capacity * 3 / 4)
            while (needed >= capacity * 3 / 4)
                capacity *= 2;
        rehash(capacity);
    }

    // Returns the entry's iterator and whether a new entry was made. An existing key keeps its value
    // unless overwrite is asked.
    std::pair<iterator, bool> insert(const K& key, const V& value, bool overwrite = false)
    {
        if (!ORU_VERIFY(key != _clearValue))
            return {end(), false};
        // Runs before the key is looked up, so even inserting an existing key can rehash and
        // invalidate iterators and slot pointers.
        reserve(1);
        const int64_t i = probe(key);
        if (i < 0)
            return {end(), false};
        Slot& slot = _slots[i];
        if (slot.key == _clearValue) {
            slot.key = key;
            slot.value = value;
            ++_count;
            return {iterator(this, i), true};
        }
        if (overwrite)
            slot.value = value;
        return {iterator(this, i), false};
    }

    iterator find(const K& key) { return iterator(this, findIndex(key)); }
    const_iterator find(const K& key) const { return const_iterator(this, findIndex(key)); }

    // Removes the entry by shifting the rest of its probe chain back. Returns the first occupied slot
    // at or after the erased index (it may now hold a moved entry), or the end.
    iterator erase(iterator it)
    {
        if (it.Map != this) {
            // The comparison reports the foreign iterator; erasing its index here would corrupt us.
            (void)(it == end());
            return end();
        }
        if (!ORU_VERIFY(it != end()))
            return end();
        const uint64_t mask = _capacity - 1;
        const uint64_t erased = static_cast<uint64_t>(it.index());
        uint64_t b = erased;
        clearSlot(_slots[b]);
        // Walks the chain until a clear slot; b is the current hole. With homes 5, 5, 6 in slots
        // 5, 6, 7, erasing slot 5 moves the second entry to 5 and the third to 6, leaving 7 clear.
        for (uint64_t d = (b + 1) & mask;; d = (d + 1) & mask) {
            Slot& slot = _slots[d];
            if (slot.key == _clearValue) {
                --_count;
                break;
            }
            // The second form covers a wrapped range: with b = 30 and d = 1, an entry whose home
            // is 31 must stay, since a search starting at 31 would never look at slot 30.
            const uint64_t h = Hash()(slot.key) & mask;
            // The entry may fill the hole unless its home lies cyclically in (b, d].
            const bool homeInRange = b <= d ? (h > b && h <= d) : (h > b || h <= d);
            if (!homeInRange) {
                _slots[b].key = std::move(slot.key);
                _slots[b].value = std::move(slot.value);
                clearSlot(slot);
                b = d;
            }
        }
        // An entry can wrap from the array's start into the erased slot near its end, so a loop
        // that erases while iterating may meet that entry twice.
        return iterator(this, nextOccupied(static_cast<int64_t>(erased)));
    }

    bool erase(const K& key)
    {
        iterator it = find(key);
        if (it == end())
            return false;
        erase(it);
        return true;
    }

    void clear()
    {
        // Capacity is kept, so refilling needs no new allocation, but the cost follows the
        // capacity and not the entry count.
        for (uint64_t i = 0; i < _capacity; ++i)
            if (!(_slots[i].key == _clearValue))
                clearSlot(_slots[i]);
        _count = 0;
    }

private:
    template <class MapT, class SlotT>
    friend class IteratorT;

    static constexpr uint64_t HeaderBytes = 64;

    int64_t nextOccupied(int64_t from) const
    {
        for (uint64_t i = static_cast<uint64_t>(from); i < _capacity; ++i)
            if (!(_slots[i].key == _clearValue))
                return static_cast<int64_t>(i);
        return -1;
    }

    int64_t findIndex(const K& key) const
    {
        // Also covers the map that has no slots yet, where the mask would be meaningless.
        if (_count == 0)
            return -1;
        const uint64_t mask = _capacity - 1;
        const uint64_t bucket = Hash()(key) & mask;
        uint64_t i = bucket;
        do {
            const Slot& slot = _slots[i];
            if (slot.key == key)
                return static_cast<int64_t>(i);
            // A clear slot proves the key absent only because erase leaves no gaps in a chain.
            if (slot.key == _clearValue)
                return -1;
            i = (i + 1) & mask;
        } while (i != bucket);
        return -1;
    }

    // The slot holding the key or the first free slot of its chain; -1 when the table is full.
    int64_t probe(const K& key) const
    {
        // Needs a non-zero capacity, which insert ensures by calling reserve first.
        const uint64_t mask = _capacity - 1;
        const uint64_t bucket = Hash()(key) & mask;
        uint64_t i = bucket;
        for (;;) {
            const Slot& slot = _slots[i];
            if (slot.key == key || slot.key == _clearValue)
                return static_cast<int64_t>(i);
            i = (i + 1) & mask;
            if (!ORU_VERIFY(i != bucket))
                return -1;
        }
    }

    void clearSlot(Slot& slot)
    {
        // Assigning a fresh V lets go of what the old value held now, not when the slot is reused.
        slot.key = _clearValue;
        slot.value = V();
    }

    void rehash(uint64_t capacity)
    {
        // Allocated before any member changes, so if this throws the map still has its old table.
        // capacity must be a power of two for the mask.
        Slot* slots = allocateSlots(capacity);
        Slot* oldSlots = _slots;
        const uint64_t oldCapacity = _capacity;
        const uint64_t oldcount = _count;
        _slots = slots;
        _capacity = capacity;
        _count = 0;
        const uint64_t mask = capacity - 1;
        for (uint64_t j = 0; j < oldCapacity; ++j) {
            Slot& old = oldSlots[j];
            if (old.key == _clearValue)
                continue;
            // Homes depend on the mask, so each entry is placed anew: key 33 moves from home 1 to
            // home 33 when 32 slots become 64.
            uint64_t i = Hash()(old.key) & mask;
            while (!(_slots[i].key == _clearValue) && !(_slots[i].key == old.key))
                i = (i + 1) & mask;
            if (_slots[i].key == _clearValue) {
                _slots[i].key = std::move(old.key);
                _slots[i].value = std::move(old.value);
                ++_count;
            }
        }
        ORU_ASSERT(oldcount == _count);
        freeSlots(oldSlots, oldCapacity);
    }

    Slot* allocateSlots(uint64_t capacity)
    {
        Slot* slots;
        if (!_allocator) {
            slots = new Slot[capacity];
        } else {
            // The capacity goes at the start of the block and the slots begin HeaderBytes later;
            // 32 slots of 16 bytes take 64 + 512 = 576 bytes. freeSlots must step back by the same
            // amount.
            void* block = _allocator->allocate(HeaderBytes + capacity * sizeof(Slot), _allocator->user);
            *static_cast<uint64_t*>(block) = capacity;
            slots = reinterpret_cast<Slot*>(static_cast<char*>(block) + HeaderBytes);
            uint64_t built = 0;
            try {
                for (; built < capacity; ++built)
                    new (&slots[built]) Slot();
            } catch (...) {
                // Destroys just the slots already built, last first, before the block is returned
                // and the exception passed on.
                while (built)
                    slots[--built].~Slot();
                _allocator->free(block, _allocator->user);
                throw;
            }
        }
        for (uint64_t i = 0; i < capacity; ++i)
            slots[i].key = _clearValue;
        return slots;
    }

    void freeSlots(Slot* slots, uint64_t capacity)
    {
        if (!slots)
            return;
        if (!_allocator) {
            delete[] slots;
            return;
        }
        // Slots were built with placement new, so their destructors must be run by hand before the
        // block is released.
        for (uint64_t i = 0; i < capacity; ++i)
            slots[i].~Slot();
        _allocator->free(reinterpret_cast<char*>(slots) - HeaderBytes, _allocator->user);
    }

    const HashMapAllocator* _allocator;
    uint64_t _count = 0;
    uint64_t _capacity = 0;
    Slot* _slots = nullptr;
    K _clearValue;
};

} // namespace oru::container
