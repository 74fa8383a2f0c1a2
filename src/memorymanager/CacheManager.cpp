/*
 * Hands out memory objects whose pages are mapped on the first lock and kept near a limit by
 * writing content to a swap file and unmapping it. Locking moves an object to the newest end of
 * list A, or of list B if it is temporary. Write-behind saves the oldest of list A and passes them
 * to list B, and eviction takes from list B alone. A background thread runs both steps, and each
 * commit runs them itself when the limit is passed. The nm functions at the end build the one
 * manager on first use, call it and report to the observer.
 */
#include "memorymanager/CacheManager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "memorymanager/LruList.h"
#include "memorymanager/MemoryObject.h"
#include "memorymanager/SwapFile.h"

namespace oru::memorymanager {

namespace {

// Each use loads the pointer once into a local, so the null test and the call see the same
// observer. It is not owned and must outlive the calls that may reach it.
std::atomic<IMemoryManagerObserver*> g_observer{nullptr};

// Set by nmFillScope: recycled pages committed on this thread are handed over uncleared.
thread_local bool t_filledByOwner = false;

class CacheManager
{
public:
    CacheManager()
    {
        const long page = ::sysconf(_SC_PAGESIZE);
        _pageSize = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
        setLevels(32);
        enforceLimit();
        try {
            // Started last, when the levels are set, since run() reads them straight away.
            _thread = std::thread([this] {
                // The program's ending signals are the main thread's to take.
                sigset_t ending;
                sigemptyset(&ending);
                for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                    sigaddset(&ending, sig);
                ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
                run();
            });
        } catch (const std::system_error& e) {
            // Nothing is written behind ahead of need: each commit still keeps the limit itself.
            ORU_LOG(debug::LogWarning,
                    "The system refused the memory manager's thread (%*): pages are written out "
                    "only when the limit needs it") %
                e.what();
        }
    }

    ~CacheManager()
    {
        {
            // _stop is set under the mutex the thread waits with, so the change cannot fall
            // between its test and its sleep.
            std::lock_guard<std::mutex> lock(_eventMutex);
            _stop = true;
        }
        _event.notify_all();
        // The thread must be gone before the swap file is, as its passes write there. It is not
        // joinable when the system refused to start it.
        if (_thread.joinable())
            _thread.join();
        _swap.reset();
        for (const auto& m : _spare)
            ::munmap(m.first, m.second);
    }

    std::uint64_t pageSize() const { return _pageSize; }

    std::uint64_t releaseSpare() { return trimSpareTo(0); }

    // Levels are in pages. With 4 KiB pages, 32 MB gives a limit of 8192, a wake level of 6144 (a
    // quarter less) and a flush level of 5632 (2 MiB less again). For 1024 MB the gap below the
    // limit is capped at 50 MiB: 262144, 249344 and 248832. Small limits bottom out at 0 instead
    // of wrapping.
    void setLevels(std::uint64_t megabytes)
    {
        const std::uint64_t p = _pageSize;
        const std::uint64_t l = megabytes * 1048576 / p;
        const std::uint64_t s = l - std::min<std::uint64_t>(52428800 / p, l / 4);
        const std::uint64_t t = s > 2097152 / p ? s - 2097152 / p : 0;
        _limit.store(l);
        _wake.store(s);
        _flush.store(t);
    }

    nmLevels levels() const { return {_limit.load(), _wake.load(), _flush.load()}; }

    // Reserves no memory: pages come with the first lock. Until a write lock has succeeded, a read
    // lock answers NM_OBJECT_CLEARED.
    nmError alloc(std::uint32_t size, std::int32_t priority, nmHandle* result)
    {
        *result = nullptr;
        auto* o = new MemoryObject;
        // Rounds up to whole pages: with 4 KiB pages, 1 byte takes one page and 4097 take two. The
        // 64-bit cast keeps sizes near 4 GiB from wrapping.
        o->pageCount = (static_cast<std::uint64_t>(size) + _pageSize - 1) / _pageSize;
        o->byteLength = o->pageCount * _pageSize;
        o->kind = _mode.load();
        if (priority < 0)
            o->set(kTemporary);
        if (priority == std::numeric_limits<std::int32_t>::max())
            o->set(kPinned);
        ensureSwapFile();
        _objectCount.fetch_add(1);
        *result = o;
        return NM_SUCCESS;
    }

    // The inner scope ends before the delete, because the object's mutex must be unlocked when it
    // is destroyed.
    nmError free(MemoryObject* o)
    {
        {
            std::unique_lock<std::mutex> lock(o->mutex);
            if (o->lockCount.load() > 0)
                return NM_OBJECT_IS_LOCKED;
            dropSwapCopy(o);
            removeFromList(o);
            if (o->data || o->section)
                releaseMemory(o);
        }
        delete o;
        _objectCount.fetch_sub(1);
        return NM_SUCCESS;
    }

