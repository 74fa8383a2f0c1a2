/*
 * Produces the smaller mip levels of a texture on the CPU by averaging one work image in place.
 * buildMipChain picks the direction of each step, halveWithBorder shrinks the image, and the
 * result is uploaded before the next step overwrites it. The work image must hold level 0, border
 * included, when the chain starts, and it holds the last level when the chain ends.
 */
#include "gpu/gl2/TextureMipmaps.h"

#include "assert/Assert.h"
#include "gpu/gl2/TextureGL.h"
#include "gpu/gl2/TextureTransfer.h"
#include "sync/ScratchPad.h"

#include <cstring>

namespace oru::gpu::mipmaps {

namespace {

// Integers sum and drop the remainder; floats sum and scale.
template <class T> struct Mean
{
    // The sum is taken in 32 bits, where even four samples of 65535 (262140) fit. The division
    // rounds down: 255, 255, 255 and 254 add up to 1019 and give 254.
    static T of2(T a, T b) { return static_cast<T>((static_cast<std::uint32_t>(a) + b) / 2); }
    static T of4(T a, T b, T c, T d)
    {
        return static_cast<T>((static_cast<std::uint32_t>(a) + b + c + d) / 4);
    }
};

template <> struct Mean<float>
{
    static float of2(float a, float b) { return (a + b) * 0.5f; }
    static float of4(float a, float b, float c, float d) { return (a + b + c + d) * 0.25f; }
};

// New texel (c, r) from source texels starting at (x0 + k*c, y0 + k*r); rows top to bottom and
// columns left to right never overwrite a texel that is still to be read.
template <class T>
void halveInPlace(imaging::ImageData<T, 4>& img, std::int32_t origin, std::int32_t nw, std::int32_t nh,
                  HalveDirection direction)
{
    const bool halfX = direction != HalveVertical;
    const bool halfY = direction != HalveHorizontal;
    for (std::int32_t r = 0; r < nh; ++r) {
        // A direction that is not halved steps by one, so the row maps to itself. With origin 1
        // and both directions halved, new row 2 reads rows 5 and 6 and is written to row 3.
        const std::int32_t sy = origin + (halfY ? 2 * r : r);
        const T* row0 = img.line(sy);
        const T* row1 = halfY ? img.line(sy + 1) : row0;
        T* out = img.line(origin + r) + origin * 4;
        for (std::int32_t c = 0; c < nw; ++c) {
            const std::int32_t sx = origin + (halfX ? 2 * c : c);
            const T* a = row0 + sx * 4;
            const T* b = halfX ? a + 4 : a;
            const T* d0 = row1 + sx * 4;
            const T* d1 = halfX ? d0 + 4 : d0;
            T px[4];
            for (int k = 0; k < 4; ++k) {
                if (halfX && halfY)
                    px[k] = Mean<T>::of4(a[k], b[k], d0[k], d1[k]);
                else if (halfX)
                    px[k] = Mean<T>::of2(a[k], b[k]);
                else
                    px[k] = Mean<T>::of2(a[k], d0[k]);
            }
            std::memcpy(out + c * 4, px, sizeof(px));
        }
    }
}

} // namespace

template <class T> ImagePtr<T, 4> createScratchImage(const math::Vec2i& size)
{
    // The stride counts samples of T, not bytes, which is why the byte total multiplies by
    // sizeof(T).
    const std::uint64_t stride =
        imaging::ImageData<T, 4>::computeStride(static_cast<std::uint32_t>(size.x), sizeof(T), 4, 32);
    const std::uint64_t bytes = static_cast<std::uint64_t>(size.y) * stride * sizeof(T);
    T* memory = reinterpret_cast<T*>(sync::ScratchPad::instance().getBuffer(static_cast<unsigned>(bytes)));
    return imaging::ImageData<T, 4>::createOnBuffer(size.x, size.y, memory, stride, false);
}

template <class T> void halveWithBorder(imaging::ImageData<T, 4>& img, int border, HalveDirection direction)
{
    const std::int32_t W = img.width(), H = img.height();
    if (border == 0) {
        // An odd size drops its last column or row: a width of 5 gives 2, made from columns 0 to
        // 3.
        const std::int32_t nw = direction == HalveVertical ? W : W / 2;
        const std::int32_t nh = direction == HalveHorizontal ? H : H / 2;
        halveInPlace(img, 0, nw, nh, direction);
        img.crop(math::Recti(0, 0, nw, nh));
        return;
    }
    ORU_ASSERT(border == 1);
    // The border does not take part in the averaging. A 10 wide image has 8 inner texels, which
    // become 4, and the crop below leaves 6 columns.
    const std::int32_t nw = direction == HalveVertical ? W - 2 : (W - 2) / 2;
    const std::int32_t nh = direction == HalveHorizontal ? H - 2 : (H - 2) / 2;
    halveInPlace(img, 1, nw, nh, direction);
    img.crop(math::Recti(0, 0, nw + 2, nh + 2));
    // Columns are filled before rows, because the row copies take whole lines and so carry the
    // corner texels along with them.
    for (std::int32_t r = 1; r <= nh; ++r) {
        T* row = img.line(r);
        std::memcpy(row, row + 4, 4 * sizeof(T));
        std::memcpy(row + (nw + 1) * 4, row + nw * 4, 4 * sizeof(T));
    }
    const std::size_t rowBytes = static_cast<std::size_t>(nw + 2) * 4 * sizeof(T);
    std::memcpy(img.line(0), img.line(1), rowBytes);
    std::memcpy(img.line(nh + 1), img.line(nh), rowBytes);
}

template <class T>
void buildMipChain(TextureGL& tex, math::Vec2i interior, const ImagePtr<T, 4>& work, GLenum format,
                   GLenum type)
{
    const int b = tex.border();
    std::int32_t w = interior.x, h = interior.y;
    int level = 0;
    // An interior of 8 x 2 goes to 4 x 1, 2 x 1 and 1 x 1, which makes levels 1 to 3. A 1 x 1
    // interior uploads nothing. A side that has reached 1 is no longer halved, as it would drop to
    // 0.
    while (w > 1 || h > 1) {
        if (w < 2) {
            h /= 2;
            halveWithBorder(*work, b, HalveVertical);
        } else {
            w /= 2;
            if (h < 2) {
                halveWithBorder(*work, b, HalveHorizontal);
            } else {
                h /= 2;
                halveWithBorder(*work, b, HalveBoth);
            }
        }
        ++level;
        // The upload covers the ring too, so it starts at -b to put the first inner texel at (0,
        // 0).
        transfer::uploadRegion(tex, work, math::Recti(0, 0, work->width(), work->height()),
                               math::Vec2i(-b, -b), format, type, level);
    }
}

#define ORU_MIPMAP_INSTANCES(T)                                                                              \
    template ImagePtr<T, 4> createScratchImage<T>(const math::Vec2i&);                                       \
    template void halveWithBorder<T>(imaging::ImageData<T, 4>&, int, HalveDirection);                        \
    template void buildMipChain<T>(TextureGL&, math::Vec2i, const ImagePtr<T, 4>&, GLenum, GLenum);

// The templates are defined in this source file, so other files can link only against the sample
// types listed here.
ORU_MIPMAP_INSTANCES(std::uint8_t)
ORU_MIPMAP_INSTANCES(std::uint16_t)
ORU_MIPMAP_INSTANCES(float)

#undef ORU_MIPMAP_INSTANCES

} // namespace oru::gpu::mipmaps
