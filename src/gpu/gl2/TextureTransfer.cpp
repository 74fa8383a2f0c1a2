/*
 * Moves pixels between CPU images and GL textures in both directions. For an upload, padForUpload
 * may enlarge the region with repeated edge texels, and its image, rectangle and position then
 * suit uploadRegion, which gives them to GL directly or repacked. readBackLevel0 fills an image
 * that the caller has allocated. Both GL transfers bind the texture on unit 0 through glw, and
 * scope guards set the binding and the row length back to 0 at the end.
 */
#include "gpu/gl2/TextureTransfer.h"

#include "assert/Assert.h"
#include "gpu/gl2/GLUtil.h"
#include "gpu/gl2/Report.h"
#include "gpu/gl2/glw.h"
#include "sync/ScratchPad.h"
#include "util/ScopeGuard.h"

#include <algorithm>
#include <cstring>

namespace oru::gpu::transfer {

namespace {

// Repeats the outermost texels of inner into the frame around it; inner must hold at least one
// pixel, since both edges are read from it. In an image 130 wide with inner on columns 1 to 100,
// column 0 copies column 1 and columns 101 to 129 copy column 100. The sides are filled first, so
// the full rows copied above and below bring finished corners with them.
template <class T, int C> void fillOutside(imaging::ImageData<T, C>& img, const math::Recti& inner)
{
    const std::int32_t W = img.width(), H = img.height();
    // Rows of the copied band: extend left and right.
    for (std::int32_t y = inner.ymin(); y < inner.ymax(); ++y) {
        T* row = img.line(y);
        const T* first = row + inner.xmin() * C;
        const T* last = row + (inner.xmax() - 1) * C;
        for (std::int32_t x = 0; x < inner.xmin(); ++x)
            std::memcpy(row + x * C, first, sizeof(T) * C);
        for (std::int32_t x = inner.xmax(); x < W; ++x)
            std::memcpy(row + x * C, last, sizeof(T) * C);
    }
    // Rows above and below repeat the first and last full rows.
    const std::size_t rowBytes = static_cast<std::size_t>(W) * C * sizeof(T);
    for (std::int32_t y = 0; y < inner.ymin(); ++y)
        std::memcpy(img.line(y), img.line(inner.ymin()), rowBytes);
    for (std::int32_t y = inner.ymax(); y < H; ++y)
        std::memcpy(img.line(y), img.line(inner.ymax() - 1), rowBytes);
}

void bindUnit0(TextureGL& tex)
{
    glwBindTexture(0, static_cast<int>(tex.target()), static_cast<int>(tex.id()));
}

} // namespace

// Returns img itself and leaves srcRect and dstPos alone when no edge needs filling. Otherwise the
// new pixels lie in the buffer from TextureGL::uploadBuffer, which readBackLevel0 also uses, so
// they should be uploaded before that.
template <class T, int C>
ImagePtr<T, C> padForUpload(TextureGL& tex, const ImagePtr<T, C>& img, math::Recti& srcRect,
                            math::Vec2i& dstPos)
{
    const math::Vec2i s = tex.size(), t = tex.texSize();
    const int b = tex.border();
    const std::int32_t w = srcRect.width(), h = srcRect.height();
    const std::int32_t x0 = dstPos.x, y0 = dstPos.y;
    std::int32_t x1 = x0 + w, y1 = y0 + h;
    // The right side is filled only if the region ends exactly at the image's width and something
    // lies beyond it: unused allocated columns or a border.
    const bool padRight = (s.x < t.x || b != 0) && x0 + w == s.x;
    const bool padBottom = (s.y < t.y || b != 0) && y0 + h == s.y;
    const bool borderLeft = b != 0 && x0 == 0;
    const bool borderTop = b != 0 && y0 == 0;
    if (!padRight && !padBottom && !borderLeft && !borderTop)
        return img;
    // With size 100, allocated width 128, border 1 and a region of 100 at x 0, x1 becomes 129 here
    // and 130 with the left border: 1 border, 100 copied, 28 padding and 1 border column. A region
    // of 60 at x 40 also gets x1 129, so W is 89.
    if (padRight)
        x1 = t.x + b;
    if (padBottom)
        y1 = t.y + b;
    if (borderLeft)
        x1 += b;
    if (borderTop)
        y1 += b;
    const std::int32_t W = x1 - x0, H = y1 - y0;
    const std::uint64_t stride =
        imaging::ImageData<T, C>::computeStride(static_cast<std::uint32_t>(W), sizeof(T), C, 32);
    T* memory =
        reinterpret_cast<T*>(TextureGL::uploadBuffer(static_cast<std::uint64_t>(H) * stride * sizeof(T)));
    ImagePtr<T, C> padded = imaging::ImageData<T, C>::createOnBuffer(W, H, memory, stride, false);
    const math::Vec2i at(borderLeft ? 1 : 0, borderTop ? 1 : 0);
    padded->copyRectFrom(at, img, srcRect);
    fillOutside(*padded, math::Recti(at.x, at.y, w, h));
    srcRect = math::Recti(0, 0, W, H);
    // GL addresses the left and top border texels at -1, so a region that includes them starts
    // there.
    dstPos = math::Vec2i(borderLeft ? -1 : x0, borderTop ? -1 : y0);
    return padded;
}

template <class T, int C>
void uploadRegion(TextureGL& tex, const ImagePtr<T, C>& img, const math::Recti& srcRect,
                  const math::Vec2i& dstPos, GLenum format, GLenum type, int level)
{
    if (!ORU_VERIFY(img))
        return;
    bindUnit0(tex);
    const int target = static_cast<int>(tex.target());
    util::ScopeGuard unbind([target] { glwBindTexture(0, target, 0); });
    const std::int32_t w = srcRect.width(), h = srcRect.height();
    const int systemInfo = renderer() ? renderer()->getSystemInfo() : 0;
    if (!(systemInfo & Renderer::UnpackSubImageBit)) {
        // GL's default unpack alignment expects rows to start at multiples of 4 bytes. Five RGB
        // pixels of one byte per sample take 15 bytes, rounded up to 16; length is the same row
        // counted in samples.
        const std::uint64_t rowBytes = (static_cast<std::uint64_t>(w) * C * sizeof(T) + 3) / 4 * 4;
        const std::uint64_t length = rowBytes / sizeof(T);
        // The padded image may live in the shared upload buffer; repack into the scratch pad.
        T* memory = reinterpret_cast<T*>(sync::ScratchPad::instance().getBuffer(
            static_cast<unsigned>(static_cast<std::uint64_t>(h) * rowBytes)));
        ImagePtr<T, C> packed = imaging::ImageData<T, C>::createOnBuffer(w, h, memory, length, false);
        packed->copyRectFrom(math::Vec2i(0, 0), img, srcRect);
        glTexSubImage2D(tex.target(), level, dstPos.x, dstPos.y, w, h, format, type, memory);
    } else {
        if (C > 1)
            ORU_ASSERT(img->stride() % C == 0);
        // GL counts the row length in pixels but stride counts samples: a stride of 96 with 3
        // channels gives 32. The guard restores 0, or later uploads would be read with this
        // stride.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(img->stride() / C));
        util::ScopeGuard rowLength([] { glPixelStorei(GL_UNPACK_ROW_LENGTH, 0); });
        glTexSubImage2D(tex.target(), level, dstPos.x, dstPos.y, w, h, format, type,
                        img->pixelAt(srcRect.xmin(), srcRect.ymin()));
    }
    // Asked once per template instance and then kept. The pixels read back are not used; the
    // buffer is sized for the whole texture with its border, which also covers the smaller mip
    // levels.
    static const bool readBack = Renderer::isReadbackAfterTextureDataUploadEnforced();
    if (readBack) {
        const math::Vec2i t = tex.texSize();
        const std::uint64_t rowBytes =
            (static_cast<std::uint64_t>(t.x + 2 * tex.border()) * C * sizeof(T) + 3) / 4 * 4;
        const std::uint64_t bytes = rowBytes * static_cast<std::uint64_t>(t.y + 2 * tex.border());
        glGetTexImage(tex.target(), level, format, type,
                      sync::ScratchPad::instance().getBuffer(static_cast<unsigned>(bytes)));
    }
    TextureGL::checkGLError();
}

template <class T, int C>
void readBackLevel0(TextureGL& tex, const ImagePtr<T, C>& dst, GLenum format, GLenum type)
{
    if (dst->width() < tex.width() + 2 * tex.border())
        ORU_GPU_REPORT_MSG(dst->width() >= tex->width() + 2 * tex->border(),
                           "Insufficient space allocated for destination image data!");
    if (dst->height() < tex.height() + 2 * tex.border())
        ORU_GPU_REPORT_MSG(dst->height() >= tex->height() + 2 * tex->border(),
                           "Insufficient space allocated for destination image data!");
    ImagePtr<T, C> target = dst;
    const bool unaligned = TextureGL::needsUnalignedReadBuffer(C, tex.texSize().x, dst->data());
    if (unaligned) {
        std::uint8_t* memory = TextureGL::uploadBuffer(
            static_cast<std::uint64_t>(dst->height()) * dst->stride() * sizeof(T) + 32);
        // The 32 extra bytes requested above leave room for this shift: an address ending in hex
        // 00 moves on to hex 20, so the read never starts on a 256 byte boundary.
        if ((reinterpret_cast<std::uintptr_t>(memory) & 0xFF) == 0)
            memory += 32;
        target = imaging::ImageData<T, C>::createOnBuffer(dst->width(), dst->height(),
                                                          reinterpret_cast<T*>(memory), dst->stride(), false);
    }
    bindUnit0(tex);
    const int bindTarget = static_cast<int>(tex.target());
    util::ScopeGuard unbind([bindTarget] { glwBindTexture(0, bindTarget, 0); });
    if (C > 1)
        ORU_ASSERT(dst->stride() % C == 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(target->stride() / C));
    util::ScopeGuard rowLength([] { glPixelStorei(GL_PACK_ROW_LENGTH, 0); });
    glGetTexImage(tex.target(), 0, format, type, target->data());
    TextureGL::checkGLError();
    if (unaligned)
        dst->copyRectFrom(math::Vec2i(0, 0), target, math::Recti(0, 0, target->width(), target->height()));
}

// The template bodies exist only in this file, so other code can link only to the combinations
// listed below; a new sample type or channel count needs its own line.
#define ORU_TRANSFER_INSTANCES(T, C)                                                                         \
    template ImagePtr<T, C> padForUpload<T, C>(TextureGL&, const ImagePtr<T, C>&, math::Recti&,              \
                                               math::Vec2i&);                                                \
    template void uploadRegion<T, C>(TextureGL&, const ImagePtr<T, C>&, const math::Recti&,                  \
                                     const math::Vec2i&, GLenum, GLenum, int);                               \
    template void readBackLevel0<T, C>(TextureGL&, const ImagePtr<T, C>&, GLenum, GLenum);

ORU_TRANSFER_INSTANCES(std::uint8_t, 1)
ORU_TRANSFER_INSTANCES(std::uint8_t, 3)
ORU_TRANSFER_INSTANCES(std::uint8_t, 4)
ORU_TRANSFER_INSTANCES(std::uint16_t, 1)
ORU_TRANSFER_INSTANCES(std::uint16_t, 3)
ORU_TRANSFER_INSTANCES(std::uint16_t, 4)
ORU_TRANSFER_INSTANCES(imaging::Half, 1)
ORU_TRANSFER_INSTANCES(imaging::Half, 3)
ORU_TRANSFER_INSTANCES(imaging::Half, 4)
ORU_TRANSFER_INSTANCES(float, 1)
ORU_TRANSFER_INSTANCES(float, 3)
ORU_TRANSFER_INSTANCES(float, 4)

#undef ORU_TRANSFER_INSTANCES

} // namespace oru::gpu::transfer
