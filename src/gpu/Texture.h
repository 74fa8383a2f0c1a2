/*
 * Defines the abstract texture interface that a renderer's concrete class implements. Each upload
 * family has two forms: one takes a whole image and is implemented once in the base, the other
 * takes a source rectangle and a destination position and is left to the subclass. The whole-image
 * form checks the size and forwards to the other, so the subclass has one real upload path per
 * pixel type. Drawing code combines size, texSize and texCoordRect to sample just the part that
 * holds the picture.
 */
#pragma once
// A two-dimensional GPU image. Pixels enter by uploads of CPU images of a given family and leave
// by read-backs; the allocated size may exceed the requested one (padding repeats the edge).

#include "gpu/DrawParameters.h"
#include "imaging/Half.h"
#include "imaging/ImageData.h"
#include "imaging/PixelFormat.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

#include <cstdint>

namespace oru::gpu {

// T is the channel type and C the channel count; the order of the channels is not part of the
// type, which is why the uploads below carry it in their names.
template <class T, int C> using ImagePtr = util::SharedPtr<imaging::ImageData<T, C>>;

class Texture
{
public:
    // Texture units a program may sample at once.
    static constexpr int MAX_UNITS = 16;

    virtual ~Texture() = default;
    Texture() = default;
    // Not copyable, as a copy would have to share or duplicate the GPU image; textures are passed
    // around by SharedPtr.
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    virtual void setDrawParameters(const DrawParameters& params) = 0;
    // Returns a reference, which must not be used after the texture is gone.
    virtual const DrawParameters& getDrawParameters() const = 0;
    virtual void generateMipmaps() = 0;
    // Builds the mip levels again from level 0, even when they were built before.
    virtual void rebuildMipmaps() { generateMipmaps(); }
    // Asks about the given parameters without applying them, unlike setDrawParameters.
    virtual bool compatibleDrawParameters(const DrawParameters& params) const = 0;

    // The image must match size() exactly in width and height; otherwise the upload is reported
    // and skipped, leaving the texture as it was. The size compared is the requested one and not
    // the padded texSize().
    virtual void uploadRGB(const ImagePtr<float, 3>& img);
    virtual void uploadRGB(const ImagePtr<imaging::Half, 3>& img);
    virtual void uploadRGB(const ImagePtr<std::uint16_t, 3>& img);
    virtual void uploadRGB(const ImagePtr<std::uint8_t, 3>& img);
    // A subclass that overrides these hides the one-argument overloads of the same name for calls
    // made through its own type, unless it adds a using declaration. Calls through Texture are not
    // affected.
    virtual void uploadRGB(const ImagePtr<float, 3>& img, const math::Recti& srcRect,
                           const math::Vec2i& dstPos) = 0;
    virtual void uploadRGB(const ImagePtr<imaging::Half, 3>& img, const math::Recti& srcRect,
                           const math::Vec2i& dstPos) = 0;
    virtual void uploadRGB(const ImagePtr<std::uint16_t, 3>& img, const math::Recti& srcRect,
                           const math::Vec2i& dstPos) = 0;
    virtual void uploadRGB(const ImagePtr<std::uint8_t, 3>& img, const math::Recti& srcRect,
                           const math::Vec2i& dstPos) = 0;

    // Same size rule as uploadRGB; the fourth channel makes the image a different type, so a
    // three-channel image cannot be passed by mistake.
    virtual void uploadRGBA(const ImagePtr<float, 4>& img);
    virtual void uploadRGBA(const ImagePtr<imaging::Half, 4>& img);
    virtual void uploadRGBA(const ImagePtr<std::uint16_t, 4>& img);
    virtual void uploadRGBA(const ImagePtr<std::uint8_t, 4>& img);
    virtual void uploadRGBA(const ImagePtr<float, 4>& img, const math::Recti& srcRect,
                            const math::Vec2i& dstPos) = 0;
    virtual void uploadRGBA(const ImagePtr<imaging::Half, 4>& img, const math::Recti& srcRect,
                            const math::Vec2i& dstPos) = 0;
    virtual void uploadRGBA(const ImagePtr<std::uint16_t, 4>& img, const math::Recti& srcRect,
                            const math::Vec2i& dstPos) = 0;
    virtual void uploadRGBA(const ImagePtr<std::uint8_t, 4>& img, const math::Recti& srcRect,
                            const math::Vec2i& dstPos) = 0;

    // Takes the same image type as the 8-bit uploadRGBA, so the compiler cannot catch a mix-up;
    // calling the wrong one exchanges red and blue.
    virtual void uploadBGRA(const ImagePtr<std::uint8_t, 4>& img);
    virtual void uploadBGRA(const ImagePtr<std::uint8_t, 4>& img, const math::Recti& srcRect,
                            const math::Vec2i& dstPos) = 0;

