#include "sync/ScratchPad.h"

#include "assert/Assert.h"
#include "sync/ThreadId.h"

#include <mutex>

namespace oru::sync {
namespace {

// A standard mutex, not our Mutex: it guards the instance, the table and the owner fields,
// and is a leaf lock.
std::mutex& padMutex()
{
    static std::mutex m;
    return m;
}

ScratchPad* g_instance = nullptr;
// Raised by destroyInstance so that threads drop the record they remembered.
std::atomic<uint64_t> g_generation{1};

struct Remembered
{
    ScratchPad::Record* record = nullptr;
    uint32_t owner = 0;
    uint64_t generation = 0;
};
thread_local Remembered t_remembered;

} // namespace

ScratchPad& ScratchPad::instance()
{
    std::lock_guard<std::mutex> lock(padMutex());
    if (!g_instance)
        g_instance = new ScratchPad;
    return *g_instance;
}

void ScratchPad::destroyInstance()
{
    std::lock_guard<std::mutex> lock(padMutex());
    delete g_instance;
    g_instance = nullptr;
    g_generation.fetch_add(1);
}

ScratchPad::~ScratchPad()
{
    for (size_t i = 0; i < _slotCount; ++i) {
        if (_records[i]) {
            delete[] _records[i]->heap;
            delete _records[i];
        }
    }
    delete[] _records;
}

ScratchPad::Record* ScratchPad::recordOf(uint32_t id)
{
    std::lock_guard<std::mutex> lock(padMutex());
    if (!_records) {
        _slotCount = 8;
        _records = new Record*[_slotCount]();
    }
    // The first usable slot wins: the caller's own record, a free record, or an empty slot.
    for (size_t i = 0; i < _slotCount; ++i) {
        Record*& slot = _records[i];
        if (!slot) {
            slot = new Record;
            slot->owner.store(id);
            return slot;
        }
        const uint32_t owner = slot->owner.load();
        if (owner == id)
            return slot;
        if (owner == 0) {
            slot->owner.store(id);
            return slot;
        }
    }
    // Every slot belongs to another live thread: double the table.
    const size_t oldCount = _slotCount;
    Record** grown = new Record*[oldCount * 2]();
    for (size_t i = 0; i < oldCount; ++i)
        grown[i] = _records[i];
    Record* record = new Record;
    record->owner.store(id);
    grown[oldCount] = record;
    delete[] _records;
    _records = grown;
    _slotCount = oldCount * 2;
    return record;
}

char* ScratchPad::getBuffer(unsigned size)
{
    Remembered& r = t_remembered;
    Record* record = r.record;
    // Fast path: the record this thread used last time, if it is still ours.
    if (!record || r.generation != g_generation.load(std::memory_order_acquire) ||
        record->owner.load(std::memory_order_acquire) != r.owner) {
        const uint32_t id = currentThreadId();
        const uint64_t generation = g_generation.load(std::memory_order_acquire);
        record = recordOf(id);
        r = Remembered{record, id, generation};
    }
    Record* storageOfThread = record;
    if (!ORU_VERIFY(storageOfThread != 0))
        return nullptr;
    if (size < InlineSize)
        return record->inlineBuffer;
    if (size > record->heapSize) {
        delete[] record->heap;
        record->heap = nullptr;
        record->heapSize = 0;
        record->heap = new char[size];
        record->heapSize = size;
    }
    return record->heap;
}

void ScratchPad::releaseThread(uint32_t id)
{
    std::lock_guard<std::mutex> lock(padMutex());
    for (size_t i = 0; i < _slotCount; ++i) {
        Record* record = _records[i];
        if (record && record->owner.load() == id) {
            record->owner.store(0);
            delete[] record->heap;
            record->heap = nullptr;
            record->heapSize = 0;
            return;
        }
    }
}

size_t ScratchPad::slotCount() const
{
    std::lock_guard<std::mutex> lock(padMutex());
    return _slotCount;
}

long ScratchPad::slotOf(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(padMutex());
    for (size_t i = 0; i < _slotCount; ++i)
        if (_records[i] && _records[i]->owner.load() == id)
            return static_cast<long>(i);
    return -1;
}

} // namespace oru::sync
