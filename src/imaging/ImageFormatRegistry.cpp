/*
 * Looks up and records storage kinds and native accessors in one lazily built Registry, which
 * starts out with the raw kind and is rebuilt on the next use after a release. Lookups and appends
 * run under a single mutex, and the entry pointers they answer stay valid until
 * releaseImageFormatRegistry. A native accessor is expected to name a storage kind that is already
 * registered. The restore pairs live in a separate set outside that mutex and survive a release;
 * the freeze flag closes them to changes.
 */
#include "imaging/ImageFormatRegistry.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "assert/Assert.h"
#include "imaging/RawImageStorage.h"
#include "sync/Mutex.h"

// The check's text is written out: NULL would otherwise be expanded before it is quoted.
#define ORU_REGISTRY_ASSERT(cond, text)                                                            \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::oru::assertionFailed("assertion failed " __FILE__ ":" ORU_ASSERT_STR(__LINE__) "\"" text "\""); \
    } while (0)

namespace oru::imaging {

namespace {

using NativeFunc = std::function<void(const ImageStorage::Ptr&, void*)>;

struct Registry {
    // Entries live in their own allocations so that pointers handed out stay valid as lists grow.
    std::vector<std::unique_ptr<ImageFormatInfo>> formats;
    std::vector<std::unique_ptr<NativeFormatInfo>> getters;
    std::vector<std::unique_ptr<NativeFormatInfo>> setters;
    std::vector<std::unique_ptr<NativeFormatInfo>> targetGetters;

    // The raw kind is the first entry, so a lookup of its name finds this handler even if the name
    // is registered again.
    Registry() { formats.emplace_back(new ImageFormatInfo{text::FastString(RawStorageTypeName), new RawImageStorageHandler}); }
    ~Registry()
    {
        // Handlers are raw pointers deleted once per entry, so one handler object must not be
        // registered under two names.
        for (auto& f : formats)
            delete f->handler;
    }
};

sync::Mutex& registryMutex()
{
    // Never destroyed, like the registry it guards: formats are looked up while the process exits.
    static sync::Mutex* mutex = new sync::Mutex;
    return *mutex;
}

// Null until the first use and again after a release. The release store in registry() publishes a
// fully built object to the acquire loads.
std::atomic<Registry*> s_registry{nullptr};

Registry& registry()
{
    Registry* r = s_registry.load(std::memory_order_acquire);
    if (r)
        return *r;
    // Built before locking, so the handler's constructor runs outside the mutex. If another thread
    // was faster, r is set and this copy is destroyed on return, after the lock, which is declared
    // later, has been released.
    auto fresh = std::make_unique<Registry>();
    sync::ScopedLock lock(registryMutex());
    r = s_registry.load(std::memory_order_acquire);
    if (!r) {
        r = fresh.release();
        s_registry.store(r, std::memory_order_release);
    }
    return *r;
}

// The caller holds the registry mutex. The scan runs front to back, so the earliest of several
// equal names wins.
const NativeFormatInfo* findNative(const std::vector<std::unique_ptr<NativeFormatInfo>>& list, const text::FastString& name)
{
    for (const auto& e : list)
        if (e->nativeTypeName == name)
            return e.get();
    return nullptr;
}

void append(std::vector<std::unique_ptr<NativeFormatInfo>>& list, const text::FastString& nativetypename,
            const text::FastString& formattypename, const NativeFunc& func)
{
    sync::ScopedLock lock(registryMutex());
    // The entry takes the storage name first, the reverse of this function's parameter order.
    list.emplace_back(new NativeFormatInfo{formattypename, nativetypename, func});
}

// Orders pairs by their texts rather than their addresses, so equal names from different string
// literals form the same key. The first name decides and the second breaks ties: (a, z) comes
// before (b, a), and (a, b) before (a, z).
struct CStrLess {
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        const int first = std::strcmp(a.first, b.first);
        if (first)
            return first < 0;
        return std::strcmp(a.second, b.second) < 0;
    }
};

std::set<std::pair<const char*, const char*>, CStrLess>& restoreSources()
{
    // Built on the first call, so registrations from static initializers elsewhere find it ready.
    // It stores only the pointers, so the texts must outlive their entries.
    static std::set<std::pair<const char*, const char*>, CStrLess> set;
    return set;
}

bool s_restoreFrozen = false;

} // namespace

const ImageFormatInfo* getImageFormatInfo(const text::FastString& name)
{
    // registry() may take the same mutex to build the registry, so it has to return before the
    // lock here.
    Registry& r = registry();
    sync::ScopedLock lock(registryMutex());
    for (const auto& e : r.formats)
        if (e->name == name)
            return e.get();
    return nullptr;
}

