// Moving pixels out of and between texture targets: GPU paths through frame-buffer objects, and
// the fall-backs through CPU memory.

#include "gpu/gl2/TextureTargetGL.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/Drawer.h"
#include "gpu/Renderer.h"
#include "gpu/gl2/FramebufferObject.h"
#include "gpu/gl2/GLUtil.h"
#include "gpu/gl2/TextureGL.h"
#include "gpu/gl2/glw.h"
#include "imaging/ImagingException.h"
#include "util/ScopeGuard.h"

#include <GL/glew.h>

#include <cstdint>
#include <vector>

namespace oru::gpu {

using imaging::Half;
using imaging::PixelFormat;

namespace {

// Shared by copyFromTexture and copyToTexture, although only the first one draws. The placeholder
// takes the exception's text.
const char* const kCopyFallback =
    "Falling back to GPU -> CPU -> GPU path. Failed copying texture through FBO (the draw method): %*.  ";

// Without a renderer the result is 0, so each capability test on it fails and the callers take the
// CPU route.
int systemInfoNow()
{
    util::SharedPtr<Renderer> r = renderer();
    return r ? r->getSystemInfo() : 0;
}

bool renderable(PixelFormat f)
{
    util::SharedPtr<Renderer> r = renderer();
    return r && r->isRenderTargetFormatSupported(f);
}

// The calling thread's reusable memory for temporary images; it only grows.
std::uint8_t* scratch(std::uint64_t bytes)
{
    thread_local std::vector<std::uint8_t> buffer;
    // Growing may move the memory, so a pointer from an earlier call on this thread must not be
    // used after the next call. Two live images from here would also share the same bytes.
    if (buffer.size() < bytes)
        buffer.resize(bytes);
    return buffer.data();
}

// Turns texture coordinates, where the border lies outside (0, 0), into coordinates of an image
// that includes it: with a border of 1, (0, 0)-(4, 4) becomes (1, 1)-(5, 5).
math::Recti moved(const math::Recti& r, int b)
{
    return math::Recti(r.mins + math::Vec2i(b, b), r.maxs + math::Vec2i(b, b));
}

// A whole-texture image (texSize plus the border on every side) in scratch memory, shifted by 32
// bytes when the driver would mishandle its alignment.
template <class T, int C> ImagePtr<T, C> wholeTextureImage(TextureGL& tex)
{
    // A 64 x 64 texture with a border of 1 needs a 66 x 66 image.
    const int w = tex.texSize().x + 2 * tex.border();
    const int h = tex.texSize().y + 2 * tex.border();
    const std::uint64_t stride = imaging::ImageData<T, C>::computeStride(w, sizeof(T), C, 32);
    // The 32 extra bytes are always requested, so the image still fits if its start is shifted
    // below.
    std::uint8_t* memory = scratch(stride * static_cast<std::uint64_t>(h) * sizeof(T) + 32);
    if (TextureGL::needsUnalignedReadBuffer(C, tex.texSize().x, memory))
        memory += 32;
    // The image does not own its memory: it has to be used up before the thread asks for scratch
    // memory again.
    return imaging::ImageData<T, C>::createOnBuffer(w, h, reinterpret_cast<T*>(memory), stride, false);
}

// These pointer types fix the sample type and channel count, which lets the compiler pick the
// matching version of a method such as uploadRGBA that serves several sample types.
template <class T, int C>
using Download = void (Texture::*)(const ImagePtr<T, C>&);
template <class T, int C>
using Upload = void (Texture::*)(const ImagePtr<T, C>&, const math::Recti&, const math::Vec2i&);

// Downloads the whole source texture but uploads only the requested rectangle, so the cost of the
// download depends on the texture and not on the rectangle.
template <class T, int C>
void copyThroughCpu(TextureGL& source, const math::Recti& srcrect, TextureGL& destination, const math::Vec2i& pos,
                    Download<T, C> download, Upload<T, C> upload)
{
    ImagePtr<T, C> image = wholeTextureImage<T, C>(source);
    (source.*download)(image);
    // Only the source rectangle is shifted, since the image contains the source's border: with a
    // border of 1, (2, 3)-(6, 7) is found at (3, 4)-(7, 8). The position stays in the
    // destination's own coordinates.
    const int b = source.border();
    (destination.*upload)(image, moved(srcrect, b), pos);
}

} // namespace

bool TextureTargetGL::cpuCopy(TextureGL& source, const math::Recti& srcrect, TextureGL& destination,
                              const math::Vec2i& pos, PixelFormat format)
{
    switch (format) {
    // Three-channel formats travel as four channels, so both cases share one download and one
    // upload.
    case imaging::PfRGBA8:
    case imaging::PfRGB8:
        copyThroughCpu<std::uint8_t, 4>(source, srcrect, destination, pos, &Texture::readBackRGBA8,
                                        &Texture::uploadRGBA);
        return true;
    case imaging::PfRGBA16:
    case imaging::PfRGB16:
        ORU_ASSERT(0);
        copyThroughCpu<std::uint16_t, 4>(source, srcrect, destination, pos, &Texture::readBackRGBA16,
                                         &Texture::uploadRGBA);
        return true;
    // Half-float formats travel as 32-bit floats, which represent each half value exactly, at the
    // price of twice the memory per channel.
    case imaging::PfRGBA16F:
    case imaging::PfRGBA32F:
    case imaging::PfRGB16F:
    case imaging::PfRGB32F:
        copyThroughCpu<float, 4>(source, srcrect, destination, pos, &Texture::readBackRGBA32F,
                                 &Texture::uploadRGBA);
        return true;
    // Download and upload both use BGRA order, so the channels need no swapping in between.
    case imaging::PfBGRA8:
        copyThroughCpu<std::uint8_t, 4>(source, srcrect, destination, pos, &Texture::readBackBGRA8,
                                        &Texture::uploadBGRA);
        return true;
    // One-channel textures keep their single channel on the way through.
    case imaging::PfRed8:
        copyThroughCpu<std::uint8_t, 1>(source, srcrect, destination, pos, &Texture::readBackRed8,
                                        &Texture::uploadRed);
        return true;
    case imaging::PfRed16:
        copyThroughCpu<std::uint16_t, 1>(source, srcrect, destination, pos, &Texture::readBackRed16,
                                         &Texture::uploadRed);
        return true;
    case imaging::PfRed16F:
    case imaging::PfRed32F:
        copyThroughCpu<float, 1>(source, srcrect, destination, pos, &Texture::readBackRed32F,
                                 &Texture::uploadRed);
        return true;
    // Formats without a case leave the destination untouched, and the false result tells the
    // caller so.
    default:
        ORU_ASSERT(false);
        return false;
    }
}

void TextureTargetGL::copyFromTexture(util::SharedPtr<Texture> source, const math::Recti& srcrect,
                                      const math::Vec2i& pos)
{
    if (!_texture || !source)
        return;
    // The copy does not scale, so the target area takes its size from the source: a 20 x 8
    // rectangle placed at (10, 5) covers (10, 5)-(30, 13).
    const math::Recti rect(pos, pos + math::Vec2i(srcrect.width(), srcrect.height()));
    // A rectangle lies inside the texture exactly when intersecting the two gives it back
    // unchanged. In a 16 x 16 texture, (10, 0)-(20, 4) is cut to (10, 0)-(16, 4) and is reported.
    if (!((math::Recti(_texture->texSize()) & rect) == rect))
        ::oru::assertionFailed(ORU_ASSERT_TEXT((Recti(this->texture()->texSize()) & rect) == rect));
    if (!((math::Recti(source->texSize()) & srcrect) == srcrect))
        ::oru::assertionFailed(ORU_ASSERT_TEXT((Recti(source->texSize()) & srcrect) == srcrect));
    auto* src = dynamic_cast<TextureGL*>(source.get());
    auto* dst = dynamic_cast<TextureGL*>(_texture.get());
    if (!src || !dst) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(src));
        return;
    }
    // Drawing needs a destination format the GPU can render to. It also uses this target's own
    // drawer, so a copy made between beginRender and endRender goes through the CPU.
    if (renderable(_texture->pixelFormat()) && !_isRendering) {
        // Remembers which object was bound for drawing and which texture it held, so that both can
        // be put back after the copy.
        const util::SharedPtr<FramebufferObject> previous = FramebufferObject::getBoundFBO(FBO_Bind_Draw);
        const util::SharedPtr<Texture> previousTexture = previous ? previous->getAttachment(0) : nullptr;
        bool failed = false;
        try {
            util::SharedPtr<FramebufferObject> fbo = FramebufferObject::bind(_texture, FBO_Bind_Draw);
            if (!fbo)
                throw imaging::ImagingException(3, "no frame-buffer object");
            // A bound object may belong to a render in progress elsewhere, so the attributes and
            // both matrix stacks are saved before the drawer changes them. With nothing bound
            // there is no such render to protect.
            if (previous) {
                glwPushAttrib();
                glMatrixMode(GL_MODELVIEW);
                glPushMatrix();
                glMatrixMode(GL_PROJECTION);
                glPushMatrix();
            }
            _drawer->beginRendering();
            _drawer->setViewport(rect);
            _drawer->setClipRect(rect);
            const float w = static_cast<float>(srcrect.width()), h = static_cast<float>(srcrect.height());
            // Here y is not flipped as it is in beginRender: the source rectangle lands in the
            // viewport with the same row direction, one texel to one pixel.
            _drawer->setProjection(0.f, w, 0.f, h, -10.f, 10.f);
            _drawer->drawTexturedRect(Rectd(Vec2d(0, 0), Vec2d(w, h)), source, Vec4f(1, 1, 1, 1),
                                      Rectd(Vec2d(srcrect.xmin(), srcrect.ymin()),
                                            Vec2d(srcrect.xmax(), srcrect.ymax())),
                                      BlendCopy);
            _drawer->endRendering();
            if (previous) {
                glMatrixMode(GL_MODELVIEW);
                glPopMatrix();
                glMatrixMode(GL_PROJECTION);
                glPopMatrix();
                glwPopAttrib();
            }
            // Detached before the earlier binding is restored, so the object no longer holds the
            // texture once the copy is done.
            fbo->detach(0);
            // Level 0 was changed by drawing and not by an upload, so the texture has to be told.
            dst->levelZeroChanged();
        } catch (const imaging::ImagingException& e) {
            ORU_LOG(debug::LogError, kCopyFallback) % e.what();
            // The failure is only noted here, because the earlier binding has to be restored
            // before the CPU route starts.
            failed = true;
        }
        // Reached after success and failure alike, so the draw binding is put back in both cases.
        if (!previous) {
            FramebufferObject::unbind(FBO_Bind_Draw);
        } else {
            previous->bind();
            if (previousTexture) {
                previous->attach(previousTexture, 0);
                // Attaching the old texture again can leave the object incomplete, and then the
                // outer render would have nowhere to draw.
                if (!previous->checkStatus()) {
                    const std::string text =
                        (text::makeStringBufferFormat(
                             "TextureTargetGL::copyFromTexture() could not bind old texture to FBO {%*@(%*,%*)}!")
                         % imaging::pixelFormatToString(previousTexture->pixelFormat()) % previousTexture->size().x
                         % previousTexture->size().y)
                            .str()
                            .toStdString();
                    // The text goes in as an argument and not as the format, so nothing inside it
                    // is taken for a placeholder.
                    ORU_LOG(debug::LogCritical, "%*") % text;
                    // The unusable object is emptied and unbound before the throw. This failure
                    // reaches the caller, since the CPU route could not bring the outer render
                    // target back.
                    previous->detach(0);
                    FramebufferObject::unbind(FBO_Bind_Draw);
                    throw imaging::ImagingException(3, text);
                }
            }
        }
        if (!failed)
            return;
    }
    // Reached when drawing was not possible or has failed. The format is that of the destination,
    // so it also decides the sample layout in which the source is read.
    cpuCopy(*src, srcrect, *dst, pos, _texture->pixelFormat());
}

