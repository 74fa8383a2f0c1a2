/*
 * Holds one picture in several storage kinds at once and makes a missing kind on demand. A read
 * adds a kind to the map beside those already there; a write first obtains its kind with the
 * present pixels and then drops the others, so the map does not keep outdated copies. Public calls
 * take the tile mutex and pass the lock down, because making the raw kind may release it for a
 * read-back. Code that runs after such a call must therefore not rely on iterators or map contents
 * seen before it. Copies between tiles try direct storage-to-storage transfers and fall back to
 * raw pixels.
 */
#include "imaging/ImageTile.h"

#include <thread>
#include <vector>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "imaging/ImageData.h"
#include "imaging/ImageFormatRegistry.h"
#include "imaging/ImageStorageManager.h"
#include "util/SharedPtrRegistry.h"

namespace oru::imaging {

namespace {

// Built on the first call and shared afterwards, so lookups of the raw kind do not construct the
// name again.
const text::FastString& rawName()
{
    static const text::FastString name(RawStorageTypeName);
    return name;
}

// Decides by the object's dynamic type, not by its key in the map.
bool isRaw(const ImageStorage::Ptr& storage) { return dynamic_cast<RawImageStorage*>(storage.get()) != nullptr; }

// Tells the storage manager that this storage was just used in its present format. It gets a weak
// pointer, so the call itself adds no lasting owner.
void touchStorage(const ImageStorage::Ptr& storage)
{
    const PixelFormat pf = storage->getCurrentPixelFormat();
    // A storage without a current pixel format has nothing to report and is skipped.
    if (pf != PfInvalid)
        ImageStorageManager::instance()->touchStorage(util::WeakPtr<ImageStorage>(storage), pf);
}

// A storage dropped while others still hold it keeps working for them; it is reported because
// such holders usually keep stale pixels.
void reportNotUnique(const text::FastString& typeName, const ImageStorage::Ptr& storage, const char* format)
{
    // A count of 1 means the map entry is the sole owner. Callers must pass the entry itself and
    // not a copy, since a copy would raise the count to 2 and cause a false report.
    if (storage.refCount() == 1)
        return;
    ORU_LOG(debug::LogWarning, format) % typeName;
    util::forgetSharedObject(storage.get());
}

// A guard over a mutex that the caller already took (with a try-lock), with the scoped lock's
// unlock and re-lock so that a read-back can release it.
class AdoptedLock {
public:
    // Does not lock: the mutex must already be held by this thread, which is why _locked starts as
    // true.
    explicit AdoptedLock(sync::Mutex& mutex) : _mutex(mutex) {}
    ~AdoptedLock()
    {
        // After an early unlock() the guard no longer owns the mutex and must leave it alone.
        if (_locked)
            _mutex.unlock();
    }
    AdoptedLock(const AdoptedLock&) = delete;
    AdoptedLock& operator=(const AdoptedLock&) = delete;
    void lock()
    {
        ORU_ASSERT(!_locked);
        _mutex.lock();
        _locked = true;
    }
    void unlock()
    {
        if (!ORU_VERIFY(_locked))
            return;
        _mutex.unlock();
        _locked = false;
    }

private:
    sync::Mutex& _mutex;
    bool _locked = true;
};

} // namespace

// Leaves _selfRef empty. Only create() fills it, so tiles have to be made there.
ImageTile::ImageTile(const math::Vec2i& size, PixelFormat format, const Params& params)
    : _size(size), _pixelFormat(format), _params(params)
{
}

// Works in two steps because the weak self reference can only be set once a shared pointer owns
// the tile. Storages made later receive _selfRef as their parent.
ImageTile::Ptr ImageTile::create(const math::Vec2i& size, PixelFormat format, const Params& params)
{
    Ptr tile(new ImageTile(size, format, params));
    ORU_ASSERT(tile->_selfRef.isNull());
    tile->_selfRef = tile;
    return tile;
}

ImageTile::Ptr ImageTile::createTile(const math::Vec2i& size, PixelFormat format, const Params& params)
{
    return create(size, format, params);
}

// Goes through clearUnlocked() so that storages which outlive the tile are reported here too.
ImageTile::~ImageTile()
{
    _mutex.lock();
    clearUnlocked();
    _mutex.unlock();
}

ImageTile::Params ImageTile::params()
{
    sync::ScopedLock lock(_mutex);
    return _params;
}

bool ImageTile::valid()
{
    sync::ScopedLock lock(_mutex);
    return !_storages.empty();
}

// Adds up the kinds held side by side: storages of 1000 and 3000 bytes give 4000, although they
// show the same picture.
std::uint64_t ImageTile::memorySize()
{
    sync::ScopedLock lock(_mutex);
    std::uint64_t sum = 0;
    for (const auto& e : _storages)
        sum += e.second->memoryConsumption();
    return sum;
}

std::vector<text::FastString> ImageTile::storageTypeNames()
{
    sync::ScopedLock lock(_mutex);
    std::vector<text::FastString> names;
    for (const auto& e : _storages)
        names.push_back(e.first);
    return names;
}

// A pure lookup: a missing kind is not created, and touch has an effect only when the kind is
// found.
bool ImageTile::hasDataGeneric(const text::FastString& typeName, bool touch)
{
    auto it = _storages.find(typeName);
    if (it == _storages.end())
        return false;
    if (touch)
        touchStorage(it->second);
    return true;
}

ImageStorage::Ptr ImageTile::getDataGeneric(const text::FastString& typeName, sync::ScopedLock& lock, bool touch)
{
    return getDataGenericT(typeName, lock, touch);
}

ImageStorage::Ptr ImageTile::getDataTargetGeneric(const text::FastString& typeName, sync::ScopedLock& lock, bool touch)
{
    return getDataTargetGenericT(typeName, lock, touch);
}

// Returns the kind from the map or makes it in one of three ways: new for an empty tile, by
// read-back for the raw kind, by conversion for others. The template lets ScopedLock and
// AdoptedLock share this code, as it needs only lock() and unlock(). The result is empty when the
// kind is not registered or cannot be made. touch acts only on a storage found by the lookup.
template <class Lock> ImageStorage::Ptr ImageTile::getDataGenericT(const text::FastString& typeName, Lock& lock, bool touch)
{
    const ImageFormatInfo* fmt = getImageFormatInfo(typeName);
    if (!ORU_VERIFY(fmt))
        return {};
    auto found = _storages.find(typeName);
    if (found != _storages.end()) {
        if (touch)
            touchStorage(found->second);
        return found->second;
    }

    ImageStorage::Ptr newStorage;
    // An empty tile has no pixels to convert, so the kind is created at the tile's size. As it
    // enters the map below, even a plain read makes valid() true.
    if (_storages.empty()) {
        if (typeName == rawName())
            newStorage = (new RawImageStorage(_size.x, _size.y, _selfRef))->selfPointer();
        else
            newStorage = fmt->handler->createStorage(_size, _pixelFormat, _selfRef, _params);
    } else if (typeName == rawName()) {
        // Read-back: the tile mutex is released meanwhile, so another thread may change the map.
        const StorageMap snapshot = _storages;
        // Walks the copy, whose references keep the storages alive while the mutex is free and the
        // real map may change.
        for (const auto& entry : snapshot) {
            lock.unlock();
            util::SharedPtr<RawImageStorage> result = entry.second->readBack(_pixelFormat, util::SharedPtr<RawImageStorage>());
            lock.lock();
            if (!result)
                continue;
            // The pixels count only if the same object still sits under the same key. Otherwise
            // the tile was changed during the read-back and the result may be outdated.
            auto still = _storages.find(entry.first);
            if (still != _storages.end() && still->second == entry.second) {
                newStorage = result;
                break;
            }
            result.reset();
            // Starts again from the present map. Example: storage A is read back while a writer
            // makes B the only storage; A is no longer found, so the second pass reads B or
            // returns a raw storage that has appeared.
            return getDataGenericT(typeName, lock, false);
        }
        if (!newStorage)
            return {};
    } else {
        // Tries the held storages in key order, and the first successful conversion wins. The
        // mutex stays held during this loop.
        for (const auto& entry : _storages) {
            if (isRaw(entry.second))
                newStorage = fmt->handler->createFromRawStorage(util::staticPointerCast<RawImageStorage>(entry.second),
                                                                _pixelFormat, _selfRef, _params);
            else
                newStorage = fmt->handler->createFromStorage(entry.second, _pixelFormat, _selfRef, _params);
            if (newStorage)
                break;
        }
        if (!newStorage) {
            // No direct conversion worked, so go by way of raw pixels. This call may release the
            // lock, and the raw storage it makes stays in the map as a further kind.
            ImageStorage::Ptr raw = getDataGenericT(rawName(), lock, false);
            if (raw)
                newStorage = fmt->handler->createFromRawStorage(util::staticPointerCast<RawImageStorage>(raw),
                                                                _pixelFormat, _selfRef, _params);
        }
    }
    if (!ORU_VERIFY(newStorage))
        return {};
    _storages.emplace(typeName, newStorage); // an entry that appeared meanwhile stays
    return newStorage;
}

// Obtains the kind with the tile's present pixels and then makes it the only entry, since the
// caller is about to write and the other kinds would go stale. With raw and a GPU kind in the map,
// asking for raw drops the GPU kind and leaves one entry.
template <class Lock>
ImageStorage::Ptr ImageTile::getDataTargetGenericT(const text::FastString& formatstoragetype, Lock& lock, bool touch)
{
    const ImageFormatInfo* info = getImageFormatInfo(formatstoragetype);
    ORU_ASSERT(getImageFormatInfo(formatstoragetype));
    if (!info)
        return {};
    // The kind becomes the sole source of the picture, so it must be able to give its pixels back
    // for later reads as another kind.
    ORU_ASSERT(getImageFormatInfo(formatstoragetype)->handler->supportsReadBack());
    // Nothing to preserve, so the handler's new storage is used as it is. If the handler gives
    // none, the general path below is tried.
    if (_storages.empty()) {
        ImageStorage::Ptr created = info->handler->createStorage(_size, _pixelFormat, _selfRef, _params);
        if (created) {
            _storages.emplace(formatstoragetype, created);
            return created;
        }
    }
    ImageStorage::Ptr r = getDataGenericT(formatstoragetype, lock, touch);
    if (!r)
        return {};
    // A successful call has put the wanted kind in the map, so a single entry means there is
    // nothing else to drop.
    if (_storages.size() == 1)
        return r;
    // The wanted kind is left out because r already holds a second reference to it and would
    // trigger the report.
    for (const auto& e : _storages)
        if (e.first != formatstoragetype)
            reportNotUnique(e.first, e.second, "%* not unique on ImageTile::getDataTargetGeneric()!");
    // r keeps the wanted storage alive while the map is emptied.
    _storages.clear();
    _storages.emplace(formatstoragetype, r);
    return r;
}

// Replaces the whole content of the tile with one storage, which should have been made with this
// tile as its parent.
void ImageTile::setDataGeneric(const ImageStorage::Ptr& data)
{
    if (!ORU_VERIFY(data))
        return;
    const util::SharedPtr<ImageTile> parent = data->parent().lock();
    ORU_ASSERT(data->parent().count() == _selfRef.count());
    (void)parent;
    sync::ScopedLock lock(_mutex);
    const text::FastString name(data->storageTypeName());
    const ImageFormatInfo* fmt = getImageFormatInfo(name);
    // Checked before the old storages are dropped, so an unregistered kind leaves the tile as it
    // was.
    if (!ORU_VERIFY(fmt))
        return;
    clearUnlocked();
    _storages.emplace(name, data);
}

// The mutex is free again on return; the shared pointer keeps the storage alive even if the tile
// drops it.
util::SharedPtr<RawImageStorage> ImageTile::getRawImageStorage()
{
    sync::ScopedLock lock(_mutex);
    return util::staticPointerCast<RawImageStorage>(getDataGeneric(rawName(), lock, true));
}

// The writing counterpart: afterwards raw is the only kind in the tile.
util::SharedPtr<RawImageStorage> ImageTile::getOrCreateRawImageStorage()
{
    sync::ScopedLock lock(_mutex);
    return util::staticPointerCast<RawImageStorage>(getDataTargetGeneric(rawName(), lock, true));
}

// Only the first take of the mutex avoids waiting. If a read-back is needed, the adopted lock
// takes the mutex again with an ordinary lock() and may wait there.
util::SharedPtr<RawImageStorage> ImageTile::tryGetRawImageStorage()
{
    if (!_mutex.tryLock())
        return {};
    AdoptedLock lock(_mutex);
    return util::staticPointerCast<RawImageStorage>(getDataGenericT(rawName(), lock, true));
}

// Defines a read view, a write view and a setter for one pixel format. The raw storage is fetched
// first, so the tile mutex is already free when its own accessor runs. Without a raw storage the
// getters return an empty view and the setter does nothing. The setter expects data of exactly the
// tile's width and height.
#define ORU_TILE_ACCESSOR_DEFS(name, T, C)                                                         \
    RawImageStorage::ViewFor<Pf##name> ImageTile::getData##name()                                  \
    {                                                                                              \
        auto raw = getRawImageStorage();                                                           \
        return raw ? raw->getData##name() : RawImageStorage::ViewFor<Pf##name>();                  \
    }                                                                                              \
    RawImageStorage::ViewFor<Pf##name> ImageTile::getDataTarget##name()                            \
    {                                                                                              \
        auto raw = getOrCreateRawImageStorage();                                                   \
        return raw ? raw->getDataTarget##name() : RawImageStorage::ViewFor<Pf##name>();            \
    }                                                                                              \
    void ImageTile::setData##name(const RawImageStorage::ViewFor<Pf##name>& data)                  \
    {                                                                                              \
        if (!ORU_VERIFY(data))                                                                     \
            return;                                                                                \
        ORU_ASSERT(data->width() == width() && data->height() == height());                        \
        auto raw = getOrCreateRawImageStorage();                                                   \
        if (raw)                                                                                   \
            raw->setData##name(data);                                                              \
    }
ORU_RAW_IMAGE_FORMATS(ORU_TILE_ACCESSOR_DEFS)
#undef ORU_TILE_ACCESSOR_DEFS

void ImageTile::copyRegionFrom(const ImageStorage::Ptr& source, const math::Recti& sourceRect,
                               const math::Vec2i& destOffset, unsigned flags)
{
    // Offers the source to the tile's own storages in key order; the first that can take it in
    // becomes the only kind.
    sync::ScopedLock lock(_mutex);
    // The copy needs a destination, so an empty tile first gets a raw storage.
    if (_storages.empty())
        getDataTargetGeneric(rawName(), lock, false);
    // Iterating over a copy keeps e valid, because getDataTargetGeneric() rebuilds _storages.
    const StorageMap entries = _storages;
    for (const auto& e : entries) {
        if (e.second->copyFrom(source, sourceRect, destOffset, flags)) {
            // Only this storage has the new pixels, so the others have to go.
            getDataTargetGeneric(e.first, lock, true);
            return;
        }
    }
    ORU_ASSERT(false);
}

void ImageTile::copyRegionFrom(const Ptr& source, const math::Recti& sourceRect, const math::Vec2i& destOffset,
                               unsigned flags)
{
    // A tile copied onto itself would wait for its own mutex for ever.
    if (!ORU_VERIFY(source && source.get() != this))
        return;
    ImageTile& u = *source;
    // Never block while holding one of the two mutexes: another thread may copy the other way.
    for (;;) {
        _mutex.lock();
        if (u._mutex.tryLock())
            break;
        _mutex.unlock();
        std::this_thread::yield();
    }
    // Both mutexes are held here; the guards take over their release on each way out.
    AdoptedLock lock(_mutex);
    AdoptedLock ulock(u._mutex);

    if (!_storages.empty()) {
        const StorageMap own = _storages;
        const StorageMap theirs = u._storages;
        for (const auto& d : own) {
            // Each own storage is tried against the source's storages in reverse key order until
            // one pair can copy directly.
            for (auto e = theirs.rbegin(); e != theirs.rend(); ++e) {
                if (d.second->copyFrom(e->second, sourceRect, destOffset, flags)) {
                    // The source has been read, so its mutex is not kept during the work on this
                    // tile. Its guard then does nothing on destruction.
                    ulock.unlock();
                    getDataTargetGenericT(d.first, lock, true);
                    return;
                }
            }
        }
    } else {
        const StorageMap theirs = u._storages;
        for (const auto& e : theirs) {
            const ImageFormatInfo* fmt = getImageFormatInfo(e.first);
            if (!fmt)
                continue;
            // An empty tile takes on a kind the source already has, which avoids a conversion.
            ImageStorage::Ptr n = fmt->handler->createStorage(_size, _pixelFormat, _selfRef, _params);
            if (n && n->copyFrom(e.second, sourceRect, destOffset, flags)) {
                // The new storage enters the map only after a successful copy, so a failed try
                // leaves the tile empty.
                _storages.emplace(e.first, n);
                return;
            }
        }
    }
    // No direct pair worked. Both mutexes must be free now, because getRawImageStorage() locks the
    // source and the nested copy locks this tile; keeping either would block this thread on
    // itself.
    ulock.unlock();
    lock.unlock();
    util::SharedPtr<RawImageStorage> lockedStorage = u.getRawImageStorage();
    if (!ORU_VERIFY(lockedStorage))
        return;
    // The conversion to a storage pointer selects the overload that takes a single storage.
    copyRegionFrom(ImageStorage::Ptr(lockedStorage), sourceRect, destOffset, flags);
}

void ImageTile::copyRegionFrom(const RawImageStorage::ViewFor<PfRGBA8>& source, const math::Recti& sourceRect,
                               const math::Vec2i& destOffset, unsigned flags)
{
    if (!ORU_VERIFY(source))
        return;
    // The pixels are wrapped in a temporary raw storage of the source's own size, which may differ
    // from the tile's. It is not entered in the map.
    auto temp = util::staticPointerCast<RawImageStorage>(
        (new RawImageStorage(source->width(), source->height(), _selfRef))->selfPointer());
    temp->setDataRGBA8(source);
    copyRegionFrom(ImageStorage::Ptr(temp), sourceRect, destOffset, flags);
}

void ImageTile::clear()
{
    sync::ScopedLock lock(_mutex);
    clearUnlocked();
}

// The caller holds the tile mutex, or otherwise has the tile to itself.
void ImageTile::clearUnlocked()
{
    for (const auto& e : _storages)
        reportNotUnique(e.first, e.second, "%* not unique on ImageTile::clearUnlocked()!");
    // Released outside the map so that a storage's deleter never sees a half-erased map.
    StorageMap dropped;
    dropped.swap(_storages);
}

bool ImageTile::discardDataGenericUnlocked(const text::FastString& typeName)
{
    auto it = _storages.find(typeName);
    if (it == _storages.end())
        return false;
    // Must come before the copy below, which would raise the reference count to 2.
    reportNotUnique(typeName, it->second, "%* not unique on ImageTile::discardDataGenericUnlocked()!");
    // Keeps the storage alive until its map entry is gone; it is let go on return.
    ImageStorage::Ptr dropped = it->second;
    _storages.erase(it);
    return true;
}

// False means either that the tile was busy or that no other storage could restore the kind.
bool ImageTile::tryDiscardDataGeneric(const text::FastString& typeName)
{
    if (!_mutex.tryLock())
        return false;
    AdoptedLock lock(_mutex);
    return discardRedundantDataGenericUnlocked(typeName);
}

// Looks for another storage from which the kind could be made again. A tile with one kind finds
// none and returns false, so its last pixels are kept. True means the kind is not in the map
// afterwards, even if it was not there before.
bool ImageTile::discardRedundantDataGenericUnlocked(const text::FastString& typeName)
{
    // A raw storage that someone besides the map still holds is not given up.
    if (typeName == rawName()) {
        auto raw = _storages.find(rawName());
        if (raw != _storages.end() && raw->second.refCount() != 1)
            return false;
    }
    for (const auto& e : _storages) {
        if (e.first == typeName)
            continue;
        if (isRaw(e.second)) {
            discardDataGenericUnlocked(typeName);
            return true;
        }
        // A storage that is not raw must pass two tests: its format converts to the tile's format
        // without loss, and the registry can restore the dropped kind from it.
        if (isLosslessConversion(e.second->getCurrentPixelFormat(), _pixelFormat) &&
            canRestoreFrom(e.first.toStdString().c_str(), typeName.toStdString().c_str())) {
            discardDataGenericUnlocked(typeName);
            return true;
        }
    }
    return false;
}

void ImageTile::setParams(const Params& params)
{
    sync::ScopedLock lock(_mutex);
    ORU_ASSERT(params.isValid());
    if (params == _params)
        return;
    // Stored as well as passed on, because handlers receive _params when they create further
    // storages.
    _params = params;
    for (const auto& e : _storages)
        e.second->setParams(params);
}

void ImageTile::updateMipmaps()
{
    if (!_params.isMipmapped())
        return;
    for (const auto& e : _storages)
        e.second->refresh();
}

// Shared path of the three native calls: find selects the table, and the entry names the storage
// kind and the conversion function.
void ImageTile::runNative(const NativeFormatInfo* (*find)(const text::FastString&), bool target,
                          const text::FastString& nativeTypeName, void* native)
{
    sync::ScopedLock lock(_mutex);
    const NativeFormatInfo* nfi = find(nativeTypeName);
    if (!ORU_VERIFY(nfi) || !ORU_VERIFY(nfi->func))
        return;
    ImageStorage::Ptr storage = target ? getDataTargetGeneric(nfi->storageTypeName, lock, true)
                                       : getDataGeneric(nfi->storageTypeName, lock, true);
    if (!ORU_VERIFY(storage))
        return;
    // Runs with the tile mutex held, so the function must not call tile methods that take it.
    nfi->func(storage, native);
}

void ImageTile::getNativeData(const text::FastString& nativeTypeName, void* native)
{
    runNative(&getNativeGetterInfo, false, nativeTypeName, native);
}

void ImageTile::getNativeDataTarget(const text::FastString& nativeTypeName, void* native)
{
    runNative(&getNativeTargetGetterInfo, true, nativeTypeName, native);
}

// Uses the target form because the conversion writes into the storage, which would leave other
// kinds outdated.
void ImageTile::setNativeData(const text::FastString& nativeTypeName, void* native)
{
    runNative(&getNativeSetterInfo, true, nativeTypeName, native);
}

} // namespace oru::imaging