    nmError lock(MemoryObject* o, std::int32_t type, void** result)
    {
        std::lock_guard<std::mutex> lock(o->mutex);
        // There is no content to read in memory or in the swap file. A write lock goes on, since
        // it is how content first gets in.
        if (type == NM_LOCK_READ && !o->has(kInMemory) && !o->has(kCached))
            return NM_OBJECT_CLEARED;
        // Raised before the memory is fetched and taken back on failure, so the count covers the
        // whole time the object is being made resident.
        const std::int32_t count = o->lockCount.fetch_add(1) + 1;
        bool ok;
        if (o->has(kInMemory)) {
            if (o->section && !o->data)
                o->data = o->section;
            ok = o->data != nullptr;
        } else {
            ok = makeResident(o);
        }
        // A failed read from the swap file ends here too, under the same code as missing memory.
        if (!ok) {
            o->lockCount.fetch_sub(1);
            return NM_ERROR_OUTOFMEMORY;
        }
        // The content is about to change, so the disc copy becomes stale. This comes after
        // makeResident, which may just have read that copy.
        if (type == NM_LOCK_WRITE)
            dropSwapCopy(o);
        // A pinned object is not put on a list here, and eviction finds objects only through the
        // lists. A locked object may be on one; it is passed over by its lock count.
        if (!o->has(kPinned))
            moveToNewest(o, o->has(kTemporary) ? _listB : _listA);
        *result = o->data;
        // Nested locks count the pages once: added by the first lock, subtracted by the last
        // unlock.
        if (count == 1)
            _lockedPages.fetch_add(o->pageCount);
        return NM_SUCCESS;
    }

    nmError unlock(MemoryObject* o)
    {
        std::lock_guard<std::mutex> lock(o->mutex);
        if (o->lockCount.load() <= 0)
            return NM_OBJECT_IS_UNLOCKED;
        if (o->lockCount.fetch_sub(1) == 1) {
            _lockedPages.fetch_sub(o->pageCount);
            if (o->section)
                o->data = nullptr; // content stays in the section; the object stays in memory
        }
        return NM_SUCCESS;
    }

    // For a holder that changed the content after locking: the disc copy no longer matches and is
    // dropped, as a write lock would do.
    nmError markWritten(MemoryObject* o)
    {
        std::lock_guard<std::mutex> lock(o->mutex);
        if (o->lockCount.load() <= 0)
            return NM_OBJECT_IS_UNLOCKED;
        dropSwapCopy(o);
        return NM_SUCCESS;
    }

    nmError clear(MemoryObject* o)
    {
        std::lock_guard<std::mutex> lock(o->mutex);
        if (o->lockCount.load() > 0)
            return NM_OBJECT_IS_LOCKED;
        // The mapping is kept but placed first in line for eviction. A write lock that comes
        // earlier takes it over without a new commit.
        if (o->data || o->section)
            moveToOldest(o, _listB);
        o->clear(kInMemory);
        dropSwapCopy(o);
        return NM_SUCCESS;
    }

    nmError status(MemoryObject* o)
    {
        std::lock_guard<std::mutex> lock(o->mutex);
        if (o->has(kInMemory))
            return NM_OBJECT_IN_MEMORY;
        if (o->has(kCached))
            return NM_OBJECT_CACHED;
        return NM_OBJECT_CLEARED;
    }

    nmError setPriority(MemoryObject* o, std::int32_t priority)
    {
        std::lock_guard<std::mutex> lock(o->mutex);
        const bool wasTemporary = o->has(kTemporary);
        if (priority < 0)
            o->set(kTemporary);
        else
            o->clear(kTemporary);
        if (priority == std::numeric_limits<std::int32_t>::max())
            o->set(kPinned);
        else
            o->clear(kPinned);
        // Only an object that becomes temporary changes lists at once. One that stops being
        // temporary stays on list B until its next lock moves it.
        if (o->has(kTemporary) && !o->has(kPinned) && !wasTemporary)
            moveToNewest(o, _listB);
        return NM_SUCCESS;
    }

    // Evicts before trimming, because the room for spare mappings depends on how many pages the
    // objects still hold.
    void setMemoryLimit(std::uint32_t megabytes)
    {
        setLevels(megabytes);
        enforceLimit();
        trimSpare();
    }

    // Mode 2 turns eviction and write-behind off. The mode is also copied into each new object as
    // its kind, so objects that exist already keep theirs.
    void setMode(std::int32_t mode) { _mode.store(mode); }

    // Has an effect only before the first allocation, which creates the swap file; an existing
    // file stays where it is.
    void setSwapPath(const char* folder)
    {
        std::lock_guard<std::mutex> lock(_generalMutex);
        _swapFolder = folder ? folder : "";
        _privateSwapFolder = false;
    }

