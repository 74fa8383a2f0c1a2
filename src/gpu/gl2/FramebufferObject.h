#pragma once
// One GL frame-buffer object with the textures attached to it. The static side remembers which
// object is bound for drawing and for reading, and caches up to 15 objects by the size, format,
// binding point and attachment count they were made for; a full cache hands the GL name of its
// least recently used object to the newcomer. GL names are never deleted (they go with the context).

#include "gpu/gl2/glw.h"
#include "imaging/PixelFormat.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <vector>

namespace oru::gpu {

class Texture;

using FBOBindType = FboBindType;

struct FBOKey
{
    math::Vec2i texSize;
    imaging::PixelFormat pixelFormat;
    FBOBindType bind;
    std::int32_t targetCount;

    friend bool operator<(const FBOKey& a, const FBOKey& b);
    friend bool operator==(const FBOKey& a, const FBOKey& b)
    {
        return a.texSize == b.texSize && a.pixelFormat == b.pixelFormat && a.bind == b.bind &&
               a.targetCount == b.targetCount;
    }
};

class FramebufferObject
{
public:
    static constexpr int kCacheSize = 15;

    ~FramebufferObject();
    FramebufferObject(const FramebufferObject&) = delete;
    FramebufferObject& operator=(const FramebufferObject&) = delete;

    // Binds an object with the targets at colour attachments 0, 1, ...; empty without frame-buffer
    // objects. Throws ImagingException (code 3) when the result is incomplete.
    static util::SharedPtr<FramebufferObject> bind(const std::vector<util::SharedPtr<Texture>>& targets,
                                                   FBOBindType bind);
    static util::SharedPtr<FramebufferObject> bind(const util::SharedPtr<Texture>& target, FBOBindType bind);
    static util::SharedPtr<FramebufferObject> get(math::Vec2i texSize, imaging::PixelFormat format,
                                                  FBOBindType bind, int targetCount);
    static util::SharedPtr<FramebufferObject> getBoundFBO(FBOBindType bind);
    static void unbind(FBOBindType bind);
    static void clearCache();
    // Forgets the recorded bindings without a GL call: their context is gone.
    static void forgetBindings();
    static std::size_t cacheSize();
    // Makes the object's cache entry the most recently used; an empty pointer does nothing.
    static void touch(const util::SharedPtr<FramebufferObject>& fbo);

    static util::SharedPtr<FramebufferObject> create(math::Vec2i texSize, imaging::PixelFormat format,
                                                     FBOBindType bind, std::uint32_t fbo, int targetCount);

    void bind();
    void attach(const util::SharedPtr<Texture>& texture, int index);
    void detach(int index);
    void detachAll();
    util::SharedPtr<Texture> getAttachment(int index) const;
    bool checkStatus();
    std::uint32_t takeFBO();
    util::SharedPtr<FramebufferObject> selfRef() const { return _selfRef.lock(); }

    std::uint32_t fbo() const { return _fbo; }
    FBOKey key() const { return FBOKey{_texSize, _pixelFormat, _bind, _targetCount}; }
    int targetCount() const { return _targetCount; }

private:
    FramebufferObject(math::Vec2i texSize, imaging::PixelFormat format, FBOBindType bind, std::uint32_t fbo,
                      int targetCount);

    math::Vec2i _texSize;
    imaging::PixelFormat _pixelFormat;
    FBOBindType _bind;
    std::int32_t _targetCount;
    std::uint32_t _fbo = 0;
    std::vector<util::SharedPtr<Texture>> _attachments;
    util::WeakPtr<FramebufferObject> _selfRef;
};

} // namespace oru::gpu
