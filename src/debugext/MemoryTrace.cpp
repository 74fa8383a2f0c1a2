#include "debugext/MemoryTrace.h"

#include "container/HashMap.h"
#include "container/HashMapAllocator.h"
#include "debug/Log.h"
#include "debugext/StackTrace.h"
#include "sync/Mutex.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace oru::debug::memory {

namespace {

constexpr int ChainLength = 12;
constexpr uint64_t ReservedBlocks = 1000000;

struct BlockRecord
{
    uint64_t size = 0;
    const void* chain[ChainLength] = {};
};

using BlockTable = container::HashMap<uint64_t, BlockRecord>;

struct Tracer
{
    sync::Mutex mutex;
    BlockTable table{0, &container::cHeapHashMapAllocator()};
};

std::mutex s_countersMutex;
uint64_t s_poolCounters[AllocationPoolCount] = {};

std::atomic<bool> s_enabled{false};
std::atomic<Tracer*> s_tracer{nullptr};
std::once_flag s_tracerOnce;

// Return addresses of the allocating call chain: none are captured, the slots are only cleared.
void captureFrames(const void** frames, int count)
{
    std::fill(frames, frames + count, nullptr);
}

} // namespace

void recordBlock(void* block, uint64_t size)
{
    // The null address is the table's empty key, and a failed allocation has nothing to count.
    if (!block)
        return;
    {
        std::lock_guard<std::mutex> lock(s_countersMutex);
        ++s_poolCounters[allocationPool(size)];
    }
    Tracer* tracer = s_tracer.load(std::memory_order_acquire);
    if (!tracer || !s_enabled.load(std::memory_order_relaxed))
        return;
    BlockRecord record;
    record.size = size;
    captureFrames(record.chain, ChainLength);
    bool twice;
    {
        sync::ScopedLock lock(tracer->mutex);
        twice = !tracer->table.insert(reinterpret_cast<uint64_t>(block), record, true).second;
    }
    if (twice)
        ORU_LOG(3, "Double alloc!?!");
}

void forgetBlock(void* block)
{
    Tracer* tracer = s_tracer.load(std::memory_order_acquire);
    if (!tracer)
        return;
    bool known;
    {
        sync::ScopedLock lock(tracer->mutex);
        known = tracer->table.erase(reinterpret_cast<uint64_t>(block));
    }
    if (!known && s_enabled.load(std::memory_order_relaxed)) {
        ORU_LOG(3, "WARNING: FREEING UNTRACKED/INVALID BLOCK");
        printStackTrace(10);
    }
}

namespace {

const char* const s_banner = "===========================================================================";

struct GroupKey
{
    uint64_t size;
    const void* chain[ChainLength];

    bool operator<(const GroupKey& other) const
    {
        if (size != other.size)
            return size < other.size;
        for (int i = 0; i < ChainLength; ++i) {
            const auto a = reinterpret_cast<uintptr_t>(chain[i]);
            const auto b = reinterpret_cast<uintptr_t>(other.chain[i]);
            if (a != b)
                return a < b;
        }
        return false;
    }
};

std::string groupText(const GroupKey& key, uint64_t count)
{
    std::ostringstream text;
    text << key.size * count << " bytes (" << count << " x " << key.size << "): ";
    for (const void* address : key.chain) {
        if (!address)
            break;
        SymbolRecord symbol;
        if (lookupSymbol(address, symbol) && symbol.name[0])
            text << symbol.name << " <- ";
        else
            text << "[" << address << "] <- ";
    }
    return text.str();
}

} // namespace

int allocationPool(uint64_t size)
{
    if (size <= 2)
        return 0;
    const int bits = 64 - __builtin_clzll(size - 1);
    return std::min(bits - 1, AllocationPoolCount - 1);
}

uint64_t allocationCount(int pool)
{
    std::lock_guard<std::mutex> lock(s_countersMutex);
    return pool >= 0 && pool < AllocationPoolCount ? s_poolCounters[pool] : 0;
}

void enableMemoryTrace()
{
    std::call_once(s_tracerOnce, [] {
        // The table is built with tracing still off.
        auto* tracer = new Tracer;
        sync::ScopedLock lock(tracer->mutex);
        tracer->table.reserve(ReservedBlocks);
        s_tracer.store(tracer, std::memory_order_release);
    });
    s_enabled.store(true, std::memory_order_relaxed);
}

void disableMemoryTrace()
{
    s_enabled.store(false, std::memory_order_relaxed);
}

bool isMemoryTraceEnabled()
{
    return s_enabled.load(std::memory_order_relaxed);
}

void* tracedMalloc(size_t size)
{
    void* block = std::malloc(size);
    recordBlock(block, size);
    return block;
}

void tracedFree(void* block)
{
    if (!block)
        return;
    forgetBlock(block);
    std::free(block);
}

const container::HashMapAllocator& untracedAllocator()
{
    return container::cHeapHashMapAllocator();
}

void memoryTracePrintAll()
{
    Tracer* tracer = s_tracer.load(std::memory_order_acquire);
    if (!tracer)
        return;

    ORU_LOG(1, "%*") % s_banner;
    ORU_LOG(1, "== oru::debug::memoryTracePrintAll start                                 ==");
    ORU_LOG(1, "%*") % s_banner;

    std::map<GroupKey, uint64_t> groups;
    uint64_t totalBytes = 0;
    uint64_t blockCount = 0;
    {
        sync::ScopedLock lock(tracer->mutex);
        const bool wasEnabled = s_enabled.exchange(false, std::memory_order_relaxed);
        for (const BlockTable::Slot& slot : tracer->table) {
            GroupKey key;
            key.size = slot.value.size;
            std::copy(std::begin(slot.value.chain), std::end(slot.value.chain), key.chain);
            ++groups[key];
            totalBytes += slot.value.size;
            ++blockCount;
        }
        if (wasEnabled)
            s_enabled.store(true, std::memory_order_relaxed);
    }

    struct Group
    {
        uint64_t bytes;
        std::string text;
    };
    std::vector<Group> texts;
    texts.reserve(groups.size());
    uint64_t groupCounts = 0;
    uint64_t groupSizes = 0;
    for (const auto& [key, count] : groups) {
        texts.push_back({key.size * count, groupText(key, count)});
        groupCounts += count;
        groupSizes += key.size;
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const Group& a, const Group& b) { return a.bytes > b.bytes; });

    ORU_LOG(0, "Memory allocation counts ordered by pool sizes:");
    for (int pool = 0; pool < AllocationPoolCount; ++pool) {
        const uint64_t bound = uint64_t(1) << (pool + 1);
        uint64_t shown = bound;
        const char* unit = "B";
        if (bound > 1048576) {
            shown = bound / 1048576;
            unit = "MB";
        } else if (bound > 1024) {
            shown = bound / 1024;
            unit = "KB";
        }
        ORU_LOG(0, "Pool %* %*: %* allocations") % shown % unit % allocationCount(pool);
    }
    ORU_LOG(0, "Currently allocated memory blocks (%*), %* bytes:") % blockCount % totalBytes;
    ORU_LOG(0, "Currently allocated memory blocks2 (%*), %* bytes:") % groupCounts % groupSizes;
    for (const Group& group : texts)
        ORU_LOG(0, "%*") % group.text;

    ORU_LOG(1, "%*") % s_banner;
    ORU_LOG(1, "== oru::debug::memoryTracePrintAll end                                   ==");
    ORU_LOG(1, "%*") % s_banner;
}

} // namespace oru::debug::memory