    // The counters are read one after another without a common lock, so under load the figures
    // need not belong to the same moment.
    void statistics(nmStatistics* s)
    {
        s->memoryObjectCount = static_cast<std::uint32_t>(_objectCount.load());
        s->pageSize = static_cast<std::uint32_t>(_pageSize);
        s->memoryLimit = _limit.load() * _pageSize;
        s->memoryAllocated = _pagesInMemory.load() * _pageSize;
        s->memoryLocked = _lockedPages.load() * _pageSize;
        s->discAllocated = SwapFile::discUnits();
        s->readOperations = SwapFile::readOperations();
        s->writeOperations = SwapFile::writeOperations();
        s->readKBytes = SwapFile::readKBytes();
        s->writeKBytes = SwapFile::writeKBytes();
        s->discardTemporary = _discardedTemporary.load();
    }

    // Sums list A only. Locked temporary objects are on list B and are not in this figure, whereas
    // _lockedPages counts them.
    std::uint64_t lockedBytes()
    {
        std::lock_guard<std::mutex> general(_generalMutex);
        std::lock_guard<std::mutex> list(_listA.mutex);
        std::uint64_t sum = 0;
        for (MemoryObject* o = _listA.oldest; o; o = o->newer)
            if (o->lockCount.load() != 0)
                sum += o->byteLength;
        return sum;
    }

    // The argument is the amount that may stay, not the amount to free. 0 means half the limit:
    // 4096 pages when the limit is 32 MB and pages are 4 KiB.
    void clearUnlocked(std::uint32_t megabytes)
    {
        const std::uint64_t target =
            megabytes ? std::uint64_t(megabytes) * 1048576 / _pageSize : _limit.load() / 2;
        evict(target);
    }

    void writeBehind()
    {
        if (_mode.load() == 2)
            return;
        // Each round takes one object off list A, so the total falls until it reaches the flush
        // level or nothing unlocked is left.
        while (_listA.totalPages.load() > _flush.load()) {
            MemoryObject* o = takeEvictable(_listA);
            if (!o)
                return;
            // Within the limit a saved object moves to list B with its memory, so a later lock is
            // cheap and eviction need not write. Over the limit a clean object gives up its memory
            // at once.
            if (_withinLimit.load() || o->dirty()) {
                if (o->dirty() && !writeObject(o)) {
                    // After a failed write the object goes to the newest end and the pass stops,
                    // instead of trying the same object again and again.
                    moveToNewest(o, _listA);
                    o->mutex.unlock();
                    return;
                }
                moveToNewest(o, _listB);
            } else {
                releaseMemory(o);
            }
            o->mutex.unlock();
        }
    }

    std::string swapFilePath()
    {
        std::lock_guard<std::mutex> lock(_generalMutex);
        return _swap ? _swap->path() : std::string();
    }

    SwapFile* swapFile() { return _swap.get(); }

private:
    void ensureSwapFile()
    {
        std::lock_guard<std::mutex> lock(_generalMutex);
        if (_swap)
            return;
        const std::uint64_t n = _swapCounter++;
        char name[32];
        // The counter as 16 hexadecimal digits: the first file is 0000000000000000.tmp. With the
        // ending that is 20 characters, well within the buffer.
        std::snprintf(name, sizeof name, "%08x%08x.tmp", static_cast<unsigned>(n >> 32),
                      static_cast<unsigned>(n & 0xFFFFFFFFu));
        _swap = std::make_unique<SwapFile>(_swapFolder, name, _privateSwapFolder);
    }

    void signalWake()
    {
        {
            std::lock_guard<std::mutex> lock(_eventMutex);
            _wakeFlag = true;
        }
        _event.notify_all();
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(_eventMutex);
        while (!_stop) {
            _wakeFlag = false;
            // Without any signal a pass still happens about once a second. The predicate keeps a
            // spurious wake-up from starting one.
            _event.wait_for(lock, std::chrono::milliseconds(1000), [this] { return _stop || _wakeFlag; });
            if (_stop)
                break;
            // Disc writes can take long; with the mutex released, commits can signal and the
            // destructor can ask for the end meanwhile.
            lock.unlock();
            evict(_limit.load());
            writeBehind();
            lock.lock();
        }
    }

    // List B goes first, as it is the cheap source. If that is not enough, write-behind refills it
    // from list A and eviction runs once more. commit ignores the answer, so the limit can be
    // exceeded while everything is locked.
    bool enforceLimit()
    {
        std::lock_guard<std::mutex> lock(_limitMutex);
        if (_pagesInMemory.load() > _limit.load() && !evict(_limit.load())) {
            writeBehind();
            evict(_limit.load());
        }
        return _pagesInMemory.load() <= _limit.load();
    }

