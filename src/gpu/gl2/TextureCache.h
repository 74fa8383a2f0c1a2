#pragma once
// GL texture names with their allocated images, kept after release for reuse by a request of
// exactly the same kind, within a byte limit and a count of free textures.

#include "imaging/PixelFormat.h"
#include "math/Vec.h"
#include "sync/Mutex.h"

#include <cstdint>
#include <list>
#include <map>

namespace oru::gpu {

struct CachedTexture
{
    std::uint32_t id = 0;
    std::uint32_t target = 0;
    math::Vec2i size;
    imaging::PixelFormat format = imaging::PfInvalid;
    bool mipmap = false;
};

class TextureCache
{
public:
    TextureCache(std::uint64_t maxBytes, std::uint64_t maxFreeTextures);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Throws std::bad_alloc when the texture cannot be had.
    std::uint32_t CreateTexture(std::uint32_t target, const math::Vec2i& size, imaging::PixelFormat format,
                                bool mipmap, bool* created = nullptr);
    void ReleaseTexture(std::uint32_t id);
    bool FreeUnusedTextures();
    void Flush();

    std::size_t free_count() const;
    std::size_t used_count() const;
    std::uint64_t total_bytes() const { return total_bytes_; }

    static std::uint64_t byteSize(const math::Vec2i& size, imaging::PixelFormat format, bool mipmap);

private:
    void EvictFor(const math::Vec2i& size, imaging::PixelFormat format, bool mipmap);
    bool TestSize(imaging::PixelFormat format, const math::Vec2i& size);
    void deleteTextures(std::list<CachedTexture>& textures);

    mutable sync::Mutex mutex_;
    std::uint64_t max_bytes_;
    std::uint64_t total_bytes_ = 0;
    std::uint64_t max_free_textures_;
    std::list<CachedTexture> free_textures_;
    std::map<std::uint32_t, CachedTexture> used_textures_;
};

} // namespace oru::gpu
