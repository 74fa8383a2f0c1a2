#pragma once
// The CPU form of a tile's pixels. Holds at most two copies: the current (authoritative) format
// and one cached conversion of it for readers of another format. Conversions are lazy; a write
// makes the written format the only one held. Every copy held is recorded with the storage
// manager, which may ask for the cached copy back when memory runs short.
//
// Lock order: this storage's mutex before the manager's; in copyFrom the destination's before the
// source's. Two storages copying into each other at once would deadlock; callers never do that.

#include <atomic>
#include <cstdint>

#include "imaging/Half.h"
#include "imaging/ImageStorage.h"
#include "sync/Mutex.h"

namespace oru::imaging {

template <class T, int C> class ImageData;
template <class T, int C> class ImageDataAdapter;

// name, sample type, channels; in member order.
#define ORU_RAW_IMAGE_FORMATS(X)                                                                   \
    X(Lum8, std::uint8_t, 1)                                                                       \
    X(Lum16, std::uint16_t, 1)                                                                     \
    X(Lum32, std::uint32_t, 1)                                                                     \
    X(Lum16F, Half, 1)                                                                             \
    X(Lum32F, float, 1)                                                                            \
    X(RGB8, std::uint8_t, 3)                                                                       \
    X(RGB16, std::uint16_t, 3)                                                                     \
    X(RGB32, std::uint32_t, 3)                                                                     \
    X(RGB16F, Half, 3)                                                                             \
    X(RGB32F, float, 3)                                                                            \
    X(RGBA8, std::uint8_t, 4)                                                                      \
    X(RGBA16, std::uint16_t, 4)                                                                    \
    X(RGBA32, std::uint32_t, 4)                                                                    \
    X(RGBA16F, Half, 4)                                                                            \
    X(RGBA32F, float, 4)                                                                           \
    X(BGRA8, std::uint8_t, 4)                                                                      \
    X(Red8, std::uint8_t, 1)                                                                       \
    X(Red16, std::uint16_t, 1)                                                                     \
    X(Red32, std::uint32_t, 1)                                                                     \
    X(Red16F, Half, 1)                                                                             \
    X(Red32F, float, 1)                                                                            \
    X(Alpha8, std::uint8_t, 1)                                                                     \
    X(Alpha16, std::uint16_t, 1)                                                                   \
    X(Alpha32, std::uint32_t, 1)                                                                   \
    X(Alpha16F, Half, 1)                                                                           \
    X(Alpha32F, float, 1)

class RawImageStorage : public ImageStorage {
public:
    template <std::uint32_t PF>
    using DataFor = ImageData<typename PixelFormatTraits<PF>::DataType, PixelFormatTraits<PF>::NumChannels>;
    template <std::uint32_t PF>
    using AdapterFor = ImageDataAdapter<typename PixelFormatTraits<PF>::DataType, PixelFormatTraits<PF>::NumChannels>;
    template <std::uint32_t PF> using ViewFor = util::SharedPtr<DataFor<PF>>;

    static const char* typeName() { return RawStorageTypeName; }

    RawImageStorage(std::int32_t width, std::int32_t height, const util::WeakPtr<ImageTile>& parent);
    ~RawImageStorage() override;

    void unregisterFromManager() override;
    PixelFormat getCurrentPixelFormat() const override;
    PixelFormat getCachedPixelFormat() const;
    std::int32_t width() const override;
    std::int32_t height() const override;
    util::SharedPtr<RawImageStorage> readBack(PixelFormat format, const util::SharedPtr<RawImageStorage>& target) override;
    bool copyFrom(const Ptr& source, const math::Recti& sourceRect, const math::Vec2i& destOffset, unsigned flags) override;
    std::uint64_t memoryConsumption() const override;
    bool releaseFormat(PixelFormat format) override;
    const char* storageTypeName() const override { return RawStorageTypeName; }

    // Read view (lock mode 1), write view (lock mode 0) and whole replacement, per format. Views
    // stay valid, and their memory locked, after the storage's mutex is released.
    template <std::uint32_t PF> ViewFor<PF> getData();
    template <std::uint32_t PF> ViewFor<PF> getDataTarget();
    template <std::uint32_t PF> void setData(const ViewFor<PF>& data);

#define ORU_RAW_ACCESSORS(name, T, C)                                                              \
    ViewFor<Pf##name> getData##name() { return getData<Pf##name>(); }                              \
    ViewFor<Pf##name> getDataTarget##name() { return getDataTarget<Pf##name>(); }                  \
    void setData##name(const ViewFor<Pf##name>& data) { setData<Pf##name>(data); }
    ORU_RAW_IMAGE_FORMATS(ORU_RAW_ACCESSORS)
#undef ORU_RAW_ACCESSORS

    // Bytes of a w x h buffer of the format, whatever its stride; 0 for PfInvalid.
    std::uint64_t byteSize(PixelFormat format) const;

private:
    template <std::uint32_t PF> util::SharedPtr<AdapterFor<PF>>& member();
    template <std::uint32_t PF> void convertTo(util::SharedPtr<AdapterFor<PF>>& target);
    template <std::uint32_t PF> void writeAccess();
    template <class Fn> bool withFormat(std::uint32_t pf, Fn&& fn);
    // Calls reader with a read view of the current format's pixels; false when there is none.
    using PixelReader = void (*)(void* context, const void* data, std::uint32_t format, std::uint64_t stride,
                                 std::uint64_t width, std::uint64_t height);
    bool readCurrentPixels(PixelReader reader, void* context);

    bool switchToFormat(PixelFormat format);
    void setFormats(PixelFormat current, PixelFormat cached);
    void releaseFormatData(PixelFormat format);
    void releaseAllData();
    bool hasAnyData() const;

    sync::Mutex _mutex;
    // Read without the mutex by memoryConsumption and unregisterFromManager.
    std::atomic<std::int32_t> _currentPixelFormat{PfInvalid};
    std::atomic<std::int32_t> _cachedPixelFormat{PfInvalid};
    std::int32_t _width;
    std::int32_t _height;

#define ORU_RAW_MEMBER(name, T, C) util::SharedPtr<ImageDataAdapter<T, C>> _data##name;
    ORU_RAW_IMAGE_FORMATS(ORU_RAW_MEMBER)
#undef ORU_RAW_MEMBER
};

class RawImageStorageHandler : public ImageStorageHandler {
public:
    bool supportsReadBack() const override { return true; }
    // Never to be called: a raw storage is not made from a raw storage.
    ImageStorage::Ptr createFromRawStorage(const util::SharedPtr<RawImageStorage>& raw, PixelFormat format,
                                           const util::WeakPtr<ImageTile>& parent, const ImageTileParams& params) override;
};

// Converts a source view into a new adapter of type (T, C) holding `format`; throws std::bad_alloc.
template <class T, int C>
util::SharedPtr<ImageDataAdapter<T, C>> createConvertedImageData(std::uint32_t format, const void* src,
                                                                 std::uint32_t srcFormat, std::uint64_t srcStride,
                                                                 std::uint64_t width, std::uint64_t height);

} // namespace oru::imaging