    // Tries the spare, then a slab, then a mapping of its own; null when the system refuses the
    // last. Fresh mappings read as zeros, so only recycled memory needs clearing.
    void* mapMemory(std::uint64_t bytes)
    {
        // An object of zero pages still gets an address of its own.
        const std::uint64_t length = bytes ? bytes : _pageSize;
        if (void* p = takeSpare(length)) {
            // A new object reads as zeros, as a fresh mapping would, unless its owner fills it.
            if (!t_filledByOwner)
                std::memset(p, 0, length);
            return p;
        }
        if (void* p = mapFromSlab(length))
            return p;
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
#ifdef MADV_HUGEPAGE
        // Large image blocks: 2 MiB pages make populating and walking them cheaper. A hint, asked
        // before the pages are populated; a system without huge pages ignores it.
        if (length >= (std::uint64_t(2) << 20))
            ::madvise(p, length, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
        // Blocks are written whole right after: one call maps all pages, where first writes
        // would fault them in one by one. A hint; on failure the faults happen as before.
        ::madvise(p, length, MADV_POPULATE_WRITE);
#endif
        return p;
    }

    // A block smaller than a huge page, as the head of a fresh slab of huge pages whose tail becomes
    // spare: tiles are far smaller than 2 MiB, and populating their 4 KiB pages one mapping at a
    // time cost several times the copying of the pixels into them (virtualised machines most).
    // Null when the spare has no room for the tail or the slab cannot be mapped.
    void* mapFromSlab(std::uint64_t length)
    {
#if defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
        constexpr std::uint64_t kHuge = std::uint64_t(2) << 20;
        if (length >= kHuge)
            return nullptr;
        {
            // The tail of the slab must fit the spare's capacity. The mutex covers just this
            // check, so that mapping and populating do not hold up other threads.
            const std::uint64_t capacity = spareCapacity();
            std::lock_guard<std::mutex> lock(_spareMutex);
            if (_spareBytes + kSlabBytes - length > capacity)
                return nullptr;
        }
        // Aligned to a huge page, so that every 2 MiB of it can be one.
        void* raw = ::mmap(nullptr, kSlabBytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        char* const start = static_cast<char*>(raw);
        // The mapping is 2 MiB longer than the slab so that an aligned start can be found. If it
        // begins 1 MiB past a boundary, 1 MiB is returned in front of the slab and 1 MiB behind
        // it.
        char* const slab = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1));
        if (slab > start)
            ::munmap(start, static_cast<std::size_t>(slab - start));
        if (const std::uint64_t after = kHuge - static_cast<std::uint64_t>(slab - start))
            ::munmap(slab + kSlabBytes, after);
        ::madvise(slab, kSlabBytes, MADV_HUGEPAGE);
        ::madvise(slab, kSlabBytes, MADV_POPULATE_WRITE);
        // Page-sized lengths keep the tail on whole pages; a block under 2 MiB leaves a tail.
        const std::uint64_t head = (length + _pageSize - 1) / _pageSize * _pageSize;
        std::lock_guard<std::mutex> lock(_spareMutex);
        // Head and tail live on separately: munmap works on any range of whole pages, so either
        // can be unmapped first.
        _spare.emplace_back(slab + head, kSlabBytes - head);
        _spareBytes += kSlabBytes - head;
        return slab;
#else
        (void)length;
        return nullptr;
#endif
    }

    // The newest spare of the length; else the head of the smallest longer one, whose tail stays
    // spare. Splitting keeps the pages already touched: a first touch costs far more than the
    // zeroing, and a spare full of other sizes otherwise meant unmapping it and mapping afresh.
    // Lengths are whole pages, so both parts are whole pages too.
    void* takeSpare(std::uint64_t length)
    {
        std::lock_guard<std::mutex> lock(_spareMutex);
        for (auto it = _spare.rbegin(); it != _spare.rend(); ++it) {
            if (it->second != length)
                continue;
            void* p = it->first;
            // A reverse iterator's base() points one element further on, so next(it).base() is the
            // element just found.
            _spare.erase(std::next(it).base());
            _spareBytes -= length;
            return p;
        }
        // With spares of 64, 256 and 1024 KiB, a request for 128 takes the first half of the 256
        // and leaves the other 128 in the same place in the age order. Only strictly longer spares
        // qualify, so the tail is never empty.
        auto best = _spare.end();
        for (auto it = _spare.begin(); it != _spare.end(); ++it)
            if (it->second > length && (best == _spare.end() || it->second < best->second))
                best = it;
        if (best == _spare.end())
            return nullptr;
        void* p = best->first;
        best->first = static_cast<char*>(p) + length;
        best->second -= length;
        _spareBytes -= length;
        return p;
    }

    // Tiles come and go in a few sizes: keeping freed mappings for the next object of the same size
    // saves the first touch of every page, which costs far more than the computing of a preview on
    // some machines (virtualised ones most), and a TLB shootdown on unmapping. The spare stays within
    // the memory limit: a quarter of it at most, and only what the objects in memory leave free.
    std::uint64_t spareCapacity() const
    {
        // With a limit of 4096 MiB and 3900 in use, the bounds are 512, 1024 and 196, so 196 MiB
        // may be kept. Above the limit the room is 0.
        const std::uint64_t limit = _limit.load() * _pageSize;
        const std::uint64_t used = _pagesInMemory.load() * _pageSize;
        const std::uint64_t room = limit > used ? limit - used : 0;
        return std::min({kMaxSpareBytes, limit / 4, room});
    }

