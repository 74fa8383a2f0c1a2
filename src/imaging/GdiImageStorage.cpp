/*
 * Keeps a tile's pixels in an owned NativeBitmap and converts between that and raw storage.
 * createFromRawStorage takes a BGRA view of the raw pixels, which setBitmapFromData copies through
 * a lockBits and unlockBits pair; readBack goes the other way into a new RGBA storage.
 * registerGdiImageStorage makes the kind known by name and installs the handler, plus a getter and
 * setter that pass the bitmap pointer itself.
 */
#include "imaging/GdiImageStorage.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "imaging/ImageData.h"
#include "imaging/ImageFormatRegistry.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/RawImageStorage.h"

#include <cstring>
#include <mutex>

namespace oru::imaging {

// Negative sizes become 0. The initialisers build on each other, so the members must stay declared
// in this order. Rows have no padding: 3 x 2 pixels give a stride of 12 and 24 zero bytes.
NativeBitmap::NativeBitmap(std::int32_t width, std::int32_t height)
    : _width(std::max(width, 0)), _height(std::max(height, 0)), _stride(std::size_t(_width) * 4),
      _pixels(_stride * std::size_t(_height), 0)
{
}

NativeBitmap::Status NativeBitmap::lockBits(int mode, LockedData* data)
{
    if (!data || (mode != LockRead && mode != LockWriteUserBuffer))
        return fail(InvalidParameter);
    if (_locked)
        return fail(ObjectBusy);
    // Reading exposes the bitmap's own rows without a copy, so scan0 is valid only while the
    // bitmap lives.
    if (mode == LockRead) {
        data->width = _width;
        data->height = _height;
        data->stride = static_cast<std::int64_t>(_stride);
        data->scan0 = _pixels.data();
    } else if (!data->scan0 || data->width != _width || data->height != _height ||
               data->stride < std::int64_t(_width) * 4) {
        // The caller's rows must match the bitmap's size but may be padded: at width 3 a stride of
        // 12 or 16 passes, while 8 or a negative one is refused.
        return fail(InvalidParameter);
    }
    data->mode = mode;
    _locked = true;
    return Ok;
}

NativeBitmap::Status NativeBitmap::unlockBits(LockedData* data)
{
    if (!data || !_locked)
        return fail(InvalidParameter);
    // The deferred copy of a write lock happens here, so the caller's rows must outlive the lock
    // and the same LockedData must come back. Each row is copied by itself because the two strides
    // can differ.
    if (data->mode == LockWriteUserBuffer)
        for (std::int32_t y = 0; y < _height; ++y)
            std::memcpy(&_pixels[std::size_t(y) * _stride], data->scan0 + y * data->stride, _stride);
    _locked = false;
    return Ok;
}

GdiImageStorage::GdiImageStorage(const util::WeakPtr<ImageTile>& parent) : ImageStorage(parent) {}

GdiImageStorage::~GdiImageStorage()
{
    // Pointers handed out by bitmap() dangle from here on.
    delete _bitmap;
}

PixelFormat GdiImageStorage::getCurrentPixelFormat() const
{
    return PfBGRA8;
}

std::int32_t GdiImageStorage::width() const
{
    return _bitmap ? _bitmap->width() : 0;
}

std::int32_t GdiImageStorage::height() const
{
    return _bitmap ? _bitmap->height() : 0;
}

std::uint64_t GdiImageStorage::memoryConsumption() const
{
    return bufferSize(std::uint64_t(width()), std::uint64_t(height()), PfBGRA8);
}

void GdiImageStorage::setBitmapFromData(const util::SharedPtr<ImageData<std::uint8_t, 4>>& bgra)
{
    // The old bitmap goes first, so an empty view leaves the storage with size 0 x 0.
    delete _bitmap;
    _bitmap = nullptr;
    if (!bgra || bgra->width() <= 0 || bgra->height() <= 0)
        return;
    auto* bitmap = new NativeBitmap(bgra->width(), bgra->height());
    NativeBitmap::LockedData data;
    data.width = bgra->width();
    data.height = bgra->height();
    data.stride = static_cast<std::int64_t>(bgra->stride());
    data.scan0 = bgra->line(0);
    // lockBits only checks and records the description; unlockBits moves the pixels. If the lock
    // is refused, the new bitmap keeps its zero pixels.
    if (bitmap->lockBits(NativeBitmap::LockWriteUserBuffer, &data) == NativeBitmap::Ok)
        bitmap->unlockBits(&data);
    _bitmap = bitmap;
}

void GdiImageStorage::setBitmap(NativeBitmap* bitmap)
{
    // A null pointer is reported and the present bitmap stays.
    if (!ORU_VERIFY(bitmap))
        return;
    // Setting the bitmap already held must not delete it, or _bitmap would point to freed memory.
    if (bitmap != _bitmap)
        delete _bitmap;
    _bitmap = bitmap;
}

// Both arguments are ignored: the result is a new RGBA8 storage with this storage's parent.
util::SharedPtr<RawImageStorage> GdiImageStorage::readBack(PixelFormat, const util::SharedPtr<RawImageStorage>&)
{
    if (!_bitmap)
        return util::SharedPtr<RawImageStorage>();
    NativeBitmap::LockedData locked;
    const NativeBitmap::Status status = _bitmap->lockBits(NativeBitmap::LockRead, &locked);
    if (status != NativeBitmap::Ok) {
        ORU_LOG(debug::LogError, "GdiBitmapStorage::readBack() failed locking the bitmap data! (status = %*)")
            % static_cast<int>(status);
        return util::SharedPtr<RawImageStorage>();
    }
    auto raw = util::staticPointerCast<RawImageStorage>(
        (new RawImageStorage(locked.width, locked.height, _parent))->selfPointer());
    auto view = raw->getDataTargetRGBA8();
    for (std::int32_t y = 0; y < locked.height; ++y) {
        const std::uint8_t* in = locked.scan0 + y * locked.stride;
        std::uint8_t* out = view->line(y);
        for (std::int32_t x = 0; x < locked.width; ++x, in += 4, out += 4) {
            // Swaps blue and red and keeps green and alpha: bytes 10, 20, 30, 255 become 30, 20,
            // 10, 255.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    // Without this the next lockBits would answer ObjectBusy.
    _bitmap->unlockBits(&locked);
    return raw;
}

namespace {

class GdiBitmapFormatHandler : public ImageStorageHandler
{
public:
    bool supportsReadBack() const override { return true; }

    ImageStorage::Ptr createFromRawStorage(const util::SharedPtr<RawImageStorage>& raw, PixelFormat,
                                           const util::WeakPtr<ImageTile>& parent, const ImageTileParams&) override
    {
        // The view is already in the bitmap's byte order, so the rows can be copied unchanged.
        auto view = raw->getDataBGRA8();
        auto* storage = new GdiImageStorage(parent);
        storage->setBitmapFromData(view);
        ImageStorage::Ptr p = storage->selfPointer();
        // Registered after the pixels are in, because the byte count comes from the storage's own
        // width and height.
        ImageStorageManager::instance()->addStorage(text::FastString(GdiStorageTypeName), p, PfBGRA8,
                                                    bufferSize(std::uint64_t(p->width()), std::uint64_t(p->height()),
                                                               PfBGRA8));
        return p;
    }

    ImageStorage::Ptr createStorage(const math::Vec2i& size, PixelFormat format,
                                    const util::WeakPtr<ImageTile>& parent, const ImageTileParams&) override
    {
        // No bitmap exists yet, so width() and height() give 0 until one is set; the byte count
        // therefore uses the requested size.
        ImageStorage::Ptr p = (new GdiImageStorage(parent))->selfPointer();
        ImageStorageManager::instance()->addStorage(text::FastString(GdiStorageTypeName), p, PfBGRA8,
                                                    bufferSize(std::uint64_t(size.x), std::uint64_t(size.y), format));
        return p;
    }
};

// Makes the check for an earlier registration and the registration itself one step, so two threads
// cannot both register.
std::mutex registerMutex;

} // namespace

void registerGdiImageStorage()
{
    std::lock_guard<std::mutex> lock(registerMutex);
    const text::FastString name(GdiStorageTypeName);
    if (isImageFormatRegistered(name))
        return;
    ImageStorageManager::instance()->registerStorageType(name, 1);
    registerImageFormat(new GdiBitmapFormatHandler, name);
    const text::FastString native(NativeBitmapTypeName);
    // Here out points to a NativeBitmap* variable, which receives null if the storage is of
    // another kind or holds no bitmap.
    registerNativeGetter(native, name, [](const ImageStorage::Ptr& storage, void* out) {
        auto* gdi = dynamic_cast<GdiImageStorage*>(storage.get());
        *static_cast<NativeBitmap**>(out) = gdi ? gdi->bitmap() : nullptr;
    });
    // Here in is the bitmap pointer itself, not the address of one, and the storage becomes its
    // owner.
    registerNativeSetter(native, name, [](const ImageStorage::Ptr& storage, void* in) {
        if (auto* gdi = dynamic_cast<GdiImageStorage*>(storage.get()))
            gdi->setBitmap(static_cast<NativeBitmap*>(in));
    });
}

} // namespace oru::imaging
