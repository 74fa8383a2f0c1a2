/*
 * Borrows a GL texture name from one process-wide cache, prepares its wrapping, filters and mip
 * levels, and hands it back on destruction if that same cache is still alive. Uploads and
 * read-backs funnel through two templates that pair a pixel type with a GL row format and call the
 * transfer helpers. Uploads and framebuffer copies clear a flag that generateMipmaps sets, so the
 * levels are not rebuilt without need. The cache, the new handler and the scratch buffer are
 * shared by all textures; createTextureCache must run before the first texture is constructed.
 */
#include "gpu/gl2/TextureGL.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/gl2/GLUtil.h"
#include "gpu/gl2/Report.h"
#include "gpu/gl2/TextureCache.h"
#include "gpu/gl2/TextureMipmaps.h"
#include "gpu/gl2/TextureTransfer.h"
#include "gpu/gl2/glw.h"
#include "util/ScopeGuard.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace oru::gpu {

using imaging::Half;
using imaging::PixelFormat;

namespace {

TextureCache* s_texCache = nullptr;
// Raised whenever the cache is destroyed: textures of an earlier cache hold names of a context that is gone.
std::atomic<std::uint64_t> s_texCacheGeneration{1};
// A texture let go on a pool thread may race the renderer's shutdown: checking that its cache is still the
// live one and giving the name back happen under this lock, and so does destroying the cache.
std::mutex s_texCacheLifetime;
TextureGLNewHandler* s_newHandler = nullptr;
std::uint8_t* s_uploadBuffer = nullptr;
std::uint64_t s_uploadBufferSize = 0;

// Smallest power of two not below n: 100 gives 128, 128 stays, and 1 or less gives 1. n must not
// exceed 1073741824, the largest power of two the type holds.
std::int32_t nextPowerOfTwo(std::int32_t n)
{
    std::int32_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

GLint minFilterFor(const DrawParameters& p)
{
    const bool linear = p.min == IM_LINEAR;
    switch (p.mipmap) {
    case MM_OFF:
        return linear ? GL_LINEAR : GL_NEAREST;
    case MM_LINEAR:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    case MM_NEAREST:
        return linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    default:
        ORU_ASSERT(0);
        return GL_LINEAR;
    }
}

bool checkHalfFloatPixels()
{
    util::SharedPtr<Renderer> r = renderer();
    const bool ok = r && (Renderer::HalfFloatPixelBit & r->getSystemInfo());
    if (!ok)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(Renderer::HalfFloatPixelBit & renderer()->getSystemInfo()));
    return ok;
}

// Common path of the upload overrides. rowFormat describes the pixels in memory and must agree
// with T and C. A source rectangle that is empty or leaves the image, such as one reaching column
// 80 of a 64-wide image, is reported and nothing is uploaded.
template <class T, int C>
void uploadSlot(TextureGL& tex, const ImagePtr<T, C>& img, const math::Recti& srcRect,
                const math::Vec2i& dstPos, PixelFormat rowFormat)
{
    if constexpr (std::is_same_v<T, Half>)
        checkHalfFloatPixels();
    // GL would read past the image's memory.
    if (!math::Recti(0, 0, img->width(), img->height()).contains(srcRect) || srcRect.empty()) {
        ORU_GPU_REPORT(srcRect inside img);
        return;
    }
    math::Recti rect = srcRect;
    math::Vec2i pos = dstPos;
    ImagePtr<T, C> padded = transfer::padForUpload(tex, img, rect, pos);
    transfer::uploadRegion(tex, padded, rect, pos, glFormat(rowFormat), glDataType(rowFormat), 0);
    tex.levelZeroChanged();
}

template <class T, int C> void readBackSlot(TextureGL& tex, const ImagePtr<T, C>& dst, PixelFormat rowFormat)
{
    if constexpr (std::is_same_v<T, Half>)
        checkHalfFloatPixels();
    transfer::readBackLevel0(tex, dst, glFormat(rowFormat), glDataType(rowFormat));
}

// Four float channels in reversed order: only the BGRA float read-back transfers this way.
constexpr PixelFormat kBGRA32F = static_cast<PixelFormat>(0x17C202);

} // namespace