    void unmapMemory(void* p, std::uint64_t bytes)
    {
        // Must round zero bytes up to a page exactly as mapMemory does, or the lengths would not
        // match.
        const std::uint64_t length = bytes ? bytes : _pageSize;
        const std::uint64_t capacity = spareCapacity();
        std::vector<std::pair<void*, std::uint64_t>> dropped;
        {
            std::lock_guard<std::mutex> lock(_spareMutex);
            if (length <= capacity) {
                // The oldest spares make room: the sizes freed last are the ones in use.
                std::size_t n = 0;
                // With 8 MiB allowed and spares of 2, 2 and 3, freeing another 2 would make 9;
                // dropping the oldest leaves 7. The loop can empty the list, and then the block
                // fits, since it is no longer than the capacity.
                while (n < _spare.size() && _spareBytes + length > capacity) {
                    _spareBytes -= _spare[n].second;
                    dropped.push_back(_spare[n++]);
                }
                _spare.erase(_spare.begin(), _spare.begin() + static_cast<std::ptrdiff_t>(n));
                _spare.emplace_back(p, length);
                _spareBytes += length;
                // Null marks that the spare now owns the mapping. Otherwise p is unmapped below,
                // outside the mutex like the dropped ones.
                p = nullptr;
            }
        }
        for (const auto& m : dropped)
            ::munmap(m.first, m.second);
        if (p)
            ::munmap(p, length);
    }

    // A lowered limit gives back the spare it no longer leaves room for.
    void trimSpare() { trimSpareTo(spareCapacity()); }

    // Gives up the oldest spares until the rest fit, and returns the bytes released. A capacity of
    // 0 empties the spare.
    std::uint64_t trimSpareTo(std::uint64_t capacity)
    {
        std::uint64_t released = 0;
        std::vector<std::pair<void*, std::uint64_t>> dropped;
        {
            std::lock_guard<std::mutex> lock(_spareMutex);
            std::size_t n = 0;
            while (n < _spare.size() && _spareBytes > capacity) {
                _spareBytes -= _spare[n].second;
                released += _spare[n].second;
                dropped.push_back(_spare[n++]);
            }
            _spare.erase(_spare.begin(), _spare.begin() + static_cast<std::ptrdiff_t>(n));
        }
        for (const auto& m : dropped)
            ::munmap(m.first, m.second);
        return released;
    }

    bool commit(MemoryObject* o)
    {
        std::uint64_t prev = _pagesInMemory.load();
        // The pages are counted before they are mapped, so eviction makes room for them and
        // parallel commits see each other's share. A failed exchange reloads prev, and the
        // overflow test runs again.
        do {
            if (prev > std::numeric_limits<std::uint64_t>::max() - o->pageCount)
                return false;
        } while (!_pagesInMemory.compare_exchange_weak(prev, prev + o->pageCount));
        enforceLimit();
        if (_listA.totalPages.load() > _wake.load())
            signalWake();
        // For a section kind the mapping belongs to section, and data is a view of it that lasts
        // from lock to unlock. Other kinds keep the mapping in data.
        if (o->sectionKind()) {
            if (!o->section)
                o->section = mapMemory(o->byteLength);
            if (o->section && !o->data)
                o->data = o->section;
        } else if (!o->data) {
            o->data = mapMemory(o->byteLength);
        }
        if (!o->data && !o->section) {
            // Nothing was mapped, so the pages counted above are taken back.
            const std::uint64_t before = _pagesInMemory.fetch_sub(o->pageCount);
            ORU_ASSERT(before >= o->pageCount);
            return false;
        }
        return true;
    }

    // Gives the object memory, then its content from the swap file if there is a copy. The caller
    // holds the object's mutex.
    bool makeResident(MemoryObject* o)
    {
        if (!o->data && !o->section && !commit(o)) {
            // Squeeze: lower the levels step by step so that the commit evicts more.
            std::lock_guard<std::mutex> general(_generalMutex);
            // 64 MiB in pages. The levels are restored after each try, so the steps do not add up:
            // with a limit of 256 MiB the tries run at 192, 128 and 64 MiB. The next step would
            // exceed the wake level and ends the loop.
            const std::uint64_t unit = 67108864 / _pageSize;
            for (std::uint64_t i = 1; !o->data && !o->section; ++i) {
                if (unit && i > std::numeric_limits<std::uint64_t>::max() / unit)
                    break;
                const std::uint64_t step = i * unit;
                if (_limit.load() < step || _wake.load() < step)
                    break;
                _limit.fetch_sub(step);
                _wake.fetch_sub(step);
                commit(o);
                _limit.fetch_add(step);
                _wake.fetch_add(step);
            }
            if (!o->data && !o->section) {
                // Last resort: a limit of 0 makes the commit evict all it can. Small limits, such
                // as 32 MB, come straight here.
                const std::uint64_t saved = _limit.exchange(0);
                commit(o);
                _limit.store(saved);
            }
        }
        if (o->section && !o->data)
            o->data = o->section;
        if (!o->data)
            return false;
        // The object counts as in memory only after a successful read. After a failed one it keeps
        // its mapping and its disc copy, so the next lock reads again.
        if (!o->has(kInMemory) && o->has(kCached)) {
            if (!_swap || !_swap->read(o->discPosition, o->data, o->byteLength))
                return false;
        }
        o->set(kInMemory);
        return true;
    }