void TextureTargetGL::copyToTexture(util::SharedPtr<Texture> destination, const math::Recti& srcrect,
                                    const math::Vec2i& pos)
{
    if (!_texture || !destination)
        return;
    // The roles are the reverse of copyFromTexture: this target's texture is the source, and the
    // rectangle at pos lies in the other texture.
    const math::Recti rect(pos, pos + math::Vec2i(srcrect.width(), srcrect.height()));
    if (!((math::Recti(destination->texSize()) & rect) == rect))
        ::oru::assertionFailed(ORU_ASSERT_TEXT((Recti(destination->texSize()) & rect) == rect));
    if (!((math::Recti(_texture->texSize()) & srcrect) == srcrect))
        ::oru::assertionFailed(ORU_ASSERT_TEXT((Recti(_texture->texSize()) & srcrect) == srcrect));
    auto* dst = dynamic_cast<TextureGL*>(destination.get());
    auto* src = dynamic_cast<TextureGL*>(_texture.get());
    if (!dst || !src) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(dst));
        return;
    }
    // Asked once, on the first call, and kept for the rest of the process, so a renderer has to
    // exist by then.
    static const int systemBits = systemInfoNow();
    if (renderable(_texture->pixelFormat()) && (systemBits & Renderer::FBOReadback)) {
        try {
            const bool drawBound = static_cast<bool>(FramebufferObject::getBoundFBO(FBO_Bind_Draw));
            // The read binding must be free at this point, because the code below ends by clearing
            // it and not by restoring an earlier one.
            ORU_ASSERT(!FramebufferObject::getBoundFBO(FBO_Bind_Read));
            util::SharedPtr<FramebufferObject> fbo = FramebufferObject::bind(_texture, FBO_Bind_Read);
            if (!fbo)
                throw imaging::ImagingException(3, "no frame-buffer object");
            // Only an active draw object calls for saving the attributes, as the viewport change
            // below would otherwise leak into its render.
            if (drawBound)
                glwPushAttrib();
            // glCopyTexSubImage2D writes to the texture currently bound to the given target, while
            // its pixels come from the object bound for reading.
            dst->bind(0);
            _drawer->setViewport(srcrect);
            glCopyTexSubImage2D(dst->target(), 0, pos.x, pos.y, srcrect.xmin(), srcrect.ymin(), srcrect.width(),
                                srcrect.height());
            glwBindTexture(0, static_cast<int>(dst->target()), 0);
            if (drawBound)
                glwPopAttrib();
            fbo->detach(0);
            FramebufferObject::unbind(FBO_Bind_Read);
            dst->levelZeroChanged();
            // Success ends here; an ImagingException is logged instead, and control goes on to the
            // CPU copy.
            return;
        } catch (const imaging::ImagingException& e) {
            ORU_LOG(debug::LogError, kCopyFallback) % e.what();
        }
    }
    // The format is that of the source this time, as the source is this target's own texture.
    cpuCopy(*src, srcrect, *dst, pos, _texture->pixelFormat());
}

