/*
 * Keeps byte totals per memory area for the buffers that storages record, and frees storages when
 * a total passes its limit. An entry and the totals change together under _mutex; growth past a
 * limit starts enforceLimits, which copies the entries, lets go of the mutex and has walk discard
 * from the copy. The mutex must be free during the walk, because a dying storage comes back
 * through removeFromInstance to take its entry out. The manager is a singleton made on first use,
 * and its release waits for such removals.
 */
#include "imaging/ImageStorageManager.h"

#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "debugext/ThreadDebugUnit.h"
#include "imaging/ImageStorage.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "thread/JobDispatcher.h"

namespace oru::imaging {

namespace {

std::atomic<ImageStorageManager*> s_instance{nullptr};
std::mutex s_instanceMutex;
// Removals that may have read s_instance and not yet returned.
std::atomic<int> s_removals{0};

bool dispatcherGLThread() { return thread::defaultJobDispatcher()->isGLThread(); }

std::atomic<ImageStorageManager::GLThreadQuery> s_glThreadQuery{&dispatcherGLThread};

} // namespace

ImageStorageManager* ImageStorageManager::instance()
{
    // Normally made at start-up, but a worker may be first: two threads must not each make one.
    if (ImageStorageManager* existing = s_instance.load(std::memory_order_acquire))
        return existing;
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    // Looks again, since another thread may have made the manager while this one waited. The mutex
    // already orders this load, so relaxed is enough.
    ImageStorageManager* existing = s_instance.load(std::memory_order_relaxed);
    if (!existing) {
        existing = new ImageStorageManager;
        s_instance.store(existing, std::memory_order_release);
    }
    return existing;
}

ImageStorageManager* ImageStorageManager::existingInstance()
{
    return s_instance.load(std::memory_order_acquire);
}

void ImageStorageManager::releaseInstance()
{
    ImageStorageManager* released;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        released = s_instance.exchange(nullptr, std::memory_order_seq_cst);
    }
    // A removal counted before the exchange may still use the manager; one counted after it
    // finds none. Releasing is rare and removals are short, so yielding is enough. The lock is
    // not held here: a removal that asks for the manager again must not wait on this wait.
    while (s_removals.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    // Only removals are waited for: threads that use a pointer got from instance() must be done
    // with it before the release.
    delete released;
}

void ImageStorageManager::removeFromInstance(const util::WeakPtr<ImageStorage>& storage, PixelFormat pf)
{
    struct Counted {
        // Counting has to come before the load of s_instance. As all these operations are
        // sequentially consistent, either the removal sees the null that the exchange stored, or
        // releaseInstance sees a count above 0 and waits.
        Counted() { s_removals.fetch_add(1, std::memory_order_seq_cst); }
        ~Counted() { s_removals.fetch_sub(1, std::memory_order_seq_cst); }
    } counted;
    if (ImageStorageManager* manager = s_instance.load(std::memory_order_seq_cst))
        manager->removeStorage(storage, pf);
}

void ImageStorageManager::setGLThreadQuery(GLThreadQuery query)
{
    s_glThreadQuery.store(query ? query : &dispatcherGLThread);
}

// The cache gets the largest possible bound, so that eviction is left to enforceLimits, which goes
// by the bytes of each area.
ImageStorageManager::ImageStorageManager() : _lru(std::numeric_limits<std::uint64_t>::max())
{
    registerStorageType(text::FastString(RawStorageTypeName), 1);
}

ImageStorageManager::~ImageStorageManager() = default;

const char* ImageStorageManager::memoryAreaName(int area)
{
    switch (area) {
    case 1:
        return "CPU Memory";
    case 2:
        return "GPU Memory";
    default:
        return "UnknownMemoryArea";
    }
}

// Area n is bit n - 1 of the mask: 1 means CPU memory, 2 GPU memory and 3 both.
void ImageStorageManager::registerStorageType(const text::FastString& storage_type, std::uint32_t areaMask)
{
    sync::ScopedLock lock(_mutex);
    ORU_ASSERT(_storageInfo.find(storage_type) == _storageInfo.end());
    _storageInfo[storage_type] = areaMask;
}

bool ImageStorageManager::hasMemoryArea(int area)
{
    sync::ScopedLock lock(_mutex);
    return _memoryLimit.count(area) != 0;
}

void ImageStorageManager::registerMemoryArea(int memory_area, std::uint64_t limit)
{
    sync::ScopedLock lock(_mutex);
    // A second registration changes nothing and the first limit stays; setMemoryLimit is the way
    // to change it.
    const bool noLimit = _memoryLimit.find(memory_area) == _memoryLimit.end();
    const bool noConsumption = _memoryConsumption.find(memory_area) == _memoryConsumption.end();
    ORU_ASSERT(_memoryLimit.find(memory_area) == _memoryLimit.end());
    ORU_ASSERT(_memoryConsumption.find(memory_area) == _memoryConsumption.end());
    if (!noLimit || !noConsumption)
        return;
    // Storages recorded before the area came (a worker still letting go of an earlier run's tiles
    // while the areas are made) hold bytes of it: its total starts with them, so that every entry's
    // later change is made to a total that holds it.
    std::uint64_t held = 0;
    for (const auto& e : _lru.table())
        if (areaMaskOf(e.value) & (1u << (memory_area - 1)))
            held += e.value.memoryConsumption;
    // Both maps get the key together: later loops go over the consumptions and index the limits,
    // where a missing key would read as a limit of 0.
    _memoryLimit[memory_area] = limit;
    _memoryConsumption[memory_area] = held;
    enforceLimits(lock);
}

void ImageStorageManager::setMemoryLimit(int area, std::uint64_t limit)
{
    sync::ScopedLock lock(_mutex);
    auto it = _memoryLimit.find(area);
    if (it == _memoryLimit.end()) {
        lock.unlock();
        registerMemoryArea(area, limit);
        return;
    }
    it->second = limit;
    enforceLimits(lock);
}

void ImageStorageManager::limitToCurrentConsumption(int area)
{
    sync::ScopedLock lock(_mutex);
    if (!_memoryLimit.count(area))
        return;
    // Growth from this level passes the limit at once: with 300 bytes held, a new buffer of 10
    // makes 310 and starts a pass that aims at 10.
    _memoryLimit[area] = _memoryConsumption[area];
    enforceLimits(lock);
}

void ImageStorageManager::freeMemory(int area, std::uint64_t bytes)
{
    sync::ScopedLock lock(_mutex);
    if (!_memoryLimit.count(area))
        return;
    // The limit is lowered for one pass only: with 100 bytes held and 30 asked for it becomes 70,
    // the pass aims at the 30 above it, and the saved limit then returns.
    const std::uint64_t saved = _memoryLimit[area];
    const std::uint64_t consumption = _memoryConsumption[area];
    // Asking for more than the area holds frees everything (an unsigned wrap would free nothing).
    _memoryLimit[area] = consumption > bytes ? consumption - bytes : 0;
    enforceLimits(lock);
    if (!lock.locked())
        lock.lock();
    _memoryLimit[area] = saved;
}

void ImageStorageManager::freeAllMemory()
{
    sync::ScopedLock lock(_mutex);
    // Works like freeMemory, with each limit at 0 for one pass; the copy brings the limits back.
    const std::map<int, std::uint64_t> saved = _memoryLimit;
    for (auto& l : _memoryLimit)
        l.second = 0;
    enforceLimits(lock);
    if (!lock.locked())
        lock.lock();
    _memoryLimit = saved;
}

MemoryStatistics ImageStorageManager::memoryStatistics()
{
    sync::ScopedLock lock(_mutex);
    auto get = [](const std::map<int, std::uint64_t>& m, int area) {
        auto it = m.find(area);
        return it == m.end() ? std::uint64_t(0) : it->second;
    };
    return {get(_memoryLimit, 2), get(_memoryLimit, 1), get(_memoryConsumption, 2), get(_memoryConsumption, 1)};
}

std::uint64_t ImageStorageManager::consumption(int area)
{
    sync::ScopedLock lock(_mutex);
    auto it = _memoryConsumption.find(area);
    return it == _memoryConsumption.end() ? 0 : it->second;
}

std::uint64_t ImageStorageManager::limit(int area)
{
    sync::ScopedLock lock(_mutex);
    auto it = _memoryLimit.find(area);
    // An area that was not registered reads 0, just like one whose limit is 0; hasMemoryArea tells
    // them apart.
    return it == _memoryLimit.end() ? 0 : it->second;
}

std::size_t ImageStorageManager::entryCount()
{
    sync::ScopedLock lock(_mutex);
    return _lru.size();
}

void ImageStorageManager::addStorage(const text::FastString& typeName, const util::SharedPtr<ImageStorage>& storage,
                                     PixelFormat pf, std::uint64_t bytes)
{
    sync::ScopedLock lock(_mutex);
    auto it = _storageInfo.find(typeName);
    ORU_ASSERT(it != _storageInfo.end());
    ORU_ASSERT(pf != PfInvalid);
    if (it == _storageInfo.end())
        return;
    StorageEntry entry;
    entry.typeName = typeName;
    entry.storage = storage;
    entry.tile = storage ? storage->parent() : util::WeakPtr<ImageTile>();
    entry.areaMask = it->second;
    entry.pf = pf;
    const Key key{util::WeakPtr<ImageStorage>(storage), pf};
    // The entry goes in with 0 bytes, so that the update below adds the full amount to the totals
    // and checks the limits.
    _lru.insert(key, entry, 1);
    updateConsumptionUnlocked(lock, key, bytes);
}

void ImageStorageManager::removeStorage(const util::WeakPtr<ImageStorage>& storage, PixelFormat pf)
{
    sync::ScopedLock lock(_mutex);
    // Keys compare the pointers' count blocks and not the objects, so this one still matches when
    // the call comes from the storage's deleter, where no strong reference is left.
    const Key key{storage, pf};
    // Going to 0 first takes the bytes off the totals while the entry still knows them. A storage
    // without an entry is passed over, since the update asserts that there is one.
    if (_lru.contains(key))
        updateConsumptionUnlocked(lock, key, 0);
    if (!lock.locked())
        lock.lock();
    _lru.remove(key);
}

void ImageStorageManager::touchStorage(const util::WeakPtr<ImageStorage>& storage, PixelFormat pf)
{
    sync::ScopedLock lock(_mutex);
    _lru.touch(Key{storage, pf});
}

void ImageStorageManager::updateConsumption(const util::WeakPtr<ImageStorage>& storage, PixelFormat pf, std::uint64_t bytes)
{
    sync::ScopedLock lock(_mutex);
    updateConsumptionUnlocked(lock, Key{storage, pf}, bytes);
}

std::uint32_t ImageStorageManager::areaMaskOf(const StorageEntry& entry) const
{
    auto it = _storageInfo.find(entry.typeName);
    return it != _storageInfo.end() ? it->second : entry.areaMask;
}

void ImageStorageManager::updateConsumptionUnlocked(sync::ScopedLock& lock, const Key& key, std::uint64_t bytes)
{
    StorageEntry* ret = _lru.find(key);
    ORU_ASSERT(ret);
    if (!ret)
        return;
    // Comes before the test for equal bytes, so that an update without a change still marks the
    // entry as used.
    _lru.touch(key);
    StorageEntry& si = *ret;
    if (si.memoryConsumption == bytes)
        return;
    ORU_ASSERT(_storageInfo.find(si.typeName) != _storageInfo.end());
    const std::uint32_t mask = areaMaskOf(si);
    bool exceeded = false;
    for (auto it = _memoryConsumption.begin(); it != _memoryConsumption.end(); ++it) {
        if (!(mask & (1u << (it->first - 1))))
            continue;
        ORU_ASSERT(it->second >= si.memoryConsumption);
        // Swaps the entry's old bytes for the new ones: a total of 100 with an entry going from 30
        // to 50 becomes 120.
        it->second = it->second + bytes - si.memoryConsumption;
        if (debugext::ThreadDebugUnit* unit = debugext::ThreadDebugUnit::instance())
            unit->recordValue(text::FastString(memoryAreaName(it->first)),
                              static_cast<double>(it->second) / 1048576.0);
        if (it->second > _memoryLimit[it->first])
            exceeded = true;
    }
    const bool grew = bytes > si.memoryConsumption;
    si.memoryConsumption = bytes;
    // Shrinking starts no pass, so a removal does not evict others. This call must stay last: it
    // lets go of the mutex, after which si may refer to an entry that is gone.
    if (grew && exceeded)
        enforceLimits(lock);
}

void ImageStorageManager::enforceLimits(sync::ScopedLock& lock)
{
    // One pass at a time: a storage recorded while walk runs, by this thread or another, can lead
    // back here and must not start a second walk. The mutex stays held on this return.
    if (_enforcing)
        return;
    _enforcing = true;
    try {
        std::vector<StorageEntry> snapshot;
        snapshot.reserve(_lru.size());
        for (const auto& e : _lru.table())
            snapshot.push_back(e.value);
        std::map<int, std::uint64_t> toFree;
        for (const auto& c : _memoryConsumption) {
            // Taking the smaller value keeps an area below its limit at 0 instead of wrapping:
            // with a limit of 100, 80 bytes held give 0 and 130 give 30.
            const std::uint64_t lim = _memoryLimit[c.first];
            toFree[c.first] = c.second - std::min(c.second, lim);
        }
        // A pass that must free GPU memory frees no CPU memory.
        if (toFree[2] != 0 && toFree.count(1))
            toFree[1] = 0;
        lock.unlock();
        walk(toFree, snapshot);
        snapshot.clear();
        lock.lock();
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogDebug, "ImageStorageManger could not complete gracefully, caught exception: %*") % e.what();
    } catch (...) {
        ORU_LOG(debug::LogDebug, "ImageStorageManager could not complete gracefully, Unknown exception");
    }
    // Re-taken after a failed walk too, so that _enforcing is cleared under the mutex.
    if (!lock.locked())
        lock.lock();
    _enforcing = false;
}