    // Saves the content and marks the disc copy as good. An unlocked section object has no data
    // pointer, so section is the source then. On failure the mark is cleared, and callers keep the
    // memory, which holds the only copy.
    bool writeObject(MemoryObject* o)
    {
        void* src = o->data ? o->data : o->section;
        if (!src || !_swap) {
            o->clear(kCached);
            return false;
        }
        // A negative position means no place in the swap file yet; one taken by an earlier attempt
        // is used again.
        if (o->discPosition < 0)
            o->discPosition = _swap->allocate(o->byteLength);
        const bool ok = o->discPosition >= 0 && _swap->write(o->discPosition, src, o->byteLength);
        if (ok)
            o->set(kCached);
        else
            o->clear(kCached);
        return ok;
    }

    void dropSwapCopy(MemoryObject* o)
    {
        o->clear(kCached);
        if (o->discPosition >= 0 && _swap)
            _swap->release(o->discPosition, o->byteLength);
        // Without this a second call would release the same range twice.
        o->discPosition = -1;
    }

    // Unmaps once, as section and data can name the same mapping. kCached stays: with a disc copy
    // the object can be read back, without one its status becomes NM_OBJECT_CLEARED. The caller
    // holds the object's mutex.
    void releaseMemory(MemoryObject* o)
    {
        void* mem = o->section ? o->section : o->data;
        if (mem)
            unmapMemory(mem, o->byteLength);
        o->section = nullptr;
        o->data = nullptr;
        const std::uint64_t before = _pagesInMemory.fetch_sub(o->pageCount);
        ORU_ASSERT(before >= o->pageCount);
        _withinLimit.store(_pagesInMemory.load() <= _limit.load());
        o->clear(kInMemory);
    }

    // Object mutex held by the caller.
    void removeFromList(MemoryObject* o)
    {
        if (LruList* l = o->list) {
            std::lock_guard<std::mutex> lock(l->mutex);
            l->unlink(o);
            l->totalPages.fetch_sub(o->pageCount);
            o->list = nullptr;
        }
    }

    void moveToNewest(MemoryObject* o, LruList& target)
    {
        moveToEnd(o, target, false);
    }
    void moveToOldest(MemoryObject* o, LruList& target)
    {
        moveToEnd(o, target, true);
    }

    // Onto the oldest or the newest end of target, from wherever the object is.
    void moveToEnd(MemoryObject* o, LruList& target, bool oldest)
    {
        // Leaves the old list under that list's own mutex before taking the target's, so the two
        // list mutexes are never held together.
        if (o->list && o->list != &target)
            removeFromList(o);
        std::lock_guard<std::mutex> lock(target.mutex);
        if ((oldest ? target.oldest : target.newest) == o)
            return;
        if (o->list == &target) {
            target.unlink(o);
        } else {
            o->list = &target;
            // The page total changes only when an object joins a list, not when it moves within
            // it.
            target.totalPages.fetch_add(o->pageCount);
        }
        if (oldest)
            target.linkOldest(o);
        else
            target.linkNewest(o);
    }

    // The oldest unlocked object whose mutex is free, taken off the list with its mutex held.
    MemoryObject* takeEvictable(LruList& list)
    {
        std::lock_guard<std::mutex> lock(list.mutex);
        for (MemoryObject* o = list.oldest; o; o = o->newer) {
            // Other paths take the object's mutex first and the list's second. Here the order is
            // reversed, so waiting could deadlock; a busy object is passed over instead.
            if (!o->mutex.try_lock())
                continue;
            if (o->lockCount.load() != 0) {
                o->mutex.unlock();
                continue;
            }
            list.unlink(o);
            list.totalPages.fetch_sub(o->pageCount);
            o->list = nullptr;
            return o;
        }
        return nullptr;
    }

