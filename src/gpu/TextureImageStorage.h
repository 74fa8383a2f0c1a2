#pragma once
// A tile storage whose pixels live in the texture of a texture render target (GPU memory, memory
// area 2). Created only on the GL thread; its last owner may let it go on any thread: the storage
// then waits in the collector until the GL thread destroys it.

#include "gpu/DrawParameters.h"
#include "imaging/ImageStorage.h"
#include "imaging/ImageTileParams.h"
#include "imaging/PixelFormat.h"
#include "sync/Mutex.h"

#include <cstdint>
#include <vector>

namespace oru::thread {
class JobDispatcher;
}

namespace oru::gpu {

class Texture;
class TextureTarget;

// Native type names under which tiles hand out the texture and the target of this storage kind.
inline constexpr const char* NativeTextureTypeName = "SharedPtr<Texture>";
inline constexpr const char* NativeTextureTargetTypeName = "SharedPtr<TextureTarget>";

class TextureImageStorage : public imaging::ImageStorage
{
public:
    TextureImageStorage(const util::SharedPtr<imaging::RawImageStorage>& raw, imaging::PixelFormat format,
                        const util::WeakPtr<imaging::ImageTile>& parent, const DrawParameters& params);
    TextureImageStorage(const math::Vec2i& size, imaging::PixelFormat format,
                        const util::WeakPtr<imaging::ImageTile>& parent, const DrawParameters& params);
    ~TextureImageStorage() override;

    Ptr selfPointer() override;
    imaging::PixelFormat getCurrentPixelFormat() const override { return _pixelFormat; }
    std::int32_t width() const override;
    std::int32_t height() const override;
    // The pixels in the renderer's read-back format (the requested format is not looked at);
    // off the GL thread the work runs as a GL job that this call waits for.
    util::SharedPtr<imaging::RawImageStorage> readBack(imaging::PixelFormat format,
                                                       const util::SharedPtr<imaging::RawImageStorage>& target) override;
    void setParams(const imaging::ImageTileParams& params) override;
    // Rebuilds the mip levels from the current pixels.
    void refresh() override;
    // False off the GL thread and for sources that are neither texture nor raw storages.
    bool copyFrom(const Ptr& source, const math::Recti& srcrect, const math::Vec2i& dstoffset,
                  unsigned flags) override;
    std::uint64_t memoryConsumption() const override;
    const char* storageTypeName() const override { return imaging::TextureStorageTypeName; }

    util::SharedPtr<TextureTarget> target() const { return _target; }
    util::SharedPtr<Texture> texture() const;
    void setTarget(const util::SharedPtr<TextureTarget>& target);

    // Where read-backs asked for on other threads are sent; the GUI start-up sets it.
    static void setJobDispatcher(thread::JobDispatcher* dispatcher);

private:
    bool copyFromRaw(imaging::RawImageStorage& raw, const math::Recti& srcrect, const math::Vec2i& dstoffset,
                     unsigned flags);
    bool copyFromTexture(TextureImageStorage& src, const math::Recti& srcrect, const math::Vec2i& dstoffset,
                         unsigned flags);
    util::SharedPtr<imaging::RawImageStorage> readBackOnGLThread(const util::SharedPtr<imaging::RawImageStorage>& d);
    void reRegister(imaging::PixelFormat oldFormat, imaging::PixelFormat newFormat, std::uint64_t bytes);

    imaging::PixelFormat _pixelFormat;
    util::SharedPtr<TextureTarget> _target;
};

// Holds texture storages whose last owner let go until the GL thread destroys them.
class TextureStorageCollector
{
public:
    static void create();
    // GL thread: destroys every held storage nobody else holds. Does nothing without a collector.
    static void collect();
    static void destroy();
    static bool exists();
    static std::uint64_t entryCount();
    // The deleter of a storage's first owner.
    static void handOver(imaging::ImageStorage* storage);

private:
    std::vector<util::SharedPtr<imaging::ImageStorage>> _entries;
    std::uint64_t _nb_entries = 0;
    sync::Mutex _mutex;
};

// Registers the storage kind, its handler and native accessors once; creates the collector.
void registerTextureImageFormat();

DrawParameters toDrawParameters(const imaging::ImageTileParams& params);

} // namespace oru::gpu
