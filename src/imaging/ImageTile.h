#pragma once
// One rectangle of pixels of fixed size and pixel format, kept in one or more storages (at most
// one per storage kind). Readers get the storage kind they ask for, read back or converted from
// another; a writer's kind becomes the tile's only storage. The tile mutex guards only the
// storage map and the parameters; it is released around read-backs and before pixel views are used.

#include <cstdint>
#include <map>

#include "imaging/ImageStorage.h"
#include "imaging/ImageTileParams.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "sync/Mutex.h"
#include "util/BlockPool.h"
#include "util/SharedPtr.h"

namespace oru::imaging {

struct NativeFormatInfo;

// Made for every tile of a request while its graph is built: from the block pool.
class ImageTile : public util::PoolAllocated {
public:
    using Ptr = util::SharedPtr<ImageTile>;
    using Params = ImageTileParams;
    using StorageMap = std::map<text::FastString, ImageStorage::Ptr>;

    static Ptr create(const math::Vec2i& size, PixelFormat format, const Params& params = Params());
    static Ptr createTile(const math::Vec2i& size, PixelFormat format, const Params& params = Params());

    ~ImageTile();
    ImageTile(const ImageTile&) = delete;
    ImageTile& operator=(const ImageTile&) = delete;

    std::int32_t width() const { return _size.x; }
    std::int32_t height() const { return _size.y; }
    math::Vec2i size() const { return _size; }
    PixelFormat pixelFormat() const { return _pixelFormat; }
    Params params();
    sync::Mutex& mutex() { return _mutex; }
    Ptr selfPointer() const { return _selfRef.lock(); }

    // True when the tile holds at least one storage.
    bool valid();
    std::uint64_t memorySize();
    // Caller holds the tile mutex.
    bool hasDataGeneric(const text::FastString& typeName, bool touch);

    // Caller holds `lock` on this tile's mutex; getDataGeneric may release and re-take it.
    ImageStorage::Ptr getDataGeneric(const text::FastString& typeName, sync::ScopedLock& lock, bool touch);
    ImageStorage::Ptr getDataTargetGeneric(const text::FastString& typeName, sync::ScopedLock& lock, bool touch);
    void setDataGeneric(const ImageStorage::Ptr& data);

    util::SharedPtr<RawImageStorage> getRawImageStorage();
    util::SharedPtr<RawImageStorage> getOrCreateRawImageStorage();
    // As getRawImageStorage, but empty at once when the tile is busy (the storage manager's form).
    util::SharedPtr<RawImageStorage> tryGetRawImageStorage();

#define ORU_TILE_ACCESSORS(name, T, C)                                                             \
    RawImageStorage::ViewFor<Pf##name> getData##name();                                            \
    RawImageStorage::ViewFor<Pf##name> getDataTarget##name();                                      \
    void setData##name(const RawImageStorage::ViewFor<Pf##name>& data);
    ORU_RAW_IMAGE_FORMATS(ORU_TILE_ACCESSORS)
#undef ORU_TILE_ACCESSORS

    // flags: CopyFlags (HFlip 2, VFlip 4), passed on to the storages.
    void copyRegionFrom(const ImageStorage::Ptr& source, const math::Recti& sourceRect, const math::Vec2i& destOffset,
                        unsigned flags);
    void copyRegionFrom(const Ptr& source, const math::Recti& sourceRect, const math::Vec2i& destOffset, unsigned flags);
    void copyRegionFrom(const RawImageStorage::ViewFor<PfRGBA8>& source, const math::Recti& sourceRect,
                        const math::Vec2i& destOffset, unsigned flags);

    void clear();
    void clearUnlocked();
    bool discardDataGenericUnlocked(const text::FastString& typeName);
    // Drops the kind only when another storage can restore it; never waits for the tile mutex.
    bool tryDiscardDataGeneric(const text::FastString& typeName);
    bool discardRedundantDataGenericUnlocked(const text::FastString& typeName);

    void setParams(const Params& params);
    // Only for a tile no other thread can reach yet: takes no lock.
    void updateMipmaps();

    // native: the caller's native object (getters) or native data (setter).
    void getNativeData(const text::FastString& nativeTypeName, void* native);
    void getNativeDataTarget(const text::FastString& nativeTypeName, void* native);
    void setNativeData(const text::FastString& nativeTypeName, void* native);

    // For tests and diagnostics: the kinds held, in map order.
    std::vector<text::FastString> storageTypeNames();

private:
    ImageTile(const math::Vec2i& size, PixelFormat format, const Params& params);
    template <class Lock> ImageStorage::Ptr getDataGenericT(const text::FastString& typeName, Lock& lock, bool touch);
    template <class Lock>
    ImageStorage::Ptr getDataTargetGenericT(const text::FastString& typeName, Lock& lock, bool touch);
    // The registered native conversion that find names, run on its storage (the target's when
    // target) under the tile's lock.
    void runNative(const NativeFormatInfo* (*find)(const text::FastString&), bool target,
                   const text::FastString& nativeTypeName, void* native);

    sync::Mutex _mutex;
    math::Vec2i _size;
    PixelFormat _pixelFormat;
    util::WeakPtr<ImageTile> _selfRef;
    StorageMap _storages;
    Params _params;
};

} // namespace oru::imaging