bool isImageFormatRegistered(const text::FastString& name) { return getImageFormatInfo(name) != nullptr; }

void registerImageFormat(ImageStorageHandler* handler, const text::FastString& formatstoragetype)
{
    // The lookup takes and drops the mutex itself, hence its place before the lock. If the report
    // returns, the repeated name goes behind the first entry, where lookups by name do not reach
    // it.
    ORU_REGISTRY_ASSERT(!getImageFormatInfo(formatstoragetype), "getImageFormatInfo(formatstoragetype) == NULL");
    Registry& r = registry();
    sync::ScopedLock lock(registryMutex());
    r.formats.emplace_back(new ImageFormatInfo{formatstoragetype, handler});
}

const NativeFormatInfo* getNativeGetterInfo(const text::FastString& nativetypename)
{
    Registry& r = registry();
    sync::ScopedLock lock(registryMutex());
    return findNative(r.getters, nativetypename);
}

const NativeFormatInfo* getNativeSetterInfo(const text::FastString& nativetypename)
{
    Registry& r = registry();
    sync::ScopedLock lock(registryMutex());
    return findNative(r.setters, nativetypename);
}

const NativeFormatInfo* getNativeTargetGetterInfo(const text::FastString& nativetypename)
{
    Registry& r = registry();
    sync::ScopedLock lock(registryMutex());
    return findNative(r.targetGetters, nativetypename);
}

void registerNativeGetter(const text::FastString& nativetypename, const text::FastString& formattypename, const NativeFunc& func)
{
    ORU_REGISTRY_ASSERT(!getNativeGetterInfo(nativetypename), "getNativeGetterInfo(nativetypename) == NULL");
    ORU_REGISTRY_ASSERT(getImageFormatInfo(formattypename), "getImageFormatInfo(formattypename) != NULL");
    append(registry().getters, nativetypename, formattypename, func);
}

void registerNativeSetter(const text::FastString& nativetypename, const text::FastString& formattypename, const NativeFunc& func)
{
    ORU_REGISTRY_ASSERT(!getNativeSetterInfo(nativetypename), "getNativeSetterInfo(nativetypename) == NULL");
    ORU_REGISTRY_ASSERT(getImageFormatInfo(formattypename), "getImageFormatInfo(formattypename) != NULL");
    append(registry().setters, nativetypename, formattypename, func);
}

void registerNativeTargetGetter(const text::FastString& nativetypename, const text::FastString& formattypename,
                                const NativeFunc& func)
{
    ORU_REGISTRY_ASSERT(!getNativeTargetGetterInfo(nativetypename), "getNativeTargetGetterInfo(nativetypename) == NULL");
    ORU_REGISTRY_ASSERT(getImageFormatInfo(formattypename), "getImageFormatInfo(formattypename) != NULL");
    append(registry().targetGetters, nativetypename, formattypename, func);
}

void releaseImageFormatRegistry()
{
    Registry* r = nullptr;
    {
        sync::ScopedLock lock(registryMutex());
        // Only the swap needs the mutex; the handlers' destructors run after it is dropped. Entry
        // pointers handed out earlier dangle from then on. Without a registry the exchange yields
        // null and the delete does nothing.
        r = s_registry.exchange(nullptr, std::memory_order_acq_rel);
    }
    delete r;
}

bool registerRestoreSource(const char* sourceTypeName, const char* restoredTypeName)
{
    if (sourceTypeName == restoredTypeName || s_restoreFrozen)
        return false;
    // Reported as success without an entry, because canRestoreFrom answers for the raw kind before
    // it consults the set.
    if (sourceTypeName == RawStorageTypeName)
        return true;
    // False for a pair that is already listed.
    return restoreSources().insert({sourceTypeName, restoredTypeName}).second;
}

bool unregisterRestoreSource(const char* sourceTypeName, const char* restoredTypeName)
{
    if (s_restoreFrozen)
        return false;
    return restoreSources().erase({sourceTypeName, restoredTypeName}) != 0;
}

bool canRestoreFrom(const char* sourceTypeName, const char* restoredTypeName)
{
    if (std::strcmp(sourceTypeName, RawStorageTypeName) == 0)
        return true;
    return restoreSources().count({sourceTypeName, restoredTypeName}) != 0;
}

void freezeRestoreSources() { s_restoreFrozen = true; }

void unfreezeRestoreSources() { s_restoreFrozen = false; }

} // namespace oru::imaging
