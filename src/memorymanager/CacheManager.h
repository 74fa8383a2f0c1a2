#pragma once
// Paging memory manager: large memory objects kept within a budget of physical memory. An
// object gets memory on its first lock; unlocked objects are written behind to a swap file by a
// background thread and dropped from memory, oldest first, when the budget is exceeded, to be
// read back on their next lock. One process-wide manager, created by the first call.

#include <cstdint>
#include <string>

namespace oru::memorymanager {

using nmError = std::int32_t;

enum : nmError
{
    NM_SUCCESS = 0,
    NM_NOT_INITIALIZED = 1,
    NM_INVALID_PARAMETER = 2,
    NM_ERROR_OUTOFMEMORY = 3,
    NM_ERROR_OUTOFDISCSPACE = 4,
    NM_OBJECT_CLEARED = 5,
    NM_OBJECT_IS_LOCKED = 6,
    NM_OBJECT_IS_UNLOCKED = 7,
    NM_OBJECT_IN_MEMORY = 8,
    NM_OBJECT_CACHED = 9,
};

// Lock types of nmLock.
enum : std::int32_t
{
    NM_LOCK_READWRITE = 0, // keeps the swap-file copy
    NM_LOCK_READ = 1,      // the object must have content
    NM_LOCK_WRITE = 2,     // drops the swap-file copy
};

struct MemoryObject;
using nmHandle = MemoryObject*;

struct nmStatistics
{
    std::uint32_t memoryObjectCount;
    std::uint32_t pageSize;
    std::uint64_t memoryLimit;
    std::uint64_t memoryAllocated;
    std::uint64_t memoryLocked;
    std::uint64_t discAllocated; // 512-byte units
    std::uint32_t readOperations;
    std::uint32_t writeOperations;
    std::uint32_t readKBytes;
    std::uint32_t writeKBytes;
    std::uint32_t discardTemporary;
};

class IMemoryManagerObserver
{
public:
    virtual ~IMemoryManagerObserver() = default;
    virtual void onError(nmHandle handle, const char* operation, nmError code) = 0;
    virtual void onAllocate(nmHandle handle, std::uint32_t size, std::int32_t priority, const char* tag) = 0;
    virtual void onFreeing(nmHandle handle) = 0;
    virtual void onFree(nmHandle handle) = 0;
    virtual void onLock(nmHandle handle, std::int32_t lockType) = 0;
    virtual void onUnlock(nmHandle handle) = 0;
    virtual void onClear(nmHandle handle) = 0;
    virtual void onStatus(nmHandle handle, nmError status) = 0;
    virtual void onDiscardTemporary(nmHandle handle) = 0;
    // Declared for completeness; the manager never calls them.
    virtual void onReserved1(nmHandle) {}
    virtual void onReserved2(nmHandle) {}
    virtual void onReserved3(nmHandle) {}
};

nmError nmAlloc(std::uint32_t size, std::int32_t priority, nmHandle* result, const char* tag);
nmError nmFree(nmHandle handle);
nmError nmLock(nmHandle handle, std::int32_t lockType, void** result);
nmError nmUnlock(nmHandle handle);
nmError nmClear(nmHandle handle);
nmError nmGetStatus(nmHandle handle);
nmError nmSetPriority(nmHandle handle, std::int32_t priority);
nmError nmSetMemoryLimit(std::uint32_t megabytes);
nmError nmSetMode(std::int32_t mode);
// A folder set here is used as given; by default the swap file goes to a private folder of
// this process (0700) under TMPDIR or /tmp.
nmError nmSetSwapPath(const char* folder);
nmError nmGetStatistics(nmStatistics* result);
std::uint64_t nmGetLockedBytes();
void nmClearUnlocked(std::uint32_t megabytes);
nmError nmRelease();
void nmSetObserver(IMemoryManagerObserver* observer);
const char* nmErrorName(nmError code);

// Declares the content of a locked object changed, so that its swap-file copy is dropped and
// the object is written again before it leaves memory. Needed when an object locked for reading
// is written through (a shared view handed to a writer). NM_OBJECT_IS_UNLOCKED when not locked.
nmError nmMarkWritten(nmHandle handle);

// Levels in pages: limit, wake level and flush level.
struct nmLevels
{
    std::uint64_t limit, wake, flush;
};
nmLevels nmGetLevels();
// Path of the current swap file (empty before the first allocation); for diagnosis.
std::string nmSwapFilePath();
// Unmaps the freed mappings kept for reuse and returns their bytes; nothing without a manager.
// After a burst of intermediates of sizes that will not come again (an image being set up), they
// would otherwise stay resident.
std::uint64_t nmReleaseSpare();
// A block smaller than a huge page (2 MiB) is cut from a fresh mapping of this many bytes, populated
// in huge pages where the system has them, whose rest is kept for reuse as above (within the same
// room). Without room for the rest the block gets a mapping of its own.
constexpr std::uint64_t nmSlabBytes = std::uint64_t(4) << 20;
// While a scope lives, a block this thread brings into memory on recycled pages is not cleared
// first: for an owner that writes every sample before anything reads it. Fresh pages read as zeros
// whatever the scope; blocks read back from the swap file are filled from it as always.
class nmFillScope
{
public:
    nmFillScope();
    ~nmFillScope();
    nmFillScope(const nmFillScope&) = delete;
    nmFillScope& operator=(const nmFillScope&) = delete;

private:
    bool _saved;
};

// Runs one write-behind pass at once, as the background thread does; for diagnosis and tests.
void nmWriteBehind();

} // namespace oru::memorymanager