    // Releases the oldest of list B until at most target pages are in memory, one evicting thread
    // at a time. Returns whether the target was met; mode 2 reports success so that callers do not
    // press on.
    bool evict(std::uint64_t target)
    {
        if (_mode.load() == 2)
            return true;
        std::lock_guard<std::mutex> lock(_evictionMutex);
        while (_pagesInMemory.load() > target) {
            MemoryObject* o = takeEvictable(_listB);
            if (!o)
                break;
            // Read now, because releaseMemory clears kInMemory.
            const bool wasTemporaryInMemory = o->has(kInMemory) && o->has(kTemporary);
            // An object can be on the list without memory, for instance after setPriority made it
            // temporary. It just leaves the list.
            if (o->data || o->section) {
                if (o->dirty() && !writeObject(o)) {
                    // Keep it findable: outside every list it could never be saved or dropped.
                    moveToNewest(o, _listB);
                    o->mutex.unlock();
                    return false;
                }
                if (wasTemporaryInMemory && !o->has(kCached))
                    _discardedTemporary.fetch_add(1);
                releaseMemory(o);
            }
            o->mutex.unlock();
            // The object's mutex is free by now, but _evictionMutex is still held, so the observer
            // must not make a call that leads back to evict.
            if (wasTemporaryInMemory)
                if (IMemoryManagerObserver* obs = g_observer.load())
                    obs->onDiscardTemporary(o);
        }
        const bool ok = _pagesInMemory.load() <= target;
        _withinLimit.store(ok);
        return ok;
    }

