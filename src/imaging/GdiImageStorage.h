#pragma once
// A tile storage whose pixels live in a native bitmap (32-bit, bytes blue, green, red, alpha),
// for the software canvas that draws tiles when the GUI runs without OpenGL. Tiles produce it
// from their raw storage on demand through getNativeData(NativeBitmapTypeName, &bitmapPointer).

#include "imaging/ImageStorage.h"

#include <cstdint>
#include <vector>

namespace oru::imaging {

// Our own bitmap: one block of BGRA8 rows. Locking copies in or hands out the rows as the
// canvas expects; the last failing call's status is kept.
class NativeBitmap
{
public:
    enum Status { Ok = 0, InvalidParameter = 2, ObjectBusy = 4 };
    enum LockMode { LockRead = 1, LockWriteUserBuffer = 6 };
    struct LockedData
    {
        std::int32_t width = 0, height = 0;
        std::int64_t stride = 0; // bytes
        std::uint8_t* scan0 = nullptr;
        int mode = 0;
    };

    NativeBitmap(std::int32_t width, std::int32_t height);
    std::int32_t width() const { return _width; }
    std::int32_t height() const { return _height; }
    // Read: data gets the bitmap's own rows. Write with a user buffer: data describes the caller's
    // rows, which are copied in at unlock. One lock at a time.
    Status lockBits(int mode, LockedData* data);
    Status unlockBits(LockedData* data);
    Status lastStatus() const { return _lastStatus; }
    const std::uint8_t* pixel(std::int32_t x, std::int32_t y) const { return &_pixels[std::size_t(y) * _stride + 4 * std::size_t(x)]; }

private:
    Status fail(Status s) { return _lastStatus = s; }
    std::int32_t _width, _height;
    std::size_t _stride;
    std::vector<std::uint8_t> _pixels;
    bool _locked = false;
    Status _lastStatus = Ok;
};

// The native type name under which tiles hand out a NativeBitmap* (its storage keeps ownership).
inline constexpr const char* NativeBitmapTypeName = "NativeBitmap*";

template <class T, int C> class ImageData;

class GdiImageStorage : public ImageStorage
{
public:
    explicit GdiImageStorage(const util::WeakPtr<ImageTile>& parent);
    ~GdiImageStorage() override;

    PixelFormat getCurrentPixelFormat() const override;
    std::int32_t width() const override;
    std::int32_t height() const override;
    // Raw RGBA8 pixels of the bitmap; empty without a bitmap or when it cannot be locked.
    util::SharedPtr<RawImageStorage> readBack(PixelFormat format, const util::SharedPtr<RawImageStorage>& target) override;
    std::uint64_t memoryConsumption() const override;
    const char* storageTypeName() const override { return GdiStorageTypeName; }

    NativeBitmap* bitmap() const { return _bitmap; }
    // Copies BGRA8 pixels into a new bitmap; an empty view leaves none.
    void setBitmapFromData(const util::SharedPtr<ImageData<std::uint8_t, 4>>& bgra);
    // Takes ownership of the bitmap.
    void setBitmap(NativeBitmap* bitmap);

private:
    NativeBitmap* _bitmap = nullptr;
};

// Registers the storage kind, its handler and the native getter and setter; later calls do nothing.
void registerGdiImageStorage();

} // namespace oru::imaging