// Rounding comes first, then the minimum of 2: 100x1 becomes 128x1 and then 128x2, or 100x2 where
// other sizes are supported. 2 is itself a power of two, so the second step does not undo the
// first.
math::Vec2i TextureGL::allocatedSize(const math::Vec2i& size, bool nonPowerOfTwo)
{
    math::Vec2i t = size;
    if (!nonPowerOfTwo)
        t = math::Vec2i(nextPowerOfTwo(t.x), nextPowerOfTwo(t.y));
    return math::Vec2i(t.x < 2 ? 2 : t.x, t.y < 2 ? 2 : t.y);
}

TextureGL::TextureGL(const math::Vec2i& size, PixelFormat format, const DrawParameters& params,
                     bool rectangle)
    : _size(size), _texSize(size), _pixelFormat(format), _drawParameters(params)
{
    ORU_ASSERT(_drawParameters.isValid());
    static const int systemInfo = renderer() ? renderer()->getSystemInfo() : 0;
    _target = rectangle ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    // _size stays as requested while _texSize is what GL allocates: 300x200 becomes 512x256 where
    // only powers of two are supported.
    _texSize = allocatedSize(size, (systemInfo & Renderer::NonPowerOfTwoTextures) != 0);
    ORU_ASSERT(s_texCache);
    if (!s_texCache)
        throw std::bad_alloc();
    bool created = false;
    _id = s_texCache->CreateTexture(_target, _texSize, _pixelFormat, _drawParameters.isMipmapped(), &created);
    _cache = s_texCache;
    _cacheGeneration = s_texCacheGeneration.load();
    const int target = static_cast<int>(_target);
    // From here a failure must give the name back, as the destructor would.
    util::ScopeGuard giveBack([this] { _cache->ReleaseTexture(_id); });
    glwBindTexture(0, target, static_cast<int>(_id));
    // Declared after giveBack, so on a throw it runs first and the name is unbound before it
    // returns to the cache.
    util::ScopeGuard unbind([target] { glwBindTexture(0, target, 0); });

    util::SharedPtr<Renderer> r = renderer();
    // One flag asks for initialised pixels at every construction, even with a recycled texture;
    // the other only when the storage is new.
    const bool needsInit =
        r && (r->hasSystemInfo(Renderer::NeedsInitialisedTextures, _pixelFormat) ||
              (created && r->hasSystemInfo(Renderer::NeedsInitialisedTexturesOnce, _pixelFormat)));
    if (needsInit) {
        const std::uint8_t* zeros =
            uploadBuffer(static_cast<std::uint64_t>(_texSize.x) * static_cast<std::uint64_t>(_texSize.y) * 4);
        glTexSubImage2D(_target, 0, 0, 0, _texSize.x, _texSize.y, GL_RGBA, GL_UNSIGNED_BYTE, zeros);
        checkGLError();
    }
    // GL_CLAMP_TO_EDGE needs GL 1.2. Older versions get GL_CLAMP with a one-texel border, which
    // has to agree with the border CreateTexture allocates under the same condition.
    GLint wrap = GL_CLAMP_TO_EDGE;
    if (!GLEW_VERSION_1_2) {
        wrap = GL_CLAMP;
        _border = 1;
    }
    glTexParameteri(_target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(_target, GL_TEXTURE_WRAP_T, wrap);
    applyFilters();
    // A recycled texture matched on the mipmap flag, so its levels exist already. A new one has
    // only level 0 and would be incomplete under a mipmap filter.
    if (created && _drawParameters.isMipmapped()) {
        if (!(systemInfo & Renderer::SlowGPUGenerateMipmaps) && GLEW_EXT_framebuffer_object) {
            glGenerateMipmapEXT(_target);
        } else {
            std::int32_t w = _texSize.x, h = _texSize.y;
            const std::int32_t b2 = 2 * _border;
            // Each side halves until it reaches 1 and stays there: 8x2 gives 4x1, 2x1 and 1x1 as
            // levels 1 to 3. The border is added to each level and does not shrink.
            for (int level = 1; w > 1 || h > 1; ++level) {
                if (w > 1)
                    w /= 2;
                if (h > 1)
                    h /= 2;
                const void* data = needsInit ? uploadBuffer(static_cast<std::uint64_t>(w + b2) *
                                                            static_cast<std::uint64_t>(h + b2) * 4)
                                             : nullptr;
                glwTexImage2D(_target, level, static_cast<GLint>(glInternalFormat(_pixelFormat)), w + b2,
                              h + b2, _border, GL_RGBA, GL_UNSIGNED_BYTE, data);
            }
        }
    }
    _renderer = r;
    // A constructor that throws does not get its destructor run, so up to here the guard returns
    // the name; from now on the destructor does.
    giveBack.dismiss();
}

TextureGL::~TextureGL()
{
    {
        std::lock_guard<std::mutex> lock(s_texCacheLifetime);
        // The pointer alone is not enough: a new cache may be allocated at the address of an old
        // one, and the generation tells them apart. When they differ the name is simply forgotten.
        if (_cache && _cache == s_texCache && _cacheGeneration == s_texCacheGeneration.load())
            _cache->ReleaseTexture(_id);
    }
    // This may be the last reference, so it is dropped after the lock is released: anything it
    // sets off that reached destroyTextureCache would need the same non-recursive mutex.
    _renderer.reset();
}

// Sets state on whatever is bound to _target, so the caller must have bound _id first.
void TextureGL::applyFilters()
{
    glTexParameteri(_target, GL_TEXTURE_MIN_FILTER, minFilterFor(_drawParameters));
    glTexParameteri(_target, GL_TEXTURE_MAG_FILTER,
                    _drawParameters.mag == IM_LINEAR ? GL_LINEAR : GL_NEAREST);
}

bool TextureGL::bind(int unit)
{
    return glwBindTexture(unit, static_cast<int>(_target), static_cast<int>(_id));
}

void TextureGL::setDrawParameters(const DrawParameters& params)
{
    if (params == _drawParameters)
        return;
    ORU_ASSERT(this->compatibleDrawParameters(params));
    _drawParameters = params;
    const int target = static_cast<int>(_target);
    glwBindTexture(0, target, static_cast<int>(_id));
    util::ScopeGuard unbind([target] { glwBindTexture(0, target, 0); });
    applyFilters();
}

// Only a change from unmipmapped to mipmapped is refused, because the mip levels are defined at
// construction. The test is against the current parameters, so after a switch to unmipmapped the
// way back is refused too.
bool TextureGL::compatibleDrawParameters(const DrawParameters& params) const
{
    return !(params.isMipmapped() && !_drawParameters.isMipmapped());
}

void TextureGL::generateMipmaps()
{
    ORU_ASSERT(_drawParameters.isMipmapped());
    if (!_drawParameters.isMipmapped() || _mipmapsGenerated)
        return;
    _mipmapsGenerated = true;
    const int target = static_cast<int>(_target);
    glwBindTexture(0, target, static_cast<int>(_id));
    util::ScopeGuard unbind([target] { glwBindTexture(0, target, 0); });
    static const int systemInfo = renderer() ? renderer()->getSystemInfo() : 0;
    // Where the GPU path is missing or slow, level 0 is read into a scratch image instead and
    // handed to buildMipChain.
    if ((systemInfo & Renderer::FrameBufferObjectBit) && !(systemInfo & Renderer::SlowGPUGenerateMipmaps)) {
        glGenerateMipmapEXT(_target);
    } else {
        // Level 0 as stored includes the border: 64x64 with border 1 is read as 66x66.
        const math::Vec2i level0(_texSize.x + 2 * _border, _texSize.y + 2 * _border);
        switch (_pixelFormat) {
        // Three-channel textures use the four-channel scratch image as well; GL supplies alpha as
        // 1 on read-back.
        case imaging::PfRGBA8:
        case imaging::PfRGB8: {
            auto work = mipmaps::createScratchImage<std::uint8_t>(level0);
            readBackRGBA8(work);
            mipmaps::buildMipChain(*this, _texSize, work, glFormat(imaging::PfRGBA8),
                                   glDataType(imaging::PfRGBA8));
            break;
        }
        case imaging::PfBGRA8: {
            auto work = mipmaps::createScratchImage<std::uint8_t>(level0);
            readBackBGRA8(work);
            mipmaps::buildMipChain(*this, _texSize, work, glFormat(imaging::PfBGRA8),
                                   glDataType(imaging::PfBGRA8));
            break;
        }
        case imaging::PfRGB16:
        case imaging::PfRGBA16: {
            ORU_ASSERT(0);
            auto work = mipmaps::createScratchImage<std::uint16_t>(level0);
            readBackRGBA16(work);
            mipmaps::buildMipChain(*this, _texSize, work, glFormat(imaging::PfRGBA16),
                                   glDataType(imaging::PfRGBA16));
            break;
        }
        // Half and full floats share a 32-bit float scratch image, with GL converting from the
        // stored format on read-back.
        case imaging::PfRGB16F:
        case imaging::PfRGB32F:
        case imaging::PfRGBA16F:
        case imaging::PfRGBA32F: {
            auto work = mipmaps::createScratchImage<float>(level0);
            readBackRGBA32F(work);
            mipmaps::buildMipChain(*this, _texSize, work, glFormat(imaging::PfRGBA32F),
                                   glDataType(imaging::PfRGBA32F));
            break;
        }
        default:
            ORU_ASSERT(false);
            return;
        }
    }
    checkGLError();
}

void TextureGL::copyFromFramebuffer(const math::Recti& rect)
{
    const int target = static_cast<int>(_target);
    glwBindTexture(0, target, static_cast<int>(_id));
    util::ScopeGuard unbind([target] { glwBindTexture(0, target, 0); });
    // Compared with the requested size, not the allocated one: a 300x200 texture expects a 300x200
    // rectangle even if GL holds 512x256. The pixels land at corner (0,0) of level 0.
    if (!(size() == math::Vec2i(rect.width(), rect.height())))
        ORU_GPU_REPORT(size() == rect.size());
    glCopyTexSubImage2D(_target, 0, 0, 0, rect.xmin(), rect.ymin(), rect.width(), rect.height());
    levelZeroChanged();
    checkGLError();
}

// Each use defines one override declared through ORU_TEXTURE_GL_REGION in the header. FORMAT is an
// enumerator of imaging and must describe T and C, which the compiler does not check.
#define ORU_UPLOAD_SLOT(NAME, T, C, FORMAT)                                                                  \
    void TextureGL::NAME(const ImagePtr<T, C>& img, const math::Recti& srcRect, const math::Vec2i& dstPos)   \
    {                                                                                                        \
        uploadSlot(*this, img, srcRect, dstPos, imaging::FORMAT);                                            \
    }

ORU_UPLOAD_SLOT(uploadRGB, float, 3, PfRGB32F)
ORU_UPLOAD_SLOT(uploadRGB, Half, 3, PfRGB16F)
ORU_UPLOAD_SLOT(uploadRGB, std::uint16_t, 3, PfRGB16)
ORU_UPLOAD_SLOT(uploadRGB, std::uint8_t, 3, PfRGB8)
ORU_UPLOAD_SLOT(uploadRGBA, float, 4, PfRGBA32F)
ORU_UPLOAD_SLOT(uploadRGBA, Half, 4, PfRGBA16F)
ORU_UPLOAD_SLOT(uploadRGBA, std::uint16_t, 4, PfRGBA16)
ORU_UPLOAD_SLOT(uploadRGBA, std::uint8_t, 4, PfRGBA8)
ORU_UPLOAD_SLOT(uploadBGRA, std::uint8_t, 4, PfBGRA8)
ORU_UPLOAD_SLOT(uploadLuminance, float, 1, PfLum32F)
ORU_UPLOAD_SLOT(uploadLuminance, Half, 1, PfLum16F)
ORU_UPLOAD_SLOT(uploadLuminance, std::uint16_t, 1, PfLum16)
ORU_UPLOAD_SLOT(uploadLuminance, std::uint8_t, 1, PfLum8)
ORU_UPLOAD_SLOT(uploadRed, float, 1, PfRed32F)
ORU_UPLOAD_SLOT(uploadRed, Half, 1, PfRed16F)
ORU_UPLOAD_SLOT(uploadRed, std::uint16_t, 1, PfRed16)
ORU_UPLOAD_SLOT(uploadRed, std::uint8_t, 1, PfRed8)

#undef ORU_UPLOAD_SLOT

void TextureGL::readBackRGB8(const ImagePtr<std::uint8_t, 3>& dst)
{
    readBackSlot(*this, dst, imaging::PfRGB8);
}
void TextureGL::readBackRGB16(const ImagePtr<std::uint16_t, 3>& dst)
{
    readBackSlot(*this, dst, imaging::PfRGB16);
}
void TextureGL::readBackRGB16F(const ImagePtr<Half, 3>& dst)
{
    readBackSlot(*this, dst, imaging::PfRGB16F);
}
void TextureGL::readBackRGB32F(const ImagePtr<float, 3>& dst)
{
    readBackSlot(*this, dst, imaging::PfRGB32F);
}
void TextureGL::readBackRGBA8(const ImagePtr<std::uint8_t, 4>& dst)
{
    readBackSlot(*this, dst, imaging::PfRGBA8);
}
void TextureGL::readBackBGRA8(const ImagePtr<std::uint8_t, 4>& dst)
{
    readBackSlot(*this, dst, imaging::PfBGRA8);
}
void TextureGL::readBackBGRA32F(const ImagePtr<float, 4>& dst)
{
    readBackSlot(*this, dst, kBGRA32F);
}
void TextureGL::readBackRGBA16(const ImagePtr<std::uint16_t, 4>& dst)
{
    readBackSlot(*this, dst, imaging::PfRGBA16);
}
void TextureGL::readBackRGBA16F(const ImagePtr<Half, 4>& dst)
{
    readBackSlot(*this, dst, imaging::PfRGBA16F);
}
void TextureGL::readBackRGBA32F(const ImagePtr<float, 4>& dst)
{
    readBackSlot(*this, dst, imaging::PfRGBA32F);
}
void TextureGL::readBackRed8(const ImagePtr<std::uint8_t, 1>& dst)
{
    readBackSlot(*this, dst, imaging::PfRed8);
}
void TextureGL::readBackRed16(const ImagePtr<std::uint16_t, 1>& dst)
{
    readBackSlot(*this, dst, imaging::PfRed16);
}
void TextureGL::readBackRed16F(const ImagePtr<Half, 1>& dst)
{
    readBackSlot(*this, dst, imaging::PfRed16F);
}
void TextureGL::readBackRed32F(const ImagePtr<float, 1>& dst)
{
    readBackSlot(*this, dst, imaging::PfRed32F);
}

// The limits are 256 MiB and 100 free textures: 64 textures of 1024x1024 with four 8-bit channels
// fill the byte limit. A second call keeps the existing cache and handler.
void TextureGL::createTextureCache()
{
    ORU_ASSERT(!s_texCache);
    ORU_ASSERT(!s_newHandler);
    if (!s_texCache) {
        std::lock_guard<std::mutex> lock(s_texCacheLifetime);
        s_texCache = new TextureCache(268435456u, 100u);
    }
    if (!s_newHandler)
        s_newHandler = new TextureGLNewHandler();
}

void TextureGL::flushTextureCache()
{
    if (s_texCache)
        s_texCache->Flush();
}

// Deletes GL names through the cache's destructor, so it belongs on the GL thread while the
// context is still current. The generation rises under the same lock as the delete, so a texture
// destroyed later sees that its cache is gone and leaves the name alone.
void TextureGL::destroyTextureCache()
{
    {
        std::lock_guard<std::mutex> lock(s_texCacheLifetime);
        ++s_texCacheGeneration;
        delete s_texCache;
        s_texCache = nullptr;
    }
    delete s_newHandler;
    s_newHandler = nullptr;
    std::free(s_uploadBuffer);
    s_uploadBuffer = nullptr;
    s_uploadBufferSize = 0;
}

TextureCache* TextureGL::textureCache()
{
    return s_texCache;
}

std::uint64_t TextureGL::memorySize(const math::Vec2i& size, PixelFormat format, bool mipmapped)
{
    return TextureCache::byteSize(size, format, mipmapped);
}

// True for three-channel rows of non-power-of-two width going to a 64-byte aligned address, when
// the renderer reports the flag. Width 300 at address 4096 qualifies; width 256 or address 4100
// does not.
bool TextureGL::needsUnalignedReadBuffer(int channels, int width, const void* dst)
{
    static const int systemInfo = renderer() ? renderer()->getSystemInfo() : 0;
    const bool powerOfTwo = width > 0 && (width & (width - 1)) == 0;
    return (systemInfo & Renderer::TooAlignedMemoryDefect) &&
           reinterpret_cast<std::uintptr_t>(dst) % 64 == 0 && channels == 3 && !powerOfTwo;
}

// Grows until destroyTextureCache frees it: after 2000 bytes, a request for 600 returns the same
// block with its contents untouched. A larger request invalidates pointers handed out before. No
// lock is taken, so callers must not use it from several threads at once.
std::uint8_t* TextureGL::uploadBuffer(std::uint64_t bytes)
{
    if (bytes > s_uploadBufferSize) {
        std::free(s_uploadBuffer);
        // Pointer and size are reset before the allocation, so a failed calloc leaves an empty but
        // consistent pair and the next call starts afresh.
        s_uploadBuffer = nullptr;
        s_uploadBufferSize = 0;
        s_uploadBuffer = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
        if (!s_uploadBuffer)
            throw std::bad_alloc();
        s_uploadBufferSize = bytes;
    }
    return s_uploadBuffer;
}

void TextureGL::checkGLError()
{
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    ORU_LOG(debug::LogError, "OpenGL error: %*(%*)") % glwErrorString(error) % static_cast<int>(error);
    if (error == GL_OUT_OF_MEMORY) {
        ORU_LOG(debug::LogError, "std::bad_alloc()");
        throw std::bad_alloc();
    }
}

// Textures can be deleted only where the GL context is current, so other threads get
// std::bad_alloc. Returning means something was freed and the allocation can be tried again; with
// nothing left it throws, since returning would invite an endless retry.
void TextureGLNewHandler::handle()
{
    if (glwIsGLThread() && s_texCache) {
        if (s_texCache->FreeUnusedTextures())
            return;
        ORU_LOG(debug::LogError, "std::bad_alloc(): Could not free any more memory!");
        throw std::bad_alloc();
    }
    ORU_LOG(debug::LogError, "std::bad_alloc(): Invalid thread!");
    throw std::bad_alloc();
}

} // namespace oru::gpu
