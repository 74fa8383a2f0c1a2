/*
 * Presents one GL texture through the abstract Texture interface, together with the statics that
 * run the cache behind all of them. A texture carries two sizes, the requested one and the
 * possibly larger allocated one, and a flag saying whether the mip levels were built from the
 * current level 0. createTextureCache comes before the first texture and destroyTextureCache at
 * the end; in between, the new handler frees idle cached textures when memory runs out.
 */
#pragma once
// A texture in GL memory; its name comes from the process-wide texture cache and goes back to it.

#include "gpu/Renderer.h"
#include "gpu/Texture.h"
#include "memory/NewHandler.h"

#include <GL/glew.h>

namespace oru::gpu {

class TextureCache;

// Declares one region upload. ORU_UPLOAD_SLOT in the source file defines the same list, so a row
// added here needs one there.
#define ORU_TEXTURE_GL_REGION(NAME, T, C)                                                                    \
    void NAME(const ImagePtr<T, C>& img, const math::Recti& srcRect, const math::Vec2i& dstPos) override;

class TextureGL : public Texture
{
public:
    // Needs the GL thread and an existing cache; throws std::bad_alloc when there is no cache or
    // not enough memory.
    TextureGL(const math::Vec2i& size, imaging::PixelFormat format, const DrawParameters& params,
              bool rectangle);
    ~TextureGL() override;

    bool bind(int unit);
    std::uint32_t id() const { return _id; }
    GLenum target() const { return _target; }
    int border() const { return _border; }
    // Compares with the requested size, not with texSize().
    bool hasSize(const math::Vec2i& size) const { return _size == size; }
    bool mipmapsGenerated() const { return _mipmapsGenerated; }
    // New pixels in level 0: the next generateMipmaps builds the levels again.
    void levelZeroChanged() { _mipmapsGenerated = false; }

    void setDrawParameters(const DrawParameters& params) override;
    const DrawParameters& getDrawParameters() const override { return _drawParameters; }
    void generateMipmaps() override;
    // Clearing the flag first forces the work, as generateMipmaps returns at once while the flag
    // is set.
    void rebuildMipmaps() override
    {
        levelZeroChanged();
        generateMipmaps();
    }
    bool compatibleDrawParameters(const DrawParameters& params) const override;

    using Texture::uploadBGRA;
    using Texture::uploadLuminance;
    using Texture::uploadRed;
    using Texture::uploadRGB;
    using Texture::uploadRGBA;
    // Overrides hide the base class's other overloads of the same name, which is why the using
    // lines above are needed.
    ORU_TEXTURE_GL_REGION(uploadRGB, float, 3)
    ORU_TEXTURE_GL_REGION(uploadRGB, imaging::Half, 3)
    ORU_TEXTURE_GL_REGION(uploadRGB, std::uint16_t, 3)
    ORU_TEXTURE_GL_REGION(uploadRGB, std::uint8_t, 3)
    ORU_TEXTURE_GL_REGION(uploadRGBA, float, 4)
    ORU_TEXTURE_GL_REGION(uploadRGBA, imaging::Half, 4)
    ORU_TEXTURE_GL_REGION(uploadRGBA, std::uint16_t, 4)
    ORU_TEXTURE_GL_REGION(uploadRGBA, std::uint8_t, 4)
    ORU_TEXTURE_GL_REGION(uploadBGRA, std::uint8_t, 4)
    ORU_TEXTURE_GL_REGION(uploadLuminance, float, 1)
    ORU_TEXTURE_GL_REGION(uploadLuminance, imaging::Half, 1)
    ORU_TEXTURE_GL_REGION(uploadLuminance, std::uint16_t, 1)
    ORU_TEXTURE_GL_REGION(uploadLuminance, std::uint8_t, 1)
    ORU_TEXTURE_GL_REGION(uploadRed, float, 1)
    ORU_TEXTURE_GL_REGION(uploadRed, imaging::Half, 1)
    ORU_TEXTURE_GL_REGION(uploadRed, std::uint16_t, 1)
    ORU_TEXTURE_GL_REGION(uploadRed, std::uint8_t, 1)

