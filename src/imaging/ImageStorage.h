#pragma once
// Abstract storage of one tile's pixels in one storage kind (CPU memory, GPU texture, GDI+ bitmap).
// A storage kind is named by a fixed text, the same in the tile's storage map, the format
// registry and the storage manager. The texts sort GDI+ < raw < texture, which is the order in
// which a tile tries its storages.

#include <cstdint>

#include "imaging/ImageTileParams.h"
#include "imaging/PixelFormat.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

namespace oru::imaging {

class ImageTile;
class RawImageStorage;

inline constexpr const char* GdiStorageTypeName = "GdiImageStorage";
inline constexpr const char* RawStorageTypeName = "RawImageStorage";
inline constexpr const char* TextureStorageTypeName = "TextureImageStorage";

class ImageStorage {
public:
    using Ptr = util::SharedPtr<ImageStorage>;

    explicit ImageStorage(const util::WeakPtr<ImageTile>& parent) : _parent(parent) {}
    virtual ~ImageStorage();
    ImageStorage(const ImageStorage&) = delete;
    ImageStorage& operator=(const ImageStorage&) = delete;

    util::WeakPtr<ImageTile> parent() const { return _parent; }

    // The first owner, made once right after construction; its deleter leaves the manager's
    // records before the storage is destroyed, whoever drops the last reference.
    virtual Ptr selfPointer();
    virtual void unregisterFromManager();
    virtual PixelFormat getCurrentPixelFormat() const = 0;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    // The pixels in `format` in CPU memory; target (may be empty) is a raw storage to fill.
    virtual util::SharedPtr<RawImageStorage> readBack(PixelFormat format, const util::SharedPtr<RawImageStorage>& target);
    virtual void setParams(const ImageTileParams& params);
    virtual void refresh();
    // flags: CopyFlags (HFlip, VFlip).
    virtual bool copyFrom(const Ptr& source, const math::Recti& sourceRect, const math::Vec2i& destOffset, unsigned flags);
    virtual std::uint64_t memoryConsumption() const = 0;
    virtual bool releaseFormat(PixelFormat format);
    // The fixed text of the storage kind.
    virtual const char* storageTypeName() const = 0;

protected:
    util::WeakPtr<ImageTile> _parent;
    util::WeakPtr<ImageStorage> _selfRef;
};

// Stateless factory of one storage kind; creators return a storage already made by selfPointer,
// or an empty pointer.
class ImageStorageHandler {
public:
    virtual ~ImageStorageHandler() = default;
    virtual bool supportsReadBack() const = 0;
    virtual ImageStorage::Ptr createFromStorage(const ImageStorage::Ptr& source, PixelFormat format,
                                                const util::WeakPtr<ImageTile>& parent, const ImageTileParams& params);
    virtual ImageStorage::Ptr createFromRawStorage(const util::SharedPtr<RawImageStorage>& raw, PixelFormat format,
                                                   const util::WeakPtr<ImageTile>& parent, const ImageTileParams& params) = 0;
    virtual ImageStorage::Ptr createStorage(const math::Vec2i& size, PixelFormat format,
                                            const util::WeakPtr<ImageTile>& parent, const ImageTileParams& params);
};

} // namespace oru::imaging