// Copies subrect, given in texture coordinates without the border, to the top left corner of data.
// It tries glReadPixels through a frame-buffer object first and falls back to a texture download.
// T and C describe the caller's memory, and format must describe the same layout to GL.
template <class T, int C>
void TextureTargetGL::readBackAs(const ImageDataPtr<T, C>& data, const math::Recti& subrect, PixelFormat format)
{
    auto* tex = dynamic_cast<TextureGL*>(_texture.get());
    if (!tex) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(src));
        return;
    }
    if (!data)
        return;
    const int b = tex->border();
    const math::Recti glRect = moved(subrect, b);
    // Caller errors: stop rather than write outside `data` or read outside the texture.
    if (!ORU_VERIFY(data->width() >= subrect.width() && data->height() >= subrect.height()))
        return;
    if (!((math::Recti(tex->texSize()) & subrect) == subrect)) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT((Recti(texture->texSize()) & subrect) == subrect));
        return;
    }
    // Nothing to copy, so no GL work is started. The checks above still run for an empty
    // rectangle.
    if (subrect.empty())
        return;
    // Each combination of T and C is a function of its own and keeps its own copy of this value,
    // taken on its first call.
    static const int systemBits = systemInfoNow();
    util::SharedPtr<Renderer> r = renderer();
    // The defect depends on the pixel format, so this is asked on each call and not kept like the
    // bits above.
    const bool readPixelsDefect = r && r->hasSystemInfo(Renderer::ReadPixelsDefect, tex->pixelFormat());
    // One unmet condition is enough to choose the download. The alignment test looks at the
    // caller's own memory, so two calls on the same texture can take different routes.
    const bool framebufferMethod = !readPixelsDefect &&
                                   !TextureGL::needsUnalignedReadBuffer(C, tex->texSize().x, data->data()) &&
                                   renderable(tex->pixelFormat()) && (systemBits & Renderer::FBOReadback);
    if (framebufferMethod) {
        try {
            const bool drawBound = static_cast<bool>(FramebufferObject::getBoundFBO(FBO_Bind_Draw));
            ORU_ASSERT(!FramebufferObject::getBoundFBO(FBO_Bind_Read));
            util::SharedPtr<FramebufferObject> fbo = FramebufferObject::bind(_texture, FBO_Bind_Read);
            if (!fbo)
                throw imaging::ImagingException(3, "no frame-buffer object");
            if (drawBound)
                glwPushAttrib();
            const GLenum glFmt = glFormat(format), glType = glDataType(format);
            if (systemBits & Renderer::PackSubImageBit) {
                // GL counts the row length in pixels while the stride counts samples of T, hence
                // the division: 256 samples with four channels make 64 pixels. It lets GL write
                // straight into an image wider than the rectangle.
                glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(data->stride() / C));
                glwReadPixels(glRect.xmin(), glRect.ymin(), glRect.width(), glRect.height(), glFmt, glType,
                              data->data());
                // The setting is global GL state; left in place, it would change the row spacing
                // of later reads.
                glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            } else {
                const int w = subrect.width(), h = subrect.height();
                // Rounds each row up to a multiple of 4 bytes, GL's default pack alignment: 5
                // pixels of three bytes take 15 bytes and are stored in 16.
                const std::uint64_t rowBytes = (static_cast<std::uint64_t>(w) * C * sizeof(T) + 3) / 4 * 4;
                std::uint8_t* memory = scratch(rowBytes * static_cast<std::uint64_t>(h));
                auto temp = imaging::ImageData<T, C>::createOnBuffer(w, h, reinterpret_cast<T*>(memory),
                                                                     rowBytes / sizeof(T), false);
                glwReadPixels(glRect.xmin(), glRect.ymin(), w, h, glFmt, glType, memory);
                // The rows now lie in scratch memory with their own spacing, so they are copied
                // line by line into the caller's layout.
                data->copyRectFrom(math::Vec2i(0, 0), temp, math::Recti(0, 0, w, h));
            }
            if (drawBound)
                glwPopAttrib();
            fbo->detach(0);
            FramebufferObject::unbind(FBO_Bind_Read);
            TextureGL::checkGLError();
            return;
        } catch (const imaging::ImagingException& e) {
            // Not passed on to the caller: the download below starts again from the texture and
            // fills the rectangle anew.
            ORU_LOG(debug::LogError, "Falling back to GPU -> CPU path. Failed reading back: %*.  ") % e.what();
        }
    }
    Download<T, C> download = nullptr;
    switch (format) {
    case imaging::PfBGRA8:
        // Other layouts would leave the pointer null, but readBackBGRA, the sole caller to pass
        // this format, supplies four 8-bit channels.
        if constexpr (std::is_same_v<T, std::uint8_t> && C == 4)
            download = &Texture::readBackBGRA8;
        break;
    default:
        // From here on T and C alone decide. The tests run at compile time, because assigning a
        // method for another layout would not compile.
        if constexpr (std::is_same_v<T, std::uint8_t> && C == 4)
            download = &Texture::readBackRGBA8;
        else if constexpr (std::is_same_v<T, std::uint16_t> && C == 4)
            download = &Texture::readBackRGBA16;
        else if constexpr (std::is_same_v<T, Half> && C == 4)
            download = &Texture::readBackRGBA16F;
        else if constexpr (std::is_same_v<T, float> && C == 4)
            download = &Texture::readBackRGBA32F;
        else if constexpr (std::is_same_v<T, std::uint8_t> && C == 3)
            download = &Texture::readBackRGB8;
        else if constexpr (std::is_same_v<T, std::uint16_t> && C == 3)
            download = &Texture::readBackRGB16;
        else if constexpr (std::is_same_v<T, Half> && C == 3)
            download = &Texture::readBackRGB16F;
        else if constexpr (std::is_same_v<T, float> && C == 3)
            download = &Texture::readBackRGB32F;
        else if constexpr (std::is_same_v<T, std::uint8_t> && C == 1)
            download = &Texture::readBackRed8;
        else if constexpr (std::is_same_v<T, std::uint16_t> && C == 1)
            download = &Texture::readBackRed16;
        else if constexpr (std::is_same_v<T, Half> && C == 1)
            download = &Texture::readBackRed16F;
        else if constexpr (std::is_same_v<T, float> && C == 1)
            download = &Texture::readBackRed32F;
        break;
    }
    // Straight into `data` only when it is the whole texture, so that `subrect` is honoured.
    const math::Vec2i ts = tex->texSize();
    // A border rules out the direct way, since the download includes it and would need more room
    // than texSize gives.
    if (data->width() == ts.x && data->height() == ts.y && b == 0 && subrect == math::Recti(ts)) {
        (tex->*download)(data);
        return;
    }
    // The whole texture lands in scratch memory and glRect cuts out the wanted part: with a border
    // of 1, (0, 0)-(8, 8) is taken from (1, 1)-(9, 9).
    ImagePtr<T, C> whole = wholeTextureImage<T, C>(*tex);
    (tex->*download)(whole);
    data->copyRectFrom(math::Vec2i(0, 0), whole, glRect);
}