    // Accepts the same image types as uploadRed, so the method name alone says how the single
    // channel is meant.
    virtual void uploadLuminance(const ImagePtr<float, 1>& img);
    virtual void uploadLuminance(const ImagePtr<imaging::Half, 1>& img);
    virtual void uploadLuminance(const ImagePtr<std::uint16_t, 1>& img);
    virtual void uploadLuminance(const ImagePtr<std::uint8_t, 1>& img);
    virtual void uploadLuminance(const ImagePtr<float, 1>& img, const math::Recti& srcRect,
                                 const math::Vec2i& dstPos) = 0;
    virtual void uploadLuminance(const ImagePtr<imaging::Half, 1>& img, const math::Recti& srcRect,
                                 const math::Vec2i& dstPos) = 0;
    virtual void uploadLuminance(const ImagePtr<std::uint16_t, 1>& img, const math::Recti& srcRect,
                                 const math::Vec2i& dstPos) = 0;
    virtual void uploadLuminance(const ImagePtr<std::uint8_t, 1>& img, const math::Recti& srcRect,
                                 const math::Vec2i& dstPos) = 0;

    // As with the other families, the whole-image form covers size() from position (0, 0).
    virtual void uploadRed(const ImagePtr<float, 1>& img);
    virtual void uploadRed(const ImagePtr<imaging::Half, 1>& img);
    virtual void uploadRed(const ImagePtr<std::uint16_t, 1>& img);
    virtual void uploadRed(const ImagePtr<std::uint8_t, 1>& img);
    virtual void uploadRed(const ImagePtr<float, 1>& img, const math::Recti& srcRect,
                           const math::Vec2i& dstPos) = 0;
    virtual void uploadRed(const ImagePtr<imaging::Half, 1>& img, const math::Recti& srcRect,
                           const math::Vec2i& dstPos) = 0;
    virtual void uploadRed(const ImagePtr<std::uint16_t, 1>& img, const math::Recti& srcRect,
                           const math::Vec2i& dstPos) = 0;
    virtual void uploadRed(const ImagePtr<std::uint8_t, 1>& img, const math::Recti& srcRect,
                           const math::Vec2i& dstPos) = 0;

    virtual void copyFromFramebuffer(const math::Recti& rect) = 0;

    // The names spell out channel order, width and number type, because the image type alone is
    // ambiguous: readBackRGBA8 and readBackBGRA8 both take four uint8_t channels. Unlike
    // TextureTarget::readBack, these take no rectangle.
    virtual void readBackRGB8(const ImagePtr<std::uint8_t, 3>& dst) = 0;
    virtual void readBackRGB16(const ImagePtr<std::uint16_t, 3>& dst) = 0;
    virtual void readBackRGB16F(const ImagePtr<imaging::Half, 3>& dst) = 0;
    virtual void readBackRGB32F(const ImagePtr<float, 3>& dst) = 0;
    virtual void readBackRGBA8(const ImagePtr<std::uint8_t, 4>& dst) = 0;
    virtual void readBackBGRA8(const ImagePtr<std::uint8_t, 4>& dst) = 0;
    // Same image type as readBackRGBA32F; the two differ in channel order, so the choice has to
    // match what the reader of the pixels expects.
    virtual void readBackBGRA32F(const ImagePtr<float, 4>& dst) = 0;
    virtual void readBackRGBA16(const ImagePtr<std::uint16_t, 4>& dst) = 0;
    virtual void readBackRGBA16F(const ImagePtr<imaging::Half, 4>& dst) = 0;
    virtual void readBackRGBA32F(const ImagePtr<float, 4>& dst) = 0;
    virtual void readBackRed8(const ImagePtr<std::uint8_t, 1>& dst) = 0;
    virtual void readBackRed16(const ImagePtr<std::uint16_t, 1>& dst) = 0;
    virtual void readBackRed16F(const ImagePtr<imaging::Half, 1>& dst) = 0;
    virtual void readBackRed32F(const ImagePtr<float, 1>& dst) = 0;

    // The requested size, which is also what whole-image uploads are checked against.
    virtual math::Vec2i size() const = 0;
    // The used part in normalised coordinates; texCoordRectFor computes such a rectangle from size
    // and texSize. Without padding it runs from (0, 0) to (1, 1).
    virtual math::GenRect<float> texCoordRect() const = 0;
    // The allocated size, including any padding, so it is the divisor when pixel positions are
    // turned into normalised coordinates.
    virtual math::Vec2i texSize() const = 0;
    virtual imaging::PixelFormat pixelFormat() const = 0;

    // Width and height come from the virtual size() on each call, so they follow the subclass and
    // exclude padding.
    std::int32_t width() const { return size().x; }
    std::int32_t height() const { return size().y; }
};

// The used part of the normalised coordinate square; quotients in double, stored as float.
math::GenRect<float> texCoordRectFor(const math::Vec2i& size, const math::Vec2i& texSize);

} // namespace oru::gpu