    std::uint64_t _pageSize = 4096;
    std::atomic<std::int32_t> _mode{3};
    // In pages: eviction starts above _limit, a commit wakes the thread when list A exceeds _wake,
    // and write-behind brings list A down to _flush.
    std::atomic<std::uint64_t> _limit{0}, _wake{0}, _flush{0};
    std::atomic<std::uint64_t> _objectCount{0};
    // Includes pages a commit has counted but not mapped yet; spare mappings are not part of it.
    std::atomic<std::uint64_t> _pagesInMemory{0};
    std::atomic<std::uint64_t> _lockedPages{0};
    std::atomic<std::uint32_t> _discardedTemporary{0};
    // Guards the swap folder and the creation of the swap file, and lets one thread at a time
    // lower the levels in makeResident.
    std::mutex _generalMutex;
    // Result of the latest eviction or release; write-behind reads it to choose between keeping
    // and releasing a clean object.
    std::atomic<bool> _withinLimit{false};
    std::mutex _eventMutex;
    std::condition_variable _event;
    bool _stop = false;
    bool _wakeFlag = false;
    std::mutex _limitMutex;
    std::mutex _evictionMutex;
    std::string _swapFolder;
    bool _privateSwapFolder = true;
    std::unique_ptr<SwapFile> _swap;
    std::uint64_t _swapCounter = 0;
    LruList _listA, _listB;
    static constexpr std::uint64_t kMaxSpareBytes = 512ull << 20;
    static constexpr std::uint64_t kSlabBytes = nmSlabBytes;
    static_assert(kSlabBytes > (std::uint64_t(2) << 20), "a slab holds every block under a huge page");
    std::mutex _spareMutex;
    std::vector<std::pair<void*, std::uint64_t>> _spare; // most recently freed last
    std::uint64_t _spareBytes = 0;
    std::thread _thread;
};

// Resettable once: nmRelease destroys the manager and the next call builds a fresh one.
std::mutex g_managerMutex;
// The release store pairs with the acquire load in manager(), so a thread that sees the pointer
// also sees the finished object.
std::atomic<CacheManager*> g_manager{nullptr};

CacheManager& manager()
{
    if (CacheManager* m = g_manager.load(std::memory_order_acquire))
        return *m;
    std::lock_guard<std::mutex> lock(g_managerMutex);
    // Looked up again under the mutex, as another thread may have built the manager since the
    // first load.
    CacheManager* m = g_manager.load();
    if (!m) {
        m = new CacheManager;
        g_manager.store(m, std::memory_order_release);
    }
    return *m;
}

void notifyError(nmHandle h, const char* op, nmError code)
{
    if (IMemoryManagerObserver* obs = g_observer.load())
        obs->onError(h, op, code);
}

} // namespace

nmError nmAlloc(std::uint32_t size, std::int32_t priority, nmHandle* result, const char* tag)
{
    CacheManager& m = manager();
    if (!result)
        return NM_INVALID_PARAMETER;
    const nmError e = m.alloc(size, priority, result);
    if (e == NM_SUCCESS)
        if (IMemoryManagerObserver* obs = g_observer.load())
            obs->onAllocate(*result, size, priority, tag);
    return e;
}

// The observer is told about a freed handle by its value only; it never dereferences it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
nmError nmFree(nmHandle handle)
{
    CacheManager& m = manager();
    if (!handle) {
        notifyError(handle, "free", NM_INVALID_PARAMETER);
        return NM_INVALID_PARAMETER;
    }
    // Sent while the object still exists, and also when the free is then refused because of a
    // lock. onFree follows only after success.
    if (IMemoryManagerObserver* obs = g_observer.load())
        obs->onFreeing(handle);
    const nmError e = m.free(handle);
    if (e == NM_SUCCESS) {
        if (IMemoryManagerObserver* obs = g_observer.load())
            obs->onFree(handle);
    } else {
        notifyError(handle, "free", e);
    }
    return e;
}
#pragma GCC diagnostic pop

namespace {

// Runs one handle operation: a null handle (or other bad argument) is refused, and the observer
// hears of success or failure.
template <class Op, class OnSuccess>
nmError handleCall(nmHandle handle, bool argumentsValid, const char* name, Op op, OnSuccess onSuccess)
{
    CacheManager& m = manager();
    if (!handle || !argumentsValid) {
        notifyError(handle, name, NM_INVALID_PARAMETER);
        return NM_INVALID_PARAMETER;
    }
    const nmError e = op(m);
    if (e == NM_SUCCESS) {
        if (IMemoryManagerObserver* obs = g_observer.load())
            onSuccess(*obs);
    } else {
        notifyError(handle, name, e);
    }
    return e;
}

} // namespace

nmError nmLock(nmHandle handle, std::int32_t lockType, void** result)
{
    return handleCall(
        handle, result != nullptr, "lock", [&](CacheManager& m) { return m.lock(handle, lockType, result); },
        [&](IMemoryManagerObserver& obs) { obs.onLock(handle, lockType); });
}

nmError nmUnlock(nmHandle handle)
{
    return handleCall(
        handle, true, "unlock", [&](CacheManager& m) { return m.unlock(handle); },
        [&](IMemoryManagerObserver& obs) { obs.onUnlock(handle); });
}

nmError nmClear(nmHandle handle)
{
    return handleCall(
        handle, true, "clear", [&](CacheManager& m) { return m.clear(handle); },
        [&](IMemoryManagerObserver& obs) { obs.onClear(handle); });
}

// The answer is one of three states, not success or failure, so it goes to onStatus and not
// through handleCall.
nmError nmGetStatus(nmHandle handle)
{
    CacheManager& m = manager();
    if (!handle)
        return NM_INVALID_PARAMETER;
    const nmError s = m.status(handle);
    if (IMemoryManagerObserver* obs = g_observer.load())
        obs->onStatus(handle, s);
    return s;
}

nmError nmSetPriority(nmHandle handle, std::int32_t priority)
{
    CacheManager& m = manager();
    if (!handle)
        return NM_INVALID_PARAMETER;
    return m.setPriority(handle, priority);
}

nmError nmSetMemoryLimit(std::uint32_t megabytes)
{
    manager().setMemoryLimit(megabytes);
    return NM_SUCCESS;
}

nmError nmSetMode(std::int32_t mode)
{
    manager().setMode(mode);
    return NM_SUCCESS;
}

nmError nmSetSwapPath(const char* folder)
{
    manager().setSwapPath(folder);
    return NM_SUCCESS;
}

nmError nmGetStatistics(nmStatistics* result)
{
    CacheManager& m = manager();
    if (!result)
        return NM_INVALID_PARAMETER;
    m.statistics(result);
    return NM_SUCCESS;
}

std::uint64_t nmGetLockedBytes()
{
    return manager().lockedBytes();
}

void nmClearUnlocked(std::uint32_t megabytes)
{
    manager().clearUnlocked(megabytes);
}

// Waits for the background thread to end. manager() hands out a bare reference, so no other call
// may be running meanwhile.
nmError nmRelease()
{
    std::lock_guard<std::mutex> lock(g_managerMutex);
    delete g_manager.exchange(nullptr);
    return NM_SUCCESS;
}

void nmSetObserver(IMemoryManagerObserver* observer)
{
    g_observer.store(observer);
}

const char* nmErrorName(nmError code)
{
    // Indexed by the code itself, so the names must stand in the order of the codes 0 to 9.
    static const char* const names[] = {
        "NM_SUCCESS",           "NM_NOT_INITIALIZED",      "NM_INVALID_PARAMETER",
        "NM_ERROR_OUTOFMEMORY", "NM_ERROR_OUTOFDISCSPACE", "NM_OBJECT_CLEARED",
        "NM_OBJECT_IS_LOCKED",  "NM_OBJECT_IS_UNLOCKED",   "NM_OBJECT_IN_MEMORY",
        "NM_OBJECT_CACHED",
    };
    if (code < 0 || code > 9)
        return "Unkown nmError";
    return names[code];
}

nmError nmMarkWritten(nmHandle handle)
{
    CacheManager& m = manager();
    if (!handle)
        return NM_INVALID_PARAMETER;
    return m.markWritten(handle);
}

nmLevels nmGetLevels()
{
    return manager().levels();
}

std::string nmSwapFilePath()
{
    return manager().swapFilePath();
}

// The flag belongs to the thread and matters when memory is mapped, so the first lock of the
// object has to happen on this thread inside the scope. Restoring the saved value lets scopes
// nest.
nmFillScope::nmFillScope() : _saved(t_filledByOwner)
{
    t_filledByOwner = true;
}

nmFillScope::~nmFillScope()
{
    t_filledByOwner = _saved;
}

std::uint64_t nmReleaseSpare()
{
    // Reads the pointer directly: with no manager there is nothing to release, and building one
    // for that would start its thread.
    CacheManager* m = g_manager.load(std::memory_order_acquire);
    return m ? m->releaseSpare() : 0;
}

void nmWriteBehind()
{
    manager().writeBehind();
}

} // namespace oru::memorymanager
