#pragma once
// Process-wide account of the memory that image storages hold, per memory area (1 "CPU Memory",
// 2 "GPU Memory"). Storages record each buffer as (storage, format, bytes); when an area runs
// over its limit the least recently used storages are freed.

#include <cstdint>
#include <map>

#include "container/LRUCache.h"
#include "imaging/PixelFormat.h"
#include "text/FastString.h"
#include "sync/Mutex.h"
#include "util/SharedPtr.h"

namespace oru::imaging {

class ImageStorage;
class ImageTile;

struct MemoryStatistics {
    std::uint64_t gpuLimit;
    std::uint64_t cpuLimit;
    std::uint64_t gpuConsumption;
    std::uint64_t cpuConsumption;
};

class ImageStorageManager {
public:
    enum MemoryArea : int { CpuMemory = 1, GpuMemory = 2 };

    static ImageStorageManager* instance();
    // The manager if there is one; never makes one.
    static ImageStorageManager* existingInstance();
    // Waits for removals in flight (removeFromInstance) before the manager goes.
    static void releaseInstance();
    // What a storage's last owner calls. That is often a worker after the request that used the
    // storage has ended, while the application may be releasing the manager: no manager is made
    // anew for it, and the manager cannot go while the removal runs.
    static void removeFromInstance(const util::WeakPtr<ImageStorage>& storage, PixelFormat pf);

    ImageStorageManager();
    ~ImageStorageManager();
    ImageStorageManager(const ImageStorageManager&) = delete;
    ImageStorageManager& operator=(const ImageStorageManager&) = delete;

    static const char* memoryAreaName(int area);

    // areaMask: bit 1 area 1, bit 2 area 2.
    void registerStorageType(const text::FastString& typeName, std::uint32_t areaMask);
    bool hasMemoryArea(int area);
    void registerMemoryArea(int area, std::uint64_t limit);
    void setMemoryLimit(int area, std::uint64_t limit);
    void limitToCurrentConsumption(int area);
    // Frees at least `bytes` of the area's consumption, then restores its limit.
    void freeMemory(int area, std::uint64_t bytes);
    void freeAllMemory();
    MemoryStatistics memoryStatistics();

    void addStorage(const text::FastString& typeName, const util::SharedPtr<ImageStorage>& storage, PixelFormat pf,
                    std::uint64_t bytes);
    void removeStorage(const util::WeakPtr<ImageStorage>& storage, PixelFormat pf);
    void touchStorage(const util::WeakPtr<ImageStorage>& storage, PixelFormat pf);
    void updateConsumption(const util::WeakPtr<ImageStorage>& storage, PixelFormat pf, std::uint64_t bytes);

    // For tests and diagnostics.
    std::uint64_t consumption(int area);
    std::uint64_t limit(int area);
    std::size_t entryCount();

    // Whether the calling thread may read GPU storages back; the job dispatcher's GL thread by default.
    using GLThreadQuery = bool (*)();
    static void setGLThreadQuery(GLThreadQuery query);

private:
    struct Key {
        util::WeakPtr<ImageStorage> storage;
        PixelFormat pf;
        friend bool operator<(const Key& a, const Key& b)
        {
            if (a.storage.count() != b.storage.count())
                return std::less<const void*>()(a.storage.count(), b.storage.count());
            return a.pf < b.pf;
        }
    };
    struct StorageEntry {
        std::uint64_t memoryConsumption = 0;
        text::FastString typeName;
        util::WeakPtr<ImageStorage> storage;
        util::WeakPtr<ImageTile> tile;
        std::uint32_t areaMask = 0;
        PixelFormat pf = PfInvalid;
    };

    // The areas the entry's bytes count in. Lock held.
    std::uint32_t areaMaskOf(const StorageEntry& entry) const;
    void updateConsumptionUnlocked(sync::ScopedLock& lock, const Key& key, std::uint64_t bytes);
    void enforceLimits(sync::ScopedLock& lock);
    void walk(std::map<int, std::uint64_t>& toFree, const std::vector<StorageEntry>& snapshot);

    sync::Mutex _mutex;
    bool _enforcing = false;
    std::map<text::FastString, std::uint32_t> _storageInfo;
    container::LRUCache<Key, StorageEntry> _lru;
    std::map<int, std::uint64_t> _memoryConsumption;
    std::map<int, std::uint64_t> _memoryLimit;
};

} // namespace oru::imaging