// This overload and those below differ only in the format they pass. It has to match the sample
// type and channel count of the image, because GL is told what to write from the format while the
// memory is sized from the type.
void TextureTargetGL::readBack(const ImageDataPtr<std::uint16_t, 4>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfRGBA16);
}
void TextureTargetGL::readBack(const ImageDataPtr<float, 4>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfRGBA32F);
}
void TextureTargetGL::readBack(const ImageDataPtr<Half, 4>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfRGBA16F);
}
void TextureTargetGL::readBack(const ImageDataPtr<std::uint8_t, 4>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfRGBA8);
}
// Has its own name because the image type is the same as for RGBA8 and cannot express the channel
// order.
void TextureTargetGL::readBackBGRA(const ImageDataPtr<std::uint8_t, 4>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfBGRA8);
}
void TextureTargetGL::readBack(const ImageDataPtr<std::uint16_t, 3>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfRGB16);
}
void TextureTargetGL::readBack(const ImageDataPtr<float, 3>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfRGB32F);
}
// Half samples are read as half floats, without a detour through 32-bit floats.
void TextureTargetGL::readBack(const ImageDataPtr<Half, 3>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfRGB16F);
}
void TextureTargetGL::readBack(const ImageDataPtr<std::uint8_t, 3>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfRGB8);
}
// The one-channel overloads read the red channel.
void TextureTargetGL::readBack(const ImageDataPtr<float, 1>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfRed32F);
}
void TextureTargetGL::readBack(const ImageDataPtr<Half, 1>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfRed16F);
}
void TextureTargetGL::readBack(const ImageDataPtr<std::uint16_t, 1>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfRed16);
}
void TextureTargetGL::readBack(const ImageDataPtr<std::uint8_t, 1>& d, const math::Recti& r)
{
    readBackAs(d, r, imaging::PfRed8);
}

} // namespace oru::gpu