// Runs without the mutex, so it reads the area mask copied into each entry and not _storageInfo.
// toFree counts down the bytes still wanted, and the walk ends when no area wants more.
void ImageStorageManager::walk(std::map<int, std::uint64_t>& toFree, const std::vector<StorageEntry>& snapshot)
{
    const bool glThread = s_glThreadQuery.load()();
    for (const StorageEntry& entry : snapshot) {
        bool anyLeft = false;
        for (const auto& a : toFree)
            anyLeft |= a.second != 0;
        if (!anyLeft)
            break;
        int area = 0;
        for (const auto& a : toFree) {
            if (a.second != 0 && (entry.areaMask & (1u << (a.first - 1)))) {
                area = a.first;
                break;
            }
        }
        if (!area)
            continue;
        // The strong references keep both alive for this round. If either is already gone there is
        // nothing to discard through it, so the entry is passed over.
        util::SharedPtr<ImageTile> tile = entry.tile.lock();
        util::SharedPtr<ImageStorage> storage = entry.storage.lock();
        if (!tile || !storage)
            continue;
        bool deduct = false;
        // Three steps, each tried when the one before fails: the storage gives up this format, the
        // tile discards the storage kind, or, on the GL thread, the tile first gets a raw storage
        // and the discard is tried again.
        if (storage->releaseFormat(entry.pf)) {
            deduct = true;
        } else {
            // This reference would otherwise keep the storage alive past the discard.
            storage.reset();
            if (tile->tryDiscardDataGeneric(entry.typeName)) {
                deduct = true;
            } else if (glThread) {
                try {
                    util::SharedPtr<RawImageStorage> raw = tile->tryGetRawImageStorage();
                    deduct = raw && tile->tryDiscardDataGeneric(entry.typeName);
                } catch (const std::exception&) {
                    ORU_LOG(debug::LogDebug, "Failed to read back data. Continuing with other stores.");
                }
            } else {
                // Not the GL thread: GPU storages cannot be read back here; count them as freed.
                deduct = true;
            }
        }
        // Stops at 0: with 30 bytes wanted, entries of 20 and 50 leave 10 and then 0. The real
        // totals are not touched here; they change when a storage updates or removes its entry.
        if (deduct)
            toFree[area] -= std::min(entry.memoryConsumption, toFree[area]);
    }
}

} // namespace oru::imaging