    void copyFromFramebuffer(const math::Recti& rect) override;

    // Each read-back takes level 0 and has GL deliver the type and channels in its name, so these
    // need not match the texture's own format.
    void readBackRGB8(const ImagePtr<std::uint8_t, 3>& dst) override;
    void readBackRGB16(const ImagePtr<std::uint16_t, 3>& dst) override;
    void readBackRGB16F(const ImagePtr<imaging::Half, 3>& dst) override;
    void readBackRGB32F(const ImagePtr<float, 3>& dst) override;
    void readBackRGBA8(const ImagePtr<std::uint8_t, 4>& dst) override;
    void readBackBGRA8(const ImagePtr<std::uint8_t, 4>& dst) override;
    void readBackBGRA32F(const ImagePtr<float, 4>& dst) override;
    void readBackRGBA16(const ImagePtr<std::uint16_t, 4>& dst) override;
    void readBackRGBA16F(const ImagePtr<imaging::Half, 4>& dst) override;
    void readBackRGBA32F(const ImagePtr<float, 4>& dst) override;
    void readBackRed8(const ImagePtr<std::uint8_t, 1>& dst) override;
    void readBackRed16(const ImagePtr<std::uint16_t, 1>& dst) override;
    void readBackRed16F(const ImagePtr<imaging::Half, 1>& dst) override;
    void readBackRed32F(const ImagePtr<float, 1>& dst) override;

    math::Vec2i size() const override { return _size; }
    // Takes both sizes because the image may fill only part of the allocation, for example 300x200
    // of 512x256.
    math::GenRect<float> texCoordRect() const override { return texCoordRectFor(_size, _texSize); }
    math::Vec2i texSize() const override { return _texSize; }
    imaging::PixelFormat pixelFormat() const override { return _pixelFormat; }

    static void createTextureCache();
    static void flushTextureCache();
    static void destroyTextureCache();
    // Null before createTextureCache and after destroyTextureCache; the caller does not own the
    // result.
    static TextureCache* textureCache();
    static std::uint64_t memorySize(const math::Vec2i& size, imaging::PixelFormat format, bool mipmapped);
    static bool needsUnalignedReadBuffer(int channels, int width, const void* dst);
    // The shared scratch buffer of uploads, grown (zero-filled) to at least `bytes`.
    static std::uint8_t* uploadBuffer(std::uint64_t bytes);

    // Reads glGetError: logs any error, and GL_OUT_OF_MEMORY becomes std::bad_alloc.
    static void checkGLError();

    // The allocated size for a requested one.
    static math::Vec2i allocatedSize(const math::Vec2i& size, bool nonPowerOfTwo);

private:
    void applyFilters();

    // Keeps the renderer alive as long as the texture; may be null.
    util::SharedPtr<Renderer> _renderer;
    // Not owned, and no longer valid once the cache is destroyed: the destructor compares it with
    // the live cache before using it.
    TextureCache* _cache = nullptr;
    // The cache's life it was made in; a texture outliving its renderer's cache gives nothing back.
    std::uint64_t _cacheGeneration = 0;
    std::uint32_t _id = 0;
    GLenum _target = GL_TEXTURE_2D;
    math::Vec2i _size;
    math::Vec2i _texSize;
    imaging::PixelFormat _pixelFormat;
    DrawParameters _drawParameters;
    bool _mipmapsGenerated = false;
    // 1 only before GL 1.2, where each level has one extra texel on every side.
    int _border = 0;
};

#undef ORU_TEXTURE_GL_REGION

class TextureGLNewHandler : public memory::NewHandler
{
public:
    TextureGLNewHandler() : NewHandler(true) {}
    // Either frees at least one cached texture and returns, or throws std::bad_alloc.
    void handle() override;
};

} // namespace oru::gpu
